/*
 * Runs a step function repeatedly on its own thread until the step returns false or a stop is
 * asked for. Start stores the callbacks and creates the thread; ThreadProc rests while the
 * optional pending check says there is nothing to do, and Wake cuts that rest short. Stop signals
 * and then joins, and must come before another Start, even when the thread has ended by itself.
 */
#include "document/PollingWorker.h"

#include "platform/win/Event.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"

CPollingWorker::~CPollingWorker() {
    // The thread must be gone before the events it waits on are closed.
    Stop();
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    if (m_wakeEvent)
        CloseHandle(m_wakeEvent);
}

bool CPollingWorker::Start(Step step, Pending pending) {
    if (m_thread)
        return false;
    // The stop event is manual-reset and stays set until Start resets it; the wake event is
    // auto-reset and ends one wait.
    if (!m_stopEvent)
        m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!m_wakeEvent)
        m_wakeEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_stopEvent || !m_wakeEvent)
        return false;
    m_step = std::move(step);
    m_pending = std::move(pending);
    // An earlier stop leaves the flag and event set, so both are cleared before the new thread can
    // see them.
    m_stop.store(false);
    ResetEvent(m_stopEvent);
    m_thread = CreateThread(nullptr, 0, &CPollingWorker::ThreadProc, this, 0, nullptr);
    return m_thread != nullptr;
}

void CPollingWorker::Wake() {
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
}

void CPollingWorker::RequestStop() {
    m_stop.store(true);
    if (m_stopEvent)
        SetEvent(m_stopEvent);
}

void CPollingWorker::Stop() {
    RequestStop();
    if (!m_thread)
        return;
    // Must not run on the worker thread itself, which would wait for its own end.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

DWORD CPollingWorker::ThreadProc(LPVOID parameter) {
    auto* self = static_cast<CPollingWorker*>(parameter);
    while (!self->m_stop.load()) {
        if (self->m_pending && !self->m_pending()) {
            const HANDLE events[] = {self->m_stopEvent, self->m_wakeEvent};
            // Stop is listed first, so it wins when both events are set. After a wake or one
            // second, pending is asked again.
            if (WaitForMultipleObjects(2, events, FALSE, 1000) == WAIT_OBJECT_0)
                break;
            continue;
        }
        // This wait also spaces the steps 10 ms apart.
        if (WaitForSingleObject(self->m_stopEvent, 10) != WAIT_TIMEOUT)
            break;
        if (self->m_stop.load() || !self->m_step())
            break;
    }
    return 1;
}
