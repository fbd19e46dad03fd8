// Anti-aliased fills and outlines the timeline, the media bin and the canvas draw over a device
// context. Each call makes its own graphics object, brush or pen and keeps nothing; drawing
// failures leave a shape undrawn and are not reported.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

class CDC;
namespace Gdiplus {
class GraphicsPath;
}

// The sides whose corners GdiplusFillRoundedSides rounds.
enum : int { kSideLeft = 1, kSideRight = 2, kSideTop = 4, kSideBottom = 8 };

// A plain rectangle in one colour, alpha 0 (clear) to 255 (opaque), blended over what is there.
void GdiplusFillRectSolid(CDC& dc, const RECT& rect, COLORREF color, BYTE alpha);
// A solid rounded rectangle with corner radii rx and ry, alpha 0 (clear) to 255 (opaque).
void GdiplusFillRoundRectSolid(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color,
                               BYTE alpha);
// An opaque rounded outline penWidth wide, centred on the rectangle's edges.
void GdiplusDrawRoundRect(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color, int penWidth);
// The rectangle filled opaque, rounded at the corners of each side in the mask; sides 0 draw
// nothing. Each side is filled on its own, so the middle of a two-sided fill is painted twice.
void GdiplusFillRoundedSides(CDC& dc, COLORREF color, const RECT& rect, int sides, int rx, int ry);
// An opaque rectangle with corners cut by 1-pixel rounds.
void GdiplusFillSmallRoundRect(CDC& dc, COLORREF color, const RECT& rect);
// The clip bars' name for the same fill.
inline void FillSolidRectCutCorners(CDC& dc, COLORREF color, const RECT& rect) {
    GdiplusFillSmallRoundRect(dc, color, rect);
}
// The rectangle's outline at alpha 100.
void GdiplusDrawRectTranslucent(CDC& dc, const RECT& rect, COLORREF color, int penWidth);

// The clipped shapes stay inside clip with its corners rounded by an ellipse of ScaleXByStep(3)
// pixels across.
void GdiplusFillPolygonClipped(CDC& dc, const RECT& clip, COLORREF color, const POINT* points,
                               int count, BYTE alpha, Gdiplus::FillMode fillMode);
// Alternate fill at alpha 179, anti-aliased.
void GdiplusFillPolygonShaded(CDC& dc, const RECT& clip, COLORREF color, const POINT* points,
                              int count);
// An opaque solid line, anti-aliased.
void GdiplusDrawLineClipped(CDC& dc, const RECT& clip, COLORREF color, int penWidth, POINT from,
                            POINT to);
// The ellipse in the box (x, y, width, height).
void GdiplusFillEllipseClipped(CDC& dc, const RECT& clip, COLORREF color, int x, int y, int width,
                               int height, BYTE alpha);
// The names the volume envelope and the waveform draw with; fill mode 0 alternate, 1 winding.
inline void FillPolygonInRoundRect(CDC& dc, const RECT& clip, COLORREF color, const POINT* points,
                                   int count, BYTE alpha, int fillMode) {
    GdiplusFillPolygonClipped(dc, clip, color, points, count, alpha,
                              fillMode ? Gdiplus::FillModeWinding : Gdiplus::FillModeAlternate);
}
inline void DrawLineInRoundRect(CDC& dc, const RECT& clip, COLORREF color, int width, POINT from,
                                POINT to) {
    GdiplusDrawLineClipped(dc, clip, color, width, from, to);
}
inline void FillEllipseInRoundRect(CDC& dc, const RECT& clip, COLORREF color, int x, int y,
                                   int width, int height, BYTE alpha) {
    GdiplusFillEllipseClipped(dc, clip, color, x, y, width, height, alpha);
}

// The upper half of the ellipse inscribed in the rectangle, opaque.
void GdiplusFillHalfDisc(CDC& dc, const RECT& rect, COLORREF color);
// The outline of the ellipse inscribed in the rectangle, opaque.
void GdiplusDrawEllipse(CDC& dc, const RECT& rect, COLORREF color, int penWidth);
// Fills a rectangle of rect's size at the DC's origin with the bitmap tiled from there, inside
// a rounded rectangle whose corner ellipse is 2 x ScaleXByStep(3) across. The bitmap's alpha is
// not taken, as for any GDI bitmap; pixels outside the rounded rectangle are left alone.
void GdiplusFillTextureRounded(CDC& dc, const RECT& rect, HBITMAP bitmap);

// Appends the rounded outline of (x, y, width, height) with arc boxes 2 rx by 2 ry: arcs and
// straight sides alternately, clockwise from the top-left corner. Returns the last failing
// step's status (Ok when none failed); the later steps are added regardless.
Gdiplus::Status GdiplusAddRoundRectPath(Gdiplus::GraphicsPath& path, Gdiplus::REAL x,
                                        Gdiplus::REAL y, Gdiplus::REAL width, Gdiplus::REAL height,
                                        Gdiplus::REAL rx, Gdiplus::REAL ry);
