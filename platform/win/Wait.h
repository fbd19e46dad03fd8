// WaitForSingleObject and WaitForMultipleObjects over our waitable objects. Time-outs run on the
// current clock (Clock.h), so a test's manual clock decides when they expire.
#pragma once

#include "platform/win/WinTypes.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0 when the object was signalled (taking one count or one auto-reset signal),
// WAIT_TIMEOUT when `milliseconds` passed first (0 only tests), WAIT_FAILED with
// ERROR_INVALID_HANDLE for a handle that is not open or cannot be waited for.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits for one of the objects (WAIT_OBJECT_0 + the lowest signalled index; only that object is
// taken) or, with `waitAll`, for all of them at the same moment (all are taken together).
// WAIT_FAILED with ERROR_INVALID_PARAMETER for no objects, more than MAXIMUM_WAIT_OBJECTS, or
// the same object twice in a wait for all.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
