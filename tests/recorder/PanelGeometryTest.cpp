/*
 * Pins down the arithmetic behind the recorder panel: which region rows a screen offers, where the
 * panel goes beside a region, and how a region's size and rectangle are kept within limits. The
 * functions under test take the screen, the sizes and the rules as arguments, so no test here
 * opens a window or depends on the machine's monitors. Most tests run a table of cases and print
 * the case's name or size when one fails. Nothing is shared between them but two small helpers for
 * the rows.
 */
#include "recorder/PanelGeometry.h"

#include "tests/recorder/RectPrinter.h"

#include <gtest/gtest.h>

using namespace recorder;

namespace {

RegionChoiceTexts Texts() {
    return {L"Full Screen", L"Custom Dimension", L"Wide Screen", L"Standard Screen"};
}

std::vector<int> Kinds(const std::vector<RegionChoice>& rows) {
    std::vector<int> kinds;
    for (const RegionChoice& r : rows)
        kinds.push_back(r.kind);
    return kinds;
}

} // namespace

TEST(RegionChoices, RowsFollowTheScreenSize) {
    struct Case {
        int w, h;
        std::vector<int> kinds;
    };
    // A preset is offered only if it fits both ways, and an exact fit counts. Kind 2, the 1440 x
    // 900 row, is missing on the screens 1280 and 1366 wide; kind 5, the 1024 x 768 row, still
    // fits a height of 768 but not one of 600.
    const Case cases[] = {
        {1920, 1080, {1, 7, 2, 3, 4, 5, 6}},
        {1280, 1024, {1, 7, 3, 4, 5, 6}},
        {1366, 768, {1, 7, 3, 4, 5, 6}},
        {1024, 600, {1, 7, 4, 6}},
        {800, 600, {1, 7, 6}},
        {640, 400, {1, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kinds(BuildRegionChoices(c.w, c.h, Texts())), c.kinds) << c.w << "x" << c.h;
    const auto rows = BuildRegionChoices(1920, 1080, Texts());
    EXPECT_EQ(rows[0].commandId, 32828u);
    EXPECT_EQ(rows[1].commandId, 32832u);
    EXPECT_EQ(rows[1].width, 1920);
    EXPECT_EQ(rows[2].text, CString(L"1440X900 - Wide Screen"));
    EXPECT_EQ(rows[5].text, CString(L"1024X768 - Standard Screen"));
    EXPECT_EQ(rows[6].commandId, 32827u);
}

TEST(RegionChoices, ASizeGivesTheKindOfItsFirstRowElseCustom) {
    const auto rows = BuildRegionChoices(1920, 1080, Texts());
    EXPECT_EQ(KindOfSize(rows, 1280, 720), kRegion1280x720);
    // The second row is as wide as the screen too, so the order of the rows matters: the first
    // match decides.
    EXPECT_EQ(KindOfSize(rows, 1920, 1080), kRegionFullScreen);
    EXPECT_EQ(KindOfSize(rows, 1281, 720), kRegionCustom);
}

TEST(PanelPlacement, OneMonitorBelowAboveRightLeftOrNone) {
    const CRect screen(0, 0, 1920, 1080);
    const CSize size(691, 410);
    const int extraW = 2, extraH = 45;
    // The panel where it stands now, 691 x 455. A panel that gets moved becomes 693 wide, because
    // the extra width is then added to the size.
    const CRect expanded(100, 100, 100 + 691, 100 + 410 + extraH);
    struct Case {
        const char* name;
        CRect region;
        CRect screen;
        CRect expected;
    };
    // Below and above, the right edges line up and a gap of 1 is kept: 1500 - 693 = 807 and 500 +
    // 1 = 501. To the right and left, the bottoms line up and the panel touches the region: 1000 -
    // 455 = 545. If no side has room, the panel stays where it is.
    const Case cases[] = {
        {"no overlap", CRect(0, 0, 200, 200), screen, expanded},
        {"below", CRect(500, 100, 1500, 500), screen, CRect(807, 501, 1500, 956)},
        {"above", CRect(500, 600, 1500, 1080), screen, CRect(807, 144, 1500, 599)},
        {"right", CRect(100, 100, 1200, 1000), screen, CRect(1200, 545, 1893, 1000)},
        {"left", CRect(750, 100, 1900, 1000), screen, CRect(57, 545, 750, 1000)},
        {"none fits", CRect(10, 10, 1910, 1070), screen, expanded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacePanelBesideRegion(expanded, c.screen, c.region, size, 1, extraW, extraH),
                  c.expected)
            << c.name;
}

TEST(PanelPlacement, CentringTruncatesTheHalves) {
    // Half of the spare room is added to the start: (1920 - 691) / 2 is 614, giving 2534. With
    // negative bounds (10 - 3) / 2 is 3, giving -7; halving the coordinates themselves would give
    // -6.
    EXPECT_EQ(CentreOn(CRect(0, 0, 691, 455), CRect(1920, 0, 3840, 1080)),
              CRect(2534, 312, 3225, 767));
    EXPECT_EQ(CentreOn(CRect(0, 0, 3, 3), CRect(-10, -10, 0, 0)), CRect(-7, -7, -4, -4));
}

TEST(RegionSize, TypedAndSteppedSizesAreClamped) {
    struct Case {
        const char* name;
        int w, h;
        RegionSizeRules rules;
        CSize expected;
    };
    // Only the lock, the edited side and the ratio vary. 800 x 450 is the previous size, which
    // comes back when a locked size cannot be kept within the bounds.
    const auto rules = [](bool locked, bool widthEdited, double ratio) {
        RegionSizeRules r;
        r.maxWidth = 1920;
        r.maxHeight = 1080;
        r.minimum = 40;
        r.ratio = ratio;
        r.aspectLocked = locked;
        r.widthEdited = widthEdited;
        r.previousWidth = 800;
        r.previousHeight = 450;
        return r;
    };
    const double wide = 1920.0 / 1080.0;
    // The ratio is width over height, and when locked only the edited side counts, so the other is
    // passed as 0. Width 1920 at ratio 0.5 needs a height of 3840 and is rejected. Width 30 at
    // 16:9 gives a height below 40, so the height becomes 40 and the width 71.
    const Case cases[] = {
        {"unlocked too wide", 5000, 600, rules(false, true, wide), CSize(1920, 600)},
        {"unlocked too small", 1, 1, rules(false, true, wide), CSize(40, 40)},
        {"locked 16:9 by width", 1280, 0, rules(true, true, wide), CSize(1280, 720)},
        {"locked width leaving the bounds keeps the previous", 1920, 0, rules(true, true, 0.5),
         CSize(800, 450)},
        {"locked by height", 0, 540, rules(true, false, wide), CSize(960, 540)},
        {"locked height leaving the bounds keeps the previous", 0, 1080, rules(true, false, 2.5),
         CSize(800, 450)},
        {"ratio above one raises the height to the minimum", 30, 0, rules(true, true, wide),
         CSize(71, 40)},
        {"ratio below one raises the width to the minimum", 10, 0, rules(true, true, 0.5),
         CSize(40, 80)},
        {"a height of 0 made the ratio infinite: free sizing", 300, 200,
         rules(true, true, 1.0 / 0.0), CSize(300, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstrainRegionSize(c.w, c.h, c.rules), c.expected) << c.name;
}

TEST(RegionSize, FrameRectanglesMoveBackIntoTheBounds) {
    const CRect bounds(0, 0, 1920, 1080);
    // A preset ends at the bounds' end; a typed size starts over at the bounds' start.
    EXPECT_EQ(FitPresetRectToBounds(CRect(1000, 500, 1100, 600), 1440, 900, bounds),
              CRect(480, 180, 1920, 1080));
    EXPECT_EQ(FitPresetRectToBounds(CRect(10, 20, 30, 40), 640, 480, bounds),
              CRect(10, 20, 650, 500));
    EXPECT_EQ(FitRegionRectToBounds(CRect(1000, 500, 1100, 600), 1440, 900, bounds),
              CRect(0, 0, 1440, 900));
    EXPECT_EQ(FitRegionRectToBounds(CRect(100, 50, 200, 150), 300, 200, bounds),
              CRect(100, 50, 400, 250));
}
