// Low-level mouse hooks (WH_MOUSE_LL) over an application-wide event filter: they see the mouse
// over the program's own windows, before the windows do, and may keep an event from them. Focus
// leaving the program counts as a left click far outside every window. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

// Calling conventions mean nothing here.
#ifndef CALLBACK
#define CALLBACK
#endif

struct HHOOK__;
using HHOOK = HHOOK__*;

constexpr int WH_MOUSE_LL = 14;
constexpr int HC_ACTION = 0;

// pt in screen coordinates; mouseData holds the wheel delta in its high word.
struct MSLLHOOKSTRUCT {
    POINT pt;
    DWORD mouseData;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
using PMSLLHOOKSTRUCT = MSLLHOOKSTRUCT*;

// wParam is the mouse message (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL, ...), lParam the
// MSLLHOOKSTRUCT. A result other than 0 keeps the event from the windows.
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

// The newest hook runs first. Null for any other kind than WH_MOUSE_LL.
HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE module, DWORD threadId);
inline HHOOK SetWindowsHookExW(int kind, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
    return SetWindowsHookEx(kind, proc, module, threadId);
}
// Safe from inside a hook procedure.
BOOL UnhookWindowsHookEx(HHOOK hook);
// The result of the hooks installed before this one; 0 past the last.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// The screen point a lost focus reports.
inline constexpr POINT kFocusLostPoint{-32768, -32768};
