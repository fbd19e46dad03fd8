// CRITICAL_SECTION: a lock the holding thread may take again (each Enter needs its Leave).
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>
#include <mutex>

struct CRITICAL_SECTION {
    std::unique_ptr<std::recursive_mutex> lock;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// Must come before any other use; DeleteCriticalSection (or the structure's end) frees it.
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
// TRUE when the lock was free or already the caller's; never blocks.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

// Holds a critical section for its own lifetime.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CRITICAL_SECTION& section) : m_section(section) {
        EnterCriticalSection(&m_section);
    }
    ~CCriticalSectionLock() { LeaveCriticalSection(&m_section); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};
