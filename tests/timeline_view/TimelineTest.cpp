#include "timeline_view/Timeline.h"

#include "timeline_view/TimelineItems.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(TimelineUnit, TimeToPixelScalesFramesAtThirty) {
    const CTimelineUnit unit(3, 10);
    // 1 s = 30 frames = 100 pixels; 1 frame = 3.33 -> 3; 2 s at 25 = 60 frames at 30.
    EXPECT_EQ(unit.TimeToPixel(CTimeStamp(1, 0)), 100);
    EXPECT_EQ(unit.TimeToPixel(CTimeStamp(0, 1)), 3);
    EXPECT_EQ(unit.TimeToPixel(CTimeStamp(2, 0, 0, 25)), 200);
}

TEST(TimelineUnit, PixelToTimeRoundsOnlyWhereAFrameIsAtMostAPixel) {
    struct Case {
        const char* what;
        CTimelineUnit unit;
        int pixels, round;
        CTimeStamp expected;
    } const cases[] = {
        // 3 frames in 10 pixels: 5 px = 1.5 frames, truncated even when rounding is asked.
        {"wide frames truncate", {3, 10}, 5, 1, {0, 1}},
        // 30 frames in 2 pixels: 1 px = 15 frames; 3 px = 45 frames = 1 s 15 f.
        {"narrow frames", {30, 2}, 3, 1, {1, 15}},
        // 3 frames in 2 pixels: 1 px = 1.5 frames, rounded to 2 or truncated to 1.
        {"rounded to the nearest", {3, 2}, 1, 1, {0, 2}},
        {"truncated without rounding", {3, 2}, 1, 0, {0, 1}},
        {"negative distances", {30, 2}, -3, 1, {-1, -15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTimeStamp t(9, 9, 9, 25);
        c.unit.PixelToTime(t, c.pixels, c.round);
        EXPECT_EQ(t, c.expected);
    }
}

TEST(Timeline, AZoomLevelOutsideTheTableThrows) {
    CTimeline& timeline = CTimeline::GetInstance();
    const int saved = timeline.GetZoomLevel();
    timeline.SetZoomLevel(timeline.GetUnitCount());
    EXPECT_THROW(timeline.GetCurrentUnit(), std::out_of_range);
    timeline.SetZoomLevel(-1);
    EXPECT_THROW(timeline.GetCurrentUnit(), std::out_of_range);
    timeline.SetZoomLevel(saved);
    EXPECT_NO_THROW(timeline.GetCurrentUnit());
}

TEST(TimelineItems, SettingTheTimePlacesTheItem) {
    CTimelinePlayheadItem playhead;
    playhead.SetTime(CTimeStamp(2, 0));
    EXPECT_EQ(playhead.GetTime(), CTimeStamp(2, 0));
    EXPECT_EQ(playhead.GetX(), CTimeline::GetInstance().GetCurrentUnit().TimeToPixel({2, 0}));
}

} // namespace
