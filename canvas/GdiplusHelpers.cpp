/*
 * Draws rounded shapes with smoothed edges, plain rectangles and tiled textures onto a GDI device
 * context through GDI+. The drawing functions return early on an empty rectangle, turn the integer
 * coordinates into a path or rectangle, and wrap the context in a Graphics object that lasts for
 * one call, so no state is kept between calls. AddRoundRect supplies the path where the four
 * corners are alike, while GdiplusFillRoundedSides builds its own because its corners can differ.
 * GDI+ must have been started before the first call.
 */
#include "canvas/GdiplusHelpers.h"

#include "controls/DpiScale.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/DC.h"

#include <algorithm>

namespace {

using Gdiplus::REAL;

// A rounded rectangle path; radii larger than half the rectangle would make the arcs cross.
void AddRoundRect(Gdiplus::GraphicsPath& path, REAL left, REAL top, REAL right, REAL bottom,
                  REAL rx, REAL ry) {
    // AddArc takes the size of the full ellipse, hence the doubling. In a rectangle 10 wide an rx
    // of 8 is held to 5, so dx is 10 and the two top arcs meet in the middle.
    const REAL dx = 2 * std::clamp(rx, REAL(0), (right - left) / 2);
    const REAL dy = 2 * std::clamp(ry, REAL(0), (bottom - top) / 2);
    // Angles run clockwise from the x axis, so 180 to 270 is the top left corner. The path joins
    // each arc to the next by a straight line, and CloseFigure adds the left edge. If either
    // radius is 0 there is no arc to form and a plain rectangle is used.
    if (dx > 0 && dy > 0) {
        path.AddArc(left, top, dx, dy, 180, 90);
        path.AddArc(right - dx, top, dx, dy, 270, 90);
        path.AddArc(right - dx, bottom - dy, dx, dy, 0, 90);
        path.AddArc(left, bottom - dy, dx, dy, 90, 90);
        path.CloseFigure();
    } else {
        path.AddRectangle(Gdiplus::RectF(left, top, right - left, bottom - top));
    }
}

// COLORREF keeps red in its lowest byte while GDI+ packs ARGB, so the channels are passed one by
// one; handing over the raw value would swap red and blue.
Gdiplus::Color ColorOf(COLORREF color, BYTE alpha) {
    return Gdiplus::Color(alpha, GetRValue(color), GetGValue(color), GetBValue(color));
}

// A reversed rectangle counts as empty too, such as left 10 with right 5.
bool IsEmpty(const RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

} // namespace

void GdiplusFillRoundRectSolid(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color,
                               BYTE alpha) {
    if (IsEmpty(rect))
        return;
    Gdiplus::GraphicsPath path;
    AddRoundRect(path, static_cast<REAL>(rect.left), static_cast<REAL>(rect.top),
                 static_cast<REAL>(rect.right), static_cast<REAL>(rect.bottom),
                 static_cast<REAL>(rx), static_cast<REAL>(ry));
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const Gdiplus::SolidBrush brush(ColorOf(color, alpha));
    graphics.FillPath(&brush, &path);
}

void GdiplusFillRoundedSides(CDC& dc, COLORREF color, const RECT& rect, int sides, int rx, int ry) {
    if (IsEmpty(rect))
        return;
    const auto left = static_cast<REAL>(rect.left);
    const auto top = static_cast<REAL>(rect.top);
    const auto right = static_cast<REAL>(rect.right);
    const auto bottom = static_cast<REAL>(rect.bottom);
    const REAL dx = 2 * std::clamp(static_cast<REAL>(rx), REAL(0), (right - left) / 2);
    const REAL dy = 2 * std::clamp(static_cast<REAL>(ry), REAL(0), (bottom - top) / 2);
    const bool round = dx > 0 && dy > 0;
    // A corner is rounded when either side it touches is in the mask: kSideLeft alone rounds both
    // left corners, and kSideLeft with kSideTop rounds three, leaving the bottom right square.
    const auto corner = [&](int a, int b) { return round && (sides & (a | b)) != 0; };

    Gdiplus::GraphicsPath path;
    // Corners must be added in clockwise order, as the path links each to the one before. A square
    // corner is a line of zero length, which puts its point into the path for the neighbours to
    // join.
    if (corner(kSideLeft, kSideTop))
        path.AddArc(left, top, dx, dy, 180, 90);
    else
        path.AddLine(left, top, left, top);
    if (corner(kSideRight, kSideTop))
        path.AddArc(right - dx, top, dx, dy, 270, 90);
    else
        path.AddLine(right, top, right, top);
    if (corner(kSideRight, kSideBottom))
        path.AddArc(right - dx, bottom - dy, dx, dy, 0, 90);
    else
        path.AddLine(right, bottom, right, bottom);
    if (corner(kSideLeft, kSideBottom))
        path.AddArc(left, bottom - dy, dx, dy, 90, 90);
    else
        path.AddLine(left, bottom, left, bottom);
    path.CloseFigure();
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const Gdiplus::SolidBrush brush(ColorOf(color, 255));
    graphics.FillPath(&brush, &path);
}

void GdiplusFillRectSolid(CDC& dc, const RECT& rect, COLORREF color, BYTE alpha) {
    if (IsEmpty(rect))
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    const Gdiplus::SolidBrush brush(ColorOf(color, alpha));
    // Right and bottom are exclusive, as in GDI, so the plain differences are the width and
    // height.
    graphics.FillRectangle(
        &brush, Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void GdiplusDrawRoundRect(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color, int penWidth) {
    if (IsEmpty(rect) || penWidth <= 0)
        return;
    // The pen is centred on the path, so the path runs half a pen inside the edges.
    const REAL half = static_cast<REAL>(penWidth) / 2;
    Gdiplus::GraphicsPath path;
    // With left 0, right 100 and a pen of 4, the path runs from 2 to 98 and the ink from 0 to 100,
    // staying inside the rectangle.
    AddRoundRect(path, rect.left + half, rect.top + half, rect.right - half, rect.bottom - half,
                 static_cast<REAL>(rx), static_cast<REAL>(ry));
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const Gdiplus::Pen pen(ColorOf(color, 255), static_cast<REAL>(penWidth));
    graphics.DrawPath(&pen, &path);
}

void GdiplusFillTexture(CDC& dc, const RECT& rect, HBITMAP bitmap) {
    if (IsEmpty(rect) || !bitmap)
        return;
    // GDI+ requires that the bitmap is not selected into a device context at this point. The tile
    // mode repeats the image where the shape is larger than it.
    const Gdiplus::Bitmap texture(bitmap, nullptr);
    const Gdiplus::TextureBrush brush(&texture, Gdiplus::WrapModeTile);
    const auto radius = static_cast<REAL>(CDpiScale::ScaleXByStep(3));
    Gdiplus::GraphicsPath path;
    AddRoundRect(path, 0, 0, static_cast<REAL>(rect.right - rect.left),
                 static_cast<REAL>(rect.bottom - rect.top), radius, radius);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.FillPath(&brush, &path);
}
