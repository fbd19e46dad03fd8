// notices_gallery [update]: the mandatory-update dialog as the user meets it at start-up, or with
// "update" the update notice with its banner and a change log; tools/shot photographs them.
#include "notices/AppContext.h"
#include "notices/MandatoryUpdateDlg.h"
#include "notices/UpdateDisplayDlg.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <cstring>
#include <memory>

namespace {

// The notice's answers go nowhere; its change log is a sample.
class SampleController : public UpdateDisplayController {
public:
    std::wstring GetProductName() override { return kProductName; }
    // Answers at once with a fixed text, but by a posted message, so the dialog handles it from
    // the message loop and not inside this call.
    void FetchChangeLog(UpdateDisplayDlg& dialog) override {
        const std::wstring log = L"Kestra Reelforge 4.1 (build 950)\r\n\r\n"
                                 L"- New transitions: wipe and zoom\r\n"
                                 L"- Faster preview of 4K clips\r\n"
                                 L"- Captions keep their style when copied\r\n"
                                 L"- The recorder remembers the last region\r\n"
                                 L"- Fixes for exports to GIF";
        // One element more than the length, for the closing null that wcscpy writes.
        auto text = std::make_unique<wchar_t[]>(log.size() + 1);
        std::wcscpy(text.get(), log.c_str());
        // release() gives up ownership: the array travels as the message's LPARAM and is no longer
        // freed here, so the receiver has to free it with delete[].
        dialog.PostMessage(UpdateDisplayDlg::kChangeLogArrived, 0,
                           reinterpret_cast<LPARAM>(text.release()));
    }
    void OnDownload() override {}
    void OnRemindLater() override {}
    void OnIgnore() override {}
};

// Serves as both the application and the context the dialogs ask for names and texts, which is why
// InitInstance passes this to either of them.
class CNoticesGalleryApp : public CWinApp, public QorID::AppContext {
public:
    explicit CNoticesGalleryApp(bool update) : CWinApp(L"notices_gallery"), m_update(update) {}

    std::wstring GetAppName() const override { return kProductName; }
    std::wstring GetProductName() const override { return kProductName; }
    std::wstring GetProductRegistryKey() const override { return kProductRegistryKey; }
    // The editor's language, as its dialogs show them.
    std::wstring GetLanguageText(const std::wstring& section, const std::wstring& id,
                                 const std::wstring& englishDefault) const override {
        // The result is copied into the returned std::wstring before any temporary string behind
        // the pointer is gone. The English text goes along as the default.
        return GetMultiLanguage()
            ->GetString(section.c_str(), id.c_str(), englishDefault.c_str())
            .GetString();
    }

    BOOL InitInstance() override {
        if (m_update) {
            // Set before the dialog is constructed, so the folder is already known when it builds
            // its contents.
            SetClientUiFolder(GetProgramFolder() + L"/UIConfig");
            m_dialog = std::make_unique<UpdateDisplayDlg>(&m_controller, this, nullptr);
            if (!m_dialog->Create(UpdateDisplayDlg::kTemplateId, nullptr))
                return FALSE;
        } else {
            m_dialog = std::make_unique<QorID::MandatoryUpdateDlg>(this, nullptr);
            if (!m_dialog->Create(QorID::MandatoryUpdateDlg::kTemplateId, nullptr))
                return FALSE;
        }
        m_pMainWnd = m_dialog.get();
        // SWP_NOSIZE makes the two zeros ignored, so the dialog keeps the size it was created
        // with.
        m_dialog->SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_dialog->ShowWindow(SW_SHOW);
        return TRUE;
    }

private:
    bool m_update;
    SampleController m_controller;
    // Holds whichever dialog was chosen through the common base. It is declared after
    // m_controller, so the dialog is destroyed before the controller it points to.
    std::unique_ptr<CDialog> m_dialog;
};

} // namespace

int main(int argc, char** argv) {
    // Only the exact word "update" picks the update notice; no argument, or any other, gives the
    // mandatory one.
    CNoticesGalleryApp app(argc > 1 && std::strcmp(argv[1], "update") == 0);
    return AfxWinMain(argc, argv);
}
