// Mouse-wheel forwarding: on systems older than Windows 10.0 a wheel turn goes to the window
// under the pointer rather than the focused one. This system reports 10.0, so start-up never
// installs it; the hook sees only the program's own windows. Main thread only.
#pragma once

#include "platform/mfc/Hooks.h"

struct WheelHookConfig {
    int hookType = WH_MOUSE_LL;
    HOOKPROC procedure = nullptr;
    // The main frame's window.
    HWND target = nullptr;
    int installed = 0;
    int enabled = 0;
};

// The application's record, filled at start-up.
WheelHookConfig& GetWheelHookConfig();

// The low-level mouse hook: a wheel turn is sent as WM_MOUSEWHEEL to the window under the
// pointer (wParam: wheel delta high, flags low; lParam: y high, x low) and kept from the focused
// window (1); everything else passes to the next hook.
LRESULT CALLBACK WheelForwardHookProc(int code, WPARAM wParam, LPARAM lParam);

// Installs the hook of the record when it is not installed, removes it when it is.
void ToggleMouseWheelHook();

// Start-up, once the main frame exists: below Windows 10.0 fills the record (type 14, the
// procedure, the frame, not installed, enabled) and installs the hook. True when it is in use.
bool StartWheelForwarding(HWND mainFrame);
// Exit: removes the hook when it is in use and enabled.
void StopWheelForwarding();
