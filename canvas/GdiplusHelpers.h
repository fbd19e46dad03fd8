// Anti-aliased fills the timeline and the canvas draw with over a device context.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

class CDC;

// A solid rounded rectangle with corner radii rx and ry, alpha 0 (clear) to 255 (opaque).
void GdiplusFillRoundRectSolid(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color,
                               BYTE alpha);
