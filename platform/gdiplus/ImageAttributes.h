// How DrawImage treats the source: a colour matrix over straight colours, and the wrap mode
// for source rectangles that reach past the image.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

#include <optional>

namespace Gdiplus {

// Row vector (r, g, b, a, 1) of components in 0..1 times m.
struct ColorMatrix {
    REAL m[5][5];
};

// One straight ARGB colour through the matrix, clamped and rounded to bytes.
ARGB ApplyColorMatrix(const ColorMatrix& matrix, ARGB color);

class ImageAttributes {
public:
    ImageAttributes() = default;

    Status SetColorMatrix(const ColorMatrix* matrix,
                          ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
    Status SetWrapMode(WrapMode mode, const Color& color = Color(), BOOL clamp = FALSE);
    Status GetLastStatus() const { return m_status; }

    const std::optional<ColorMatrix>& Matrix() const { return m_matrix; }
    WrapMode Wrap() const { return m_wrap; }
    Color BorderColor() const { return m_border; }

private:
    std::optional<ColorMatrix> m_matrix;
    WrapMode m_wrap = WrapModeClamp;
    Color m_border = Color(0, 0, 0, 0);
    Status m_status = Ok;
};

} // namespace Gdiplus
