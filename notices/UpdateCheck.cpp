#include "notices/UpdateCheck.h"

#include "notices/HttpText.h"
#include "notices/UpdateRepository.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Wnd.h"
#include "platform/net/WinInet.h"
#include "platform/win/Log.h"

#include <cstring>

namespace {

constexpr std::int64_t kDaySeconds = 86400;

class FlagCancellation : public ICancelRequest {
public:
    explicit FlagCancellation(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
    bool IsCancelRequested() override { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

// Hands the text to the dialog on the main thread, as 1026 with a text the dialog frees; a
// dialog that has gone gets nothing.
void DeliverChangeLog(HWND dialog, std::wstring text,
                      const std::shared_ptr<std::atomic<bool>>& cancel) {
    CallOnMainThread([dialog, text = std::move(text), cancel] {
        if (cancel->load() || !::IsWindow(dialog))
            return;
        auto copy = std::make_unique<wchar_t[]>(text.size() + 1);
        std::memcpy(copy.get(), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::SendMessage(dialog, UpdateDisplayDlg::kChangeLogArrived, 0,
                      reinterpret_cast<LPARAM>(copy.release()));
    });
}

} // namespace

UpdateDisplayControllerImpl::UpdateDisplayControllerImpl(const UpdateRecord& record,
                                                         std::wstring productName)
    : m_record(record), m_productName(std::move(productName)) {}

UpdateDisplayControllerImpl::~UpdateDisplayControllerImpl() {
    StopFetch();
}

std::wstring UpdateDisplayControllerImpl::GetProductName() {
    return m_productName;
}

void UpdateDisplayControllerImpl::FetchChangeLog(UpdateDisplayDlg& dialog) {
    const std::wstring unavailable = UpdateString(kUpdateNoChangeLogString);
    dialog.SetDlgItemText(UpdateDisplayDlg::kChangeLogId, unavailable.c_str());
    DWORD state = 0;
    if (!InternetGetConnectedState(&state, 0) || (state & INTERNET_CONNECTION_OFFLINE))
        return;
    if (m_fetch.joinable())
        return;
    m_fetch = std::thread([hwnd = dialog.GetSafeHwnd(), address = m_record.changeLogUrl,
                           unavailable, cancel = m_cancel] {
        FlagCancellation cancellation(cancel);
        std::wstring text = unavailable;
        if (!DownloadTextFile(L"QorID Client", address, text, &cancellation) ||
            text.find(L"<Error><Code>") != std::wstring::npos)
            text = unavailable;
        DeliverChangeLog(hwnd, std::move(text), cancel);
    });
}

void UpdateDisplayControllerImpl::StopFetch() {
    m_cancel->store(true);
    if (m_fetch.joinable())
        m_fetch.join();
}

void UpdateDisplayControllerImpl::Answer(UpdateAnswer answer) {
    StopFetch();
    m_answer = answer;
}

void UpdateDisplayControllerImpl::OnDownload() {
    Answer(UpdateAnswer::Download);
}

void UpdateDisplayControllerImpl::OnRemindLater() {
    Answer(UpdateAnswer::RemindLater);
}

void UpdateDisplayControllerImpl::OnIgnore() {
    Answer(UpdateAnswer::Ignore);
}

UpdateAnswer RunUpdateDisplayDialog(UpdateDisplayControllerImpl& controller, HWND parent) {
    UpdateDisplayDlg dialog(&controller, CWnd::FromHandle(parent));
    dialog.DoModal();
    return controller.GetAnswer();
}

UpdateCheck::UpdateCheck(UpdateRepository& repository, QorID::AppContext* owner, bool manual,
                         bool forced, HWND parent)
    : m_repository(repository), m_owner(owner), m_manual(manual), m_forced(forced),
      m_parent(parent) {}

bool UpdateCheck::FindDueUpdate(UpdateRecord& record) {
    auto guard = m_repository.LockFile();
    m_repository.Load();
    UpdateRecord found;
    const bool exists = m_repository.FindRecord(m_productId, found);
    m_repository.UnlockFile(std::move(guard));
    if (!exists)
        return false;
    bool due = false;
    if (m_forced)
        due = found.status == New || found.status == RemindLater || found.status == Ignored;
    else
        due = found.status == New ||
              (found.status == RemindLater && found.reminder <= TodayAtMidnight());
    if (due)
        record = found;
    return due;
}

bool UpdateCheck::Run(const std::wstring& productId, const std::wstring& productName,
                      const std::wstring& heraldProgram) {
    m_productId = productId;
    m_productName = productName;
    m_heraldProgram = heraldProgram;
    UpdateRecord record;
    if (!FindDueUpdate(record)) {
        if (m_manual)
            MessageBox(m_parent, UpdateString(kUpdateNoUpdateString).c_str(), m_productName.c_str(),
                       MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
        return false;
    }
    UpdateDisplayControllerImpl controller(record, m_productName);
    const UpdateAnswer answer = RunUpdateDisplayDialog(controller, m_parent);
    const std::int64_t nextDay = TodayAtMidnight() + kDaySeconds;
    switch (answer) {
    case UpdateAnswer::Download:
        OpenUrlNoActivate(record.downloadUrl);
        if (record.status == RemindLater) {
            record.reminder = nextDay;
            m_repository.StoreRecord(record);
        }
        return true;
    case UpdateAnswer::Ignore:
        record.status = Ignored;
        m_repository.StoreRecord(record);
        return false;
    case UpdateAnswer::RemindLater:
    default:
        record.status = RemindLater;
        record.reminder = nextDay;
        m_repository.StoreRecord(record);
        return false;
    }
}
