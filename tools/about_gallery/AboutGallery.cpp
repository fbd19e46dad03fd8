// about_gallery [dpi]: the About box as the user meets it, at the DPI given (96 unless given).
#include "app/HelpAboutDlg.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"

#include <cstdlib>
#include <memory>

namespace {

class CAboutGalleryApp : public CWinApp {
public:
    explicit CAboutGalleryApp(int dpi) : CWinApp(L"about_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        // The DPI is set before the theme, the dialog and the scaled gap, so that all three are
        // made with it in place.
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        m_about = std::make_unique<CHelpAboutDlg>(nullptr);
        // Create makes the dialog modeless: InitInstance can return and leave it to the message
        // loop that AfxWinMain runs.
        if (!m_about->Create(CHelpAboutDlg::IDD, nullptr))
            return FALSE;
        // A borrowed pointer; m_about stays the owner.
        m_pMainWnd = m_about.get();
        const int gap = CDpiScale::ScaleX(20);
        m_about->SetWindowPos(nullptr, gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_about->ShowWindow(SW_SHOW);
        return TRUE;
    }

private:
    int m_dpi;
    std::unique_ptr<CHelpAboutDlg> m_about;
};

} // namespace

int main(int argc, char** argv) {
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-5" all end up as 96.
    CAboutGalleryApp app(dpi > 0 ? dpi : 96);
    return AfxWinMain(argc, argv);
}
