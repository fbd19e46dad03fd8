// CPollingWorker: a worker thread that wakes every 10 ms and does one step of work; given a
// query of pending work, it sleeps while none is pending until Wake (or a second passes), so
// that an idle worker costs nothing.
#pragma once

#include "platform/win/KernelObject.h"

#include <atomic>
#include <functional>

// The step returns false to end the thread. The 10 ms pause is a wait on the stop event, timed
// on the current clock: tests drive the polling by hand, and a stop never waits for a pause to
// run out. Stop is idempotent and waits for the thread; the destructor stops.
class CPollingWorker {
public:
    using Step = std::function<bool()>;
    using Pending = std::function<bool()>;

    CPollingWorker() = default;
    ~CPollingWorker();
    CPollingWorker(const CPollingWorker&) = delete;
    CPollingWorker& operator=(const CPollingWorker&) = delete;

    // False when no thread could be made. Without `pending` the worker polls every 10 ms.
    bool Start(Step step, Pending pending = {});
    // Work was queued: an idle worker takes up its 10 ms polling again.
    void Wake();
    // Sets the stop flag, then waits for the thread and closes its handle.
    void Stop();
    void RequestStop();
    bool IsStopRequested() const { return m_stop.load(); }
    bool IsRunning() const { return m_thread != nullptr; }

private:
    static DWORD ThreadProc(LPVOID self);

    Step m_step;
    Pending m_pending;
    std::atomic<bool> m_stop{false};
    HANDLE m_stopEvent = nullptr;
    HANDLE m_wakeEvent = nullptr; // auto-reset: a Wake before the wait is not lost
    HANDLE m_thread = nullptr;
};
