// A clock for tests that start the whole program: its waits end at once.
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
