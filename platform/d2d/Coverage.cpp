/*
 * Turns geometry figures into coverage masks, outline bounds and hit tests by way of Qt painter
 * paths. Each entry point builds a path from the figures, maps it through the caller's transform
 * and then rasterises, measures or probes the result. Fills and hit tests skip figures not marked
 * as filled, while strokes and bounds take them all. Masks are row-major floats with no padding
 * between rows, and nothing is kept between calls.
 */
#include "platform/d2d/Coverage.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

namespace rfd2d {

namespace {

QPainterPath ToPath(const IRfGeometry& g, bool filledOnly) {
    QPainterPath path;
    path.setFillRule(g.FillMode() == D2D1_FILL_MODE_WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    for (const Figure& f : g.Figures()) {
        if (filledOnly && !f.filled)
            continue;
        path.moveTo(f.start.x, f.start.y);
        for (const Figure::Segment& s : f.segments) {
            if (s.bezier)
                path.cubicTo(s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y);
            else
                path.lineTo(s.p[0].x, s.p[0].y);
        }
        // Closing makes a stroke join the last point to the first; a figure left open gets caps at
        // both ends instead.
        if (f.closed)
            path.closeSubpath();
    }
    return path;
}

// Both types multiply row vectors, so the elements carry over in the same order without
// transposing.
QTransform ToTransform(const D2D1_MATRIX_3X2_F& m) {
    return QTransform(m._11, m._12, m._21, m._22, m._31, m._32);
}

std::vector<float> Rasterize(const QPainterPath& devicePath, const RectL& area, bool antialias) {
    std::vector<float> coverage(std::size_t(area.Width()) * std::size_t(area.Height()), 0.f);
    // A zero-sized QImage is null and cannot be painted on, so an empty area leaves here.
    if (area.Empty())
        return coverage;
    QImage mask(area.Width(), area.Height(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, antialias);
        // Moves the area's corner to mask pixel (0, 0): with area.l = 10, device x = 12 lands in
        // column 2.
        p.translate(-area.l, -area.t);
        p.fillPath(devicePath, QColor(0, 0, 0, 255));
    }
    for (LONG y = 0; y < area.Height(); ++y) {
        // Rows are fetched one by one because QImage pads scan lines to four bytes, while the
        // output rows are packed.
        const uchar* row = mask.constScanLine(y);
        float* out = coverage.data() + std::size_t(y) * area.Width();
        for (LONG x = 0; x < area.Width(); ++x)
            out[x] = row[x] * (1.f / 255.f);
    }
    return coverage;
}

} // namespace

std::vector<float> RasterizeFill(const IRfGeometry& geometry, const D2D1_MATRIX_3X2_F& transform,
                                 const RectL& area, bool antialias) {
    return Rasterize(ToTransform(transform).map(ToPath(geometry, true)), area, antialias);
}

std::vector<float> RasterizeStroke(const IRfGeometry& geometry, const D2D1_MATRIX_3X2_F& transform,
                                   FLOAT width, IRfStrokeStyle* style, const RectL& area,
                                   bool antialias) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    if (style) {
        const D2D1_STROKE_STYLE_PROPERTIES& p = style->Properties();
        cap = p.startCap == D2D1_CAP_STYLE_ROUND    ? Qt::RoundCap
              : p.startCap == D2D1_CAP_STYLE_SQUARE ? Qt::SquareCap
                                                    : Qt::FlatCap;
        join = p.lineJoin == D2D1_LINE_JOIN_ROUND   ? Qt::RoundJoin
               : p.lineJoin == D2D1_LINE_JOIN_BEVEL ? Qt::BevelJoin
                                                    : Qt::MiterJoin;
        stroker.setMiterLimit(p.miterLimit);
        if (p.dashStyle == D2D1_DASH_STYLE_CUSTOM && !style->Dashes().empty()) {
            QList<qreal> dashes;
            for (FLOAT d : style->Dashes())
                dashes.push_back(d);
            // Qt measures dashes in pen widths, so an entry of 3 at width 2 draws 6 units.
            stroker.setDashPattern(dashes);
            stroker.setDashOffset(p.dashOffset);
        } else if (p.dashStyle != D2D1_DASH_STYLE_SOLID) {
            // Qt's pen styles count from SolidLine = 1 and D2D's from SOLID = 0, so DASH (1)
            // becomes DashLine (2).
            stroker.setDashPattern(static_cast<Qt::PenStyle>(int(p.dashStyle) + 1));
        }
    }
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    QPainterPath outline = stroker.createStroke(ToPath(geometry, false));
    // A stroke outline can overlap itself; odd-even filling would punch holes there.
    outline.setFillRule(Qt::WindingFill);
    // Widening happens before the transform, so the width scales with it: 2 under a scale of 3
    // covers 6 pixels.
    return Rasterize(ToTransform(transform).map(outline), area, antialias);
}

D2D1_RECT_F FiguresBounds(const IRfGeometry& geometry, const D2D1_MATRIX_3X2_F& transform,
                          FLOAT strokeWidth) {
    const QRectF r = ToTransform(transform).map(ToPath(geometry, false)).boundingRect();
    // Half the width is added after mapping, so the transform does not scale this margin.
    const float h = strokeWidth / 2;
    return {float(r.left()) - h, float(r.top()) - h, float(r.right()) + h, float(r.bottom()) + h};
}

// The figures are mapped rather than the point, so point is in transformed coordinates and a
// non-invertible matrix needs no special case.
bool FiguresContain(const IRfGeometry& geometry, const D2D1_MATRIX_3X2_F& transform,
                    D2D1_POINT_2F point) {
    return ToTransform(transform).map(ToPath(geometry, true)).contains(QPointF(point.x, point.y));
}

} // namespace rfd2d
