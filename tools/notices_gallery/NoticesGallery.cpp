// notices_gallery: the mandatory-update dialog as the user meets it at start-up; tools/shot
// photographs it.
#include "notices/AppContext.h"
#include "notices/MandatoryUpdateDlg.h"
#include "platform/mfc/WinApp.h"
#include "shell/ProductName.h"

#include <memory>

namespace {

class CNoticesGalleryApp : public CWinApp, public QorID::AppContext {
public:
    CNoticesGalleryApp() : CWinApp(L"notices_gallery") {}

    std::wstring GetAppName() const override { return kProductName; }
    std::wstring GetProductName() const override { return kProductName; }
    std::wstring GetProductRegistryKey() const override { return kProductRegistryKey; }

    BOOL InitInstance() override {
        m_dialog = std::make_unique<QorID::MandatoryUpdateDlg>(this, nullptr);
        if (!m_dialog->Create(QorID::MandatoryUpdateDlg::kTemplateId, nullptr))
            return FALSE;
        m_pMainWnd = m_dialog.get();
        m_dialog->SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_dialog->ShowWindow(SW_SHOW);
        return TRUE;
    }

private:
    std::unique_ptr<QorID::MandatoryUpdateDlg> m_dialog;
};

} // namespace

int main(int argc, char** argv) {
    CNoticesGalleryApp app;
    return AfxWinMain(argc, argv);
}
