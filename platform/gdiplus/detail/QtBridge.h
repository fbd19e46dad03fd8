// The Qt objects behind the layer's classes and the conversions between the two.
#pragma once

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/gdiplus/Matrix.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <vector>

namespace Gdiplus {
class Pen;
}

namespace Gdiplus::detail {

struct PathData {
    QPainterPath path;
    bool figureOpen = false; // the next segment continues the last figure
    mutable Status lastFailure = Ok;
};

struct RegionData {
    QPainterPath path; // filled with the winding rule
    bool infinite = false;
    Status status = Ok;
};

struct BrushData {
    BrushType type = BrushTypeSolidColor;
    QBrush brush;
    ARGB color = Color::Black; // of a solid brush
    // A texture brush: its image and wrap mode; the brush's own transform is in brush.
    WrapMode wrap = WrapModeTile;
};

struct ImageData {
    QImage image;
    PixelFormat format = PixelFormat32bppARGB;
    Status status = Ok;
    // The lock in progress.
    bool locked = false;
    UINT lockFlags = 0;
    QRect lockRect;
    std::vector<uchar> lockBuffer;
};

struct FontData {
    QFont font; // pixel-sized
    INT style = FontStyleRegular;
    std::wstring family;
    Status status = Ok;
};

QColor ToQColor(const Color& c);
QTransform ToQTransform(const Matrix& m);
Matrix FromQTransform(const QTransform& t);
QPen ToQPen(const Pen& pen);
QImage::Format QtFormatOf(PixelFormat format);
// Angles of the layer (degrees clockwise on a y-down surface) for QPainterPath (counter-clockwise).
inline qreal QtAngle(REAL degrees) {
    return -qreal(degrees);
}

} // namespace Gdiplus::detail
