// Brushes: one colour, a linear gradient, or an image tiled from the world origin.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/gdiplus/Matrix.h"

#include <memory>

namespace Gdiplus {

namespace detail {
struct BrushData;
}
class Image;

enum BrushType {
    BrushTypeSolidColor = 0,
    BrushTypeHatchFill = 1,
    BrushTypeTextureFill = 2,
    BrushTypePathGradient = 3,
    BrushTypeLinearGradient = 4,
};

class Brush {
public:
    virtual ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    BrushType GetType() const;
    Status GetLastStatus() const { return m_status; }
    // Shared with the pens made from this brush.
    const std::shared_ptr<detail::BrushData>& Data() const { return m_data; }

protected:
    explicit Brush(std::shared_ptr<detail::BrushData> data);
    // A pen made from a brush shares its fill; changing the brush afterwards must not change
    // the pen, so a changed brush first takes a fill of its own.
    detail::BrushData& Writable();

    std::shared_ptr<detail::BrushData> m_data;
    Status m_status = Ok;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color);
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color);
};

class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
    LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2)
        : LinearGradientBrush(PointF(p1), PointF(p2), c1, c2) {}
    LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2,
                        LinearGradientMode mode);
    LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, LinearGradientMode mode)
        : LinearGradientBrush(RectF(rect), c1, c2, mode) {}
    Status SetWrapMode(WrapMode mode);
};

class TextureBrush : public Brush {
public:
    // The image is copied; its top-left pixel lies at the world origin.
    explicit TextureBrush(const Image* image, WrapMode wrapMode = WrapModeTile);
    TextureBrush(const Image* image, WrapMode wrapMode, const RectF& sourceRect);
    Status SetTransform(const Matrix* matrix);
    Status ResetTransform();
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status SetWrapMode(WrapMode mode);
    WrapMode GetWrapMode() const;
};

} // namespace Gdiplus
