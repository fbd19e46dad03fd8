// recorder_options_gallery [dpi] [page]: the recorder's Options dialog on its general, input,
// hotkey, timestamp, caption, watermark or webcam page (general unless given) beside one of the
// recorder's message boxes, as the user meets them, at the DPI given (96 unless given). The
// general page comes with the question for a network output folder, the hotkey page with a
// conflict warning, the input page with an error box; the overlay pages come alone. "prompt"
// shows the caption prompt beside its Caption Options instead. The recorder starts on a registry,
// home and data folder of this run only, so the user's settings and folders are never touched.
#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/CaptionPromptDlg.h"
#include "recorder/CaptionPromptOptionDlg.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/MyMessageBox.h"
#include "recorder/OptionDlg.h"
#include "recorder/Options.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using recorder::CAnnotationOptions;
using recorder::CCaptionPromptDlg;
using recorder::CCaptionPromptOptionDlg;
using recorder::CMyMessageBox;
using recorder::COptionDlg;

// Start-up without the control panel, which would run modally before the gallery's windows.
CKestraCaptureApp::Services WithoutPanel() {
    // A free function because its result is an argument of the base class constructor, which runs
    // before any member of CGalleryApp exists.
    CKestraCaptureApp::Services services;
    services.showPanel = false;
    return services;
}

class CGalleryApp : public CKestraCaptureApp {
public:
    CGalleryApp(int dpi, std::string page)
        : CKestraCaptureApp(WithoutPanel()), m_dpi(dpi), m_page(std::move(page)) {}

    BOOL InitInstance() override {
        // Both DPI settings come before the recorder's start-up and before the first dialog, so
        // that everything measured afterwards uses the requested scale.
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        // Start-up as the recorder runs it; it ends where the control panel would run.
        CKestraCaptureApp::InitInstance();
        // The folder is set before Initialize, and the images are asked for only after it.
        CUITheme::SetThemeFolder(GetProgramFolder() + L"/theme");
        CUITheme::Initialize(0);
        Lend(SkinImageSlot::DialogClose, CUITheme::GetDialogCloseImage());
        Lend(SkinImageSlot::MsgError, CUITheme::GetMsgErrorImage());
        Lend(SkinImageSlot::MsgWarning, CUITheme::GetMsgWarningImage());
        Lend(SkinImageSlot::ComboArrow, CUITheme::GetComboBoxArrowImage());
        // Each theme picture has its own index in m_pictures. The slot is given just the bitmap
        // handle, so loading a second picture into the same index would take the bitmap away from
        // the first slot.
        LendFromTheme(0, SkinImageSlot::PositionButton, L"Watermark_Position.png", 4);
        LendFromTheme(1, SkinImageSlot::SliderLeft,
                      L"Screen Capture/Screen_Capture_Watermark_Slider_Left.png", 1);
        LendFromTheme(2, SkinImageSlot::SliderRight,
                      L"Screen Capture/Screen_Capture_Watermark_Slider_Right.png", 1);
        LendFromTheme(3, SkinImageSlot::SliderHead,
                      L"Screen Capture/Screen_Capture_Watermark_Slider_Head.png", 1);
        // The sample captions and watermark values are set before any dialog is created, so the
        // overlay pages and the prompt have something to show.
        recorder::WithGroup<CAnnotationOptions>(
            *GetOptions(), &recorder::COptions::GetAnnotationOptions, [](CAnnotationOptions& g) {
                g.SetCaptionLines({L"Welcome to the demo", L"Chapter 2", L"Questions"});
                g.SetCaptionBkColor(0x6B3A1E);
                g.SetCaptionPosition(8);
                g.SetWatermarkOpacity(60);
                g.SetWatermarkPosition(3);
            });
        const int gap = CDpiScale::ScaleX(20);
        if (m_page == "prompt")
            return ShowPrompt(gap);

        m_options = std::make_unique<COptionDlg>();
        m_options->UseApplicationCloseImage();
        if (!m_options->Create(COptionDlg::IDD, nullptr))
            return FALSE;
        m_pMainWnd = m_options.get();
        // SWP_NOSIZE and SWP_NOZORDER make the zero size and the null window ignored; only the
        // position changes.
        m_options->SetWindowPos(nullptr, gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        const std::map<std::string, int> pages{
            {"input", COptionDlg::kInputPage},         {"hotkey", COptionDlg::kHotkeyPage},
            {"timestamp", COptionDlg::kTimeStampPage}, {"caption", COptionDlg::kCaptionPage},
            {"watermark", COptionDlg::kWatermarkPage}, {"webcam", COptionDlg::kWebcamPage}};
        // "general" is not in the map, so it keeps the page the dialog opens with. So does a
        // misspelt name, which then also gets no message box from the test below.
        if (const auto page = pages.find(m_page); page != pages.end())
            m_options->ShowPage(page->second);
        m_options->ShowWindow(SW_SHOW);
        if (m_page != "general" && m_page != "input" && m_page != "hotkey")
            return TRUE;

        m_box = std::make_unique<CMyMessageBox>();
        m_box->UseApplicationImages();
        if (m_page == "hotkey") {
            // Only the text is set here, so this box keeps the buttons and icon that the class
            // starts with.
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
            // The long question alone gets a size of its own. Text, buttons and size are all set
            // ahead of Create.
            m_box->SetSize(CDpiScale::ScaleXByStep(450), CDpiScale::ScaleYByStep(270));
        }
        if (!m_box->Create(CMyMessageBox::IDD, nullptr))
            return FALSE;
        // The box goes to the right of the dialog with its top edge level, so the dialog must
        // already be in its final place when it is measured.
        CRect options;
        m_options->GetWindowRect(&options);
        m_box->SetWindowPos(nullptr, options.right + gap, options.top, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER);
        m_box->ShowWindow(SW_SHOW);
        return TRUE;
    }

    int ExitInstance() override {
        // The windows go while the application is still up, before the base class shuts down. Each
        // page makes only some of them; resetting an empty pointer does nothing.
        m_box.reset();
        m_options.reset();
        m_promptOptions.reset();
        m_prompt.reset();
        return CKestraCaptureApp::ExitInstance();
    }

private:
    // The prompt is created and placed first because its rectangle decides where its options go.
    // Either Create failing returns FALSE, which ends the start-up.
    BOOL ShowPrompt(int gap) {
        m_prompt = std::make_unique<CCaptionPromptDlg>();
        m_prompt->UseApplicationCloseImage();
        if (!m_prompt->Create(CCaptionPromptDlg::IDD, nullptr))
            return FALSE;
        m_pMainWnd = m_prompt.get();
        m_prompt->SetWindowPos(nullptr, gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_prompt->ShowWindow(SW_SHOW);
        m_promptOptions = std::make_unique<CCaptionPromptOptionDlg>();
        m_promptOptions->UseApplicationCloseImage();
        m_promptOptions->SetCaptionText(L"Welcome to the demo");
        if (!m_promptOptions->Create(CCaptionPromptOptionDlg::IDD, nullptr))
            return FALSE;
        CRect prompt;
        m_prompt->GetWindowRect(&prompt);
        m_promptOptions->SetWindowPos(nullptr, prompt.right + gap, gap, 0, 0,
                                      SWP_NOSIZE | SWP_NOZORDER);
        m_promptOptions->ShowWindow(SW_SHOW);
        return TRUE;
    }

    // A theme picture premultiplied, as the panel lends it.
    void LendFromTheme(size_t index, SkinImageSlot slot, const wchar_t* file, int states) {
        CImage& image = m_pictures[index];
        // A picture that cannot be loaded leaves its slot as it was, and the gallery goes on
        // without it.
        if (FAILED(image.Load(GetThemeFolder() + file)))
            return;
        CUITheme::PremultiplyAlpha(image);
        // The size is packed into one number with the height in the upper 32 bits: 24 wide and 96
        // high is 0x0000006000000018. The last value marks frames that lie side by side, as in
        // Lend; for a picture with one state it makes no difference.
        SetSkinImage(slot,
                     SkinImage{static_cast<HBITMAP>(image),
                               (ULONGLONG(image.GetHeight()) << 32) | ULONGLONG(image.GetWidth()),
                               states, 1});
    }

    void Lend(SkinImageSlot slot, const CThemeImage* image) {
        // A theme image that is missing is skipped, and its slot keeps what it had.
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
    std::unique_ptr<CCaptionPromptDlg> m_prompt;
    std::unique_ptr<CCaptionPromptOptionDlg> m_promptOptions;
    // Owns the bitmaps whose handles the slots hold, so it has to last as long as the dialogs that
    // draw them.
    std::array<CImage, 4> m_pictures;
};

} // namespace

int main(int argc, char** argv) {
    // The settings, home and data of this run only.
    const std::string place = "/tmp/recorder_options_gallery-" + std::to_string(::getpid());
    // The process id in the name keeps two galleries running at once apart. The folders and the
    // variables after this have to be in place before the application object is built, since the
    // start-up reads its settings through them.
    std::filesystem::create_directories(place + "/home/Documents");
    ::setenv("QOR_REGISTRY_PATH", (place + "/registry.sqlite3").c_str(), 1);
    ::setenv("HOME", (place + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (place + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (place + "/data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (place + "/home/Documents").c_str(), 1);
    // atoi gives 0 for text that is no number, and the test below turns zero and negative values
    // into 96.
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    int result = 0;
    {
        // The inner block destroys the application before its folder is removed, so nothing it
        // holds there is still open.
        CGalleryApp app(dpi > 0 ? dpi : 96, argc > 2 ? argv[2] : "general");
        result = AfxWinMain(argc, argv);
    }
    std::error_code ignored;
    // The overload with an error code does not throw; a folder that cannot be removed does not
    // change the result.
    std::filesystem::remove_all(place, ignored);
    return result;
}
