// Screen DPI as the layer reports it (GetDeviceCaps(LOGPIXELSX/LOGPIXELSY)), with an override
// for tests. Monitors and work areas are declared in WinUser.h.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

// Main thread. 96 unless the screen reports otherwise or an override is set.
int GetScreenDpi();
// 0 removes the override.
void SetScreenDpiOverride(int dpi);

// The monitor that holds the largest part of the rectangle; for a rectangle on no monitor, null
// with MONITOR_DEFAULTTONULL, the primary with MONITOR_DEFAULTTOPRIMARY, else the nearest one.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);

#include <vector>

// One monitor as a test sets it: its rectangle, its work area and whether it is the primary.
struct TestMonitor {
    RECT rect;
    RECT work;
    bool primary = false;
};
// From now on the monitor functions (and the screen size of GetSystemMetrics) answer from this
// list instead of the window system's screens; an empty list restores the screens. Main thread.
void SetTestMonitors(std::vector<TestMonitor> monitors);
