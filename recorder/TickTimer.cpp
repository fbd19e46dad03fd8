/*
 * Runs the tick loop on its own thread and ends it through a stop flag and a sending flag, both
 * guarded by one mutex that is not held during the send.
 */
#include "recorder/TickTimer.h"

#include "platform/win/Clock.h"

#include <chrono>

namespace recorder {

namespace {
constexpr std::chrono::milliseconds kPeriod{1000};
}

CTickTimer::CTickTimer(HWND target, UINT message, const std::atomic<int>& paused)
    : m_shared(std::make_shared<Shared>(target, message, paused)),
      m_thread([shared = m_shared] { Run(shared); }) {}

void CTickTimer::Run(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    IClock& clock = CurrentClock();
    auto due = clock.Now() + kPeriod;
    std::unique_lock lock(s.mutex);
    while (!s.stop) {
        if (clock.Now() < due) {
            clock.WaitUntil(s.wake, lock, due);
            continue;
        }
        // Moving the deadline on by one period, not setting it from now, keeps the ticks from
        // drifting; a paused second passes without a send.
        due += kPeriod;
        if (s.paused.load())
            continue;
        s.sending = true;
        // Released for the send, so that a handler calling Kill can take the mutex.
        lock.unlock();
        SendMessage(s.target, s.message, 0, 0);
        s.sent.fetch_add(1);
        lock.lock();
        s.sending = false;
    }
}

void CTickTimer::Kill() {
    if (!m_thread.joinable())
        return;
    bool sending = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        sending = m_shared->sending;
    }
    m_shared->wake.notify_all();
    // Not sending: the thread is waiting or about to see the stop, and ends at once.
    if (sending)
        m_thread.detach();
    else
        m_thread.join();
}

} // namespace recorder
