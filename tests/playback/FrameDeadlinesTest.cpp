// The deadline rule of the preview's benchmark, driven by a made-up clock: no timing involved.
#include "playback/FrameDeadlines.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr double kPeriod = 0.1;

struct Event {
    int frame;
    double clock; // < 0: the clock never reached the frame
    double shown; // < 0: never shown
    // How long past its due time on the play clock the clock reached it.
    double pastDue = 0;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    int neverReached, neverShown, late, stutters;
    std::vector<std::pair<int, int>> runs;
    int latePasses = 0;
};

class FrameDeadlinesTest : public ::testing::TestWithParam<Case> {};

TEST_P(FrameDeadlinesTest, CountsEachMissedFrameOnceByItsCause) {
    const Case& c = GetParam();
    CFrameDeadlines deadlines(kPeriod);
    for (const Event& e : c.events) {
        if (e.clock >= 0)
            deadlines.NoteClock(e.frame, e.clock, e.pastDue);
        if (e.shown >= 0)
            deadlines.NoteShown(e.frame, e.shown);
    }
    const CFrameDeadlines::Misses misses = deadlines.Count(4);
    EXPECT_EQ(misses.neverReached, c.neverReached);
    EXPECT_EQ(misses.neverShown, c.neverShown);
    EXPECT_EQ(misses.late, c.late);
    EXPECT_EQ(misses.stutters, c.stutters);
    EXPECT_EQ(misses.Count(), c.neverReached + c.neverShown + c.late + c.stutters);
    EXPECT_EQ(misses.runs, c.runs);
    EXPECT_EQ(misses.latePasses, c.latePasses);
}

// Frames 0 to 3, each reached at its due time a period after the last and shown soon after, but
// where a case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameDeadlinesTest,
    ::testing::Values(
        Case{"OnTime",
             {{0, 0.0, 0.0}, {1, 0.1, 0.15}, {2, 0.2, 0.25}, {3, 0.3, 0.3}},
             0,
             0,
             0,
             0,
             {}},
        // Shown exactly at its slot's end is in time; a moment after is late.
        Case{"ShownAfterItsSlot",
             {{0, 0.0, 0.0}, {1, 0.1, 0.2}, {2, 0.2, 0.31}, {3, 0.3, 0.41}},
             0,
             0,
             2,
             0,
             {{2, 3}}},
        Case{"DroppedByTheClock",
             {{0, 0.0, 0.0}, {1, -1, -1}, {2, 0.2, 0.2}, {3, 0.3, 0.3}},
             1,
             0,
             0,
             0,
             {{1, 1}}},
        Case{"ReachedButNeverShown",
             {{0, 0.0, 0.0}, {1, 0.1, 0.1}, {2, 0.2, -1}, {3, 0.3, 0.3}},
             0,
             1,
             0,
             0,
             {{2, 2}}},
        // Frame 2 comes a period late: frame 1 held the screen for its slot. The frames after
        // it keep the period from it and are in time.
        Case{"AStutterCountsOnce",
             {{0, 0.0, 0.0}, {1, 0.1, 0.1}, {2, 0.3, 0.3}, {3, 0.4, 0.4}},
             0,
             0,
             0,
             1,
             {{2, 2}}},
        // The play starts from the frame on the screen: the first clock step may take longer.
        Case{"TheStartIsNoStutter",
             {{0, 0.0, 0.0}, {1, 0.5, 0.5}, {2, 0.6, 0.6}, {3, 0.7, 0.7}},
             0,
             0,
             0,
             0,
             {}},
        // Only the first arrival and the first showing count.
        Case{"FirstShowingCounts",
             {{0, 0.0, 0.0}, {1, 0.1, 0.3}, {1, 0.1, 0.1}, {2, 0.2, 0.2}, {3, 0.3, 0.3}},
             0,
             0,
             1,
             0,
             {{1, 1}}},
        Case{"NothingAfterTheStart", {{0, 0.0, 0.0}}, 3, 0, 0, 0, {{1, 3}}},
        // Frame 2 is due at 0.2 but the clock reaches it 0.08 late: shown inside its slot it
        // is in time, and the late pass is counted apart.
        Case{"AFrameHandedOnLateButShownInItsSlotIsInTime",
             {{0, 0.0, 0.0}, {1, 0.1, 0.1}, {2, 0.28, 0.29, 0.08}, {3, 0.3, 0.3}},
             0,
             0,
             0,
             0,
             {},
             1},
        // The slot is the due time's: shown at 0.31 it is late, though within a period of the
        // clock's pass; a pass half a period late or less is no late pass.
        Case{"TheSlotEndsAPeriodAfterTheDueTime",
             {{0, 0.0, 0.0}, {1, 0.14, 0.14, 0.04}, {2, 0.28, 0.31, 0.08}, {3, 0.3, 0.3}},
             0,
             0,
             1,
             0,
             {{2, 2}},
             1},
        // The play clock stalled: frame 2 was due a period late, and frame 1 held the screen.
        Case{"AStalledPlayClockIsAStutter",
             {{0, 0.0, 0.0}, {1, 0.1, 0.1}, {2, 0.32, 0.32, 0.02}, {3, 0.4, 0.4}},
             0,
             0,
             0,
             1,
             {{2, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// What became of each frame, from the start of its slot: the benchmark prints it for the frames it
// missed.
TEST(FrameDeadlinesTrace, GivesEachFramesHandOnShowingAndSlotFromItsSlotStart) {
    CFrameDeadlines deadlines(kPeriod);
    deadlines.NoteClock(0, 1.0);
    deadlines.NoteShown(0, 1.0);
    deadlines.NoteClock(1, 1.15, 0.04); // due at 1.11
    deadlines.NoteShown(1, 1.17);
    deadlines.NoteClock(2, 1.3); // never shown
    const struct {
        int frame;
        std::optional<double> reached, shown, sinceSlotBefore;
    } cases[] = {{0, 0.0, 0.0, std::nullopt},
                 {1, 0.04, 0.06, 0.11},
                 {2, 0.0, std::nullopt, 0.19},
                 {3, std::nullopt, std::nullopt, std::nullopt}};
    const auto near = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) < 1e-9);
    };
    for (const auto& c : cases) {
        const CFrameDeadlines::Trace trace = deadlines.TraceOf(c.frame);
        EXPECT_TRUE(near(trace.reached, c.reached)) << "frame " << c.frame;
        EXPECT_TRUE(near(trace.shown, c.shown)) << "frame " << c.frame;
        EXPECT_TRUE(near(trace.sinceSlotBefore, c.sinceSlotBefore)) << "frame " << c.frame;
    }
}

} // namespace
