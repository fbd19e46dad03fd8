/*
 * Paints filled, outlined and clipped shapes on an MFC device context through GDI+. Each drawing
 * function makes its own Graphics on the DC's handle, so a smoothing mode or clip set in one call
 * does not carry over to the next. GdiplusAddRoundRectPath supplies the contour for rounded fills,
 * outlines and clips alike. Outlines and lines are shifted by kPenOffset, while fills use the
 * coordinates as given.
 */
#include "drawing/GdiplusHelpers.h"

#include "controls/DpiScale.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/DC.h"

#include <algorithm>
#include <vector>

namespace {

using Gdiplus::REAL;

// COLORREF keeps red in its lowest byte and GDI+ keeps blue there, so the channels are passed one
// by one instead of copying the number. Alpha runs from 0, invisible, to 255, opaque.
Gdiplus::Color ColorOf(COLORREF color, BYTE alpha) {
    return Gdiplus::Color(alpha, GetRValue(color), GetGValue(color), GetBValue(color));
}

// GDI+ puts pixel centres on whole coordinates, Qt (under our layer) half a pixel further on:
// pens are moved by this much so that an outline covers the pixels it covers on Windows (a
// 1-pixel pen on a rectangle's left edge fills that column, not half of two).
constexpr REAL kPenOffset = 0.5f;

// Right and bottom are exclusive, so equal edges already mean empty; reversed edges count as empty
// too.
bool IsEmpty(const RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

int Width(const RECT& rect) {
    return rect.right - rect.left;
}
int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

// A rounded rectangle of the clip with an ellipse of ScaleXByStep(3) across in both directions,
// as a path (our layer clips to paths; a GDI region would be turned into one anyway).
void ClipToRoundedRect(Gdiplus::Graphics& graphics, const RECT& clip) {
    // The scaled value is the diameter, and the path wants radii. Casting before the division
    // keeps the half: 5 gives 2.5, not 2.
    const REAL radius = static_cast<REAL>(CDpiScale::ScaleXByStep(3)) / 2;
    Gdiplus::GraphicsPath path;
    GdiplusAddRoundRectPath(path, static_cast<REAL>(clip.left), static_cast<REAL>(clip.top),
                            static_cast<REAL>(Width(clip)), static_cast<REAL>(Height(clip)), radius,
                            radius);
    graphics.SetClip(&path, Gdiplus::CombineModeReplace);
}

// An empty result tells the callers that there is nothing to draw. Otherwise it holds exactly
// count points, which is why they may pass count along with its data.
std::vector<Gdiplus::Point> PointsOf(const POINT* points, int count) {
    std::vector<Gdiplus::Point> out;
    if (!points || count <= 0)
        return out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out.emplace_back(points[i].x, points[i].y);
    return out;
}

// The rectangle with the two corners of one side rounded by arc boxes 2 rx by 2 ry.
void AddSideRoundedRect(Gdiplus::GraphicsPath& path, const RECT& rect, int side, int rx, int ry) {
    const auto l = static_cast<REAL>(rect.left);
    const auto t = static_cast<REAL>(rect.top);
    const auto r = static_cast<REAL>(rect.right);
    const auto b = static_cast<REAL>(rect.bottom);
    const auto dx = static_cast<REAL>(2 * rx);
    const auto dy = static_cast<REAL>(2 * ry);
    // A corner is rounded when the chosen side is one of the two edges meeting there: kSideLeft
    // rounds the top left and the bottom left and keeps the right corners square.
    const auto round = [side](int a, int c) { return (side & (a | c)) != 0; };
    // The corners are added clockwise from the top left, and GDI+ joins each piece to the one
    // before with a straight line, which makes the edges. A square corner is a line of no length,
    // there only to lead the outline through that point.
    if (round(kSideLeft, kSideTop))
        path.AddArc(l, t, dx, dy, 180, 90);
    else
        path.AddLine(l, t, l, t);
    if (round(kSideRight, kSideTop))
        path.AddArc(r - dx, t, dx, dy, 270, 90);
    else
        path.AddLine(r, t, r, t);
    if (round(kSideRight, kSideBottom))
        path.AddArc(r - dx, b - dy, dx, dy, 0, 90);
    else
        path.AddLine(r, b, r, b);
    if (round(kSideLeft, kSideBottom))
        path.AddArc(l, b - dy, dx, dy, 90, 90);
    else
        path.AddLine(l, b, l, b);
    // Adds the last edge, from the bottom left back up to the start.
    path.CloseFigure();
}

} // namespace

// Builds the contour clockwise from the left end of the top left arc. With x 10, width 100 and rx
// 5, the top line runs from 15 to 105 and the next arc's box starts at 100, so the pieces meet.
// The radii are used as given; GdiplusFillRoundRectSolid and GdiplusDrawRoundRect limit them
// beforehand.
Gdiplus::Status GdiplusAddRoundRectPath(Gdiplus::GraphicsPath& path, REAL x, REAL y, REAL width,
                                        REAL height, REAL rx, REAL ry) {
    Gdiplus::Status last = Gdiplus::Ok;
    // Remembers a failure even when later pieces succeed. The remaining pieces are still added,
    // and of several failures the last one is returned.
    const auto keep = [&last](Gdiplus::Status status) {
        if (status != Gdiplus::Ok)
            last = status;
    };
    keep(path.AddArc(x, y, 2 * rx, 2 * ry, 180, 90));
    keep(path.AddLine(x + rx, y, x + width - rx, y));
    keep(path.AddArc(x + width - 2 * rx, y, 2 * rx, 2 * ry, 270, 90));
    keep(path.AddLine(x + width, y + ry, x + width, y + height - ry));
    keep(path.AddArc(x + width - 2 * rx, y + height - 2 * ry, 2 * rx, 2 * ry, 0, 90));
    keep(path.AddLine(x + width - rx, y + height, x + rx, y + height));
    keep(path.AddArc(x, y + height - 2 * ry, 2 * rx, 2 * ry, 90, 90));
    keep(path.AddLine(x, y + height - ry, x, y + ry));
    return last;
}

void GdiplusFillRectSolid(CDC& dc, const RECT& rect, COLORREF color, BYTE alpha) {
    if (IsEmpty(rect))
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    // This mode does not smooth, so the edges stay hard instead of blending into the background.
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighSpeed);
    const Gdiplus::SolidBrush brush(ColorOf(color, alpha));
    const Gdiplus::Point corners[4] = {{rect.left, rect.top},
                                       {rect.left, rect.bottom},
                                       {rect.right, rect.bottom},
                                       {rect.right, rect.top}};
    graphics.FillPolygon(&brush, corners, 4, Gdiplus::FillModeAlternate);
}

void GdiplusFillRoundRectSolid(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color,
                               BYTE alpha) {
    if (IsEmpty(rect))
        return;
    // Radii beyond half the rectangle would make the arcs cross.
    const REAL radiusX = std::clamp(static_cast<REAL>(rx), REAL(0), REAL(Width(rect)) / 2);
    // Each direction is limited on its own: in a rectangle 10 high, ry 8 becomes 5 while rx may
    // stay 8. Negative radii become 0.
    const REAL radiusY = std::clamp(static_cast<REAL>(ry), REAL(0), REAL(Height(rect)) / 2);
    Gdiplus::GraphicsPath path;
    GdiplusAddRoundRectPath(path, static_cast<REAL>(rect.left), static_cast<REAL>(rect.top),
                            static_cast<REAL>(Width(rect)), static_cast<REAL>(Height(rect)),
                            radiusX, radiusY);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const Gdiplus::SolidBrush brush(ColorOf(color, alpha));
    graphics.FillPath(&brush, &path);
}

void GdiplusDrawRoundRect(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color, int penWidth) {
    if (IsEmpty(rect) || penWidth <= 0)
        return;
    const REAL radiusX = std::clamp(static_cast<REAL>(rx), REAL(0), REAL(Width(rect)) / 2);
    const REAL radiusY = std::clamp(static_cast<REAL>(ry), REAL(0), REAL(Height(rect)) / 2);
    Gdiplus::GraphicsPath path;
    // The path keeps the full width, so the right edge is drawn on the column rect.right, just
    // outside what a fill of the same rectangle covers: from 10 to 20, a 1-pixel pen fills columns
    // 10 and 20, while a fill ends with column 19.
    GdiplusAddRoundRectPath(path, rect.left + kPenOffset, rect.top + kPenOffset,
                            static_cast<REAL>(Width(rect)), static_cast<REAL>(Height(rect)),
                            radiusX, radiusY);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::Pen pen(ColorOf(color, 255), static_cast<REAL>(penWidth));
    pen.SetDashStyle(Gdiplus::DashStyleSolid);
    graphics.DrawPath(&pen, &path);
}

void GdiplusFillRoundedSides(CDC& dc, COLORREF color, const RECT& rect, int sides, int rx, int ry) {
    constexpr int kAllSides = kSideLeft | kSideRight | kSideTop | kSideBottom;
    // Bits other than the four sides are ignored; with none of the four set, nothing is drawn.
    if (IsEmpty(rect) || (sides & kAllSides) == 0)
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    // Puts whole coordinates on pixel edges, so that the rectangles and pies below meet without a
    // half-covered seam.
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // Each side's fills cover the corners the other sides round; with two or more sides the
    // fills are kept inside the shape every chosen side allows, so that all their corners stay
    // round.
    const bool several = (sides & (sides - 1) & kAllSides) != 0;
    // The test above clears the lowest set bit and looks for another: 3 & 2 leaves 2, so there are
    // several, while 2 & 1 leaves 0. A single side needs no clip, as no other fill covers its
    // corners.
    if (several) {
        Gdiplus::CombineMode mode = Gdiplus::CombineModeReplace;
        for (const int side : {kSideLeft, kSideRight, kSideTop, kSideBottom}) {
            if (!(sides & side))
                continue;
            Gdiplus::GraphicsPath shape;
            AddSideRoundedRect(shape, rect, side, rx, ry);
            // The first shape sets the clip and each further one narrows it. For left and top, the
            // left shape rounds both left corners and the top shape both top ones, so only the
            // bottom right stays square.
            graphics.SetClip(&shape, mode);
            mode = Gdiplus::CombineModeIntersect;
        }
    }
    const Gdiplus::SolidBrush brush(ColorOf(color, 255));
    const int l = rect.left;
    const int t = rect.top;
    const int r = rect.right;
    const int b = rect.bottom;
    const int w = r - l;
    const int h = b - t;
    const auto fill = [&](int x, int y, int width, int height) {
        graphics.FillRectangle(&brush, Gdiplus::Rect(x, y, width, height));
    };
    // A quarter of an ellipse in a box of 2 rx by 2 ry. Angles run clockwise from the right: 180
    // is the top left quarter, 270 the top right, 0 the bottom right and 90 the bottom left.
    const auto pie = [&](int x, int y, REAL start) {
        graphics.FillPie(&brush, x, y, 2 * rx, 2 * ry, start, 90);
    };
    // A strip between the two corners, the body beside it and a quarter in each corner. For a
    // rectangle of 100 by 40 at the origin with radii of 5, the strip is x 0 to 5 and y 5 to 35,
    // the body starts at x 5, and the pie boxes are at y 0 and y 30.
    if (sides & kSideLeft) {
        fill(l, t + ry, rx, h - 2 * ry);
        fill(l + rx, t, w - rx, h);
        pie(l, t, 180);
        pie(l, b - 2 * ry, 90);
    }
    // The mirror image of the left side: the body stops rx before the right edge.
    if (sides & kSideRight) {
        fill(r - rx, t + ry, rx, h - 2 * ry);
        fill(l, t, w - rx, h);
        pie(r - 2 * rx, b - 2 * ry, 0);
        pie(r - 2 * rx, t, 270);
    }
    // The strip now lies across: its width leaves out both corners, so 100 wide with rx 5 gives
    // 90, starting at x 5. The body takes the full width below it.
    if (sides & kSideTop) {
        fill(l + rx, t, r - 2 * rx - l, ry);
        fill(l, t + ry, w, h - ry);
        pie(l, t, 180);
        pie(r - 2 * rx, t, 270);
    }
    // The same turned over, with the strip in the last ry rows and the body above it.
    if (sides & kSideBottom) {
        fill(l + rx, b - ry, r - 2 * rx - l, ry);
        fill(l, t, w, h - ry);
        pie(r - 2 * rx, b - 2 * ry, 0);
        pie(l, b - 2 * ry, 90);
    }
}

void GdiplusFillSmallRoundRect(CDC& dc, COLORREF color, const RECT& rect) {
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    const Gdiplus::SolidBrush brush(ColorOf(color, 255));
    const int l = rect.left;
    const int t = rect.top;
    const int r = rect.right;
    const int b = rect.bottom;
    // The two rectangles form a cross that leaves out only the four corner pixels: for 10 by 10 at
    // the origin, rows 1 to 8 at full width and columns 1 to 8 at full height. The small pies then
    // touch up the corners. The colour is opaque, so painting the overlap twice does not darken
    // it.
    graphics.FillRectangle(&brush, Gdiplus::Rect(l, t + 1, r - l, b - t - 2));
    graphics.FillRectangle(&brush, Gdiplus::Rect(l + 1, t, r - l - 2, b - t));
    graphics.FillPie(&brush, l, t, 2, 2, 180, 90);
    graphics.FillPie(&brush, r - 3, b - 3, 2, 2, 0, 90);
    graphics.FillPie(&brush, r - 3, t, 2, 2, 270, 90);
    graphics.FillPie(&brush, l, b - 3, 2, 2, 90, 90);
}

void GdiplusDrawRectTranslucent(CDC& dc, const RECT& rect, COLORREF color, int penWidth) {
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    // Alpha 100 of 255 lets about 61 percent of the background show through.
    Gdiplus::Pen pen(ColorOf(color, 100), static_cast<REAL>(penWidth));
    pen.SetDashStyle(Gdiplus::DashStyleSolid);
    graphics.DrawRectangle(&pen, rect.left + kPenOffset, rect.top + kPenOffset,
                           static_cast<REAL>(Width(rect)), static_cast<REAL>(Height(rect)));
}

void GdiplusFillPolygonClipped(CDC& dc, const RECT& clip, COLORREF color, const POINT* points,
                               int count, BYTE alpha, Gdiplus::FillMode fillMode) {
    const std::vector<Gdiplus::Point> corners = PointsOf(points, count);
    if (corners.empty() || IsEmpty(clip))
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighSpeed);
    // Set before the clip, so that the clip path and the points are both measured in pixels.
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    ClipToRoundedRect(graphics, clip);
    const Gdiplus::SolidBrush brush(ColorOf(color, alpha));
    // The fill mode matters only where the outline crosses itself: alternate leaves areas enclosed
    // an even number of times unpainted, winding can fill them.
    graphics.FillPolygon(&brush, corners.data(), count, fillMode);
}

void GdiplusFillPolygonShaded(CDC& dc, const RECT& clip, COLORREF color, const POINT* points,
                              int count) {
    const std::vector<Gdiplus::Point> corners = PointsOf(points, count);
    if (corners.empty() || IsEmpty(clip))
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    // Smooth edges, unlike in GdiplusFillPolygonClipped.
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    ClipToRoundedRect(graphics, clip);
    // Alpha 179 of 255 is about 70 percent cover, so what was drawn before stays visible
    // underneath.
    const Gdiplus::SolidBrush brush(ColorOf(color, 179));
    graphics.FillPolygon(&brush, corners.data(), count, Gdiplus::FillModeAlternate);
}

void GdiplusDrawLineClipped(CDC& dc, const RECT& clip, COLORREF color, int penWidth, POINT from,
                            POINT to) {
    if (IsEmpty(clip))
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    ClipToRoundedRect(graphics, clip);
    Gdiplus::Pen pen(ColorOf(color, 255), static_cast<REAL>(penWidth));
    pen.SetDashStyle(Gdiplus::DashStyleSolid);
    // Both ends move by the same amount, so the line keeps its length and slope.
    graphics.DrawLine(&pen, from.x + kPenOffset, from.y + kPenOffset, to.x + kPenOffset,
                      to.y + kPenOffset);
}

void GdiplusFillEllipseClipped(CDC& dc, const RECT& clip, COLORREF color, int x, int y, int width,
                               int height, BYTE alpha) {
    // Only the clip is tested; the ellipse may reach beyond it and is cut off at its rounded edge.
    if (IsEmpty(clip))
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    ClipToRoundedRect(graphics, clip);
    const Gdiplus::SolidBrush brush(ColorOf(color, alpha));
    graphics.FillEllipse(&brush, x, y, width, height);
}

void GdiplusFillHalfDisc(CDC& dc, const RECT& rect, COLORREF color) {
    if (IsEmpty(rect))
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const Gdiplus::SolidBrush brush(ColorOf(color, 255));
    // Starting at the left and sweeping 180 degrees clockwise passes over the top, so this is the
    // upper half of the ellipse that fills the rectangle: one 40 high is painted in its upper 20
    // rows, and the rest stays untouched.
    graphics.FillPie(&brush, rect.left, rect.top, Width(rect), Height(rect), 180, 180);
}

void GdiplusDrawEllipse(CDC& dc, const RECT& rect, COLORREF color, int penWidth) {
    if (IsEmpty(rect))
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    Gdiplus::Pen pen(ColorOf(color, 255), static_cast<REAL>(penWidth));
    pen.SetDashStyle(Gdiplus::DashStyleSolid);
    // As in GdiplusDrawRoundRect, the outline reaches the column rect.right and the row
    // rect.bottom.
    graphics.DrawEllipse(&pen, rect.left + kPenOffset, rect.top + kPenOffset,
                         static_cast<REAL>(Width(rect)), static_cast<REAL>(Height(rect)));
}

// Only the size of the rectangle is used: clip and fill both start at the origin of the DC,
// whatever its left and top are. The bitmap remains the caller's and is not deleted here.
void GdiplusFillTextureRounded(CDC& dc, const RECT& rect, HBITMAP bitmap) {
    if (IsEmpty(rect) || !bitmap)
        return;
    const Gdiplus::Bitmap texture(bitmap, nullptr);
    // Tiling repeats a texture smaller than the area: one 64 wide starts again at x 64.
    const Gdiplus::TextureBrush brush(&texture, Gdiplus::WrapModeTile);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // The clip's corner ellipse is twice ScaleXByStep(3) across: a radius of ScaleXByStep(3).
    const auto radius = static_cast<REAL>(CDpiScale::ScaleXByStep(3));
    Gdiplus::GraphicsPath clip;
    GdiplusAddRoundRectPath(clip, 0, 0, static_cast<REAL>(Width(rect)),
                            static_cast<REAL>(Height(rect)), radius, radius);
    graphics.SetClip(&clip, Gdiplus::CombineModeReplace);
    // Fills the whole box; the clip set above is what rounds its corners.
    graphics.FillRectangle(&brush, Gdiplus::Rect(0, 0, Width(rect), Height(rect)));
}
