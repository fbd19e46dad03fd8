/*
 * Checks the timeline's scale: a table of 50 zoom levels, each pairing a number of frames with a
 * number of pixels, and the ruler painted from it. The first tests build tables for a given scale
 * percentage and check widths, conversions and rounding without touching shared state. The fixture
 * tests use the single shared timeline, whose units must be built for the screen's DPI before its
 * ruler tiles are, and which has to be left as it was found. The painting tests compare memory
 * canvases pixel by pixel.
 */
#include "document/Timeline.h"

#include "tests/document/TimelineTestSupport.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/NotificationKinds.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// x times percent / 100, half up.
int ScaledHalfUp(int x, int percent) {
    // Adding 50 before the integer division rounds half up for x of zero or more: 11 at 125 % is
    // 1425 / 100 = 14.
    return (x * percent + 50) / 100;
}

TEST(ZoomTable, EveryLevelFollowsTheRulesAtEveryScale) {
    const std::vector<CTimelineUnit> base = CTimeline::MakeZoomUnits(100);
    // Asserted rather than expected, because the loop below indexes both tables up to level 49.
    ASSERT_EQ(base.size(), 50u);
    for (const int scale : {100, 125, 150, 200}) {
        SCOPED_TRACE(scale);
        const std::vector<CTimelineUnit> units = CTimeline::MakeZoomUnits(scale);
        ASSERT_EQ(units.size(), 50u);
        for (int level = 0; level < 50; ++level) {
            SCOPED_TRACE(level);
            const CTimelineUnit& u = units[static_cast<size_t>(level)];
            const CTimelineUnit& b = base[static_cast<size_t>(level)];
            EXPECT_EQ(u.GetLevel(), level);
            // The intervals are the same at every scale; only the widths change.
            EXPECT_EQ(u.GetMajorInterval(), b.GetMajorInterval());
            EXPECT_EQ(u.GetMinorInterval(), b.GetMinorInterval());
            EXPECT_EQ(u.GetMajorFrames(), b.GetMajorFrames());
            EXPECT_EQ(u.GetMinorFrames(), b.GetMinorFrames());
            // A minor interval in milliseconds is its frames at 30 per second (33 ms for one).
            EXPECT_EQ(u.GetMinorInterval(), u.GetMinorFrames() * 1000 / 30);
            EXPECT_EQ(u.GetMajorInterval(), u.GetMajorFrames() * 1000 / 30);
            // A major interval has to be a whole number of minor ones, or the tick count below
            // would be cut short and the tile would not end on a tick.
            ASSERT_EQ(u.GetMajorFrames() % u.GetMinorFrames(), 0);
            const int ticks = u.GetMajorFrames() / u.GetMinorFrames();
            // The major width is built from the already rounded minor width: at level 0, 3600 /
            // 900 = 4 ticks of 40 pixels make 160.
            EXPECT_EQ(u.GetMajorPixels(), u.GetMinorPixels() * ticks);
            EXPECT_EQ(u.GetSnapPixels(), u.GetMinorPixels());
            EXPECT_EQ(u.GetSnapFrames(), u.GetMinorFrames());
            // At 100 % the base width stands. At 125 % levels 31 and 38 are one pixel narrower
            // than rounding half up gives; the bracketed comparison counts as 1 there and as 0
            // elsewhere.
            int expected = b.GetMinorPixels();
            if (scale == 200)
                expected = 2 * b.GetMinorPixels();
            else if (scale == 150)
                expected = ScaledHalfUp(b.GetMinorPixels(), 150);
            else if (scale == 125)
                expected = ScaledHalfUp(b.GetMinorPixels(), 125) - (level == 31 || level == 38);
            EXPECT_EQ(u.GetMinorPixels(), expected);
            if (level > 0) {
                // Zooming in never shows fewer pixels per frame.
                const CTimelineUnit& prev = units[static_cast<size_t>(level - 1)];
                // Cross-multiplied, so that two ratios of pixels to frames compare exactly without
                // a division.
                EXPECT_GE(static_cast<long long>(u.GetMinorPixels()) * prev.GetMinorFrames(),
                          static_cast<long long>(prev.GetMinorPixels()) * u.GetMinorFrames());
            }
        }
    }
}

// Wider pixels per interval move the threshold down. Level 29 has 15 frames in 13 pixels at 100 %,
// less than a pixel each, but at 125 % the 13 become 16 and a frame is wider than a pixel.
TEST(ZoomTable, FramesAreWiderThanAPixelFromTheScalesFirstSuchLevel) {
    const struct Case { int scale, first; } cases[] = {{100, 30}, {125, 29}, {150, 29}, {200, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::vector<CTimelineUnit> units = CTimeline::MakeZoomUnits(c.scale);
        for (int level = 0; level < 50; ++level)
            EXPECT_EQ(units[static_cast<size_t>(level)].IsFrameWiderThanPixel(), level >= c.first)
                << level;
    }
}

TEST(ZoomTable, TheEndsOfTheTableAndATile) {
    const std::vector<CTimelineUnit> units = CTimeline::MakeZoomUnits(100);
    const CTimelineUnit& first = units.front();
    const CTimelineUnit& last = units.back();
    // Reading order: level, major and minor milliseconds, major and minor pixels, major and minor
    // frames, snap pixels and snap frames. Level 0 thus has a major tick every 2 minutes and a
    // minor one every 30 seconds.
    EXPECT_EQ(
        (std::vector<int>{first.GetLevel(), first.GetMajorInterval(), first.GetMinorInterval(),
                          first.GetMajorPixels(), first.GetMinorPixels(), first.GetMajorFrames(),
                          first.GetMinorFrames(), first.GetSnapPixels(), first.GetSnapFrames()}),
        (std::vector<int>{0, 120000, 30000, 160, 40, 3600, 900, 40, 900}));
    EXPECT_EQ((std::vector<int>{last.GetLevel(), last.GetMajorInterval(), last.GetMinorInterval(),
                                last.GetMajorPixels(), last.GetMinorPixels(), last.GetMajorFrames(),
                                last.GetMinorFrames(), last.GetSnapPixels(), last.GetSnapFrames()}),
              (std::vector<int>{49, 500, 33, 165, 11, 15, 1, 11, 1}));
    EXPECT_EQ(CTimeline::MakeZoomUnits(125)[13].GetMajorPixels(), 198);
}

// The scale moves in steps, each starting exactly at its DPI: 119 still gives 100 % and 120 gives
// 125 %. Below 96 it stays at 100 % and above 192 at 200 %.
TEST(ZoomTable, TheScaleComesFromTheSteppedDpi) {
    const struct Case {
        int dpi, scale;
    } cases[] = {{72, 100},  {96, 100},  {119, 100}, {120, 125}, {143, 125},
                 {144, 150}, {191, 150}, {192, 200}, {288, 200}};
    for (const Case& c : cases)
        EXPECT_EQ(CTimeline::ScalePercentForDpi(c.dpi), c.scale) << c.dpi;

    // The one scale is rebuilt in place for the screen's DPI: a unit held keeps its place.
    CTimeline& timeline = CTimeline::GetInstance();
    // This reference is kept across two rebuilds. If BuildZoomUnits replaced the table's storage
    // instead of refilling it, the reads below would go through a dangling reference.
    const CTimelineUnit& held = timeline.GetUnit(0);
    CDpiScale::SetScreenDpi(144, 144);
    timeline.BuildZoomUnits();
    EXPECT_EQ(timeline.GetUnitCount(), 50);
    EXPECT_EQ(held.GetMinorPixels(), 60);
    // The DPI and the scale are shared by the whole test program, so both go back to 100 % here.
    CDpiScale::SetScreenDpi(96, 96);
    timeline.BuildZoomUnits();
    EXPECT_EQ(held.GetMinorPixels(), 40);
}

// A stored level has to pass through ClampLevel, because SetZoomLevel takes a level outside the
// table as it is and GetCurrentUnit then throws.
TEST(ZoomTable, StoredLevelsAreBroughtIntoRange) {
    const struct Case {
        int stored, level;
    } cases[] = {{-5, 0}, {-1, 0}, {0, 0}, {25, 25}, {49, 49}, {50, 49}, {1000, 49}};
    for (const Case& c : cases)
        EXPECT_EQ(CTimeline::ClampLevel(c.stored), c.level) << c.stored;
    // The scale was made from the stored (or default) level and always has its units.
    CTimeline& timeline = CTimeline::GetInstance();
    EXPECT_EQ(timeline.GetUnitCount(), 50);
    EXPECT_GE(timeline.GetZoomLevel(), 0);
    EXPECT_LT(timeline.GetZoomLevel(), 50);
}

// The table is built once, on the first call, and lives to the end of the program, so the
// references returned stay valid. The level is not checked and must be 0 to 49.
const CTimelineUnit& Unit100(int level) {
    static const std::vector<CTimelineUnit> units = CTimeline::MakeZoomUnits(100);
    return units[static_cast<size_t>(level)];
}

// Two roundings meet here. From level 30 up, where a frame is wider than a pixel, the time is
// first rounded to a whole frame; below that its fraction counts towards the pixel. In both cases
// the resulting position is then rounded to the nearest pixel.
TEST(TimelineUnit, TimeToPixelRoundsToTheNearestPixel) {
    const struct Case {
        const char* what;
        int level;
        CTimeStamp time;
        int x;
    } cases[] = {
        {"one second at level 25", 25, {1, 0}, 12},
        {"ten seconds at level 25", 25, {10, 0}, 120},
        {"ten seconds at level 26", 26, {10, 0}, 140},
        // 2 s at 25 per second are 2 s at 30: taken exactly, not through whole frames.
        {"another rate", 25, {2, 0, 0, 25}, 24},
        // 11 px a frame: 0.6 frame is first made a whole frame.
        {"a fraction rounded up where frames are wide", 49, {0, 0, 600}, 11},
        {"a fraction rounded down where frames are wide", 49, {0, 0, 400}, 0},
        {"a fraction carried into the second", 49, {0, 29, 700}, 330},
        // 15 frames in 13 px: 10.6 frames are 9.19 px, 11 frames would be 9.53.
        {"a fraction kept where frames are narrow", 29, {0, 10, 600}, 9},
        // 1 frame at 3 in 10 px is 3.33 px, 2 frames 6.67.
        {"half a pixel rounds up", 40, {0, 2}, 7},
        {"less than half a pixel rounds down", 40, {0, 1}, 3},
        {"time zero", 0, {0, 0}, 0},
        {"level 0", 0, {30, 0}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Unit100(c.level).TimeToPixel(c.time), c.x);
    }
}

// The last argument chooses between the nearest frame (1) and cutting towards zero (0). At level
// 0, -2 pixels are -45 frames, or -1 s -15 f, and -1 pixel is -22.5 frames, cut to -22.
TEST(TimelineUnit, PixelToTimeWithAndWithoutRounding) {
    const struct Case {
        const char* what;
        int level, x, nearest;
        CTimeStamp expected;
    } cases[] = {
        {"x 12 at level 25", 25, 12, 1, {1, 0}},
        {"x 12 at level 25 truncated", 25, 12, 0, {1, 0}},
        // 900 frames in 40 px: 1 px = 22.5 frames.
        {"half a frame rounds up", 0, 1, 1, {0, 23}},
        {"half a frame is dropped", 0, 1, 0, {0, 22}},
        // 3 frames in 10 px: 5 px = 1.5 frames.
        {"wide frames round too", 40, 5, 1, {0, 2}},
        {"wide frames truncated", 40, 5, 0, {0, 1}},
        // 1 frame in 11 px: 329 px = 29.9 frames, the nearest carries into the second.
        {"a carry into the second", 49, 329, 1, {1, 0}},
        {"no carry when truncated", 49, 329, 0, {0, 29}},
        {"zero", 10, 0, 1, {0, 0}},
        {"negative distances mirror", 0, -2, 1, {-1, -15}},
        {"negative distances truncated", 0, -1, 0, {0, -22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with odd values in all fields and another rate, so a field that PixelToTime left
        // alone would fail the comparison.
        CTimeStamp t(9, 9, 9, 25);
        Unit100(c.level).PixelToTime(t, c.x, c.nearest);
        EXPECT_EQ(t, c.expected);
    }
}

// The round trip holds only where each frame has a pixel of its own. At level 40 frame 1 lies at
// 3.33, so at pixel 3, and 3 pixels are 0.9 frames, rounded back to 1. At lower levels several
// frames can share a pixel.
TEST(TimelineUnit, PixelsAndFramesRoundTripWhereFramesAreWide) {
    for (const int level : {30, 40, 45, 49}) {
        SCOPED_TRACE(level);
        const CTimelineUnit& unit = Unit100(level);
        for (int frames = 0; frames < 200; ++frames) {
            const CTimeStamp time = CTimeStamp::FromKey(frames * 1000LL, 30);
            CTimeStamp back;
            unit.PixelToTime(back, unit.TimeToPixel(time), 1);
            EXPECT_EQ(back, time) << frames;
        }
    }
}

// Puts the shared timeline at 100 % for each test and gives it back its zoom level afterwards.
class TimelineScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().BuildZoomUnits();
        saved = CTimeline::GetInstance().GetZoomLevel();
    }
    void TearDown() override {
        CTimeline::GetInstance().SetZoomLevel(saved);
        // A failed ASSERT leaves a test at once, so the pointer to its local document is cleared
        // here as well.
        SetCurrentDocument(nullptr);
    }
    int saved = 0;
};

// The position goes to the nearest frame and back to a pixel. At level 40, x = 5 is 1.5 frames,
// rounded to 2, which lie at 6.67, so at 7. At levels 10 and 29 a frame is no wider than a pixel
// and x stays as it is.
TEST_F(TimelineScaleTest, SnapXToFrameMovesToTheNearerFrameWhereFramesAreWide) {
    CTimeline& timeline = CTimeline::GetInstance();
    const struct Case {
        int level, x, snapped;
    } cases[] = {
        {49, 16, 11}, {49, 17, 22},   {49, 0, 0}, {49, 5, 0},   {49, 6, 11},
        {49, 11, 11}, {40, 4, 3},     {40, 5, 7}, {40, 12, 13}, {10, 17, 17},
        {10, 1, 1},   {10, 999, 999}, {29, 7, 7},
    };
    for (const Case& c : cases) {
        timeline.SetZoomLevel(c.level);
        EXPECT_EQ(timeline.SnapXToFrame(c.x), c.snapped) << c.level << " " << c.x;
    }
}

TEST_F(TimelineScaleTest, AZoomChangeToldWithThePlayheadsShift) {
    struct Recorder : CObserver {
        int Notify(CObservable*, CObserverNotificationData* data) override {
            // Stores a copy, so the checks do not depend on how long the sender keeps its data.
            seen.push_back(*data);
            return 0;
        }
        std::vector<CObserverNotificationData> seen;
    };
    // Observers stay registered for the scale's life.
    static Recorder recorder;
    // A static initialiser runs once, so repeating the test in one process does not register the
    // recorder again.
    static const bool registered = (CTimeline::GetInstance().Register(&recorder), true);
    (void)registered;

    CTimeline& timeline = CTimeline::GetInstance();
    CTDocument document;
    SetCurrentDocument(&document);
    // The shift is the playhead's pixel at the new level minus that at the old one. From 25 to 26
    // at 10 s it is 140 - 120 = 20. From 0 to 49 at 1 s it is 330 - 1, as 30 frames are 1.33
    // pixels at level 0.
    const struct Case {
        int from, to;
        CTimeStamp playhead;
        int shift;
    } cases[] = {
        {25, 26, {10, 0}, 20},    {26, 25, {10, 0}, -20}, {25, 25, {10, 0}, 0},
        {0, 49, {1, 0}, 330 - 1}, {40, 45, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        timeline.SetZoomLevel(c.from);
        document.GetPlayhead()->SetTime(c.playhead);
        const int playheadX = document.GetPlayhead()->GetX();
        // Drops what the move to the starting level has sent, so that only the change under test
        // is counted.
        recorder.seen.clear();
        timeline.SetZoomLevel(c.to);
        EXPECT_EQ(timeline.GetZoomLevel(), c.to);
        // Exactly one notification arrives, even when the level set is the one already in use.
        ASSERT_EQ(recorder.seen.size(), 1u);
        EXPECT_EQ(recorder.seen[0].kind, kNotifyZoomChanged);
        EXPECT_EQ(recorder.seen[0].scrollMode, 0);
        EXPECT_EQ(recorder.seen[0].value, c.shift) << c.from << " to " << c.to;
        // The handle itself is left for its owner to refresh.
        EXPECT_EQ(document.GetPlayhead()->GetX(), playheadX);
    }
    // Without a document the shift is 0; a level outside the table is told nothing.
    SetCurrentDocument(nullptr);
    recorder.seen.clear();
    timeline.SetZoomLevel(30);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].value, 0);
    recorder.seen.clear();
    // The count is one past the last level. It is stored without a notification, and
    // GetCurrentUnit throws until a level inside the table is set.
    timeline.SetZoomLevel(timeline.GetUnitCount());
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_THROW(timeline.GetCurrentUnit(), std::out_of_range);
    timeline.SetZoomLevel(-1);
    EXPECT_THROW(timeline.GetCurrentUnit(), std::out_of_range);
    timeline.SetZoomLevel(25);
    EXPECT_NO_THROW(timeline.GetCurrentUnit());
}

// A label is the tile number times the major interval, as hours:minutes:seconds;frames. At level
// 45 a tile is 15 frames, so tile 3 reads 1 s 15 f; at level 0 it is 120 s, so tile 31 reads 3720
// s, or 1:02:00.
TEST_F(TimelineScaleTest, RulerLabelsReadTheMajorTicksTime) {
    CTimeline& timeline = CTimeline::GetInstance();
    const struct Case {
        int level, tile;
        const wchar_t* label;
    } cases[] = {
        {45, 0, L"0:00:00;00"}, {45, 1, L"0:00:00;15"}, {45, 2, L"0:00:01;00"},
        {45, 3, L"0:00:01;15"}, {0, 31, L"1:02:00;00"}, {10, 61, L"1:01:00;00"},
        {25, 7, L"0:01:10;00"},
    };
    for (const Case& c : cases) {
        timeline.SetZoomLevel(c.level);
        EXPECT_EQ(std::wstring(timeline.GetRulerLabel(c.tile)), c.label) << c.level;
    }
}

class RulerPaintTest : public TimelineScaleTest {
protected:
    // The order matters: the tiles are painted in theme colours and are as wide as the units'
    // major intervals, so both must be ready before the tiles are built.
    void SetUp() override {
        EnsurePaintTheme();
        TimelineScaleTest::SetUp();
        PaintCanvas reference(10, 10, kPaper);
        CTimeline::GetInstance().BuildRulerTiles(&reference.dc);
    }
    // The canvas ground in these tests; a pixel still showing it has not been painted over.
    static constexpr COLORREF kPaper = RGB(255, 0, 255);
};

TEST_F(RulerPaintTest, TilesHangTheirTicksFromTheTop) {
    const COLORREF ground = CUITheme::GetColor064();
    const COLORREF tick = CUITheme::GetColor065();
    const struct Case {
        int level, ticks, middle;
    } cases[] = {{45, 15, 5}, {35, 4, 2}, {40, 10, 5}, {0, 4, 2}, {21, 15, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        CRulerUnit* tile = CTimeline::GetInstance().GetRulerTile(c.level);
        ASSERT_NE(tile, nullptr);
        const CTimelineUnit& unit = CTimeline::GetInstance().GetUnit(c.level);
        EXPECT_EQ(tile->GetWidth(), unit.GetMajorPixels());
        EXPECT_EQ(tile->GetHeight(), 18);
        for (int j = 0; j < c.ticks; ++j) {
            const int x = j * unit.GetMinorPixels();
            // The first tick fills the tile's height, one other tick reaches 12 pixels and the
            // rest 8. Level 45 has 15 ticks, yet only tick 5 is raised; tick 10 is a short one.
            const int h = j == 0 ? 18 : j == c.middle ? 12 : 8;
            int drawn = 0;
            // Counts tick pixels downwards from the top. The height test comes first, so no pixel
            // below the tile is read.
            while (drawn < 18 && tile->DC().GetPixel(x, drawn) == tick)
                ++drawn;
            EXPECT_EQ(drawn, h) << "tick " << j;
            if (drawn < 18) {
                EXPECT_EQ(tile->DC().GetPixel(x, drawn), ground);
            }
            // The next column must already be ground, so a tick is one pixel wide.
            EXPECT_EQ(tile->DC().GetPixel(x + 1, 0), ground);
        }
    }
}

// The label of tile f drawn alone, in the ruler's font and colour, where the ruler draws it.
void DrawLabelAlone(CDC& dc, const CString& text, int x, int w, int top, int bottom) {
    // The font is selected back at the end, but the text colour and the transparent mode stay set
    // on the DC.
    CFont* previous = dc.SelectObject(CUITheme::FontArial13);
    dc.SetTextColor(CUITheme::GetColor066());
    dc.SetBkMode(TRANSPARENT);
    CRect label(x, top, x + w, bottom);
    dc.DrawText(text, &label, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    dc.SelectObject(previous);
}

TEST_F(RulerPaintTest, TheBandCopiesATileAndALabelPerMajorTick) {
    CTimeline& timeline = CTimeline::GetInstance();
    timeline.SetZoomLevel(45); // 105 px per half second
    const CRect ruler(0, 0, 600, 46);
    for (const int scroll : {0, 100}) {
        SCOPED_TRACE(scroll);
        PaintCanvas band(600, 46, kPaper);
        timeline.DrawRuler(&band.dc, ruler, ruler, scroll);
        PaintCanvas expected(600, 46, kPaper);
        // Tile 0 starts left of the band when scrolled. With scroll 100 the tiles run from -100 to
        // 530, the last one cut off by the band's edge.
        for (int f = 0; f * 105 - scroll < 600; ++f) {
            const int left = f * 105 - scroll;
            expected.dc.BitBlt(left, 0, 105, 18, &timeline.GetRulerTile(45)->DC(), 0, 0, SRCCOPY);
            DrawLabelAlone(expected.dc, timeline.GetRulerLabel(f), left, 105, 16, 44);
        }
        int textPixels = 0;
        for (int y = 0; y < 46; ++y)
            for (int x = 0; x < 600; ++x) {
                ASSERT_EQ(band.At(x, y), expected.At(x, y)) << x << "," << y;
                // Counts label pixels below the 18-pixel tiles. Without it, two bands that both
                // lack their text would still pass as equal.
                textPixels += y >= 18 && band.At(x, y) != kPaper;
            }
        EXPECT_GT(textPixels, 0);
        // Major ticks 105 px apart, the first at the scroll offset.
        EXPECT_EQ(band.At(2 * 105 - scroll, 17), CUITheme::GetColor065());
        // Row 17 is the last of the tile, where only the full-height tick reaches, so this finds a
        // major tick and not a shorter one.
        EXPECT_EQ(band.At(2 * 105 - scroll + 1, 17), CUITheme::GetColor064());
    }
}

// Repainting a part must not shift or cut anything. The clips start in the middle of the band, run
// through the labels below the tiles, or are only 9 pixels wide.
TEST_F(RulerPaintTest, APartialBandEqualsThatPartOfAWholeOne) {
    CTimeline& timeline = CTimeline::GetInstance();
    const CRect ruler(0, 0, 900, 46);
    const CRect clips[] = {{300, 0, 520, 46}, {0, 20, 900, 40}, {161, 5, 170, 30}};
    for (const int level : {45, 25, 0}) {
        timeline.SetZoomLevel(level);
        PaintCanvas whole(900, 46, kPaper);
        timeline.DrawRuler(&whole.dc, ruler, ruler, 37);
        for (const CRect& clip : clips) {
            // The canvas is only as large as the clip, so its pixel 0, 0 is the clip's top left
            // corner and the comparison subtracts that corner.
            PaintCanvas part(clip.Width(), clip.Height(), kPaper);
            timeline.DrawRuler(&part.dc, clip, ruler, 37);
            for (int y = clip.top; y < clip.bottom; ++y)
                for (int x = clip.left; x < clip.right; ++x)
                    ASSERT_EQ(part.At(x - clip.left, y - clip.top), whole.At(x, y))
                        << level << ": " << x << "," << y;
        }
    }
}

} // namespace
