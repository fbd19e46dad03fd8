// CPollingWorker: a worker thread that wakes every 10 ms and does one step of work.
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

    CPollingWorker() = default;
    ~CPollingWorker();
    CPollingWorker(const CPollingWorker&) = delete;
    CPollingWorker& operator=(const CPollingWorker&) = delete;

    // False when no thread could be made.
    bool Start(Step step);
    // Sets the stop flag, then waits for the thread and closes its handle.
    void Stop();
    void RequestStop();
    bool IsStopRequested() const { return m_stop.load(); }
    bool IsRunning() const { return m_thread != nullptr; }

private:
    static DWORD ThreadProc(LPVOID self);

    Step m_step;
    std::atomic<bool> m_stop{false};
    HANDLE m_stopEvent = nullptr;
    HANDLE m_thread = nullptr;
};
