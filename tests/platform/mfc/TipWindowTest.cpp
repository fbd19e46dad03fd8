/*
 * Checks when a tip window appears, where it stands, how tall it is and what makes it go away. The
 * fixture gives every test an owner window and a tip with fixed margins and line spacing, so
 * heights can be worked out by hand. Time moves only as the tests advance the harness clock, which
 * lets them look one millisecond before and exactly at a limit. A small hovered window drives the
 * same tip through real mouse tracking, with its show and hide calls made from the hover and leave
 * handlers.
 */
#include "platform/mfc/TipWindow.h"

#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

constexpr RECT kOwnerRect{100, 100, 300, 250};
constexpr POINT kTipAt{140, 160};

// The hint of a hovered window: shown on hover, hidden when the mouse leaves, as the panes do.
class HintedWnd : public RecordingWnd {
public:
    // Borrowed, not owned; it must be set before the mouse reaches the window, since the hover and
    // leave handlers use it unchecked.
    CTipWindow* tip = nullptr;

protected:
    void OnMouseMove(UINT, CPoint) override {
        // A tracking request stays in force until the mouse leaves, so further moves must not
        // start it again.
        if (tracking)
            return;
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
        tracking = ::TrackMouseEvent(&tme);
    }
    void OnMouseHover(UINT, CPoint) override {
        // A showing that is still pending would make ShowTipWindow refuse the new one, so it is
        // cancelled first.
        tip->HideTipWindow();
        tip->SetTipText(L"", L"Split the clip");
        tip->ShowTipWindow(kTipAt, 0, 500, 5000);
    }
    void OnMouseLeave() override {
        // Leaving ends the tracking request; clearing the flag lets the next move into the window
        // ask again.
        tracking = FALSE;
        tip->HideTipWindow();
    }

private:
    BOOL tracking = FALSE;
};

class TipWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(owner.CreatePopup(kOwnerRect));
        ASSERT_TRUE(tip.Create(&owner));
        tip.SetMargins(CSize(4, 4));
        tip.SetLineSpace(4);
    }
    CRect TipRect() const {
        CRect rc;
        tip.GetWindowRect(&rc);
        return rc;
    }
    // The tip's height for the body, shown at once.
    int HeightFor(LPCWSTR body) {
        // Hiding first clears the tip of the previous call, so this body gets a showing of its
        // own. With a delay of 0 the window can be measured as soon as the call returns.
        tip.HideTipWindow();
        tip.SetTipText(L"", body);
        EXPECT_TRUE(tip.ShowTipWindow(kTipAt, 0, 0, 0));
        return TipRect().Height();
    }
    RecordingWnd owner;
    CTipWindow tip;
};

} // namespace

TEST_F(TipWindowTest, AppearsAtThePointAfterItsDelayAndGoesAfterItsDisplayTime) {
    tip.SetTipText(L"Media (M)", L"Import and arrange media");
    ASSERT_TRUE(tip.ShowTipWindow(kTipAt, 0, 500, 4000));
    test::AdvanceClock(499);
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_TRUE(tip.IsShowPending());
    test::AdvanceClock(1);
    ASSERT_TRUE(tip.IsWindowVisible());
    EXPECT_FALSE(tip.IsShowPending());
    EXPECT_EQ(TipRect().TopLeft(), CPoint(kTipAt));
    // Inside the 1-pixel frame and the 4-pixel margin only the hint background shows:
    // RGB(255, 255, 225) opaque is 0xFFFFFFE1.
    EXPECT_EQ(test::WindowPixel(tip, 2, 2), 0xFFFFFFE1u);
    // The display time counts from the appearance, not from the request: the tip goes 500 + 4000 =
    // 4500 ms after ShowTipWindow.
    test::AdvanceClock(3999);
    EXPECT_TRUE(tip.IsWindowVisible());
    test::AdvanceClock(1);
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(TipWindowTest, HidingBeforeTheDelayCancelsTheShowing) {
    tip.SetTipText(L"", L"Please enter a number between 1 and 60");
    ASSERT_TRUE(tip.ShowTipWindow(kTipAt, 1, 300, 5000));
    tip.HideTipWindow();
    EXPECT_FALSE(tip.IsShowPending());
    // Well past the 300 ms delay, so a timer left running would have shown the tip by now.
    test::AdvanceClock(1000);
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(TipWindowTest, RefusesEmptyTextsAndASecondShowingWhileOneIsPending) {
    tip.SetTipText(L"", L"");
    EXPECT_FALSE(tip.ShowTipWindow(kTipAt, 0, 0, 5000));
    EXPECT_FALSE(tip.IsWindowVisible());

    // A title alone is enough; only a tip with neither title nor body is refused.
    tip.SetTipText(L"Title", L"");
    ASSERT_TRUE(tip.ShowTipWindow(kTipAt, 0, 500, 5000));
    // Refused even with no delay of its own, because the first request is still waiting for its
    // 500 ms.
    EXPECT_FALSE(tip.ShowTipWindow(POINT{10, 10}, 0, 0, 5000));
    test::AdvanceClock(500);
    // The first request's point holds.
    EXPECT_EQ(TipRect().TopLeft(), CPoint(kTipAt));
}

TEST_F(TipWindowTest, EachBodyLineAddsItsHeightAndTheLineSpacing) {
    const int one = HeightFor(L"first");
    const int three = HeightFor(L"first\nsecond\nthird");
    // One line: frame 2 + margins 2 x 4 + line height h, so h = one - 10; three lines add
    // 2 x (h + 4).
    const int lineHeight = one - 10;
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(three - one, 2 * (lineHeight + 4));
    // A carriage return and line feed are stored as a single line feed, so they count as one line
    // break.
    tip.SetTipText(L"", L"first\r\nsecond");
    EXPECT_EQ(tip.GetText(), CString(L"first\nsecond"));
}

TEST_F(TipWindowTest, StaysInsideTheWorkAreaOfItsMonitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(kTipAt, MONITOR_DEFAULTTONEAREST), &info));
    const RECT work = info.rcWork;
    tip.SetTipText(L"Volume", L"A tip near the corner");
    // The point leaves 3 pixels to the right and 2 below, so the tip has to be moved back until
    // its edges meet those of the work area.
    ASSERT_TRUE(tip.ShowTipWindow(POINT{work.right - 3, work.bottom - 2}, 0, 0, 0));
    const CRect rc = TipRect();
    EXPECT_EQ(rc.right, work.right);
    EXPECT_EQ(rc.bottom, work.bottom);
    // Shows that the tip really had to move: a width of 3 or less would have fitted where it was
    // asked for.
    EXPECT_GT(rc.Width(), 3);
}

TEST_F(TipWindowTest, AHoverHintShowsAfterItsDelayAndGoesWhenTheMouseLeaves) {
    HintedWnd pane;
    pane.tip = &tip;
    ASSERT_TRUE(pane.CreatePopup(CRect(400, 100, 500, 200)));
    test::MoveMouse(POINT{450, 150});
    // The hover comes 1 ms after the move; the tip 500 ms after that.
    test::AdvanceClock(1);
    ASSERT_EQ(pane.Count(WM_MOUSEHOVER), 1);
    test::AdvanceClock(499);
    EXPECT_FALSE(tip.IsWindowVisible());
    test::AdvanceClock(1);
    EXPECT_TRUE(tip.IsWindowVisible());
    // This point lies outside both the pane and the owner, so the pane gets its leave message once
    // messages are pumped.
    test::MoveMouse(POINT{350, 300});
    test::PumpMessages();
    EXPECT_FALSE(tip.IsWindowVisible());
    // Longer than the delay and the display time together, so a showing left pending would have
    // come up in between.
    test::AdvanceClock(10000);
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(TipWindowTest, AClickOnTheTipHidesIt) {
    tip.SetTipText(L"", L"Click me away");
    ASSERT_TRUE(tip.ShowTipWindow(kTipAt, 0, 0, 0));
    const POINT inside{kTipAt.x + 3, kTipAt.y + 3};
    test::PressMouse(test::Button::Left, inside);
    test::ReleaseMouse(test::Button::Left, inside);
    EXPECT_FALSE(tip.IsWindowVisible());
}
