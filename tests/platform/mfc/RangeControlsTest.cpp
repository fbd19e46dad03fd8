/*
 * Drives spin, progress and slider controls as child windows of one pop-up parent and checks the
 * numbers they report. In the spin tests a simulated mouse click in screen coordinates reaches the
 * control, which notifies the parent. The parent stores the notification, and its return value
 * decides whether the step happens. The progress and slider tests work mainly through calls and
 * messages, then read the position back. The parent belongs to the fixture, so it outlives the
 * controls that the test bodies declare as locals.
 */
#include "platform/mfc/RangeControls.h"

#include "platform/mfc/Edit.h"
#include "platform/mfc/ScrollBar.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

constexpr RECT kSpinRect{200, 10, 216, 34};

// Writes down every spin notification and can refuse the change.
class SpinParent : public RecordingWnd {
public:
    std::vector<NMUPDOWN> deltas;
    bool refuse = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == UDN_DELTAPOS) {
            // Stored by value, because the structure behind lParam is the sender's and is only
            // good while the message is being handled.
            deltas.push_back(*reinterpret_cast<LPNMUPDOWN>(lParam));
            // The base class still logs the message, so Count and Last see it too. Its result is
            // dropped: a nonzero answer to UDN_DELTAPOS stops the step.
            RecordingWnd::WindowProc(message, wParam, lParam);
            return refuse ? 1 : 0;
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

class RangeControlsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.CreatePopup(kParentRect));
    }
    void Click(bool upper) {
        // Adds the parent's corner to reach screen coordinates. Within the parent, x is 208, the
        // middle of the spin, and y is 14 for the upper arrow or 30 for the lower, either side of
        // the middle at 22.
        const POINT at{kParentRect.left + kSpinRect.left + 8,
                       kParentRect.top + (upper ? kSpinRect.top + 4 : kSpinRect.bottom - 4)};
        test::PressMouse(test::Button::Left, at);
        test::ReleaseMouse(test::Button::Left, at);
    }
    SpinParent parent;
};

} // namespace

TEST_F(RangeControlsTest, ASpinKeepsItsReversedDefaultRangeSoItsUpperArrowReportsANegativeDelta) {
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, kSpinRect, &parent, 3456));
    // The low word is the upper limit and the high word the lower one, so the range runs from 100
    // to 0 and "up" means towards 0.
    EXPECT_EQ(spin.SendMessage(UDM_GETRANGE), MAKELONG(0, 100));
    for (int i = 0; i < 2; ++i)
        Click(true);
    Click(false);
    ASSERT_EQ(parent.deltas.size(), 3u);
    const int expectedDelta[] = {-1, -1, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parent.deltas[i].iDelta, expectedDelta[i]);
        EXPECT_EQ(parent.deltas[i].hdr.idFrom, 3456u);
        EXPECT_EQ(parent.deltas[i].hdr.hwndFrom, spin.m_hWnd);
    }
    // At the range's end the upper arrow changes nothing; the lower one steps back into it.
    EXPECT_EQ(parent.deltas[1].iPos, 0);
    // The position goes 0, 0 (the step to -1 is cut off), then 1.
    EXPECT_EQ(spin.GetPos32(), 1);
}

TEST_F(RangeControlsTest, ASpinStepsFromItsBuddysNumberAndWritesItBack) {
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 190, 34}, &parent, 11));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, kSpinRect, &parent, 12));
    // Low word 60 is the maximum and high word 0 the minimum, so here the upper arrow counts up.
    spin.SendMessage(UDM_SETRANGE, 0, MAKELPARAM(60, 0));
    spin.SetBuddy(&buddy);
    buddy.SetWindowText(L"5");
    // Drops the messages from creation and setup, so the count below covers one click.
    parent.log.clear();
    Click(true);
    CString text;
    buddy.GetWindowText(text);
    EXPECT_EQ(text, L"6");
    const Received* scroll = parent.Last(WM_VSCROLL);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(scroll->lParam), spin.m_hWnd);
    EXPECT_EQ(parent.Count(WM_VSCROLL), 2);

    // The notification still arrives and reports position 6, but the text stays at 6 instead of
    // becoming 7.
    parent.refuse = true;
    Click(true);
    buddy.GetWindowText(text);
    EXPECT_EQ(text, L"6");
    EXPECT_EQ(parent.deltas.back().iPos, 6);

    // A buddy that holds no number of the range is an error for GetPos.
    buddy.SetWindowText(L"61");
    BOOL error = FALSE;
    spin.GetPos32(&error);
    EXPECT_TRUE(error);
}

TEST_F(RangeControlsTest, AProgressBarClampsItsPositionAndStartsOverPastTheEnd) {
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, RECT{10, 50, 200, 60}, &parent, 20));
    EXPECT_EQ(PBM_SETPOS, 1026u);
    progress.SetRange32(0, 50);
    struct Case {
        const char* what;
        int set;
        int previous;
        int now;
    };
    // The rows depend on their order: SetPos returns the position the row before left behind.
    const Case cases[] = {
        {"inside", 30, 0, 30}, {"past the end", 80, 30, 50}, {"before the start", -4, 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(progress.SetPos(c.set), c.previous);
        EXPECT_EQ(progress.GetPos(), c.now);
    }
    progress.SetPos(45);
    progress.SetStep(10);
    EXPECT_EQ(progress.StepIt(), 45);
    // 45 + 10 = 55 is 5 past the end at 50, and the bar goes on from 0 to 5.
    EXPECT_EQ(progress.GetPos(), 5);
}

TEST_F(RangeControlsTest, ATrackbarHoldsItsPositionWithinItsRange) {
    CSliderCtrl slider;
    ASSERT_TRUE(
        slider.Create(WS_CHILD | WS_VISIBLE | TBS_VERT, RECT{10, 70, 30, 200}, &parent, 21));
    slider.SetRange(-10, 10, TRUE);
    slider.SetPos(25);
    EXPECT_EQ(slider.GetPos(), 10);
    // The cast keeps the low 16 bits of -5, which the control reads as signed again. Narrowing the
    // range to -5..5 pulls the position from 10 to 5.
    slider.SendMessage(TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-5), 5));
    EXPECT_EQ(slider.GetPos(), 5);
    int lo = 0, hi = 0;
    slider.GetRange(lo, hi);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 5);
    // No mouse handling of its own: a click leaves the position alone.
    test::PressMouse(test::Button::Left, POINT{kParentRect.left + 20, kParentRect.top + 190});
    test::ReleaseMouse(test::Button::Left, POINT{kParentRect.left + 20, kParentRect.top + 190});
    EXPECT_EQ(slider.GetPos(), 5);
}
