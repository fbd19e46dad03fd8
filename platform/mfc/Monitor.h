// Screen DPI as the layer reports it (GetDeviceCaps(LOGPIXELSX/LOGPIXELSY)), with an override
// for tests. Monitors and work areas are declared in WinUser.h.
#pragma once

// Main thread. 96 unless the screen reports otherwise or an override is set.
int GetScreenDpi();
// 0 removes the override.
void SetScreenDpiOverride(int dpi);
