/*
 * Wraps an unnamed kernel semaphore as a lock: taking it waits until the count is above zero and
 * lowers it, and giving it back adds one, so the count alone holds the locked state and no owning
 * thread is recorded.
 */
#include "shell/SemaphoreLock.h"

#include "platform/win/KernelObject.h"
#include "platform/win/Log.h"
#include "platform/win/Semaphore.h"
#include "platform/win/Wait.h"

CSemaphoreLock::~CSemaphoreLock() {
    Close();
}

void CSemaphoreLock::InitLocked() {
    Init(0, 1);
}

void CSemaphoreLock::Init(LONG initialCount, LONG maximumCount) {
    // Closing first lets Init run again on the same object without leaking the earlier handle.
    Close();
    m_initialCount = initialCount;
    m_maximumCount = maximumCount;
    m_semaphore = CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr);
    if (!m_semaphore)
        LogError("app", "semaphore lock (%d, %d): creation failed with error %u",
                 static_cast<int>(initialCount), static_cast<int>(maximumCount),
                 static_cast<unsigned>(GetLastError()));
}

bool CSemaphoreLock::Lock() {
    return WaitForSingleObject(m_semaphore, INFINITE) == WAIT_OBJECT_0;
}

bool CSemaphoreLock::Lock(DWORD milliseconds) {
    return WaitForSingleObject(m_semaphore, milliseconds) == WAIT_OBJECT_0;
}

bool CSemaphoreLock::Unlock() {
    return ReleaseSemaphore(m_semaphore, 1, nullptr) != FALSE;
}

void CSemaphoreLock::Close() {
    if (m_semaphore)
        CloseHandle(m_semaphore);
    // A null handle makes a second Close do nothing.
    m_semaphore = nullptr;
}
