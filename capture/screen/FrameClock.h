// When the frames of a recording fall due: at the rate from the start on the monotonic clock,
// with the time spent paused left out, so that frame n of the file shows the screen at n
// frame times of recorded time.
#pragma once

#include <chrono>
#include <cstdint>

namespace rf::capture {

class FrameClock {
public:
    using Clock = std::chrono::steady_clock;

    FrameClock(int framesPerSecond, Clock::time_point start);

    // The frame due last at now (the one whose time has come and whose successor's has not).
    int64_t DueIndex(Clock::time_point now) const;
    // When frame n falls due, in wall time as things stand (a later pause moves it).
    Clock::time_point DueTime(int64_t n) const;
    // Recorded time up to now, pauses left out.
    Clock::duration Recorded(Clock::time_point now) const;

    // A second call of either is ignored.
    void Pause(Clock::time_point now);
    void Resume(Clock::time_point now);
    bool Paused() const { return paused_; }

private:
    const int64_t rate_;
    const Clock::time_point start_;
    Clock::duration pausedFor_{};
    Clock::time_point pausedAt_{};
    bool paused_ = false;
};

} // namespace rf::capture
