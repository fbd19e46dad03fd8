// A clock for tests of code that pauses for the eye: its sleeps end at once.
#pragma once

#include "platform/win/Clock.h"

#include <atomic>
#include <chrono>

// The system clock with its sleeps ended at once, the time moved on by what they would have
// slept: pauses made for a person to read a window cost nothing, while timed waits, time-outs
// included, last as long as they do on the system clock. A sleep without end still never ends.
class CSleepSkippingClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override {
        return CSystemClock::Instance().Now() + std::chrono::nanoseconds(m_skipped.load());
    }
    // A sleep skipped meanwhile lets the wait last longer than it asked for, never shorter.
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds deadline) override {
        const std::chrono::nanoseconds skipped(m_skipped.load());
        CSystemClock::Instance().WaitUntil(
            wake, lock,
            deadline == std::chrono::nanoseconds::max() ? deadline : deadline - skipped);
    }
    void SleepUntil(std::chrono::nanoseconds deadline) override {
        if (deadline == std::chrono::nanoseconds::max()) {
            CSystemClock::Instance().SleepUntil(deadline);
            return;
        }
        const std::chrono::nanoseconds left = deadline - Now();
        if (left.count() > 0)
            m_skipped += left.count();
    }

    // The clock of a test program: it outlives every thread that may still hold it.
    static CSleepSkippingClock& Shared() {
        static CSleepSkippingClock clock;
        return clock;
    }

private:
    std::atomic<long long> m_skipped{0};
};
