/*
 * Exercises the on/off switch with simulated mouse input on a real child window and checks its
 * state, the clicks reported to the parent and the pixels drawn. Each picture is one flat colour,
 * so reading a single pixel tells which picture is there. The mouse helpers share the fixture's
 * clock, which only moves forward, and messages are pumped before a pixel is read.
 */
#include "recorder/RFSwitchButton.h"

#include "tests/controls/ControlFixture.h"

#include <gtest/gtest.h>

namespace recorder {
namespace {

using rf::mfc::test::Button;

const COLORREF kOffNormal = RGB(90, 90, 90);
const COLORREF kOffDisabled = RGB(40, 40, 40);
const COLORREF kTrack = RGB(0, 120, 220);
const COLORREF kKnob = RGB(250, 250, 250);
const COLORREF kKnobDisabled = RGB(150, 150, 150);
// Written as a COLORREF this is 0x2B251E, the same value SetUp passes, because red is held in the
// lowest byte.
const COLORREF kBack = RGB(0x1E, 0x25, 0x2B);

// A 60 x 24 switch: the off picture and the track fill it, the knob is 22 x 22 at one pixel.
class RFSwitchButtonTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The window starts as an ordinary push button and is then taken over by the switch. The
        // rectangle is 60 x 24, the exact size of the off picture.
        ASSERT_TRUE(plain.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 10, 70, 34},
                                 &parent, 1095));
        ASSERT_TRUE(button.SubclassWindow(plain.GetSafeHwnd()));
        // Strips are stacked downwards with the normal picture first and the disabled one below
        // it, hence a height of 48 for two pictures of 24 and 44 for two knobs of 22.
        button.SetImages(MakeStrip(60, 24, {kOffNormal, kOffDisabled}, false), CSize(60, 48), 2, 0,
                         0x2B251E, MakeStrip(60, 24, {kTrack}), CSize(60, 24),
                         MakeStrip(22, 22, {kKnob, kKnobDisabled}, false), CSize(22, 44), 2, 0);
        button.Invalidate();
        rf::mfc::test::PumpMessages();
    }
    void ClickAt(int x, int y) { Click(Screen(button, x, y), Screen(button, x, y)); }
    void Drag(int fromX, int toX) {
        // The jump of 1000 ms keeps this press from being joined with an earlier one into a double
        // click. The steps that follow are 10 ms apart, with one stop halfway so that the pointer
        // really travels.
        rf::mfc::test::PressMouse(Button::Left, Screen(button, fromX, 10), clock += 1000);
        rf::mfc::test::MoveMouse(Screen(button, (fromX + toX) / 2, 10), clock += 10);
        rf::mfc::test::MoveMouse(Screen(button, toX, 10), clock += 10);
        rf::mfc::test::ReleaseMouse(Button::Left, Screen(button, toX, 10), clock += 10);
        rf::mfc::test::PumpMessages();
    }
    COLORREF At(int x, int y) { return Pixel(button.GetSafeHwnd(), x, y); }

    CButton plain;
    CRFSwitchButton button;
};

TEST_F(RFSwitchButtonTest, AClickTurnsItOnAndASecondOff) {
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOff);
    EXPECT_EQ(At(30, 12), kOffNormal);
    ClickAt(30, 12);
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOn);
    EXPECT_EQ(Clicks(button), 1);
    // The knob rests at the right edge over the track.
    EXPECT_EQ(At(50, 12), kKnob);
    EXPECT_EQ(At(20, 12), kTrack);
    ClickAt(30, 12);
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOff);
    EXPECT_EQ(Clicks(button), 2);
}

TEST_F(RFSwitchButtonTest, ADragDecidesByTheHalfWhereItIsReleased) {
    Drag(5, 50);
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOn);
    EXPECT_EQ(Clicks(button), 1);
    button.SetState(CRFSwitchButton::kStateOff);
    // The middle is x 30, so a release at 25 leaves the switch off. The parent is told all the
    // same: the count rises to 2, and the SetState call before it added nothing.
    Drag(5, 25);
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOff);
    EXPECT_EQ(Clicks(button), 2);
    // From on, a drag of the knob to the left half turns it off.
    button.SetState(CRFSwitchButton::kStateOn);
    Drag(50, 10);
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOff);
}

TEST_F(RFSwitchButtonTest, WhileDraggedTheKnobFollowsThePointer) {
    rf::mfc::test::PressMouse(Button::Left, Screen(button, 5, 10), clock += 1000);
    rf::mfc::test::MoveMouse(Screen(button, 20, 10), clock += 10);
    rf::mfc::test::PumpMessages();
    // Knob from 1 + 15 = 16 to 38 over the track.
    EXPECT_EQ(At(17, 12), kKnob);
    EXPECT_EQ(At(10, 12), kTrack);
    // The switch holds the mouse from press to release, so a drag can leave its area without being
    // lost.
    EXPECT_EQ(CWnd::GetCapture(), &button);
    rf::mfc::test::ReleaseMouse(Button::Left, Screen(button, 20, 10), clock += 10);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(RFSwitchButtonTest, ADoubleClickTogglesTwice) {
    rf::mfc::test::DoubleClick(Button::Left, Screen(button, 30, 12), clock += 1000);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(Clicks(button), 2);
    // Off to on and back to off: each half of a double click counts as a full click.
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOff);
}

TEST_F(RFSwitchButtonTest, ADisabledSwitchIgnoresTheMouseAndShowsItsDisabledLook) {
    button.SetEnabled(FALSE);
    button.Invalidate();
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(At(30, 12), kOffDisabled);
    ClickAt(30, 12);
    Drag(5, 50);
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOff);
    EXPECT_EQ(Clicks(button), 0);
    // Disabling blocks the mouse only; code can still set the state. The track has a single
    // picture, so just the knob changes its look.
    button.SetState(CRFSwitchButton::kStateOn);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(At(50, 12), kKnobDisabled);
    EXPECT_EQ(At(20, 12), kTrack);
}

TEST_F(RFSwitchButtonTest, AReleaseAfterAPressElsewhereChangesTheStateButTellsNobody) {
    rf::mfc::test::PressMouse(Button::Left, Screen(parent, 300, 200), clock += 1000);
    rf::mfc::test::ReleaseMouse(Button::Left, Screen(button, 30, 12), clock += 10);
    rf::mfc::test::PumpMessages();
    // The release alone flips the state, but a click is reported only when the press began on the
    // switch.
    EXPECT_EQ(button.GetState(), CRFSwitchButton::kStateOn);
    EXPECT_EQ(Clicks(button), 0);
}

TEST_F(RFSwitchButtonTest, SettingTheSameStateDoesNotRepaint) {
    RECT update{};
    button.SetState(CRFSwitchButton::kStateOff);
    // SetUp has already painted everything, so any update area found here could only come from
    // SetState.
    EXPECT_FALSE(button.GetUpdateRect(&update));
    button.SetState(CRFSwitchButton::kStateOn);
    EXPECT_TRUE(button.GetUpdateRect(&update));
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(Clicks(button), 0);
}

TEST_F(RFSwitchButtonTest, TheBackgroundShowsAroundSmallerPictures) {
    button.SetImages(MakeStrip(40, 16, {kOffNormal, kOffDisabled}, false), CSize(40, 32), 2, 0,
                     kBack, MakeStrip(40, 16, {kTrack}), CSize(40, 16),
                     MakeStrip(14, 14, {kKnob, kKnobDisabled}, false), CSize(14, 28), 2, 0);
    button.Invalidate();
    rf::mfc::test::PumpMessages();
    // Centred: 40 x 16 at (10, 4).
    EXPECT_EQ(At(5, 12), kBack);
    EXPECT_EQ(At(10, 4), kOffNormal);
    // This is the picture's last pixel: 10 + 40 - 1 = 49 and 4 + 16 - 1 = 19. One step further
    // right, at x 50, the background begins.
    EXPECT_EQ(At(49, 19), kOffNormal);
    EXPECT_EQ(At(50, 12), kBack);
}

} // namespace
} // namespace recorder
