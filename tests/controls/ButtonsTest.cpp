/*
 * Drives four owner-drawn button classes with simulated mouse input and checks both what they
 * paint and what they tell their parent. A typical test creates a button on the fixture's
 * recording parent, moves the fixture's clock forward with the mouse event, pumps messages, then
 * reads single pixels or counts logged messages. Solid-coloured frames make one pixel enough to
 * tell which frame is shown. The parent's log grows through a test, so counts add up until the log
 * is cleared.
 */
#include "controls/CheckButton.h"
#include "controls/RFButton.h"
#include "controls/RFCheckButton.h"
#include "controls/RoundButton.h"
#include "tests/controls/ControlFixture.h"

using namespace rf::mfc;

namespace {

// With the parent at screen (100, 100), the button covers screen x 110 to 169 and y 110 to 139.
constexpr RECT kButtonRect{10, 10, 70, 40}; // 60 x 30 in the parent
constexpr UINT kButtonId = 501;
const COLORREF kButtonBackground = RGB(10, 20, 30);
// The colour gives the frame index: red 0, green 1, blue 2, yellow 3. CRoundButton uses them for
// normal, hover, disabled look, and pressed or checked, in that order.
const std::vector<COLORREF> kFourFrames{kRed, kGreen, kBlue, kYellow};

class ButtonTest : public ControlTest {
protected:
    // Returns void because ASSERT_TRUE can only be used in a void function. Tests may call
    // SetImage before it, while the button has no window yet.
    template <class Button>
    void Make(Button& b, DWORD style = 0) {
        ASSERT_TRUE(b.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | style, kButtonRect,
                             &parent, kButtonId));
    }
    // The middle of the button, where a centred 20 x 20 frame lies.
    static COLORREF Middle(const CWnd& b) { return Pixel(b.GetSafeHwnd(), 30, 15); }
    static POINT Inside(const CWnd& b) { return Screen(b, 30, 15); }
    // Client (200, 200) is screen (310, 310): off the button but still over the parent, which
    // reaches to (500, 400).
    static POINT Outside(const CWnd& b) { return Screen(b, 200, 200); }
    int Posted(UINT message) const { return parent.Count(message); }
};

} // namespace

TEST_F(ButtonTest, RoundButtonShowsTheFrameOfEachState) {
    CRoundButton b;
    b.SetImage(FALSE, MakeStrip(20, 20, kFourFrames), CSize(80, 20), 4, 1, kButtonBackground, L"",
               0);
    Make(b);
    EXPECT_EQ(Middle(b), kRed);
    // A 20 x 20 frame centred in 60 x 30 covers x 20 to 39 and y 5 to 24, so (2, 2) lies outside
    // it and shows the background colour.
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 2, 2), kButtonBackground);
    Hover(Inside(b));
    EXPECT_EQ(Middle(b), kGreen);
    test::PressMouse(test::Button::Left, Inside(b), clock += 1000);
    test::PumpMessages();
    EXPECT_EQ(Middle(b), kYellow) << "pressed";
    test::ReleaseMouse(test::Button::Left, Inside(b), clock += 10);
    test::PumpMessages();
    // The pointer still rests inside after the release, so yellow here means that checked wins
    // over hover. The blue further down shows the same for the disabled look.
    b.SetCheck(TRUE);
    EXPECT_EQ(Middle(b), kYellow) << "checked";
    b.SetCheck(FALSE);
    b.SetEnabledLook(FALSE);
    EXPECT_EQ(Middle(b), kBlue) << "disabled look";
}

// A state whose frame index is not in the strip is drawn with frame 0. With two frames, checked
// (3) and disabled look (2) are both out of range and show red, not the green of frame 1.
TEST_F(ButtonTest, ShortStripsFallBackToFrameZero) {
    CRoundButton round;
    round.SetImage(FALSE, MakeStrip(20, 20, {kRed, kGreen}), CSize(40, 20), 2, 1, kButtonBackground,
                   L"", 0);
    Make(round);
    round.SetCheck(TRUE);
    EXPECT_EQ(Middle(round), kRed) << "frame 3 of a two-frame strip";
    round.SetCheck(FALSE);
    round.SetEnabledLook(FALSE);
    EXPECT_EQ(Middle(round), kRed) << "frame 2 of a two-frame strip";
    round.DestroyWindow();

    CRFCheckButton mode;
    mode.SetImage(MakeStrip(20, 20, {kRed}), CSize(20, 20), 1, 1, kButtonBackground, L"");
    Make(mode);
    // The checked state of this class uses frame 1, which a one-frame strip lacks, so red is again
    // the fallback.
    mode.SetCheck(TRUE);
    EXPECT_EQ(Middle(mode), kRed);
}

TEST_F(ButtonTest, VerticalStripsAreCutAlongY) {
    CRoundButton b;
    // The 0 after the frame count selects stacking, so the height is divided: 80 / 4 = 20 per
    // frame. Frame 2 then starts at y = 40, which is the blue one checked below.
    b.SetImage(FALSE, MakeStrip(20, 20, kFourFrames, false), CSize(20, 80), 4, 0, kButtonBackground,
               L"", 0);
    Make(b);
    EXPECT_EQ(b.GetFrameWidth(), 20);
    EXPECT_EQ(b.GetFrameHeight(), 20);
    b.SetEnabledLook(FALSE);
    EXPECT_EQ(Middle(b), kBlue);
}

// The numbers in the table are expected click counts. CCheckButton reports its click even when the
// button is released outside; the other three then report nothing.
TEST_F(ButtonTest, ClickIsReportedOnlyWhenReleasedInsideExceptForTheCheckButton) {
    struct Case {
        const char* name;
        bool releaseInside;
        int round, tool, check, mode;
    } cases[] = {
        {"inside", true, 1, 1, 1, 1},
        {"outside", false, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRoundButton round;
        CRFButton tool;
        CCheckButton check;
        CRFCheckButton mode;
        CButton* buttons[] = {&round, &tool, &check, &mode};
        const int expected[] = {c.round, c.tool, c.check, c.mode};
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(buttons[i]->Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, kButtonRect,
                                           &parent, kButtonId + i));
            // The log is shared by the whole loop and ids repeat in the second case, so it is
            // emptied to count this button's clicks alone.
            parent.log.clear();
            Click(Inside(*buttons[i]),
                  c.releaseInside ? Inside(*buttons[i]) : Outside(*buttons[i]));
            EXPECT_EQ(Clicks(*buttons[i]), expected[i]) << "button " << i;
            buttons[i]->DestroyWindow();
        }
    }
}

// Windows sends the second press of a double click as WM_LBUTTONDBLCLK to windows whose class asks
// for it. A control that handled only WM_LBUTTONDOWN would lose that press and report one click.
TEST_F(ButtonTest, DoubleClickCountsAsTwoClicks) {
    CRoundButton round;
    CRFButton tool;
    CCheckButton check;
    CRFCheckButton mode;
    CButton* buttons[] = {&round, &tool, &check, &mode};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(buttons[i]->Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, kButtonRect,
                                       &parent, kButtonId + i));
        parent.log.clear();
        test::DoubleClick(test::Button::Left, Inside(*buttons[i]), clock += 5000);
        test::PumpMessages();
        EXPECT_EQ(Clicks(*buttons[i]), 2);
        buttons[i]->DestroyWindow();
    }
}

TEST_F(ButtonTest, ToggleFlipsAtButtonDownEvenWithoutAClick) {
    CRoundButton b;
    // The leading TRUE makes this a toggle button; the other tests pass FALSE.
    b.SetImage(TRUE, MakeStrip(20, 20, kFourFrames), CSize(80, 20), 4, 1, kButtonBackground, L"",
               0);
    Make(b);
    test::PressMouse(test::Button::Left, Inside(b), clock += 1000);
    test::PumpMessages();
    EXPECT_TRUE(b.IsChecked());
    test::ReleaseMouse(test::Button::Left, Outside(b), clock += 10);
    test::PumpMessages();
    EXPECT_TRUE(b.IsChecked());
    EXPECT_EQ(Clicks(b), 0);
    // This press flips the state back, and the release inside adds the only click: two flips, one
    // click.
    Click(Inside(b), Inside(b));
    EXPECT_FALSE(b.IsChecked());
    EXPECT_EQ(Clicks(b), 1);
}

// Moving within the button sends no second hover message; the pointer has to leave and come back
// first. The message's wParam holds the address of the C++ button object, not its window handle.
TEST_F(ButtonTest, HoverIsReportedOncePerEntry) {
    CRoundButton round;
    Make(round);
    Hover(Inside(round));
    Hover(Screen(round, 35, 18));
    EXPECT_EQ(Posted(WM_ROUNDBUTTON_HOVER), 1);
    const Received* hover = parent.Last(WM_ROUNDBUTTON_HOVER);
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->wParam, reinterpret_cast<WPARAM>(&round));
    Hover(Outside(round));
    EXPECT_EQ(Posted(WM_ROUNDBUTTON_LEAVE), 1);
    Hover(Inside(round));
    EXPECT_EQ(Posted(WM_ROUNDBUTTON_HOVER), 2);
    round.DestroyWindow();

    CRFButton tool;
    Make(tool);
    Hover(Inside(tool));
    Hover(Screen(tool, 35, 18));
    EXPECT_EQ(Posted(WM_RFBUTTON_HOVER), 1);
    EXPECT_EQ(parent.Last(WM_RFBUTTON_HOVER)->wParam, reinterpret_cast<WPARAM>(&tool));
    Hover(Outside(tool));
    EXPECT_EQ(Posted(WM_RFBUTTON_LEAVE), 1);

    // The check buttons track hover but tell nobody.
    tool.DestroyWindow();
    // The earlier buttons have already logged these four messages, so the zero counts below need
    // an empty log.
    parent.log.clear();
    CCheckButton check;
    Make(check);
    Hover(Inside(check));
    Hover(Outside(check));
    for (UINT m :
         {WM_ROUNDBUTTON_HOVER, WM_ROUNDBUTTON_LEAVE, WM_RFBUTTON_HOVER, WM_RFBUTTON_LEAVE})
        EXPECT_EQ(Posted(m), 0);
}

TEST_F(ButtonTest, DisabledLookBlocksClicks) {
    CRoundButton round;
    Make(round);
    round.SetEnabledLook(FALSE);
    Click(Inside(round), Inside(round));
    EXPECT_EQ(Clicks(round), 0);
    // The log is not cleared in between, so a final count of 1 also confirms that the blocked
    // click was not delivered late.
    round.SetEnabledLook(TRUE);
    Click(Inside(round), Inside(round));
    EXPECT_EQ(Clicks(round), 1);
}

// Attaching to an existing control changes its button type to owner-drawn and starts it in the
// disabled look, where clicks are not reported. The owner has to call SetEnabledLook(TRUE) before
// the button can be used.
TEST_F(ButtonTest, ToolButtonAttachedToADialogControlStartsWithTheDisabledLook) {
    CButton plain;
    ASSERT_TRUE(
        plain.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kButtonRect, &parent, kButtonId));
    CRFButton tool;
    tool.SetImage(MakeStrip(20, 20, {kRed, kGreen}), CSize(40, 20), 2, 1, kButtonBackground,
                  RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(250, 250, 250), L"Tool");
    ASSERT_TRUE(tool.SubclassDlgItem(kButtonId, &parent));
    EXPECT_EQ(tool.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    // Green is frame 1, the disabled look of CRFButton; CRoundButton keeps that look in frame 2.
    EXPECT_EQ(Middle(tool), kGreen);
    Click(Inside(tool), Inside(tool));
    EXPECT_EQ(Clicks(tool), 0);
    tool.SetEnabledLook(TRUE);
    EXPECT_EQ(Middle(tool), kRed);
    Click(Inside(tool), Inside(tool));
    EXPECT_EQ(Clicks(tool), 1);
}

TEST_F(ButtonTest, ToolButtonFillAndFrameFollowTheState) {
    const COLORREF hover = RGB(40, 40, 40), pressed = RGB(60, 60, 60), frame = RGB(250, 0, 250);
    CRFButton tool;
    tool.SetImage(MakeStrip(20, 20, {kRed}), CSize(20, 20), 1, 1, kButtonBackground, hover, pressed,
                  RGB(80, 80, 80), frame, L"");
    Make(tool);
    // (3, 3) lies beside the centred picture and shows the fill, while (0, 0) lies on the outline.
    // The outline has its own colour only once the pointer is inside; before that the corner
    // matches the fill.
    EXPECT_EQ(Pixel(tool.GetSafeHwnd(), 3, 3), kButtonBackground);
    EXPECT_EQ(Pixel(tool.GetSafeHwnd(), 0, 0), kButtonBackground);
    Hover(Inside(tool));
    EXPECT_EQ(Pixel(tool.GetSafeHwnd(), 3, 3), hover);
    EXPECT_EQ(Pixel(tool.GetSafeHwnd(), 0, 0), frame);
    test::PressMouse(test::Button::Left, Inside(tool), clock += 1000);
    test::PumpMessages();
    EXPECT_EQ(Pixel(tool.GetSafeHwnd(), 3, 3), pressed);
    test::ReleaseMouse(test::Button::Left, Inside(tool), clock += 10);
}

TEST_F(ButtonTest, CheckButtonFlipsAtEveryPressAndColoursByState) {
    const COLORREF normal = RGB(11, 11, 11), hoverBg = RGB(22, 22, 22), pressedBg = RGB(33, 33, 33),
                   border = RGB(240, 10, 10);
    CCheckButton check;
    check.SetImage(MakeStrip(20, 20, {kRed, kGreen, kBlue}), CSize(60, 20), 3, 1, border, L"", 0);
    check.SetColors(normal, RGB(5, 5, 5), hoverBg, pressedBg, RGB(255, 255, 255));
    Make(check);
    EXPECT_EQ(Middle(check), kRed);
    EXPECT_EQ(Pixel(check.GetSafeHwnd(), 3, 3), normal);
    // The release is outside, so the pointer has left when the colours are read and the hover fill
    // cannot be mistaken for the checked one. The press alone has flipped the state.
    Click(Inside(check), Outside(check));
    EXPECT_TRUE(check.IsChecked());
    EXPECT_EQ(Middle(check), kBlue);
    EXPECT_EQ(Pixel(check.GetSafeHwnd(), 3, 3), pressedBg) << "checked shares the pressed fill";
    EXPECT_EQ(Pixel(check.GetSafeHwnd(), 0, 29), border) << "bottom row";
    Click(Inside(check), Inside(check));
    EXPECT_FALSE(check.IsChecked());
    EXPECT_EQ(Clicks(check), 2);
    check.SetCheck(TRUE);
    EXPECT_TRUE(check.IsChecked());
}

TEST_F(ButtonTest, CheckButtonTextTakesNoPrefix) {
    // The whole format value is compared, so a change to any of its flags fails the test.
    EXPECT_EQ(CCheckButton::kTextFormat, 0x8824u);
}

// A complete click sets the check but a further one does not clear it, although it is still
// reported to the parent. This suits a group in which the owner clears the other buttons with
// SetCheck(FALSE).
TEST_F(ButtonTest, ModeButtonIsCheckedByAClickAndUncheckedOnlyByItsOwner) {
    CRFCheckButton mode;
    mode.SetImage(MakeStrip(20, 20, {kRed, kGreen}), CSize(40, 20), 2, 1, kButtonBackground,
                  L"Mode");
    Make(mode);
    Click(Inside(mode), Outside(mode));
    EXPECT_FALSE(mode.IsChecked());
    Click(Inside(mode), Inside(mode));
    EXPECT_TRUE(mode.IsChecked());
    EXPECT_EQ(Middle(mode), kGreen);
    Click(Inside(mode), Inside(mode));
    EXPECT_TRUE(mode.IsChecked());
    EXPECT_EQ(Clicks(mode), 2);
    mode.SetCheck(FALSE);
    EXPECT_EQ(Middle(mode), kRed);
}

TEST_F(ButtonTest, RoundButtonTextFollowsItsAlignment) {
    for (int alignment : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(alignment);
        CRoundButton b;
        // The single frame fills the button and has the background colour, so a pixel of another
        // colour can only belong to the text.
        b.SetImage(FALSE, MakeStrip(60, 30, {kButtonBackground}), CSize(60, 30), 1, 1,
                   kButtonBackground, L"WW", alignment);
        Make(b);
        b.SetTextFont(700, 14);
        b.Invalidate();
        // Start values beyond both ends of the button: maxX stays -1 when no text pixel is found,
        // which the default case relies on.
        int minX = 100, maxX = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                if (Pixel(b.GetSafeHwnd(), x, y) != kButtonBackground) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        switch (alignment) {
        case 0:
        case 2:
            // Columns run from 0 to 59, so centred text has ends that add up to 59, for example 18
            // and 41. The tolerance of 4 lets the centre be off by 2 pixels.
            EXPECT_NEAR(minX + maxX, 59, 4) << "centred";
            break;
        case 1:
            EXPECT_LE(minX, 2);
            EXPECT_LT(maxX, 40);
            break;
        case 3: // right, 20 pixels in from the edge
            // The text should end near 60 - 20 = 40; the lower bound of 35 tells it from centred
            // or left-aligned text.
            EXPECT_GT(minX, 5);
            EXPECT_LE(maxX, 40);
            EXPECT_GE(maxX, 35);
            break;
        default:
            EXPECT_EQ(maxX, -1) << "no text";
        }
        b.DestroyWindow();
    }
}
