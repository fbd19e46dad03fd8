#include "platform/win/ManualClock.h"

#include <algorithm>

// Lock order: a waiter holds its own mutex when it registers here (m_mutex); Advance never holds
// m_mutex while it takes a waiter's gate and then its mutex. The gate lets Advance notify a
// waiter without the waiter's mutex or condition variable disappearing underneath it: a waiter
// marks itself inactive under the gate before it returns.
struct CManualClock::Waiter {
    std::mutex* mutex;
    std::condition_variable* wake;
    std::chrono::nanoseconds deadline;
    std::thread::id thread = std::this_thread::get_id();
    std::mutex gate;
    bool active = true;
};

CManualClock::CManualClock(std::chrono::nanoseconds start) : m_now(start) {}

std::chrono::nanoseconds CManualClock::Now() const {
    std::lock_guard guard(m_mutex);
    return m_now;
}

void CManualClock::WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                             std::chrono::nanoseconds deadline) {
    auto waiter = std::make_shared<Waiter>(lock.mutex(), &wake, deadline);
    {
        std::lock_guard guard(m_mutex);
        if (m_now >= deadline)
            return;
        m_waiters.push_back(waiter);
        m_waitersChanged.notify_all();
    }
    wake.wait(lock);
    lock.unlock();
    Unregister(waiter);
    lock.lock();
}

void CManualClock::SleepUntil(std::chrono::nanoseconds deadline) {
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock lock(mutex);
    while (Now() < deadline)
        WaitUntil(wake, lock, deadline);
}

void CManualClock::Advance(std::chrono::nanoseconds step) {
    std::vector<std::shared_ptr<Waiter>> due;
    {
        std::lock_guard guard(m_mutex);
        m_now += step;
        for (const auto& waiter : m_waiters)
            if (waiter->deadline <= m_now)
                due.push_back(waiter);
    }
    for (const auto& waiter : due) {
        std::lock_guard gate(waiter->gate);
        if (!waiter->active)
            continue;
        // Taking the waiter's mutex means it is either inside wait() or has not yet tested the
        // time, which it then reads as advanced: the wake-up cannot be lost.
        std::lock_guard guard(*waiter->mutex);
        waiter->wake->notify_all();
    }
}

std::size_t CManualClock::WaiterCount() const {
    std::lock_guard guard(m_mutex);
    return m_waiters.size();
}

bool CManualClock::IsWaiting(std::thread::id thread) const {
    std::lock_guard guard(m_mutex);
    return std::any_of(m_waiters.begin(), m_waiters.end(),
                       [&](const auto& waiter) { return waiter->thread == thread; });
}

bool CManualClock::WaitForWaiters(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_waitersChanged.wait_for(lock, limit, [&] { return m_waiters.size() >= count; });
}

void CManualClock::Unregister(const std::shared_ptr<Waiter>& waiter) {
    {
        std::lock_guard gate(waiter->gate);
        waiter->active = false;
    }
    std::lock_guard guard(m_mutex);
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
    m_waitersChanged.notify_all();
}
