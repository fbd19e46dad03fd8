#include "recorder/TickTimer.h"

#include "platform/mfc/MainThreadCall.h"
#include "platform/win/Clock.h"

#include <chrono>

namespace recorder {

namespace {
constexpr std::chrono::milliseconds kPeriod{1000};
}

CTickTimer::CTickTimer(HWND target, UINT message, const std::atomic<int>& paused)
    : m_target(target), m_message(message), m_paused(paused), m_thread([this] { Run(); }) {}

void CTickTimer::Run() {
    IClock& clock = CurrentClock();
    auto due = clock.Now() + kPeriod;
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (clock.Now() < due) {
            clock.WaitUntil(m_wake, lock, due);
            continue;
        }
        due += kPeriod;
        if (m_paused.load())
            continue;
        lock.unlock();
        SendMessage(m_target, m_message, 0, 0);
        m_sent.fetch_add(1);
        lock.lock();
    }
    m_ended = true;
    lock.unlock();
    m_wake.notify_all();
}

void CTickTimer::Kill() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    WaitServingSentMessages([this] {
        std::lock_guard lock(m_mutex);
        return m_ended;
    });
    m_thread.join();
}

} // namespace recorder
