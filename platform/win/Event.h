// Win32 events: manual-reset events stay signalled until reset and release every waiter;
// auto-reset events release one waiter and reset themselves.
#pragma once

#include "platform/win/KernelObject.h"

// Unnamed events only: a name fails with ERROR_NOT_SUPPORTED (events shared between processes
// are a different object).
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                          LPCWSTR name) {
    return CreateEventW(attributes, manualReset, initialState, name);
}

// FALSE with ERROR_INVALID_HANDLE when the handle is no event.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
