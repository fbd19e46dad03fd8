// The recording's one-second tick: a thread of its own, on the current clock, that sends a
// message to a window once a second unless told the recording is paused.
#pragma once

#include "platform/mfc/WinUser.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace recorder {

class CTickTimer {
public:
    // Starts ticking at once; the first message goes one period after the start. The flag is
    // read before every send and must outlive the timer.
    CTickTimer(HWND target, UINT message, const std::atomic<int>& paused);
    ~CTickTimer() { Kill(); }
    CTickTimer(const CTickTimer&) = delete;
    CTickTimer& operator=(const CTickTimer&) = delete;

    // Main thread. Returns once the thread has ended; a send it is blocked in is answered
    // meanwhile, so the two threads never wait on each other. A second call does nothing.
    void Kill();
    int TicksSent() const { return m_sent.load(); }

private:
    void Run();

    const HWND m_target;
    const UINT m_message;
    const std::atomic<int>& m_paused;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_ended = false;
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

} // namespace recorder
