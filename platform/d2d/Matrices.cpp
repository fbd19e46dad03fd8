/*
 * Composes and builds 3x2 transforms for row vectors, with the translation in the third row.
 */
#include "platform/d2d/D2DTypes.h"

#include <cmath>

namespace D2D1 {

// The result applies a first, then b: a translation by (10, 0) followed by a scale of 2 moves the
// origin to (20, 0), while the reverse order gives (10, 0).
D2D1_MATRIX_3X2_F Multiply(const D2D1_MATRIX_3X2_F& a, const D2D1_MATRIX_3X2_F& b) {
    return {a._11 * b._11 + a._12 * b._21,         a._11 * b._12 + a._12 * b._22,
            a._21 * b._11 + a._22 * b._21,         a._21 * b._12 + a._22 * b._22,
            a._31 * b._11 + a._32 * b._21 + b._31, a._31 * b._12 + a._32 * b._22 + b._32};
}

D2D1_MATRIX_3X2_F RotationMatrix(FLOAT degrees, D2D1_POINT_2F c) {
    const double r = degrees * 3.14159265358979323846 / 180.0;
    const float cs = float(std::cos(r)), sn = float(std::sin(r));
    // Clockwise on screen (y down) for positive angles, about the centre.
    return {cs, sn, -sn, cs, c.x - c.x * cs + c.y * sn, c.y - c.x * sn - c.y * cs};
}

// The translation keeps c in place.
D2D1_MATRIX_3X2_F ScaleMatrix(FLOAT sx, FLOAT sy, D2D1_POINT_2F c) {
    return {sx, 0, 0, sy, c.x - sx * c.x, c.y - sy * c.y};
}

D2D1_MATRIX_3X2_F TranslationMatrix(FLOAT dx, FLOAT dy) {
    return {1, 0, 0, 1, dx, dy};
}

} // namespace D2D1
