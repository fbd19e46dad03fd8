// Time as Windows reports it (tick counts, the performance counter, Sleep), read from a
// replaceable process clock so that tests drive time by hand instead of sleeping.
#pragma once

#include "platform/win/WinTypes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// A steady clock that waits can be made against. Times are nanoseconds since a fixed, arbitrary
// start (the system clock's is the machine's boot).
class IClock {
public:
    virtual ~IClock() = default;

    virtual std::chrono::nanoseconds Now() const = 0;
    // Blocks on `wake`, whose mutex `lock` holds, until `wake` is notified or Now() reaches
    // `deadline`. May return early, so callers test their condition again; returns with `lock`
    // held.
    virtual void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                           std::chrono::nanoseconds deadline) = 0;
    // Blocks the calling thread until Now() reaches `deadline`.
    virtual void SleepUntil(std::chrono::nanoseconds deadline) = 0;
};

// The machine's steady clock (CLOCK_MONOTONIC).
class CSystemClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override;
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds deadline) override;
    void SleepUntil(std::chrono::nanoseconds deadline) override;

    static CSystemClock& Instance();
};

// The clock that Sleep, the tick counters and every wait with a time-out read. The system clock
// unless a CClockOverride is alive.
IClock& CurrentClock();

// Makes `clock` the current clock while it lives, then restores the previous one. For tests;
// threads that wait on `clock` must be finished before it goes.
class CClockOverride {
public:
    explicit CClockOverride(IClock& clock);
    ~CClockOverride();
    CClockOverride(const CClockOverride&) = delete;
    CClockOverride& operator=(const CClockOverride&) = delete;

private:
    IClock* m_previous;
};

// Milliseconds since the clock's start, wrapping after 49.7 days as on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// The counter ticks in nanoseconds: the frequency is always 1 000 000 000. Both return TRUE,
// or FALSE for a null argument.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Sleeps on the current clock; 0 only gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
