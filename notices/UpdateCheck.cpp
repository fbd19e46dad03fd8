/*
 * Decides whether the user sees an update notice and turns the answer into a stored status.
 * UpdateCheck::Run looks the record up under the repository's file lock, releases it, and then
 * runs the dialog with a controller that lives on Run's stack. The controller starts at most one
 * worker thread for the change log; the worker shares only a cancel flag with it and sends its
 * text back through the main thread. Every answer stops and joins that worker before the dialog
 * closes, and Run stores the outcome afterwards.
 */
#include "notices/UpdateCheck.h"

#include "notices/NoticeTexts.h"
#include "notices/UpdateRepository.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Wnd.h"
#include "platform/net/WinInet.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Lets the download poll the controller's cancel flag. The flag is shared, so it stays valid for
// whoever holds it last, be it the controller, the worker or a queued delivery.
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
    // StopFetch joins the worker from the main thread, so this call has to queue its work: a
    // worker that waited here for the main thread would block the join for good.
    CallOnMainThread([dialog, text = std::move(text), cancel] {
        // Runs on the main thread, where StopFetch also sets the flag, so no answer can come
        // between this test and the send. The flag also covers a window handle that has been
        // reused since.
        if (cancel->load() || !::IsWindow(dialog))
            return;
        // The copy is made only once the dialog is known to take it, so a dropped delivery leaks
        // nothing. The extra element holds the terminating null.
        auto copy = std::make_unique<wchar_t[]>(text.size() + 1);
        std::memcpy(copy.get(), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::SendMessage(dialog, UpdateDisplayDlg::kChangeLogArrived, 0,
                      reinterpret_cast<LPARAM>(copy.release()));
    });
}

// The media type of a Content-Type header, lower case, without its parameters and blanks.
std::string MediaType(const std::string& contentType) {
    // Without a ';' find gives npos and substr keeps the whole header. "Text/HTML; charset=utf-8"
    // becomes "text/html".
    std::string type = contentType.substr(0, contentType.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(),
                              [](unsigned char ch) { return std::isspace(ch) != 0; }),
               type.end());
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return type;
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

bool IsChangeLogReply(const HttpTextReply& reply) {
    if (reply.status != 200 || reply.tooLarge)
        return false;
    const std::string type = MediaType(reply.contentType);
    // rfind from position 0 tests the prefix only. "application/atom+xml" passes by its ending,
    // "image/png" fails, and a reply without a type gets the benefit of the doubt.
    return type.empty() || type.rfind("text/", 0) == 0 || type == "application/xml" ||
           type == "application/json" || EndsWith(type, "+xml") || EndsWith(type, "+json");
}

std::wstring ChangeLogText(bool fetched, const HttpTextReply& reply, std::wstring text,
                           const std::wstring& unavailable) {
    // An error document can arrive with status 200 and an XML type, so the text itself is searched
    // too. The two tags must stand directly next to each other to match.
    if (!fetched || !IsChangeLogReply(reply) || text.find(L"<Error><Code>") != std::wstring::npos)
        return unavailable;
    return text;
}

UpdateDisplayControllerImpl::UpdateDisplayControllerImpl(const UpdateRecord& record,
                                                         std::wstring productName,
                                                         const QorID::AppContext* owner)
    : m_record(record), m_productName(std::move(productName)), m_owner(owner) {}

// Destroying a std::thread that is still joinable ends the program, so the worker has to be joined
// here even when no button was pressed.
UpdateDisplayControllerImpl::~UpdateDisplayControllerImpl() {
    StopFetch();
}

std::wstring UpdateDisplayControllerImpl::GetProductName() {
    return m_productName;
}

// Puts the fallback text in the box first, so that each early return below leaves something
// readable there.
void UpdateDisplayControllerImpl::FetchChangeLog(UpdateDisplayDlg& dialog) {
    const std::wstring unavailable = QorID::NoticeString(m_owner, kUpdateNoChangeLogString);
    dialog.SetDlgItemText(UpdateDisplayDlg::kChangeLogId, unavailable.c_str());
    DWORD state = 0;
    if (!InternetGetConnectedState(&state, 0) || (state & INTERNET_CONNECTION_OFFLINE))
        return;
    // A finished thread stays joinable until it is joined, so this allows one fetch until
    // StopFetch. Assigning over a joinable thread would end the program.
    if (m_fetch.joinable())
        return;
    // The worker gets copies of all it needs and no pointer to the controller, so it never reads
    // members that the main thread may change.
    m_fetch = std::thread([hwnd = dialog.GetSafeHwnd(), address = m_record.changeLogUrl,
                           unavailable, cancel = m_cancel] {
        FlagCancellation cancellation(cancel);
        std::wstring text = unavailable;
        HttpTextReply reply;
        const bool fetched =
            DownloadTextFile(L"QorID Client", address, text, &cancellation, &reply);
        // Only a reply that arrived and was refused is logged here. The type is text from the
        // server, so it is cut to 80 characters.
        if (fetched && !IsChangeLogReply(reply))
            LogWarning("notices",
                       "the change log's reply (status %u, type \"%s\") is no change log",
                       reply.status, reply.contentType.substr(0, 80).c_str());
        DeliverChangeLog(hwnd, ChangeLogText(fetched, reply, std::move(text), unavailable), cancel);
    });
}

// The flag must be set before the join; otherwise the main thread would wait for the whole
// download. The flag is never cleared, so a delivery still queued is dropped. A second call finds
// nothing to join and does no harm.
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

// The result of DoModal is not needed: the controller holds the answer. It starts as RemindLater,
// so a dialog that ends without any answer counts as postponed.
UpdateAnswer RunUpdateDisplayDialog(UpdateDisplayControllerImpl& controller, HWND parent) {
    UpdateDisplayDlg dialog(&controller, controller.GetOwner(), CWnd::FromHandle(parent));
    dialog.DoModal();
    return controller.GetAnswer();
}

UpdateCheck::UpdateCheck(UpdateRepository& repository, QorID::AppContext* owner, bool manual,
                         bool forced, HWND parent)
    : m_repository(repository), m_owner(owner), m_manual(manual), m_forced(forced),
      m_parent(parent) {}

// Reads m_productId, which Run sets first. `record` is written only when the result is true.
bool UpdateCheck::FindDueUpdate(UpdateRecord& record) {
    auto guard = m_repository.LockFile();
    m_repository.Load();
    UpdateRecord found;
    const bool exists = m_repository.FindRecord(m_productId, found);
    // `found` is a copy, so the file lock can go before the decision and is not held while the
    // dialog waits for the user.
    m_repository.UnlockFile(std::move(guard));
    if (!exists)
        return false;
    bool due = false;
    // A forced check also shows ignored notices and those whose reminder has not come yet.
    // NotApplicable is due in neither case.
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
            MessageBox(m_parent, QorID::NoticeString(m_owner, kUpdateNoUpdateString).c_str(),
                       m_productName.c_str(),
                       MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
        return false;
    }
    UpdateDisplayControllerImpl controller(record, m_productName, m_owner);
    const UpdateAnswer answer = RunUpdateDisplayDialog(controller, m_parent);
    // Taken after the dialog closes, so the day of the answer counts. If today's midnight is
    // 1000000, the reminder is 1086400: further silent checks today compare it with 1000000 and
    // stay quiet, and after a 24-hour day tomorrow's compare it with 1086400 and show the notice.
    const std::int64_t nextDay = TodayAtMidnight() + kDaySeconds;
    switch (answer) {
    case UpdateAnswer::Download:
        OpenUrlNoActivate(record.downloadUrl);
        // A postponed notice would otherwise still be due today. A new or ignored one keeps its
        // status, so a new one shows again at the next check until its status changes.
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
