#include "canvas/GdiplusHelpers.h"

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/mfc/DC.h"

#include <algorithm>

void GdiplusFillRoundRectSolid(CDC& dc, const RECT& rect, int rx, int ry, COLORREF color,
                               BYTE alpha) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    // Radii larger than half the rectangle would make the arcs cross.
    const auto dx = static_cast<Gdiplus::REAL>(2 * std::clamp(rx, 0, width / 2));
    const auto dy = static_cast<Gdiplus::REAL>(2 * std::clamp(ry, 0, height / 2));
    const auto left = static_cast<Gdiplus::REAL>(rect.left);
    const auto top = static_cast<Gdiplus::REAL>(rect.top);
    const auto right = static_cast<Gdiplus::REAL>(rect.right);
    const auto bottom = static_cast<Gdiplus::REAL>(rect.bottom);

    Gdiplus::GraphicsPath path;
    if (dx > 0 && dy > 0) {
        path.AddArc(left, top, dx, dy, 180, 90);
        path.AddArc(right - dx, top, dx, dy, 270, 90);
        path.AddArc(right - dx, bottom - dy, dx, dy, 0, 90);
        path.AddArc(left, bottom - dy, dx, dy, 90, 90);
        path.CloseFigure();
    } else {
        path.AddRectangle(Gdiplus::RectF(left, top, right - left, bottom - top));
    }
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const Gdiplus::SolidBrush brush(
        Gdiplus::Color(alpha, GetRValue(color), GetGValue(color), GetBValue(color)));
    graphics.FillPath(&brush, &path);
}
