// The plain window class of the editor's own windows (drag feedback, colour field, hue slider,
// panes), registered once per name. Main thread only.
#pragma once

#include "platform/win/WinTypes.h"

// TRUE when a class of that name exists or has just been registered (double clicks, arrow
// cursor, button-face background); a refused registration raises the resource exception.
BOOL EnsureWindowClassRegistered(LPCWSTR className);
