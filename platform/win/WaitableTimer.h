// Win32 waitable timers over the current clock (Clock.h): a test's manual clock decides when
// they fire. Unnamed, one-shot timers only.
#pragma once

#include "platform/win/KernelObject.h"

// Null with ERROR_NOT_SUPPORTED for a name.
HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name);
inline HANDLE CreateWaitableTimer(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                                  LPCWSTR name) {
    return CreateWaitableTimerW(attributes, manualReset, name);
}

// Arms the timer (unsignalling it): a negative due time is relative, in 100-nanosecond units;
// a positive one is absolute on the clock. Periods, completion routines and resume are not
// supported: a period other than 0 fails with ERROR_NOT_SUPPORTED.
BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG period,
                      void* completionRoutine, void* completionArgument, BOOL resume);
BOOL CancelWaitableTimer(HANDLE timer);

// Sleeps the calling thread for the given number of microseconds on a one-shot waitable timer;
// when the timer cannot be created, armed or waited on, the debugger output gets the failing
// call and its error code, and a millisecond Sleep is made instead.
void SleepMicroseconds(LONGLONG microseconds);
// Sleeps until the performance counter (QueryPerformanceCounter) reaches `counter`, on a one-shot
// timer armed with that absolute time: a thread held up between reading the counter and sleeping
// does not sleep the longer for it. Failures are handled as SleepMicroseconds handles them.
void SleepUntilPerformanceCounter(LONGLONG counter);
