// Win32 semaphores: a count between 0 and a maximum; a wait takes one, and any thread may
// release (they have no owner).
#pragma once

#include "platform/win/KernelObject.h"

constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

// Null with ERROR_INVALID_PARAMETER unless 0 <= initialCount <= maximumCount and
// maximumCount > 0. A named semaphore exists between the user's processes while its first
// creator's handle is open (a lock file of that name, which the kernel lets go when the process
// dies): a later creation, in this or another process, gets a handle with ERROR_ALREADY_EXISTS.
// Its count is kept per process.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                        LPCWSTR name);
inline HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                              LONG maximumCount, LPCWSTR name) {
    return CreateSemaphoreW(attributes, initialCount, maximumCount, name);
}

// Adds `releaseCount` (> 0) and reports the count before it. When that would pass the maximum
// the count is left as it was and the result is FALSE with ERROR_TOO_MANY_POSTS.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
