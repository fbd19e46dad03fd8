/*
 * Converts clock readings to frame numbers and back by subtracting the start and the finished
 * pauses, while Pause holds recorded time at pausedAt_ until Resume adds the gap to pausedFor_.
 */
#include "capture/screen/FrameClock.h"

#include <algorithm>

namespace rf::capture {

FrameClock::FrameClock(int framesPerSecond, Clock::time_point start)
    : rate_(std::max(1, framesPerSecond)), start_(start) {}

FrameClock::Clock::duration FrameClock::Recorded(Clock::time_point now) const {
    const Clock::time_point until = paused_ ? std::min(now, pausedAt_) : now;
    return std::max(Clock::duration::zero(), until - start_ - pausedFor_);
}

int64_t FrameClock::DueIndex(Clock::time_point now) const {
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Recorded(now)).count();
    return ns * rate_ / 1'000'000'000;
}

FrameClock::Clock::time_point FrameClock::DueTime(int64_t n) const {
    // Rounded up, so that at DueTime(n) frame n is due.
    const int64_t ns = (n * 1'000'000'000 + rate_ - 1) / rate_;
    return start_ + pausedFor_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

void FrameClock::Pause(Clock::time_point now) {
    if (paused_)
        return;
    paused_ = true;
    pausedAt_ = now;
}

void FrameClock::Resume(Clock::time_point now) {
    if (!paused_)
        return;
    paused_ = false;
    pausedFor_ += std::max(Clock::duration::zero(), now - pausedAt_);
}

} // namespace rf::capture
