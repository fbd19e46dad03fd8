/*
 * Applies colour matrices to single colours and stores the matrix and wrap settings; a rejected
 * setting is recorded in m_status and leaves the earlier values in place.
 */
#include "platform/gdiplus/ImageAttributes.h"

#include <algorithm>
#include <cmath>

namespace Gdiplus {

ARGB ApplyColorMatrix(const ColorMatrix& matrix, ARGB color) {
    const Color c(color);
    const double in[5] = {c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0,
                          1.0};
    BYTE out[4];
    for (int col = 0; col < 4; ++col) {
        double v = 0;
        for (int row = 0; row < 5; ++row)
            v += in[row] * double(matrix.m[row][col]);
        // Clamping comes before the cast, which would otherwise wrap. With 0.2 in m[4][0] and an
        // otherwise identity matrix, red 100 becomes 151 and red 230 stops at 255.
        out[col] = BYTE(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    }
    return Color::MakeARGB(out[3], out[0], out[1], out[2]);
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags,
                                       ColorAdjustType type) {
    // A null matrix gives InvalidParameter even when the flags or type are unsupported too.
    if (!matrix || flags != ColorMatrixFlagsDefault ||
        (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap))
        return m_status = matrix ? NotImplemented : InvalidParameter;
    m_matrix = *matrix;
    return Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType) {
    m_matrix.reset();
    return Ok;
}

Status ImageAttributes::SetWrapMode(WrapMode mode, const Color& color, BOOL) {
    if (mode < WrapModeTile || mode > WrapModeClamp)
        return m_status = InvalidParameter;
    // Success does not clear an earlier failure in m_status.
    m_wrap = mode;
    m_border = color;
    return Ok;
}

} // namespace Gdiplus
