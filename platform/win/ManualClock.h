// A clock that moves only when told to: tests advance it, and every sleep or wait whose
// deadline it passes wakes at once.
#pragma once

#include "platform/win/Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CManualClock final : public IClock {
public:
    explicit CManualClock(std::chrono::nanoseconds start = std::chrono::nanoseconds::zero());

    std::chrono::nanoseconds Now() const override;
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds deadline) override;
    void SleepUntil(std::chrono::nanoseconds deadline) override;

    // Moves the time forward and wakes the sleepers and waiters whose deadline is reached.
    void Advance(std::chrono::nanoseconds step);
    // The number of threads now blocked in a sleep or a timed wait on this clock.
    std::size_t WaiterCount() const;
    // Whether `thread` is now blocked in a sleep or a timed wait on this clock.
    bool IsWaiting(std::thread::id thread) const;
    // Blocks until at least `count` threads sleep or wait on this clock, so that a test
    // advances only once its worker is parked. Waits for real, up to `limit`: false when fewer
    // were parked by then, so that a worker that never parks fails its test instead of hanging.
    [[nodiscard]] bool
    WaitForWaiters(std::size_t count,
                   std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

private:
    struct Waiter;

    void Unregister(const std::shared_ptr<Waiter>& waiter);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_waitersChanged;
    std::chrono::nanoseconds m_now;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};
