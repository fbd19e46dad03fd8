/*
 * Converts the layer's colours, matrices, pens and pixel formats to their Qt counterparts, and
 * transforms back again. ToQPen does the most: it reads the pen through its getters and builds a
 * fresh QPen on each call.
 */
#include "platform/gdiplus/detail/QtBridge.h"

#include "platform/gdiplus/Pen.h"

namespace Gdiplus::detail {

QColor ToQColor(const Color& c) {
    return QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA());
}

QTransform ToQTransform(const Matrix& m) {
    // GetElements delivers m11, m12, m21, m22, dx, dy, the order QTransform's constructor takes.
    REAL e[6];
    m.GetElements(e);
    return QTransform(e[0], e[1], e[2], e[3], e[4], e[5]);
}

Matrix FromQTransform(const QTransform& t) {
    // Qt's doubles are narrowed to REAL here.
    return Matrix(REAL(t.m11()), REAL(t.m12()), REAL(t.m21()), REAL(t.m22()), REAL(t.dx()),
                  REAL(t.dy()));
}

QPen ToQPen(const Pen& pen) {
    QPen q;
    if (const BrushData* b = pen.BrushFill())
        q.setBrush(b->brush);
    else {
        // Without a brush GetColor cannot fail, so its status is not checked.
        Color c;
        pen.GetColor(&c);
        q.setColor(ToQColor(c));
    }
    q.setWidthF(pen.GetWidth());
    // A non-cosmetic pen has its width scaled by the painter's transform, as a width in world
    // units requires.
    q.setCosmetic(false);
    switch (pen.GetLineJoin()) {
    case LineJoinBevel:
        q.setJoinStyle(Qt::BevelJoin);
        break;
    case LineJoinRound:
        q.setJoinStyle(Qt::RoundJoin);
        break;
    default:
        q.setJoinStyle(Qt::MiterJoin);
        q.setMiterLimit(pen.MiterLimit());
        break;
    }
    // Qt has one cap for both ends; the start cap decides.
    switch (pen.StartCap()) {
    case LineCapSquare:
        q.setCapStyle(Qt::SquareCap);
        break;
    case LineCapRound:
        q.setCapStyle(Qt::RoundCap);
        break;
    default:
        q.setCapStyle(Qt::FlatCap);
        break;
    }
    const std::vector<REAL> dashes = pen.DashLengths();
    // An empty list keeps QPen's solid style; setting a pattern would switch it to custom dashes.
    // Both sides count in pen widths, so no scaling is needed.
    if (!dashes.empty()) {
        q.setDashPattern(QList<qreal>(dashes.begin(), dashes.end()));
        q.setDashOffset(pen.DashOffset());
    }
    return q;
}

QImage::Format QtFormatOf(PixelFormat format) {
    switch (format) {
    case PixelFormat24bppRGB:
        // GDI+ stores 24-bit pixels with the blue byte first.
        return QImage::Format_BGR888;
    case PixelFormat32bppRGB:
        return QImage::Format_RGB32;
    case PixelFormat32bppARGB:
        return QImage::Format_ARGB32;
    case PixelFormat32bppPARGB:
        return QImage::Format_ARGB32_Premultiplied;
    default:
        // Callers must be ready for this answer to any other format.
        return QImage::Format_Invalid;
    }
}

} // namespace Gdiplus::detail
