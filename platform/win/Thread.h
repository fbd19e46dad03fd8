// Threads with Win32 handles: a thread can start suspended, its handle is signalled when it
// ends, and its procedure's result is its exit code.
#pragma once

#include "platform/win/KernelObject.h"

#include <cstdint>

// Calling conventions mean nothing on this platform; thread procedures keep their spelling.
#ifndef WINAPI
#define WINAPI
#endif
#ifndef __stdcall
#define __stdcall
#endif

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// Starts `start(parameter)` on a new thread, held before its first instruction when
// `creationFlags` has CREATE_SUSPENDED until ResumeThread. The stack size is the system's: a
// requested size is ignored. Null with ERROR_NOT_ENOUGH_MEMORY when no thread can be made.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);

// The C runtime's form: the same thread, its handle as an integer, 0 on failure.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*),
                              void* argument, unsigned initFlag, unsigned* threadId);

// Lowers the suspend count and lets the thread run when it reaches 0. Returns the count before,
// or (DWORD)-1 with ERROR_INVALID_HANDLE when the handle is no thread.
DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE while the thread runs, then its procedure's result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// A number for the calling thread, unique in the process and never 0; threads started here get
// theirs from CreateThread's `threadId` before they run.
DWORD GetCurrentThreadId();

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The calling thread's pseudo handle, good only on that thread.
HANDLE GetCurrentThread();

// Only the calling thread's (GetCurrentThread()). Above normal asks the scheduler to run the
// thread soon after it wakes (short slices) and its timers to fire without slack: it gets no
// larger share of the processors, which an ordinary user may not take here. Normal or below
// gives back the system's defaults. FALSE with ERROR_INVALID_HANDLE for any other handle, or
// with the system's error when the scheduler refuses.
BOOL SetThreadPriority(HANDLE thread, int priority);
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7fffffff;
// The calling thread's: THREAD_PRIORITY_HIGHEST while it has the short slices SetThreadPriority
// gives, else THREAD_PRIORITY_NORMAL; THREAD_PRIORITY_ERROR_RETURN for another handle or when the
// scheduler cannot be asked.
int GetThreadPriority(HANDLE thread);
