// A path of figures made of lines, arcs and Bezier curves. Every call keeps its failure in the
// path's status (the last failure wins) and a failed call leaves the figures as they were.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

#include <memory>

namespace Gdiplus {

namespace detail {
struct PathData;
}
class Matrix;
class Pen;
class Graphics;

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate);
    GraphicsPath(const GraphicsPath& other);
    GraphicsPath& operator=(const GraphicsPath& other);
    ~GraphicsPath();

    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status AddLine(INT x1, INT y1, INT x2, INT y2);
    Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    Status AddLines(const PointF* points, INT count);
    Status AddLines(const Point* points, INT count);
    // Angles in degrees, clockwise from the x axis on a y-down surface.
    Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle);
    Status AddArc(const RectF& r, REAL startAngle, REAL sweepAngle) {
        return AddArc(r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle);
    }
    Status AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
    Status AddBezier(const PointF& a, const PointF& b, const PointF& c, const PointF& d) {
        return AddBezier(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y);
    }
    Status AddRectangle(const RectF& rect);
    Status AddRectangle(const Rect& rect) { return AddRectangle(RectF(rect)); }
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
    Status AddEllipse(INT x, INT y, INT width, INT height) {
        return AddEllipse(REAL(x), REAL(y), REAL(width), REAL(height));
    }
    Status AddEllipse(const RectF& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
    Status AddPie(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status AddPolygon(const PointF* points, INT count);
    Status AddPolygon(const Point* points, INT count);
    Status AddPath(const GraphicsPath* path, BOOL connect);
    Status StartFigure();
    Status CloseFigure();
    Status CloseAllFigures();
    Status Reset();

    FillMode GetFillMode() const;
    Status SetFillMode(FillMode mode);
    Status Transform(const Matrix* matrix);
    // Replaces the path by the outline a stroke of the pen would cover.
    Status Widen(const Pen* pen, const Matrix* matrix = nullptr, REAL flatness = 0.25f);
    Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
    BOOL IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
    INT GetPointCount() const;
    Status GetLastStatus() const;

    detail::PathData& Data() const { return *m_data; }

private:
    Status Fail(Status s) const;

    std::unique_ptr<detail::PathData> m_data;
};

} // namespace Gdiplus
