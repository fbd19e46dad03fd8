// The icon the window system shows for a top-level window (its title bar and task list), as
// WM_SETICON sets it. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

// A copy of the icon's picture goes to the window; the icon stays the caller's. FALSE for an
// unknown window or icon.
BOOL SetWindowIcon(HWND hwnd, HICON icon);
