// CSemaphoreLock: a lock over an unnamed semaphore of maximum count one.
#pragma once

#include "platform/win/WinTypes.h"

// Not re-entrant: a thread that locks twice without unlocking waits for ever. Any thread may
// unlock, not only the one that locked. The handle is closed when the lock goes. Any thread.
class CSemaphoreLock {
public:
    CSemaphoreLock() = default;
    ~CSemaphoreLock();
    CSemaphoreLock(const CSemaphoreLock&) = delete;
    CSemaphoreLock& operator=(const CSemaphoreLock&) = delete;

    // Creates the semaphore taken (count 0, maximum 1): an owner calls this first in its
    // constructor and Unlock once at its end, so no other thread gets in before that.
    void InitLocked();
    // Creates the semaphore with the given counts ((1, 1) is an open lock).
    void Init(LONG initialCount, LONG maximumCount);

    // Waits without a time-out; false when the wait fails (no semaphore, closed handle).
    bool Lock();
    // Waits at most that long; false on time-out or failure.
    bool Lock(DWORD milliseconds);
    // Releases one count; false when the lock is already open at its maximum (it stays open).
    bool Unlock();

    LONG GetInitialCount() const { return m_initialCount; }
    LONG GetMaximumCount() const { return m_maximumCount; }

private:
    void Close();

    HANDLE m_semaphore = nullptr;
    LONG m_initialCount = 0;
    LONG m_maximumCount = 0;
};
