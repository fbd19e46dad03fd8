// Window helpers of both programs. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

// Centres the window on its parent (the window's own parent when none is given), or on the
// desktop when the parent is not a window or is minimised, kept inside the virtual screen.
// Moves without resizing, activating or changing the Z order.
void CenterWindowOnParent(HWND window, HWND parent);

// The style becomes (old style with the mask's bits cleared) | (bits & mask). True when the
// window answered a non-zero previous style.
bool SetWindowStyleBits(HWND window, DWORD mask, DWORD bits);

// Icon `index` of the file, the large one when `large` is non-zero; null when it has none. The
// caller destroys it (DestroyIcon).
HICON ExtractFileIcon(const wchar_t* path, int index, int large);
