// The windows of every program on the screen, as the window system stacks them. Main thread.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

// The outline, in screen coordinates, of the topmost visible top-level window of any program
// that holds the point, leaving out the window exclude (and its window manager's frame); a
// window manager's frame counts as the window's outline. FALSE when none holds the point, or
// where there is no X11 window system.
BOOL GetTopLevelWindowRectAt(POINT screen, HWND exclude, RECT* rect);
