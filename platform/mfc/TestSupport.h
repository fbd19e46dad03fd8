// Support for tests of windows: an offscreen application, synthetic input delivered through the
// window layer as the window system would deliver it, a manual clock for timers and hover, and
// reading back what a window shows. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

#include <functional>
#include <vector>

namespace rf::mfc::test {

// AfxWinInit under the offscreen platform (unless QT_QPA_PLATFORM names another), once.
void EnsureApplication();
// Handles everything queued until nothing is left; timers run only when the clock says so.
void PumpMessages();
// Timers and hover detection follow a clock the test moves; Advance fires what falls due.
void UseManualClock(bool manual);
void AdvanceClock(DWORD ms);

enum class Button { Left, Right, Middle };

// Screen coordinates; time is the event's time stamp in milliseconds (double clicks use it).
void MoveMouse(POINT screen, DWORD time = 0);
void PressMouse(Button button, POINT screen, DWORD time = 0);
void ReleaseMouse(Button button, POINT screen, DWORD time = 0);
// A double click as the window system reports it: press, release, press, release.
void DoubleClick(Button button, POINT screen, DWORD time = 0);
void TurnWheel(POINT screen, int delta);
// The program loses the focus to another one.
void DeactivateApplication();
// Keys go to the focus window. text is what the key types (WM_CHAR), if anything.
void PressKey(UINT virtualKey, const wchar_t* text = nullptr, bool autoRepeat = false);
void ReleaseKey(UINT virtualKey);

// A pixel of what the window shows, after painting what was pending: client coordinates,
// 0xAARRGGBB premultiplied.
DWORD WindowPixel(HWND hwnd, int x, int y);
// The same in window coordinates (non-client area included).
DWORD WindowPixelNonClient(HWND hwnd, int x, int y);
// Every client pixel as WindowPixel gives it, row by row: one pass of the message loop for a
// whole picture instead of one a pixel.
std::vector<DWORD> WindowClientPixels(HWND hwnd);
// A PNG of the window as it shows, its children included, after painting what was pending.
bool SaveWindowPicture(HWND hwnd, const char* path);

// Runs at the next GetMessage that finds no input waiting; the input the script makes is what
// that loop receives, and once it is used up GetMessage answers WM_QUIT.
void DuringNextMessageLoop(std::function<void()> script);

// How many times MessageBeep sounded since the program started.
int BeepCount();

} // namespace rf::mfc::test
