// volume_gallery [dpi]: on a strip of the toolbar's colour, the volume button unmuted and muted,
// and a third one with its pop-up open above it, the slider at volume 40. The DPI (96 unless
// given) scales everything as a screen of that DPI would.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"
#include "playback/PlayerVolumeControl.h"

#include <array>
#include <cstdlib>
#include <memory>

namespace {

// Shows three volume buttons on a plain coloured strip, the last with its pop-up open. The
// application object sets scale and theme, creates the strip as its main window, and then creates
// the buttons as children of it. The message loop runs until the program quits, and the exit step
// takes the windows down in the opposite order.
class StripWnd : public CWnd {
protected:
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(client, CUITheme::GetColor025());
        return TRUE;
    }
};

class GalleryApp : public CWinApp {
public:
    explicit GalleryApp(int dpi) : CWinApp(L"volume_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        // Scale and theme come first because the sizes, images and colours below are all read
        // through them.
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        const auto sx = [](int n) { return CDpiScale::ScaleXByStep(n); };
        m_frame = std::make_unique<StripWnd>();
        m_frame->CreateEx(0, AfxRegisterWndClass(0), L"Volume", WS_POPUP | WS_VISIBLE,
                          CRect(40, 40, 40 + sx(300), 40 + sx(260)), nullptr, 0);
        const StripImage unmuted = StripImage::Of(CUITheme::GetPlayerVolumeImage());
        const StripImage muted = StripImage::Of(CUITheme::GetPlayerMuteImage());
        // The buttons are centred in this height. With a band of 42 and a button 20 high, the
        // button starts 11 pixels below top.
        const int band = CDpiScale::ScaleYByStep(50) - 2 * CDpiScale::ScaleXByStep(4);
        // The space above the buttons leaves room for the pop-up that opens there.
        const int top = sx(200);
        for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i) {
            auto& button = m_buttons[static_cast<std::size_t>(i)];
            button = std::make_unique<CPlayerVolumeControlButton>();
            button->SetImages(unmuted, L"Mute (Alt+M)", muted, L"Unmute (Alt+M)");
            button->SetBackgroundColor(CUITheme::GetColor048());
            button->SetMuted(i == 1);
            const CSize size = button->GetFrameSize();
            // Before scaling the buttons start at 40, 140 and 240.
            const int x = sx(40 + 100 * i);
            button->Create(L"Volume", WS_CHILD | WS_VISIBLE,
                           CRect(x, top + (band - size.cy) / 2, x + size.cx,
                                 top + (band - size.cy) / 2 + size.cy),
                           m_frame.get(), kPlayerVolumeButtonId + i);
        }
        CPlayerVolumeControlButton& open = *m_buttons[2];
        open.ShowPopup();
        // The slider belongs to the pop-up, so it can be set only once that has been opened and
        // exists.
        if (CVolumeControlDlg* popup = open.GetPopup())
            popup->Slider().SetPosition(60);
        m_pMainWnd = m_frame.get();
        return TRUE;
    }
    int ExitInstance() override {
        // The buttons are child windows of the frame, so they go before it.
        for (auto& button : m_buttons)
            button.reset();
        m_frame.reset();
        return CWinApp::ExitInstance();
    }

private:
    int m_dpi;
    std::unique_ptr<CWnd> m_frame;
    std::array<std::unique_ptr<CPlayerVolumeControlButton>, 3> m_buttons;
};

} // namespace

int main(int argc, char** argv) {
    GalleryApp app(argc > 1 ? std::atoi(argv[1]) : 96);
    return AfxWinMain(argc, argv);
}
