// recorder_options_gallery [dpi] [page]: the recorder's Options dialog on its general, input or
// hotkey page (general unless given) beside one of the recorder's message boxes, as the user
// meets them, at the DPI given (96 unless given). The general page comes with the question for a
// network output folder, the hotkey page with a conflict warning, the input page with an error
// box. The recorder starts on a registry, home and data folder of this run only, so the user's
// settings and folders are never touched.
#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/MyMessageBox.h"
#include "recorder/OptionDlg.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using recorder::CMyMessageBox;
using recorder::COptionDlg;

class CGalleryApp : public CKestraCaptureApp {
public:
    CGalleryApp(int dpi, std::string page) : m_dpi(dpi), m_page(std::move(page)) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        // Start-up as the recorder runs it; it ends where the control panel would run.
        CKestraCaptureApp::InitInstance();
        CUITheme::SetThemeFolder(GetProgramFolder() + L"/theme");
        CUITheme::Initialize(0);
        Lend(SkinImageSlot::DialogClose, CUITheme::GetDialogCloseImage());
        Lend(SkinImageSlot::MsgError, CUITheme::GetMsgErrorImage());
        Lend(SkinImageSlot::MsgWarning, CUITheme::GetMsgWarningImage());
        Lend(SkinImageSlot::ComboArrow, CUITheme::GetComboBoxArrowImage());

        m_options = std::make_unique<COptionDlg>();
        m_options->UseApplicationCloseImage();
        if (!m_options->Create(COptionDlg::IDD, nullptr))
            return FALSE;
        m_pMainWnd = m_options.get();
        const int gap = CDpiScale::ScaleX(20);
        m_options->SetWindowPos(nullptr, gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        if (m_page == "input")
            m_options->ShowPage(COptionDlg::kInputPage);
        else if (m_page == "hotkey")
            m_options->ShowPage(COptionDlg::kHotkeyPage);
        m_options->ShowWindow(SW_SHOW);

        m_box = std::make_unique<CMyMessageBox>();
        m_box->UseApplicationImages();
        if (m_page == "hotkey") {
            m_box->SetText(L"Save hotkey is in conflict with Start/Resume/Pause hotkey.");
        } else if (m_page == "input") {
            m_box->SetText(L"Save hotkey (Ctrl +Alt +F10)\nThese hotkeys are registered to another "
                           L"program. Please change the default hotkeys.");
            m_box->SetButtonsAndIcon(CMyMessageBox::kOk, CMyMessageBox::kErrorIcon);
        } else {
            m_box->SetText(
                L"To prevent poor performance or crashes, it is recommended that you avoid saving "
                L"your screen recordings to a network or USB drive.\r\n\r\nTo change your screen "
                L"recording location to your hard drive, go to Tools | Options | General "
                L"Settings.\r\n\r\nWould you like to change the screen recording location to "
                L"your hard drive?");
            m_box->SetButtonsAndIcon(CMyMessageBox::kYesNo, CMyMessageBox::kWarningIcon);
            m_box->SetSize(CDpiScale::ScaleXByStep(450), CDpiScale::ScaleYByStep(270));
        }
        if (!m_box->Create(CMyMessageBox::IDD, nullptr))
            return FALSE;
        CRect options;
        m_options->GetWindowRect(&options);
        m_box->SetWindowPos(nullptr, options.right + gap, options.top, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER);
        m_box->ShowWindow(SW_SHOW);
        return TRUE;
    }

    int ExitInstance() override {
        m_box.reset();
        m_options.reset();
        return CKestraCaptureApp::ExitInstance();
    }

private:
    void Lend(SkinImageSlot slot, const CThemeImage* image) {
        if (!image)
            return;
        const CSize size = image->GetSize();
        SetSkinImage(slot,
                     SkinImage{image->GetBitmap(), (ULONGLONG(size.cy) << 32) | ULONGLONG(size.cx),
                               image->GetStateCount(), image->IsHorizontal() ? 1 : 0});
    }

    int m_dpi;
    std::string m_page;
    std::unique_ptr<COptionDlg> m_options;
    std::unique_ptr<CMyMessageBox> m_box;
};

} // namespace

int main(int argc, char** argv) {
    // The settings, home and data of this run only.
    const std::string place = "/tmp/recorder_options_gallery-" + std::to_string(::getpid());
    std::filesystem::create_directories(place + "/home/Documents");
    ::setenv("QOR_REGISTRY_PATH", (place + "/registry.sqlite3").c_str(), 1);
    ::setenv("HOME", (place + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (place + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (place + "/data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (place + "/home/Documents").c_str(), 1);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    int result = 0;
    {
        CGalleryApp app(dpi > 0 ? dpi : 96, argc > 2 ? argv[2] : "general");
        result = AfxWinMain(argc, argv);
    }
    std::error_code ignored;
    std::filesystem::remove_all(place, ignored);
    return result;
}
