// The recording's one-second tick: a thread of its own, on the current clock, that sends a
// message to a window once a second unless told the recording is paused.
#pragma once

#include "platform/mfc/WinUser.h"

#include <atomic>
#include <condition_variable>
#include <memory>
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

    // Main thread. No tick is sent after it returns. A thread caught inside a send is left to
    // finish it on its own: the send may be the very tick whose handler called Kill, and waiting
    // for it there would hold both threads for good. A second call does nothing.
    void Kill();
    int TicksSent() const { return m_shared->sent.load(); }

private:
    // Lives as long as the thread or the timer, whichever ends last.
    struct Shared {
        Shared(HWND target, UINT message, const std::atomic<int>& paused)
            : target(target), message(message), paused(paused) {}
        const HWND target;
        const UINT message;
        const std::atomic<int>& paused;
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool sending = false;
        std::atomic<int> sent{0};
    };
    static void Run(const std::shared_ptr<Shared>& shared);

    const std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace recorder
