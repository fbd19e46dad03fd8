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
