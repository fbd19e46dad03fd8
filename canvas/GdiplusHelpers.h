// Anti-aliased fills the timeline and the canvas draw with over a device context.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

class CDC;

// A solid rounded rectangle with corner radii rx and ry, alpha 0 (clear) to 255 (opaque).
void GdiplusFillRoundRectSolid(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color,
                               BYTE alpha);
// The sides whose corners GdiplusFillRoundedSides rounds.
enum : int { kSideLeft = 1, kSideRight = 2, kSideTop = 4, kSideBottom = 8 };
// The rectangle filled opaque, rounding only the corners that touch a side in the mask.
void GdiplusFillRoundedSides(CDC& dc, COLORREF color, const RECT& rect, int sides, int rx, int ry);
// A plain rectangle in one colour, alpha 0 (clear) to 255 (opaque), blended over what is there.
void GdiplusFillRectSolid(CDC& dc, const RECT& rect, COLORREF color, BYTE alpha);
// An opaque rounded outline penWidth wide, drawn inside the rectangle.
void GdiplusDrawRoundRect(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color, int penWidth);
// Fills a rectangle of rect's size at the DC's origin with the bitmap tiled from there, inside
// a rounded rectangle whose corner ellipse is 2 x ScaleXByStep(3) across. The bitmap's alpha is
// not taken, as for any GDI bitmap; pixels outside the rounded rectangle are left alone.
void GdiplusFillTexture(CDC& dc, const RECT& rect, HBITMAP bitmap);
