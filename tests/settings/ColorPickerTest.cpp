/*
 * Tests the colour conversions by themselves and then the picker button with its pop-up, driven by
 * simulated mouse, keyboard and focus changes. The button keeps the current colour as hue,
 * saturation and value, and the picker's swatches, entries, field, slider and eyedropper all
 * change that one colour. Each change is reported to the parent window, which records its
 * messages, and closing the picker adds a commit only if the colour differs from the one at
 * opening. While the picker is open, a mouse hook points at the button, so that clicks elsewhere
 * can close it. Tests therefore compare three things: the button's colour, the parent's log and
 * the state of the hook.
 */
#include "controls/DpiScale.h"
#include "controls/PopupMouseHook.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinControls.h"
#include "settings/ColorConversion.h"
#include "settings/RFColorPicker.h"
#include "settings/RFColorPickerButton.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using rf::mfc::test::Button;

// --- conversions -------------------------------------------------------------------------------

TEST(ColorConversionTest, RgbToHsvFollowsTheRedFirstRules) {
    // The expected hue is in degrees, and saturation and value run from 0 to 1. For grey and black
    // the maximum equals the minimum, so there is no hue to compute and both hue and saturation
    // are 0.
    struct Case {
        const char* label;
        COLORREF rgb;
        HSVColor hsv;
    };
    const Case cases[] = {
        // Red is the maximum and green equals blue: 0 x 60 / 1 + 360.
        {"pure red", RGB(255, 0, 0), {360, 1, 1}},
        {"pure green", RGB(0, 255, 0), {120, 1, 1}},
        {"pure blue", RGB(0, 0, 255), {240, 1, 1}},
        {"grey", RGB(128, 128, 128), {0, 0, 128 / 255.0}},
        {"black", RGB(0, 0, 0), {0, 0, 0}},
        // Red maximum, green above blue: (g - b) x 60 / (max - min) = (0.5 - 0) x 60 / 1 = 30.
        {"orange", RGB(255, 0x80, 0), {0x80 / 255.0 * 60, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HSVColor hsv = RgbToHsv(c.rgb);
        EXPECT_NEAR(hsv.hue, c.hsv.hue, 1e-9);
        EXPECT_NEAR(hsv.saturation, c.hsv.saturation, 1e-9);
        EXPECT_NEAR(hsv.value, c.hsv.value, 1e-9);
    }
}

TEST(ColorConversionTest, HsvToRgbRoundsAndReadsHue360AsRed) {
    EXPECT_EQ(HsvToRgb(HSVColor{360, 1, 1}), RGB(255, 0, 0));
    EXPECT_EQ(HsvToRgb(HSVColor{0, 0, 0.5}), RGB(128, 128, 128)); // 127.5 + 0.5 -> 128
    EXPECT_EQ(HsvToRgb(HSVColor{-90, 1, 1}), RGB(0, 0, 0));       // sector -1: black
    // Going to HSV and back must return every swatch exactly. The rounding in HsvToRgb makes up
    // for the small floating-point losses; cutting the fraction off could lower a channel by one.
    for (int i = 0; i < kColorPickerSwatchCount; ++i) {
        SCOPED_TRACE(i);
        const COLORREF swatch = CRFColorPicker::SwatchColor(i);
        EXPECT_EQ(HsvToRgb(RgbToHsv(swatch)), swatch);
    }
}

// --- the button and its picker -----------------------------------------------------------------

// The main window: one solid colour, so that the eyedropper has something to sample.
class SolidWnd : public RecordingWnd {
public:
    COLORREF color = RGB(10, 200, 30);

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, color);
    }
};

// Screen coordinates. The points clicked below, such as (150, 550), are chosen to fall inside this
// window, and a client position becomes a screen position by adding 100 to each side.
constexpr RECT kParentRect{100, 100, 700, 600};

class ColorPickerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Fixes the scale at 100 %, since the tests use pixel positions and sizes that would
        // otherwise grow with the screen's setting.
        CDpiScale::SetScreenDpi(96, 96);
        InitPopupHookConfig();
        ASSERT_TRUE(parent.CreatePopup(kParentRect));
        // The eyedropper tests sample this window's solid colour, so it has to be the
        // application's main window.
        app.m_pMainWnd = &parent;
        ASSERT_TRUE(tip.Create(&parent));
        // Comes last because the button needs an existing parent and is given the tip window.
        MakeButton(CRect(300, 40, 340, 64));
    }
    // The button goes before its parent, and the hook is removed before the base class cleans up,
    // so that no later test runs with a hook that points at a destroyed window.
    void TearDown() override {
        if (button.GetSafeHwnd())
            button.DestroyWindow();
        app.m_pMainWnd = nullptr;
        UninstallPopupMouseHook();
        WindowTest::TearDown();
    }
    // Can be called again within a test: the old window is destroyed first, and the new button
    // starts from the same colour, 4080C0, on which the expected values below rely.
    void MakeButton(const CRect& client) {
        if (button.GetSafeHwnd())
            button.DestroyWindow();
        ASSERT_TRUE(button.Create(L"", 0, client, &parent, 500));
        ASSERT_NE(button.GetPicker(), nullptr);
        button.SetTipWindow(&tip);
        button.m_currentColor = RgbToHsv(RGB(0x40, 0x80, 0xC0));
    }
    CRFColorPicker& Picker() { return *button.GetPicker(); }
    // Toggles the picker: the first click opens it and the next one closes it. The point is 5
    // pixels inside the button's corner, in screen coordinates.
    void ClickButton() {
        CRect rect;
        button.GetWindowRect(&rect);
        const POINT at{rect.left + 5, rect.top + 5};
        rf::mfc::test::PressMouse(Button::Left, at);
        rf::mfc::test::ReleaseMouse(Button::Left, at);
        // The window system activates the shown picker; let that settle before typing.
        rf::mfc::test::PumpMessages();
    }
    // Posted messages reach the parent's log only when the queue is pumped, so counting without
    // this would miss the latest ones.
    int Count(UINT message) {
        rf::mfc::test::PumpMessages();
        return parent.Count(message);
    }
    COLORREF Current() const { return HsvToRgb(button.m_currentColor); }
    // Replaces the whole text in one step, so a valid text counts as one change and not as one for
    // each digit.
    void Type(CWnd& entry, const wchar_t* text) {
        entry.SetFocus();
        entry.SetWindowText(text);
        rf::mfc::test::PumpMessages();
    }

    CWinApp app{L"test_settings"};
    SolidWnd parent;
    CTipWindow tip;
    CRFColorPickerButton button;
};

TEST_F(ColorPickerTest, OpeningAndClosingWithoutAChangePostsNoCommit) {
    ClickButton();
    ASSERT_TRUE(Picker().IsWindowVisible());
    // While the picker is open, clicks seen by the hook are reported to the button.
    EXPECT_EQ(GetPopupHookConfig().target, button.GetSafeHwnd());
    CString hex;
    Picker().GetHexEdit().GetWindowText(hex);
    EXPECT_EQ(hex, CString(L"4080C0"));
    ClickButton();
    EXPECT_FALSE(Picker().IsWindowVisible());
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_EQ(Count(WM_COLORPICKER_COLOR_COMMITTED), 0);
    EXPECT_EQ(Count(WM_COLORPICKER_COLOR_CHANGED), 0);
}

TEST_F(ColorPickerTest, ASwatchClickAppliesItsColourAndClosesWithOneChangeAndOneCommit) {
    ClickButton();
    CRect picker;
    Picker().GetWindowRect(&picker);
    const CRect swatch = CRFColorPicker::SwatchRect(8); // column 4, row 0
    // Swatch rectangles are relative to the picker, so its screen position is added, plus 3 pixels
    // to land inside the swatch.
    const POINT at{picker.left + swatch.left + 3, picker.top + swatch.top + 3};
    rf::mfc::test::PressMouse(Button::Left, at);
    rf::mfc::test::ReleaseMouse(Button::Left, at);
    EXPECT_FALSE(Picker().IsWindowVisible());
    EXPECT_EQ(Current(), CRFColorPicker::SwatchColor(8));
    EXPECT_EQ(Count(WM_COLORPICKER_COLOR_CHANGED), 1);
    ASSERT_EQ(Count(WM_COLORPICKER_COLOR_COMMITTED), 1);
    const Received* commit = parent.Last(WM_COLORPICKER_COLOR_COMMITTED);
    // The commit carries the old colour, not the new one; the receiver can tell from lParam which
    // button it came from.
    EXPECT_EQ(commit->wParam, RGB(0x40, 0x80, 0xC0)); // the colour at opening
    EXPECT_EQ(commit->lParam, reinterpret_cast<LPARAM>(button.GetSafeHwnd()));
}

TEST_F(ColorPickerTest, TheHexadecimalEntryTakesSixDigitsAndExplainsOtherwise) {
    ClickButton();
    struct Case {
        const wchar_t* text;
        bool valid;
    };
    const Case cases[] = {
        {L"00ff80", true}, {L"00ff8", false}, {L"00fg80", false}, {L"0A0B0C", true}};
    // Carries the last valid colour from case to case, because a rejected text must leave that
    // colour in place.
    COLORREF expected = Current();
    int changes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.text));
        Type(Picker().GetHexEdit(), c.text);
        if (c.valid) {
            // Only two of the texts are valid, and their second characters differ, 0 and A, which
            // is enough to pick the expected colour.
            expected = c.text[1] == L'0' ? RGB(0, 255, 128) : RGB(0x0A, 0x0B, 0x0C);
            ++changes;
        }
        EXPECT_EQ(Current(), expected);
        EXPECT_EQ(tip.IsWindowVisible() != FALSE, !c.valid);
        if (!c.valid) {
            EXPECT_EQ(tip.GetText(), CString(L"Enter a color in the format 'RRGGBB'"));
        }
        // The log is not cleared between cases, so the count is a running total that must stand
        // still for an invalid text.
        EXPECT_EQ(Count(WM_COLORPICKER_COLOR_CHANGED), changes);
    }
    // Leaving an invalid code puts the current colour back.
    Type(Picker().GetHexEdit(), L"12");
    // Any other entry would do; it is the loss of focus that restores the code.
    Picker().GetChannelEdit(0).SetFocus();
    rf::mfc::test::PumpMessages();
    CString hex;
    Picker().GetHexEdit().GetWindowText(hex);
    EXPECT_EQ(hex, CString(L"0A0B0C"));
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(ColorPickerTest, ARedOutOfRangeShowsTheRangeTipAndBecomes255OnLeaving) {
    ClickButton();
    CRFNumberEdit& red = Picker().GetChannelEdit(0);
    Type(red, L"300");
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetText(), CString(L"Please enter a number between 0 and 255"));
    // Until the entry is left, the out-of-range number is only text and the colour keeps its old
    // red.
    EXPECT_EQ(Current(), RGB(0x40, 0x80, 0xC0));
    // The tip stands left of the entry.
    CRect tipRect, redRect;
    tip.GetWindowRect(&tipRect);
    red.GetWindowRect(&redRect);
    EXPECT_LT(tipRect.left, redRect.left);
    EXPECT_EQ(tipRect.top, redRect.top);
    // Leaving clamps 300 to 255 and applies it, so red changes while green and blue stay as they
    // were.
    Picker().GetChannelEdit(1).SetFocus();
    rf::mfc::test::PumpMessages();
    CString text;
    red.GetWindowText(text);
    EXPECT_EQ(text, CString(L"255"));
    EXPECT_EQ(Current(), RGB(255, 0x80, 0xC0));
    EXPECT_FALSE(tip.IsWindowVisible());
    // An emptied entry gets the current channel back, changing nothing.
    Type(Picker().GetChannelEdit(2), L"");
    Picker().GetChannelEdit(0).SetFocus();
    rf::mfc::test::PumpMessages();
    Picker().GetChannelEdit(2).GetWindowText(text);
    // 0xC0 is 192, the blue that the colour had all along.
    EXPECT_EQ(text, CString(L"192"));
    EXPECT_EQ(Current(), RGB(255, 0x80, 0xC0));
}

TEST_F(ColorPickerTest, ThePickerStaysInTheWorkArea) {
    // The size in the first field has to be set before the call, or GetMonitorInfo fails.
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{400, 300}, MONITOR_DEFAULTTONEAREST), &info));
    const CRect work(info.rcWork);
    // 245 x 238 at 100 %; the parent's client area starts at (100, 100).
    struct Case {
        const char* label;
        CRect button; // screen
        CRect expected;
    };
    // The normal place is below the button with the picker's middle on the button's left edge: 400
    // - 245 / 2 = 278, and 224 + 238 = 462 at the bottom. At the right edge that would end at
    // work.right - 20 - 122 + 245, which is 103 too far, so the picker moves back to the edge. On
    // the left it would start 112 outside and is moved in.
    const Case cases[] = {
        {"room below", CRect(400, 200, 440, 224), CRect(278, 224, 523, 462)},
        {"bottom edge: above the button", CRect(400, work.bottom - 30, 440, work.bottom - 6),
         CRect(278, work.bottom - 30 - 238, 523, work.bottom - 30)},
        {"right edge: shifted left", CRect(work.right - 20, 200, work.right, 224),
         CRect(work.right - 245, 224, work.right, 462)},
        {"left edge: shifted right", CRect(work.left + 10, 200, work.left + 50, 224),
         CRect(work.left, 224, work.left + 245, 462)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The parent is made 20 pixels larger than the button on each side, and the button is
        // placed at (20, 20) in it, which brings it to the screen rectangle of the case. The
        // assertion below confirms that before the picker's place is compared.
        parent.MoveWindow(c.button.left - 20, c.button.top - 20, c.button.Width() + 40,
                          c.button.Height() + 40);
        MakeButton(CRect(20, 20, 20 + c.button.Width(), 20 + c.button.Height()));
        CRect screen;
        button.GetWindowRect(&screen);
        ASSERT_EQ(screen, c.button);
        EXPECT_EQ(button.ComputePickerRect(), c.expected);
    }
}

TEST_F(ColorPickerTest, EscapeDuringTheEyedropperRestoresTheColourEnterKeepsTheSample) {
    struct Case {
        const char* label;
        UINT key;
        COLORREF expected;
        int commits;
    };
    const Case cases[] = {
        {"escape", VK_ESCAPE, RGB(0x40, 0x80, 0xC0), 0},
        {"enter", VK_RETURN, RGB(10, 200, 30), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases share one window, so the log and the starting colour are put back; Enter and
        // Escape would otherwise be judged by the messages of the previous case.
        parent.log.clear();
        button.m_currentColor = RgbToHsv(RGB(0x40, 0x80, 0xC0));
        ClickButton();
        ASSERT_TRUE(Picker().IsWindowVisible());
        // The input has to be arranged beforehand, because the eyedropper runs its own message
        // loop inside the SendMessage below, and that call returns only once the key has ended it.
        rf::mfc::test::DuringNextMessageLoop([&] {
            rf::mfc::test::MoveMouse(POINT{300, 400}); // on the main window
            rf::mfc::test::PressKey(VK_SHIFT);         // other keys are swallowed
            rf::mfc::test::PressKey(c.key);
        });
        Picker().SendMessage(
            WM_COMMAND, MAKEWPARAM(kIdColorPickerEyedropper, BN_CLICKED),
            reinterpret_cast<LPARAM>(Picker().GetEyedropperButton().GetSafeHwnd()));
        rf::mfc::test::ReleaseKey(c.key);
        rf::mfc::test::ReleaseKey(VK_SHIFT);
        rf::mfc::test::PumpMessages();
        std::vector<WPARAM> changes;
        for (const Received& r : parent.log)
            if (r.message == WM_COLORPICKER_COLOR_CHANGED)
                changes.push_back(r.wParam);
        // The sample under the cursor, then for Escape the colour from before the eyedropper.
        std::vector<WPARAM> expectedChanges{RGB(10, 200, 30)};
        // Escape reports a second change, back to the old colour. The colour then equals the one
        // at opening, so closing brings no commit, while Enter brings one.
        if (c.key == VK_ESCAPE)
            expectedChanges.push_back(RGB(0x40, 0x80, 0xC0));
        EXPECT_EQ(changes, expectedChanges);
        EXPECT_FALSE(Picker().IsWindowVisible());
        EXPECT_FALSE(Picker().IsEyedropperActive());
        EXPECT_FALSE(Picker().GetMagnifier().IsWindowVisible());
        EXPECT_EQ(Current(), c.expected);
        // The mouse must be released however the eyedropper ends, or later clicks would keep going
        // to the window that captured it.
        EXPECT_EQ(GetCapture(), nullptr);
        // 1327 is sent: 1 at the start, 0 at the end.
        std::vector<WPARAM> eyedropper;
        for (const Received& r : parent.log)
            if (r.message == WM_COLORPICKER_EYEDROPPER)
                eyedropper.push_back(r.wParam);
        EXPECT_EQ(eyedropper, (std::vector<WPARAM>{1, 0}));
        EXPECT_EQ(Count(WM_COLORPICKER_COLOR_COMMITTED), c.commits);
    }
}

TEST_F(ColorPickerTest, AClickOutsideTheButtonAndThePickerClosesIt) {
    ClickButton();
    ASSERT_TRUE(Picker().IsWindowVisible());
    CRect picker;
    Picker().GetWindowRect(&picker);
    // Well within the picker's 245 x 238, so the hook sees the click but must not take it as a
    // reason to close.
    const POINT inside{picker.left + 100, picker.top + 200};
    rf::mfc::test::PressMouse(Button::Left, inside);
    rf::mfc::test::ReleaseMouse(Button::Left, inside);
    EXPECT_TRUE(Picker().IsWindowVisible());
    // On the parent, away from both the button and the picker.
    rf::mfc::test::PressMouse(Button::Left, POINT{150, 550});
    rf::mfc::test::ReleaseMouse(Button::Left, POINT{150, 550});
    EXPECT_FALSE(Picker().IsWindowVisible());
}

TEST_F(ColorPickerTest, InsideAnotherPopUpTheHookGoesBackToItWhenThePickerCloses) {
    RecordingWnd outer;
    ASSERT_TRUE(outer.CreatePopup(RECT{600, 100, 680, 160}));
    // Set up as an open pop-up would do it, with the target in place before the hook is installed.
    GetPopupHookConfig().target = outer.GetSafeHwnd();
    ASSERT_TRUE(InstallPopupMouseHook());
    ClickButton();
    EXPECT_EQ(GetPopupHookConfig().target, button.GetSafeHwnd());
    ClickButton();
    // Closing the picker restores the former target and leaves the hook running. Without an outer
    // pop-up, closing removes the hook, as the first test of the picker checks.
    EXPECT_EQ(GetPopupHookConfig().target, outer.GetSafeHwnd());
    EXPECT_TRUE(GetPopupHookConfig().installed);
    // The outer pop-up hears of the next click again.
    outer.log.clear();
    rf::mfc::test::PressMouse(Button::Left, POINT{150, 550});
    rf::mfc::test::ReleaseMouse(Button::Left, POINT{150, 550});
    EXPECT_EQ(outer.Count(WM_POPUP_HOOK_CLICK), 1);
}

TEST_F(ColorPickerTest, TheEyedropperButtonShowsItsHintWhileTheMouseRestsOnIt) {
    ClickButton();
    Picker().SendMessage(WM_ROUNDBUTTON_HOVER,
                         reinterpret_cast<WPARAM>(&Picker().GetEyedropperButton()), 0);
    // The test clock is moved forward past the hint's delay, so the test does not really wait.
    rf::mfc::test::AdvanceClock(600);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetText(), CString(L"Select color from image"));
    Picker().SendMessage(WM_ROUNDBUTTON_LEAVE, 0, 0);
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(ColorPickerTest, TheFieldAndTheSliderSetTheColourFromPointsAndKeys) {
    ClickButton();
    CColorWnd& field = Picker().GetField();
    CRect client;
    field.GetClientRect(&client);
    // 178 x 140 with a margin of 10: the inner area is 158 x 120.
    field.SetFromPoint(CPoint(10 + 79, 10 + 30));
    // 79 of 158 pixels across gives 0.5. The value falls from the top down: 1 - 30 / 120 = 0.75.
    EXPECT_NEAR(button.m_currentColor.saturation, 0.5, 1e-9);
    EXPECT_NEAR(button.m_currentColor.value, 0.75, 1e-9);
    field.SetFocus();
    rf::mfc::test::PressKey(VK_RIGHT);
    // The marker stood at (89, 40), counted from the window's corner with the margin included, and
    // the key moves it one pixel to the right.
    EXPECT_EQ(field.GetMarker(), CPoint(90, 40));
    CHueSliderWnd& hue = Picker().GetHueSlider();
    const CRect bar = hue.GetBarRect();
    // Half way down the bar is half of 360 degrees, whichever end the scale starts from.
    hue.SetFromPoint(CPoint(5, bar.top + bar.Height() / 2));
    EXPECT_NEAR(button.m_currentColor.hue, 180, 1e-9);
    // The field paints the new hue: its top-right corner is the full colour, cyan.
    const DWORD corner = rf::mfc::test::WindowPixel(field.GetSafeHwnd(), 10 + 157, 10);
    // Column 157 of 158: saturation 157 / 158, so red is 255 x (1 - 157 / 158) + 0.5 -> 2.
    EXPECT_EQ(corner & 0xFFFFFFu, 0x02FFFFu);
    // One change at least for the point in the field, the arrow key and the slider.
    EXPECT_GE(Count(WM_COLORPICKER_COLOR_CHANGED), 3);
}

} // namespace
