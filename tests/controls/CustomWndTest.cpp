/*
 * Drives a CCustomWnd pane with synthetic mouse input and checks its splitter band, its drag and
 * its cursor. A test creates a TestPane on the fixture's parent window, then presses, moves and
 * releases, pumping messages after each step so that the pane has reacted before it is asked.
 * While a drag runs, the pane offers a tracking bar, the bar's rectangle and the limits, all in
 * screen coordinates; TestPane picks up the final offset as the drag ends. The screen DPI is
 * shared by the whole process, so the fixture sets it to 96 before and after a test.
 */
#include "controls/CustomWnd.h"

#include "controls/DpiScale.h"
#include "controls/SliderTrackingWnd.h"
#include "platform/mfc/WinApp.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <gtest/gtest.h>
#include <vector>

using namespace rf::mfc::test;

namespace {

constexpr POINT kParentOrigin{100, 100};
// The pane's place in the parent's client area.
const CRect kPaneRect(20, 100, 420, 300);
// The tests never register this class themselves: CreateMakesAChildOfTheClass checks that it is
// registered once the first pane has been created.
constexpr LPCWSTR kPaneClass = L"TestCustomPane";

// A pane as the derived panes use the base: the band chosen at creation, limits widened after
// the base begins, the offset taken before the base ends.
class TestPane : public CCustomWnd {
public:
    // The reach is added to the limits at both ends of the drag axis. A negative reach pulls the
    // limits together, and can leave less room than the bar is thick.
    TestPane(BOOL enabled, int side, int reach)
        : m_enabled(enabled), m_side(side), m_reach(reach) {}

    void BeginSplitterDrag() override {
        ++begins;
        // The base has to run first, because it sets the limits to the band itself and the reach
        // is added to that. A band of 5 rows with a reach of 50 gives limits 105 rows high.
        CCustomWnd::BeginSplitterDrag();
        if (m_side == kSideTop || m_side == kSideBottom) {
            m_trackLimits.top -= m_reach;
            m_trackLimits.bottom += m_reach;
        } else {
            m_trackLimits.left -= m_reach;
            m_trackLimits.right += m_reach;
        }
    }
    void EndSplitterDrag(UINT flags, CPoint point) override {
        // The track rectangle is empty once the drag is over, so the offset has to be read here.
        // One entry per ended drag also lets a test count how many drags ended.
        offsets.push_back(TrackOffset());
        CCustomWnd::EndSplitterDrag(flags, point);
    }

    int begins = 0;
    std::vector<CPoint> offsets;

protected:
    int OnCreate(LPCREATESTRUCT cs) override {
        // Both members are set ahead of the base's OnCreate, so that they already hold the test's
        // choice when the base creates the window.
        m_splitterEnabled = m_enabled;
        m_splitterSide = m_side;
        return CCustomWnd::OnCreate(cs);
    }

private:
    BOOL m_enabled;
    int m_side;
    int m_reach;
};

class CustomWndTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // At 96 dpi the band is 4 pixels thick, which the client coordinates in most tests rely
        // on. A test that needs another thickness sets the DPI again before it creates its pane.
        CDpiScale::SetScreenDpi(96, 96);
        ASSERT_TRUE(parent.CreatePopup(RECT{kParentOrigin.x, kParentOrigin.y, 700, 600}));
    }
    void TearDown() override {
        WindowTest::TearDown();
        CDpiScale::SetScreenDpi(96, 96);
    }
    void Make(TestPane& pane) {
        // No WS_CHILD asked: the creation adds it.
        ASSERT_TRUE(pane.Create(kPaneClass, &parent, kPaneRect, 77, WS_VISIBLE));
        PumpMessages();
    }
    static POINT Screen(const CWnd& w, int x, int y) {
        POINT p{x, y};
        w.ClientToScreen(&p);
        return p;
    }
    void Press(POINT p) {
        // A press is stamped a full second after the previous event, longer than the usual
        // double-click time of half a second. Moves and releases follow at 10 ms.
        PressMouse(Button::Left, p, clock += 1000);
        PumpMessages();
    }
    void Move(POINT p) {
        MoveMouse(p, clock += 10);
        PumpMessages();
    }
    void Release(POINT p) {
        ReleaseMouse(Button::Left, p, clock += 10);
        PumpMessages();
    }

    // A fixture member outlives the panes, which are locals of the test bodies and are gone before
    // TearDown runs.
    RecordingWnd parent;
    DWORD clock = 0;
};

TEST_F(CustomWndTest, CreateMakesAChildOfTheClass) {
    TestPane pane(1, CCustomWnd::kSideTop, 0);
    Make(pane);
    EXPECT_TRUE(pane.GetStyle() & WS_CHILD);
    EXPECT_EQ(pane.GetParent(), &parent);
    EXPECT_EQ(pane.GetDlgCtrlID(), 77);
    CString text;
    pane.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
    WNDCLASS wc{};
    EXPECT_TRUE(GetClassInfo(AfxGetInstanceHandle(), kPaneClass, &wc));
    // The class exists now; a second pane reuses it.
    TestPane other(0, CCustomWnd::kSideTop, 0);
    EXPECT_TRUE(other.Create(kPaneClass, &parent, kPaneRect, 78, WS_VISIBLE));
}

// The band is 4 pixels times the DPI step: 4 x 1.25 = 5 at 120 dpi, 4 x 1.5 = 6 at 144 (200 - 6 =
// 194) and 4 x 2 = 8 at 192 (400 - 8 = 392). An unknown side, such as 4 or -1, and a disabled
// splitter both give an empty rectangle.
TEST_F(CustomWndTest, BandLiesOnTheChosenEdgeAtTheSteppedThickness) {
    // The pane's client area is 400 x 200.
    struct {
        int dpi;
        BOOL enabled;
        int side;
        CRect band;
    } cases[] = {
        {96, 1, 0, {0, 0, 4, 200}},      {96, 1, 1, {396, 0, 400, 200}},
        {96, 1, 2, {0, 0, 400, 4}},      {96, 1, 3, {0, 196, 400, 200}},
        {120, 1, 0, {0, 0, 5, 200}},     {120, 1, 1, {395, 0, 400, 200}},
        {120, 1, 2, {0, 0, 400, 5}},     {120, 1, 3, {0, 195, 400, 200}},
        {144, 1, 3, {0, 194, 400, 200}}, {192, 1, 1, {392, 0, 400, 200}},
        {96, 1, 4, {0, 0, 0, 0}},        {96, 1, -1, {0, 0, 0, 0}},
        {96, 0, 2, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        TestPane pane(c.enabled, c.side, 0);
        Make(pane);
        EXPECT_EQ(pane.GetSplitterRect(), c.band) << c.dpi << " dpi, side " << c.side;
        pane.DestroyWindow();
    }
}

TEST_F(CustomWndTest, VerticalDragFollowsThePointerWithinTheLimits) {
    CDpiScale::SetScreenDpi(120, 120);
    TestPane pane(1, CCustomWnd::kSideTop, 50);
    Make(pane);
    // Row 2 is the middle of the five rows 0 to 4, so the press itself leaves the bar exactly on
    // the band.
    const POINT start = Screen(pane, 200, 2);
    const CRect band(start.x - 200, start.y - 2, start.x + 200, start.y + 3);
    Press(start);
    ASSERT_TRUE(pane.IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), &pane);
    ASSERT_NE(pane.GetTrackingWnd(), nullptr);
    CRect shown;
    pane.GetTrackingWnd()->GetWindowRect(&shown);
    EXPECT_EQ(shown, band);
    EXPECT_EQ(pane.GetTrackLimits(), CRect(band.left, band.top - 50, band.right, band.bottom + 50));

    // The bar is centred on the pointer (5 pixels, 2 above it) and keeps its thickness at the
    // limits; a pointer back inside frees it again. The left and right never move.
    struct {
        // The pointer's distance from the press, and below it the shift expected of the bar's top.
        // A distance of -300 is held at -50 by the upper limit, yet the following -10 gives -10
        // again, so the overshoot is not carried along.
        int dy;
        int top;
    } moves[] = {{-20, -20}, {-300, -50}, {-10, -10}, {+300, +50}, {+30, +30}, {0, 0}};
    for (const auto& m : moves) {
        // The 37 pixels sideways must have no effect, since a top band drags up and down only.
        Move(POINT{start.x + 37, start.y + m.dy});
        const CRect expected(band.left, band.top + m.top, band.right, band.top + m.top + 5);
        EXPECT_EQ(pane.GetTrackRect(), expected) << m.dy;
        pane.GetTrackingWnd()->GetWindowRect(&shown);
        EXPECT_EQ(shown, expected) << m.dy;
    }

    Move(POINT{start.x, start.y - 31});
    Release(POINT{start.x, start.y - 31});
    ASSERT_EQ(pane.offsets.size(), 1u);
    EXPECT_EQ(pane.offsets[0], CPoint(0, -31));
    EXPECT_FALSE(pane.IsDragging());
    EXPECT_EQ(pane.GetTrackingWnd(), nullptr);
    EXPECT_TRUE(pane.GetTrackRect().IsRectEmpty());
    EXPECT_NE(CWnd::GetCapture(), &pane);
    // The base never resizes the pane itself.
    CRect placed;
    pane.GetWindowRect(&placed);
    EXPECT_EQ(placed.Height(), kPaneRect.Height());
}

TEST_F(CustomWndTest, HorizontalDragReportsItsOffset) {
    // With a reach of 30, a pull of +500 ends at +30 and one of -500 at -30, while -20 and +12 lie
    // inside the limits and come through unchanged.
    struct {
        int side;
        int clientX; // a point of the band
        int moveBy;
        int offset;
    } cases[] = {
        {CCustomWnd::kSideRight, 398, -20, -20},
        {CCustomWnd::kSideRight, 398, +500, +30},
        {CCustomWnd::kSideLeft, 1, -500, -30},
        {CCustomWnd::kSideLeft, 1, +12, +12},
    };
    for (const auto& c : cases) {
        TestPane pane(1, c.side, 30);
        Make(pane);
        const POINT at = Screen(pane, c.clientX, 100);
        Press(at);
        // A pointer 2 pixels into the band puts the bar back at the band's place.
        Move(POINT{at.x - (c.clientX - pane.GetSplitterRect().left) + 2 + c.moveBy, at.y + 40});
        // For the left band this point is one pixel left of the last move, yet 12 is still
        // expected: the offset is that of the bar as last moved.
        Release(POINT{at.x + c.moveBy, at.y + 40});
        ASSERT_EQ(pane.offsets.size(), 1u) << c.side;
        EXPECT_EQ(pane.offsets[0], CPoint(c.offset, 0)) << c.side << " " << c.moveBy;
        pane.DestroyWindow();
    }
}

TEST_F(CustomWndTest, ReleaseWithoutMovementReportsNothingMoved) {
    TestPane pane(1, CCustomWnd::kSideBottom, 40);
    Make(pane);
    // The bottom band covers rows 196 to 199, so row 198 is 2 below its top and the bar starts out
    // in place.
    const POINT at = Screen(pane, 50, 198);
    Press(at);
    Release(at);
    ASSERT_EQ(pane.offsets.size(), 1u);
    EXPECT_EQ(pane.offsets[0], CPoint(0, 0));
}

// Counted from the band's top, the 4-pixel band with a reach of -3 has its top limit at 3 and its
// bottom limit at 1. The top limit alone would put the bar at 3 to 7; the bottom limit then moves
// it to -3 to 1, still 4 high.
TEST_F(CustomWndTest, ContradictingLimitsLetTheFarOneWin) {
    // Limits narrower than the bar: the bottom limit is applied last.
    TestPane pane(1, CCustomWnd::kSideTop, -3);
    Make(pane);
    const POINT at = Screen(pane, 50, 1);
    Press(at);
    const CRect limits = pane.GetTrackLimits();
    Move(POINT{at.x, at.y - 100});
    EXPECT_EQ(pane.GetTrackRect().bottom, limits.bottom);
    EXPECT_EQ(pane.GetTrackRect().Height(), 4);
    Release(at);
}

TEST_F(CustomWndTest, OnlyAnEnabledBandStartsOneDrag) {
    TestPane off(0, CCustomWnd::kSideTop, 30);
    Make(off);
    Press(Screen(off, 50, 1));
    Release(Screen(off, 50, 1));
    EXPECT_EQ(off.begins, 0);
    EXPECT_FALSE(off.IsDragging());
    off.DestroyWindow();

    TestPane pane(1, CCustomWnd::kSideTop, 30);
    Make(pane);
    Press(Screen(pane, 50, 10)); // below the band
    Release(Screen(pane, 50, 10));
    EXPECT_EQ(pane.begins, 0);
    Press(Screen(pane, 50, 1));
    EXPECT_EQ(pane.begins, 1);
    // A second press in the band while the drag runs starts nothing new.
    Press(Screen(pane, 60, 1));
    EXPECT_EQ(pane.begins, 1);
    Release(Screen(pane, 60, 1));
    EXPECT_EQ(pane.offsets.size(), 1u);
}

TEST_F(CustomWndTest, SizingCursorOnlyOverAnEnabledBand) {
    struct {
        BOOL enabled;
        int side;
        POINT at;
        LPCWSTR cursor;
    } cases[] = {
        {1, CCustomWnd::kSideTop, {50, 1}, IDC_SIZENS},
        {1, CCustomWnd::kSideBottom, {50, 198}, IDC_SIZENS},
        {1, CCustomWnd::kSideLeft, {1, 50}, IDC_SIZEWE},
        {1, CCustomWnd::kSideRight, {398, 50}, IDC_SIZEWE},
        {1, CCustomWnd::kSideTop, {50, 50}, IDC_ARROW},
        {0, CCustomWnd::kSideTop, {50, 1}, IDC_ARROW},
    };
    // If two of these shared cursors had the same handle, the comparisons below could not tell
    // them apart.
    ASSERT_NE(::LoadCursor(nullptr, IDC_ARROW), ::LoadCursor(nullptr, IDC_SIZENS));
    ASSERT_NE(::LoadCursor(nullptr, IDC_SIZEWE), ::LoadCursor(nullptr, IDC_SIZENS));
    for (const auto& c : cases) {
        TestPane pane(c.enabled, c.side, 0);
        Make(pane);
        // Starting from the middle of the pane makes the next move a real change of place, so the
        // cursor read afterwards belongs to the tested point.
        Move(Screen(pane, 200, 100));
        Move(Screen(pane, c.at.x, c.at.y));
        EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, c.cursor)) << c.enabled << " " << c.side;
        pane.DestroyWindow();
    }
}

TEST_F(CustomWndTest, DestroyedMidDragTakesItsBarAlong) {
    TestPane pane(1, CCustomWnd::kSideTop, 30);
    Make(pane);
    Press(Screen(pane, 50, 1));
    ASSERT_NE(pane.GetTrackingWnd(), nullptr);
    // The raw handle is kept because the pane gives up its pointer to the bar when it is
    // destroyed, and the handle is then the one way left to ask whether the bar's window still
    // exists.
    const HWND bar = pane.GetTrackingWnd()->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(bar));
    pane.DestroyWindow();
    EXPECT_EQ(pane.GetTrackingWnd(), nullptr);
    EXPECT_FALSE(::IsWindow(bar));
}

} // namespace
