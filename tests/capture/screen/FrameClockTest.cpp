#include "capture/screen/FrameClock.h"

#include <gtest/gtest.h>

namespace rf::capture {
namespace {

using namespace std::chrono_literals;
using Clock = FrameClock::Clock;

TEST(FrameClockTest, FramesFallDueAtTheRateFromTheStart) {
    const Clock::time_point t0{};
    const FrameClock clock(30, t0);
    EXPECT_EQ(clock.DueIndex(t0), 0);
    EXPECT_EQ(clock.DueIndex(t0 + 33ms), 0);
    EXPECT_EQ(clock.DueIndex(t0 + 34ms), 1);
    EXPECT_EQ(clock.DueIndex(t0 + 1s), 30);
    EXPECT_EQ(clock.DueIndex(t0 + 10min), 18000);
    // Due times round up, so that a frame is due at its own time and not before.
    for (const int64_t n : {0, 1, 2, 29, 30, 31, 17999}) {
        EXPECT_EQ(clock.DueIndex(clock.DueTime(n)), n) << n;
        EXPECT_EQ(clock.DueIndex(clock.DueTime(n) - 1ns), n - (n > 0)) << n;
    }
}

TEST(FrameClockTest, APauseIsLeftOutOfTheRecordedTime) {
    const Clock::time_point t0{};
    FrameClock clock(10, t0);
    clock.Pause(t0 + 1s);
    EXPECT_TRUE(clock.Paused());
    // Nothing falls due while paused.
    EXPECT_EQ(clock.DueIndex(t0 + 5s), 10);
    EXPECT_EQ(clock.Recorded(t0 + 5s), 1s);
    clock.Pause(t0 + 2s); // a second pause is ignored
    clock.Resume(t0 + 6s);
    EXPECT_FALSE(clock.Paused());
    EXPECT_EQ(clock.DueIndex(t0 + 6s), 10);
    EXPECT_EQ(clock.DueIndex(t0 + 6s + 150ms), 11);
    EXPECT_EQ(clock.DueTime(11), t0 + 6s + 100ms);
    EXPECT_EQ(clock.Recorded(t0 + 7s), 2s);
    clock.Resume(t0 + 8s); // not paused: ignored
    EXPECT_EQ(clock.Recorded(t0 + 8s), 3s);
}

TEST(FrameClockTest, ARateBelowOneIsOneFrameASecond) {
    const Clock::time_point t0{};
    const FrameClock clock(0, t0);
    EXPECT_EQ(clock.DueIndex(t0 + 2500ms), 2);
}

} // namespace
} // namespace rf::capture
