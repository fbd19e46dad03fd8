// Clocks for tests of the whole program or its frame: their sleeps end at once.
#pragma once

#include "platform/win/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// A clock whose waits end at once, having moved the time to their deadline, so that the
// one-second pause before the frame takes no time.
class CSkippingClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override { return std::chrono::nanoseconds(m_now.load()); }
    // The waiter's lock is let go meanwhile, as a real wait does: a worker that waits in a loop
    // (the preview's frame clock) must not keep the waitable objects' lock from the others.
    void WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds deadline) override {
        lock.unlock();
        SleepUntil(deadline);
        std::this_thread::yield();
        lock.lock();
    }
    void SleepUntil(std::chrono::nanoseconds deadline) override {
        m_slept += std::max<long long>(0, deadline.count() - m_now.load());
        m_now = std::max<long long>(m_now.load(), deadline.count());
    }
    std::chrono::milliseconds Slept() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::nanoseconds(m_slept.load()));
    }

private:
    std::atomic<long long> m_now{1'000'000'000};
    std::atomic<long long> m_slept{0};
};

// The system clock with its sleeps ended at once, the time moved on by what they would have
// slept: the project loader's pauses for its progress texts cost nothing, while timed waits,
// time-outs included, last as long as they do on the system clock. A sleep without end still
// never ends.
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

private:
    std::atomic<long long> m_skipped{0};
};
