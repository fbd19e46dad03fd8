// A clock for tests of code that pauses for the eye: its sleeps end at once.
#pragma once

#include "platform/win/Clock.h"

#include <chrono>

// The system clock, whose sleeps end at once: pauses made for a person to read a window cost
// nothing, while the time stays the system's, so that a deadline taken under this clock means
// the same once it is gone, and timed waits, time-outs included, last as long as they say. A
// sleep without end still never ends.
class CSleepSkippingClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override { return CSystemClock::Instance().Now(); }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds deadline) override {
        CSystemClock::Instance().WaitUntil(wake, lock, deadline);
    }
    void SleepUntil(std::chrono::nanoseconds deadline) override {
        if (deadline == std::chrono::nanoseconds::max())
            CSystemClock::Instance().SleepUntil(deadline);
    }

    // The clock of a test program: it outlives every thread that may still hold it.
    static CSleepSkippingClock& Shared() {
        static CSleepSkippingClock clock;
        return clock;
    }
};
