// The player toolbar's volume button and its pop-up, offscreen at 96 dpi with a manual clock:
// mute and unmute, the slider, the wheel through the pop-up hook, the hide timer and Alt+M.
#include "playback/PlayerVolumeControl.h"

#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "platform/win/Registry.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "settings/WheelForwardHook.h"
#include "tests/controls/ControlFixture.h"
#include "tests/document/PaintTestSupport.h"
#include "tests/platform/win/TempFolder.h"

#include <memory>

namespace {

using namespace rf::mfc;

// The button's place in the parent: 40 x 30, with room above it for the pop-up.
constexpr RECT kButtonRect{100, 200, 140, 230};
const COLORREF kBackground = RGB(10, 20, 30);
// Unlike the red, green, blue and yellow of the unmuted strip, so one pixel from the middle of the
// button tells both which strip is drawn and which of its frames.
const COLORREF kCyan = RGB(0, 200, 200);
const COLORREF kMagenta = RGB(200, 0, 200);
const COLORREF kGrey = RGB(90, 90, 90);
const COLORREF kWhite = RGB(230, 230, 230);

// Gives a test a button with its pop-up, options kept in a store of its own, and wheel-hook
// settings that start empty. The options and the hook settings are reached through global
// accessors, so SetUp and TearDown must reset them or one test would act on the next.
class VolumeControlTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        EnsurePaintTheme();
        // Any store still open is closed before the path variable changes, and the options are
        // created only after it, so that they read and write the temporary file.
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        InitPopupHookConfig();
        GetWheelHookConfig() = WheelHookConfig{};
    }
    void TearDown() override {
        button.reset();
        // The call flips the hook's state, so without the check it would install a hook that was
        // off. It has to come before the settings are cleared, since those hold the installed
        // flag.
        if (GetWheelHookConfig().installed)
            ToggleMouseWheelHook();
        GetWheelHookConfig() = WheelHookConfig{};
        ControlTest::TearDown();
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
    }

    // The button as the toolbar makes it, at a starting volume; the unmuted strip is 20 x 20
    // frames of red, green, blue and yellow, the muted one 24 x 16 frames of the other colours.
    void Make(int volume) {
        // The pop-up takes its first slider position from the stored volume, so this must precede
        // the creation: 40 puts the slider at 60.
        SetVolume(volume);
        // When a test calls this again, the new object is built first and the assignment then
        // deletes the old button, before Create uses the same parent and id.
        button = std::make_unique<CPlayerVolumeControlButton>();
        button->SetImages(
            {MakeStrip(20, 20, kFourFrames), CSize(80, 20), 4, 1}, L"Mute (Alt+M)",
            {MakeStrip(24, 16, {kCyan, kMagenta, kGrey, kWhite}), CSize(96, 16), 4, 1},
            L"Unmute (Alt+M)");
        button->SetBackgroundColor(kBackground);
        button->SetMuted(volume < 1);
        ASSERT_TRUE(button->Create(L"Volume", WS_CHILD | WS_VISIBLE, kButtonRect, &parent,
                                   kPlayerVolumeButtonId));
        ASSERT_NE(button->GetPopup(), nullptr);
        test::PumpMessages();
    }
    void SetVolume(int volume) {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            g.applicationVolume = volume;
        });
    }
    int Volume() {
        int volume = -1;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            volume = g.applicationVolume;
        });
        return volume;
    }
    CVolumeControlDlg& Popup() { return *button->GetPopup(); }
    // The slider runs against the volume: position 0 is full volume and 100 is silence, so volume
    // 40 reads as 60.
    int Position() { return Popup().Slider().GetPos(); }
    COLORREF Middle() { return Pixel(button->GetSafeHwnd(), 20, 15); }
    POINT OnButton() { return Screen(*button, 20, 15); }
    POINT Away() { return POINT{450, 380}; }
    // Rests the mouse on the button until its hover time has passed.
    void RestOnButton() {
        test::MoveMouse(OnButton(), clock += 10);
        test::AdvanceClock(CPlayerVolumeControlButton::kHoverTimeMs);
        test::PumpMessages();
    }
    // A point of the pop-up's client area beside the slider, on the screen.
    POINT OnPopup() {
        // The pop-up is 50 wide and its slider 20, centred, so the slider starts about 15 in and x
        // = 2 is clear of it.
        POINT p{2, 10};
        Popup().ClientToScreen(&p);
        return p;
    }
    void Elapse(DWORD ms) {
        test::AdvanceClock(ms);
        test::PumpMessages();
    }

    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    std::unique_ptr<CPlayerVolumeControlButton> button;
    const std::vector<COLORREF> kFourFrames{kRed, kGreen, kBlue, kYellow};
};

// Muting saves the slider position and moves the slider to 100; unmuting goes back to the saved
// place. The exception is a saved 100, which would unmute to silence: the case that starts at
// volume 0 saves 100 and comes back at full volume.
TEST_F(VolumeControlTest, MuteKeepsThePositionAndUnmuteReturnsToIt) {
    const struct {
        int volume;        // before muting
        int saved;         // the position muting keeps
        int unmutedVolume; // after unmuting again
    } cases[] = {{40, 60, 40}, {100, 0, 100}, {0, 100, 100}, {1, 99, 1}};
    for (const auto& c : cases) {
        Make(c.volume);
        EXPECT_EQ(Position(), 100 - c.volume) << c.volume;
        Popup().SetMute(1);
        EXPECT_EQ(Popup().GetSavedPosition(), c.saved) << c.volume;
        EXPECT_EQ(Position(), 100) << c.volume;
        EXPECT_EQ(Volume(), 0) << c.volume;
        Popup().SetMute(0);
        EXPECT_EQ(Position(), 100 - c.unmutedVolume) << c.volume;
        EXPECT_EQ(Volume(), c.unmutedVolume) << c.volume;
    }
}

TEST_F(VolumeControlTest, UnmuteWithoutMuteReturnsToTheVolumeAtCreation) {
    Make(40);
    // Moves the slider without muting, so the saved position is still the 60 that came from volume
    // 40 at creation, and unmuting returns there rather than to 90.
    Popup().Slider().SetPosition(90);
    Popup().SetMute(0);
    EXPECT_EQ(Volume(), 40);
    EXPECT_EQ(Position(), 60);
}

TEST_F(VolumeControlTest, AClickMutesAndTheNextUnmutesWithTheImageAndTooltip) {
    Make(40);
    // Frame size is the strip's size over its frame count: 80 / 4 = 20 wide, and 96 / 4 = 24 for
    // the muted strip. The change from one to the other shows which strip is in use.
    EXPECT_EQ(button->GetFrameSize(), CSize(20, 20));
    EXPECT_STREQ(button->GetToolTip().GetString(), L"Mute (Alt+M)");
    Click(OnButton(), OnButton());
    EXPECT_EQ(button->IsMuted(), 1);
    EXPECT_EQ(Volume(), 0);
    EXPECT_EQ(button->GetFrameSize(), CSize(24, 16));
    EXPECT_STREQ(button->GetToolTip().GetString(), L"Unmute (Alt+M)");
    EXPECT_TRUE(ColorNear(Middle(), kCyan, 2)) << "the muted image";
    Click(OnButton(), OnButton());
    EXPECT_EQ(button->IsMuted(), 0);
    EXPECT_EQ(Volume(), 40);
    EXPECT_TRUE(ColorNear(Middle(), kRed, 2)) << "the unmuted image";
    EXPECT_EQ(Clicks(*button), 0) << "the toolbar hears of the click through the volume only";
}

// Windows reports the second press of a double click as a message of its own. The button has to
// treat it as a press, or the pair would end muted at 0 instead of back at 40.
TEST_F(VolumeControlTest, ADoubleClickCountsAsTwoClicks) {
    Make(40);
    test::DoubleClick(test::Button::Left, OnButton(), clock += 1000);
    test::PumpMessages();
    EXPECT_EQ(button->IsMuted(), 0);
    EXPECT_EQ(Volume(), 40);
}

TEST_F(VolumeControlTest, DrawsTheFrameOfEachState) {
    Make(40);
    EXPECT_TRUE(ColorNear(Middle(), kRed, 2));
    // A 20 x 20 frame centred in 40 x 30 leaves 10 at the sides and 5 above and below, so (2, 2)
    // shows the background.
    EXPECT_TRUE(ColorNear(Pixel(button->GetSafeHwnd(), 2, 2), kBackground, 2));
    test::PressMouse(test::Button::Left, OnButton(), clock += 1000);
    test::PumpMessages();
    EXPECT_EQ(button->CurrentFrame(), 3);
    EXPECT_TRUE(ColorNear(Middle(), kYellow, 2)) << "pressed";
    // The toggle comes with the release, not the press: the strip changes and drawing starts again
    // from its first frame, cyan.
    test::ReleaseMouse(test::Button::Left, OnButton(), clock += 10);
    test::PumpMessages();
    EXPECT_TRUE(ColorNear(Middle(), kCyan, 2)) << "muted, not hovered yet";
}

TEST_F(VolumeControlTest, TheFramesAltMTogglesAndRepaints) {
    Make(70);
    button->ToggleMute();
    EXPECT_EQ(button->IsMuted(), 1);
    EXPECT_EQ(Volume(), 0);
    EXPECT_TRUE(ColorNear(Middle(), kCyan, 2));
    button->ToggleMute();
    EXPECT_EQ(button->IsMuted(), 0);
    EXPECT_EQ(Volume(), 70);
    EXPECT_TRUE(ColorNear(Middle(), kRed, 2));
}

// A step up raises the volume by one and lowers the slider position by one, held within 0 to 100.
// Arriving at 0 must mark the button muted and leaving 0 must clear it, as the cases 1 to 0 and 0
// to 1 show.
TEST_F(VolumeControlTest, WheelStepsAreClampedAndTellTheButton) {
    const struct {
        int volume, steps, after, muted;
    } cases[] = {{100, 1, 100, 0}, {100, -1, 99, 0}, {1, -1, 0, 1},
                 {0, -1, 0, 1},    {0, 1, 1, 0},     {50, 0, 50, 0}};
    for (const auto& c : cases) {
        Make(c.volume);
        Popup().StepByWheel(c.steps);
        test::PumpMessages();
        EXPECT_EQ(Volume(), c.after) << c.volume << " " << c.steps;
        EXPECT_EQ(Position(), 100 - c.after) << c.volume << " " << c.steps;
        EXPECT_EQ(button->IsMuted(), c.muted) << c.volume << " " << c.steps;
    }
}

TEST_F(VolumeControlTest, HoverOpensThePopupAboveTheButtonAndItTakesTheWheel) {
    Make(50);
    EXPECT_FALSE(button->IsPopupShown()) << "made hidden with the button";
    RestOnButton();
    ASSERT_TRUE(button->IsPopupShown());
    CRect rc;
    Popup().GetWindowRect(&rc);
    const POINT b = Screen(*button, 0, 0);
    // 5 wider than the button on both sides, 108 tall, its lower edge 4 above the button: 50 x 108
    // in all.
    EXPECT_EQ(rc, CRect(b.x - 5, b.y - 4 - 108, b.x + 40 + 5, b.y - 4));
    CRect slider;
    Popup().Slider().GetWindowRect(&slider);
    EXPECT_EQ(slider.Size(), CSize(20, 106));
    EXPECT_EQ(slider.CenterPoint(), rc.CenterPoint());
    EXPECT_EQ(GetPopupHookConfig().target, button->GetSafeHwnd());
    EXPECT_TRUE(GetPopupHookConfig().installed);
    const Received* tip = parent.Last(WM_VOLUMEBUTTON_HOVER);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->wParam, reinterpret_cast<WPARAM>(button.get()));

    test::TurnWheel(OnButton(), WHEEL_DELTA);
    test::PumpMessages();
    EXPECT_EQ(Volume(), 51);
    test::TurnWheel(OnButton(), WHEEL_DELTA / 2);
    test::TurnWheel(OnButton(), -WHEEL_DELTA / 2);
    test::PumpMessages();
    EXPECT_EQ(Volume(), 51) << "less than a notch does nothing";
    // Three notches down at once are -360, yet the volume goes from 51 to 50 only.
    test::TurnWheel(OnButton(), -3 * WHEEL_DELTA);
    test::PumpMessages();
    EXPECT_EQ(Volume(), 50) << "one step whatever the turn";
}

TEST_F(VolumeControlTest, TheOpacityIs209Of255) {
    Make(50);
    EXPECT_TRUE(Popup().GetExStyle() & WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    // Succeeds only for a window whose opacity was set with SetLayeredWindowAttributes, not
    // UpdateLayeredWindow. 209 of 255 is about 82 percent.
    ASSERT_TRUE(GetLayeredWindowAttributes(Popup().GetSafeHwnd(), nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 209);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
}

TEST_F(VolumeControlTest, DraggingTheSliderSetsTheVolumeAndTheMutedImage) {
    Make(50);
    RestOnButton();
    ASSERT_TRUE(button->IsPopupShown());
    CRect slider;
    Popup().Slider().GetWindowRect(&slider);
    const POINT thumb{slider.CenterPoint().x, slider.CenterPoint().y};
    test::MoveMouse(thumb, clock += 10);
    test::PressMouse(test::Button::Left, thumb, clock += 10);
    // The drag ends 20 below the slider, so the position must be held at its end, 100, and the
    // moves must still arrive outside the window.
    test::MoveMouse(POINT{thumb.x, slider.bottom + 20}, clock += 10);
    test::ReleaseMouse(test::Button::Left, POINT{thumb.x, slider.bottom + 20}, clock += 10);
    test::PumpMessages();
    EXPECT_EQ(Position(), 100);
    EXPECT_EQ(Volume(), 0);
    EXPECT_EQ(button->IsMuted(), 1);
    EXPECT_TRUE(ColorNear(Middle(), kCyan, 2));

    // The bottom edge is exclusive, so bottom - 1 is the last row inside the slider, where the
    // thumb now rests at position 100.
    test::PressMouse(test::Button::Left, POINT{thumb.x, slider.bottom - 1}, clock += 10);
    test::MoveMouse(POINT{thumb.x, slider.top - 20}, clock += 10);
    test::PumpMessages();
    EXPECT_EQ(Volume(), 100) << "told while dragging";
    test::ReleaseMouse(test::Button::Left, POINT{thumb.x, slider.top - 20}, clock += 10);
    test::PumpMessages();
    EXPECT_EQ(button->IsMuted(), 0);
    EXPECT_TRUE(ColorNear(Middle(), kRed, 2));
}

TEST_F(VolumeControlTest, LeavingForThePopupKeepsItAndLeavingBothHidesIt) {
    Make(50);
    RestOnButton();
    ASSERT_TRUE(button->IsPopupShown());
    test::MoveMouse(OnPopup(), clock += 10);
    test::PumpMessages();
    EXPECT_EQ(parent.Count(WM_VOLUMEBUTTON_LEAVE), 1);
    // The timer started by leaving the button runs out here, finds the mouse over the pop-up and
    // stops. Leaving the pop-up later has to start it anew.
    Elapse(CPlayerVolumeControlButton::kHideDelayMs);
    EXPECT_TRUE(button->IsPopupShown()) << "the mouse is on the pop-up";
    Elapse(CPlayerVolumeControlButton::kHideDelayMs);
    EXPECT_TRUE(button->IsPopupShown()) << "the timer was stopped";

    test::MoveMouse(Away(), clock += 10);
    test::PumpMessages();
    EXPECT_TRUE(button->IsPopupShown()) << "only after the delay";
    Elapse(CPlayerVolumeControlButton::kHideDelayMs);
    EXPECT_FALSE(button->IsPopupShown());
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_EQ(GetPopupHookConfig().target, nullptr);
    test::TurnWheel(OnButton(), WHEEL_DELTA);
    test::PumpMessages();
    EXPECT_EQ(Volume(), 50) << "a hidden pop-up has no wheel";
}

TEST_F(VolumeControlTest, EscapeAndEnterLeaveThePopupToItsButton) {
    Make(50);
    RestOnButton();
    // A standard dialog closes on Escape through IDCANCEL and on Enter through IDOK. Here neither
    // key may hide the pop-up or remove its hook.
    for (UINT key : {VK_ESCAPE, VK_RETURN}) {
        test::PressKey(key);
        test::ReleaseKey(key);
        test::PumpMessages();
        EXPECT_TRUE(button->IsPopupShown()) << key;
        EXPECT_TRUE(GetPopupHookConfig().installed) << key;
    }
}

TEST_F(VolumeControlTest, HidingThePopupGivesTheFocusBack) {
    Make(50);
    parent.SetFocus();
    RestOnButton();
    EXPECT_EQ(CWnd::GetFocus(), &Popup()) << "shown with the focus";
    test::MoveMouse(Away(), clock += 10);
    test::PumpMessages();
    Elapse(CPlayerVolumeControlButton::kHideDelayMs);
    ASSERT_FALSE(button->IsPopupShown());
    EXPECT_EQ(CWnd::GetFocus(), &parent);
}

TEST_F(VolumeControlTest, LeavingTheButtonStraightAwayHidesThePopup) {
    Make(50);
    RestOnButton();
    test::MoveMouse(Away(), clock += 10);
    test::PumpMessages();
    Elapse(CPlayerVolumeControlButton::kHideDelayMs - 100);
    EXPECT_TRUE(button->IsPopupShown());
    Elapse(100);
    EXPECT_FALSE(button->IsPopupShown());
    RestOnButton();
    EXPECT_TRUE(button->IsPopupShown()) << "it opens again";
}

TEST_F(VolumeControlTest, TheWheelForwardingIsOffWhileThePopupIsOpen) {
    GetWheelHookConfig() = WheelHookConfig{WH_MOUSE_LL, WheelForwardHookProc, nullptr, 0, 1};
    // SetUp leaves this hook off, so the test turns it on to see it go off with the pop-up and
    // come back. It ends installed; TearDown removes it.
    ToggleMouseWheelHook();
    ASSERT_EQ(GetWheelHookConfig().installed, 1);
    Make(50);
    RestOnButton();
    EXPECT_EQ(GetWheelHookConfig().installed, 0);
    test::MoveMouse(Away(), clock += 10);
    test::PumpMessages();
    Elapse(CPlayerVolumeControlButton::kHideDelayMs);
    ASSERT_FALSE(button->IsPopupShown());
    EXPECT_EQ(GetWheelHookConfig().installed, 1);
}

TEST_F(VolumeControlTest, TheButtonGoingWhileThePopupIsOpenTakesItsHookAlong) {
    Make(50);
    RestOnButton();
    ASSERT_TRUE(GetPopupHookConfig().installed);
    // The window goes while the C++ object lives on; the second half deletes the object with its
    // window still open. Both ways must remove the hook, or it would keep the handle of a window
    // that is gone.
    button->DestroyWindow();
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_EQ(GetPopupHookConfig().target, nullptr);
    Make(50);
    RestOnButton();
    ASSERT_TRUE(GetPopupHookConfig().installed);
    button.reset();
    EXPECT_FALSE(GetPopupHookConfig().installed) << "deleted with its window";
}

TEST_F(VolumeControlTest, AltMInThePopupMutesAndUnmutes) {
    Make(100);
    RestOnButton();
    ASSERT_TRUE(button->IsPopupShown());
    const auto altM = [] {
        // Alt goes down before M and up after it, so that M arrives while Alt is held.
        test::PressKey(VK_MENU);
        test::PressKey('M');
        test::ReleaseKey('M');
        test::ReleaseKey(VK_MENU);
        test::PumpMessages();
    };
    altM();
    EXPECT_EQ(Volume(), 0);
    EXPECT_EQ(Position(), 100);
    EXPECT_EQ(button->IsMuted(), 1);
    altM();
    EXPECT_EQ(Volume(), 100);
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(button->IsMuted(), 0);
    test::PressKey('M', L"m");
    test::ReleaseKey('M');
    test::PumpMessages();
    EXPECT_EQ(Volume(), 100) << "M without Alt";
}

} // namespace
