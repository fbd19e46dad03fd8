// load_progress_shot [dpi]: the project load's progress dialog as the user meets it part-way
// through a load (a step text and the bar at 45), at the DPI given (96 unless given), for
// tools/shot to photograph. The settings live in a registry of their own under the temporary
// folder.
#include "app/LoadProgressDlg.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"
#include "settings/Options.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class CShotApp : public CWinApp {
public:
    explicit CShotApp(int dpi) : CWinApp(L"load_progress_shot"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        m_options = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(m_options.get());
        m_dialog = std::make_unique<CLoadProgressDlg>(nullptr);
        if (!m_dialog->Create(CLoadProgressDlg::IDD, nullptr))
            return FALSE;
        m_pMainWnd = m_dialog.get();
        m_dialog->StepText().SetText(L"Decoding media file /home/user/Videos/holiday-2026.mp4...");
        m_dialog->Progress().SendMessage(CLoadProgressDlg::kMsgSetPos, 45, 0);
        m_dialog->SetWindowPos(nullptr, CDpiScale::ScaleX(40), CDpiScale::ScaleY(40), 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER);
        m_dialog->ShowWindow(SW_SHOW);
        return TRUE;
    }

    int ExitInstance() override {
        SetOptions(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    int m_dpi;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CLoadProgressDlg> m_dialog;
};

} // namespace

int main(int argc, char** argv) {
    const std::string registry =
        "/tmp/load_progress_shot-" + std::to_string(::getpid()) + ".sqlite3";
    ::setenv("QOR_REGISTRY_PATH", registry.c_str(), 1);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CShotApp app(dpi > 0 ? dpi : 96);
    const int result = AfxWinMain(argc, argv);
    ::unlink(registry.c_str());
    return result;
}
