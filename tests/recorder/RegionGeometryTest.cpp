/*
 * Checks the arithmetic behind selecting a screen region: correcting a dragged frame, keeping a
 * moved one on the monitors, uniting monitors, and laying out handles and border bars. The
 * functions take plain numbers and rectangles and return their result, so the tests need no
 * window, set-up or order. Sizing, the part with the most cases, is driven by a table whose rows
 * all pass through one loop; the other tests hold their few cases themselves.
 */
#include "recorder/RegionGeometry.h"

#include "tests/recorder/RectPrinter.h"

#include <gtest/gtest.h>

namespace recorder {
namespace {

const CRect kOneMonitor(0, 0, 1920, 1080);
// The second monitor lies to the left of the first, so negative x coordinates are valid here.
const CRect kTwoMonitors(-1920, 0, 1920, 1080);

// One drag step. The edge or corner named by the mode moves and the opposite one is the anchor:
// dragging the left edge to 480 with the right at 500 gives 460, because the left yields to the
// minimum width of 40 and the right stays.
struct SizingCase {
    const char* what;
    int mode;
    // The whole frame as the drag offers it, with the edges that are not dragged still in their
    // old place.
    CRect proposed;
    CRect bounds;
    // With the lock on, dragging one edge also moves another: at 2:1 a right edge offered at 2100
    // stops at 1920, the width is 1820, and the bottom goes to 100 + 910 = 1010.
    bool lock;
    // Width divided by height. At 16:9 a bottom stopped at 1080 leaves a height of 980, so the
    // width is 1742 and the right edge 1842. For a frame that is too small the least height
    // decides, since a width of 40 would give a height of only 22: 40 high makes 71 wide. At 1:2
    // the least width decides, and 40 wide makes 80 high.
    double ratio;
    CRect expected;
};

// The frame started at (100, 100, 500, 400); each proposal is what a drag offered.
const SizingCase kSizing[] = {
    {"left past the right edge stops at the minimum",
     kDragLeft,
     {480, 100, 500, 400},
     kOneMonitor,
     false,
     0,
     {460, 100, 500, 400}},
    {"left off the monitor",
     kDragLeft,
     {-50, 100, 500, 400},
     kOneMonitor,
     false,
     0,
     {0, 100, 500, 400}},
    {"left onto the second monitor",
     kDragLeft,
     {-50, 100, 500, 400},
     kTwoMonitors,
     false,
     0,
     {-50, 100, 500, 400}},
    {"right off the monitor",
     kDragRight,
     {100, 100, 2000, 400},
     kOneMonitor,
     false,
     0,
     {100, 100, 1920, 400}},
    {"right off both monitors",
     kDragRight,
     {100, 100, 2000, 400},
     kTwoMonitors,
     false,
     0,
     {100, 100, 1920, 400}},
    {"right below the minimum",
     kDragRight,
     {100, 100, 120, 400},
     kOneMonitor,
     false,
     0,
     {100, 100, 140, 400}},
    {"top below the minimum",
     kDragTop,
     {100, 390, 500, 400},
     kOneMonitor,
     false,
     0,
     {100, 360, 500, 400}},
    {"top off the monitor",
     kDragTop,
     {100, -10, 500, 400},
     kOneMonitor,
     false,
     0,
     {100, 0, 500, 400}},
    {"bottom off the monitor",
     kDragBottom,
     {100, 100, 500, 1200},
     kOneMonitor,
     false,
     0,
     {100, 100, 500, 1080}},
    {"bottom below the minimum",
     kDragBottom,
     {100, 100, 500, 110},
     kOneMonitor,
     false,
     0,
     {100, 100, 500, 140}},
    {"top-left off the monitor and too low",
     kDragTopLeft,
     {-30, 390, 500, 400},
     kOneMonitor,
     false,
     0,
     {0, 360, 500, 400}},
    {"top-right off the monitor and too low",
     kDragTopRight,
     {100, 380, 2500, 400},
     kOneMonitor,
     false,
     0,
     {100, 360, 1920, 400}},
    {"bottom-left too small both ways",
     kDragBottomLeft,
     {480, 100, 500, 110},
     kOneMonitor,
     false,
     0,
     {460, 100, 500, 140}},
    // The corners keep only their horizontal edge on the monitors; the position keeps the rest.
    {"bottom-right narrow and tall",
     kDragBottomRight,
     {100, 100, 110, 2000},
     kOneMonitor,
     false,
     0,
     {100, 100, 140, 2000}},
    {"the move changes nothing",
     kDragMove,
     {-500, -500, 10, 10},
     kOneMonitor,
     false,
     0,
     {-500, -500, 10, 10}},
    {"no drag changes nothing", kDragNone, {1, 2, 3, 4}, kOneMonitor, true, 2, {1, 2, 3, 4}},
    {"16:9 bottom-right stops at the bottom, the right edge follows the height",
     kDragBottomRight,
     {100, 100, 1900, 1100},
     kOneMonitor,
     true,
     16.0 / 9.0,
     {100, 100, 1842, 1080}},
    {"16:9 bottom-right too small takes the least height",
     kDragBottomRight,
     {100, 100, 110, 105},
     kOneMonitor,
     true,
     16.0 / 9.0,
     {100, 100, 171, 140}},
    {"2:1 right keeps the ratio",
     kDragRight,
     {100, 100, 700, 400},
     kOneMonitor,
     true,
     2,
     {100, 100, 700, 400}},
    {"2:1 right off the monitor",
     kDragRight,
     {100, 100, 2100, 400},
     kOneMonitor,
     true,
     2,
     {100, 100, 1920, 1010}},
    {"2:1 right until the bottom would leave",
     kDragRight,
     {100, 100, 2100, 400},
     {0, 0, 1920, 600},
     true,
     2,
     {100, 100, 1100, 600}},
    {"1:2 left keeps the ratio",
     kDragLeft,
     {300, 100, 500, 400},
     kOneMonitor,
     true,
     0.5,
     {300, 100, 500, 500}},
    {"1:2 top-left too narrow takes the least width",
     kDragTopLeft,
     {490, 380, 500, 400},
     kOneMonitor,
     true,
     0.5,
     {460, 320, 500, 400}},
    {"2:1 top keeps the ratio",
     kDragTop,
     {100, 50, 500, 400},
     kOneMonitor,
     true,
     2,
     {100, 50, 800, 400}},
    {"2:1 top until the right would leave",
     kDragTop,
     {100, 50, 500, 400},
     {0, 0, 600, 1080},
     true,
     2,
     {100, 150, 600, 400}},
    {"2:1 bottom too short takes the least width",
     kDragBottom,
     {100, 100, 500, 105},
     kOneMonitor,
     true,
     2,
     {100, 100, 180, 140}},
    {"16:9 top-right above the monitor",
     kDragTopRight,
     {100, -500, 1000, 400},
     kOneMonitor,
     true,
     16.0 / 9.0,
     {100, 0, 811, 400}},
    {"16:9 bottom-left below the monitor",
     kDragBottomLeft,
     {-200, 100, 500, 400},
     kOneMonitor,
     true,
     16.0 / 9.0,
     {0, 100, 500, 381}},
    {"a ratio of 0 sizes freely",
     kDragBottomRight,
     {100, 100, 300, 300},
     kOneMonitor,
     true,
     0,
     {100, 100, 300, 300}},
};

TEST(RegionGeometry, SizingCorrectsTheDraggedEdgesByTheTable) {
    for (const SizingCase& c : kSizing) {
        const CRect got =
            CorrectRegionSizing(c.mode, c.proposed, c.bounds, kRegionMinimumSize, c.lock, c.ratio);
        // The row's description names the failing case, as all rows share this one check.
        EXPECT_EQ(got, c.expected) << c.what << ": got " << testing::PrintToString(got);
    }
}

// The frame of 400 x 300 is moved and never resized, so on one monitor its corner can go no
// further than 1920 - 400 = 1520 and 1080 - 300 = 780.
TEST(RegionGeometry, APositionNeverTakesTheFrameOffTheBounds) {
    struct Case {
        CPoint proposed;
        CRect bounds;
        CPoint expected;
    } cases[] = {
        {{-10, 5}, kOneMonitor, {0, 5}},
        {{1700, 900}, kOneMonitor, {1520, 780}},
        {{100, -40}, kOneMonitor, {100, 0}},
        // Two monitors side by side: the frame goes right up to 1920 and no further.
        {{1700, 0}, kTwoMonitors, {1520, 0}},
        {{-2000, 0}, kTwoMonitors, {-1920, 0}},
        {{-1000, 200}, kTwoMonitors, {-1000, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampRegionPosition(c.proposed, 400, 300, c.bounds), c.expected)
            << c.proposed.x << ", " << c.proposed.y;
}

TEST(RegionGeometry, TheBoundsAreTheUnionOfTheMonitors) {
    // Each side of the union comes from whichever monitor reaches furthest: left and bottom from
    // the second, top and right from the third. The union therefore also covers places where there
    // is no monitor.
    const CRect monitors[] = {{0, 0, 1920, 1080}, {-1920, 200, 0, 1280}, {1920, -100, 3000, 500}};
    EXPECT_EQ(UniteMonitorRects(monitors, 3), CRect(-1920, -100, 3000, 1280));
    EXPECT_EQ(UniteMonitorRects(monitors, 1), monitors[0]);
    // With a count of 0 the null pointer is accepted and the result is an empty rectangle.
    EXPECT_EQ(UniteMonitorRects(nullptr, 0), CRect());
}

// Handles are squares of 10, and a middle one starts at (40 - 10) / 2 = 15, which leaves 5 between
// it and each corner handle.
TEST(RegionGeometry, TheSmallestFrameShowsEveryHandleAndNoMoveSymbol) {
    const RegionFrameLayout l = LayoutRegionFrame(40, 40);
    EXPECT_TRUE(l.center.IsRectEmpty());
    EXPECT_EQ(l.topLeft, CRect(0, 0, 10, 10));
    EXPECT_EQ(l.bottomRight, CRect(30, 30, 40, 40));
    EXPECT_EQ(l.top, CRect(15, 0, 25, 10));
    EXPECT_EQ(l.bottom, CRect(15, 30, 25, 40));
    EXPECT_EQ(l.left, CRect(0, 15, 10, 25));
    EXPECT_EQ(l.right, CRect(30, 15, 40, 25));
}

TEST(RegionGeometry, TheMoveSymbolShowsFromAWidthOf79WhateverTheHeight) {
    EXPECT_TRUE(LayoutRegionFrame(78, 400).center.IsRectEmpty());
    // The symbol is 29 square and centred by halving side and symbol separately: 39 - 14 = 25
    // across and 20 - 14 = 6 down. Halving the difference would give 5 for the height of 40.
    EXPECT_EQ(LayoutRegionFrame(79, 40).center, CRect(25, 6, 54, 35));
    EXPECT_EQ(LayoutRegionFrame(100, 60).center, CRect(36, 16, 65, 45));
}

// Three handles of 10 need a side of 30, so 29 hides the middle ones and 30 shows them. The width
// decides about top and bottom and the height about left and right, each pair on its own.
TEST(RegionGeometry, MiddleHandlesHideWhenTheSideIsTooShort) {
    const RegionFrameLayout narrow = LayoutRegionFrame(29, 100);
    EXPECT_TRUE(narrow.top.IsRectEmpty());
    EXPECT_TRUE(narrow.bottom.IsRectEmpty());
    EXPECT_FALSE(narrow.left.IsRectEmpty());
    const RegionFrameLayout low = LayoutRegionFrame(100, 29);
    EXPECT_TRUE(low.left.IsRectEmpty());
    EXPECT_TRUE(low.right.IsRectEmpty());
    EXPECT_EQ(low.top, CRect(45, 0, 55, 10));
    const RegionFrameLayout edge = LayoutRegionFrame(30, 30);
    EXPECT_FALSE(edge.top.IsRectEmpty());
    EXPECT_FALSE(edge.left.IsRectEmpty());
}

TEST(RegionGeometry, TheBorderBarsAreTheFourCorners) {
    // The bars come in pairs, the upright one first, clockwise from the top left corner. The flat
    // bar starts beside the upright one, so the two never overlap. Flat bars are 20 long on the
    // left but 15 on the right, where 630 to 645 is followed by the upright bar.
    const auto bars = LayoutBorderBars(CRect(0, 0, 650, 490));
    EXPECT_EQ(bars[0], CRect(0, 0, 5, 20));
    EXPECT_EQ(bars[1], CRect(5, 0, 25, 5));
    EXPECT_EQ(bars[2], CRect(645, 0, 650, 20));
    EXPECT_EQ(bars[3], CRect(630, 0, 645, 5));
    EXPECT_EQ(bars[4], CRect(645, 470, 650, 490));
    EXPECT_EQ(bars[5], CRect(630, 485, 645, 490));
    EXPECT_EQ(bars[6], CRect(0, 470, 5, 490));
    EXPECT_EQ(bars[7], CRect(5, 485, 25, 490));
}

// The border window of 650 x 490 stands 5 outside the region on every side, so it may leave the
// monitor by 5: its left edge runs from -5 to 1280 + 5 - 650 = 635 and its top ends at 800 + 5 -
// 490 = 315. The top is not a plain clamp: -3 lies within the 5 and still becomes -5.
TEST(RegionGeometry, TheBorderKeepsTheRegionOnItsMonitor) {
    const CRect bounds(0, 0, 1280, 800);
    struct Case {
        CRect proposed;
        CRect expected;
    } cases[] = {
        {{-20, 100, 630, 590}, {-5, 100, 645, 590}},
        {{-5, 100, 645, 590}, {-5, 100, 645, 590}},
        {{700, 100, 1350, 590}, {635, 100, 1285, 590}},
        // Above the top the window goes 5 beyond it, so the region's top is the monitor's.
        {{100, -20, 750, 470}, {100, -5, 750, 485}},
        {{100, -3, 750, 487}, {100, -5, 750, 485}},
        {{100, 400, 750, 890}, {100, 315, 750, 805}},
        {{100, 100, 750, 590}, {100, 100, 750, 590}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampBorderRect(c.proposed, 650, 490, bounds), c.expected)
            << testing::PrintToString(c.proposed);
}

} // namespace
} // namespace recorder
