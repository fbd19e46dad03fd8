// Matrix4x4Multiply: the product of two 4 x 4 row-major matrices used with row vectors.
#pragma once

#include "platform/d2d/D2DTypes.h"

// out = a x b: with row vectors a point is moved by a first, then by b. out must not be a or b.
void Matrix4x4Multiply(D2D1_MATRIX_4X4_F* out, const D2D1_MATRIX_4X4_F* a,
                       const D2D1_MATRIX_4X4_F* b);

// The translation by (x, y, z) and the scale by (sx, sy, sz) in the same layout.
D2D1_MATRIX_4X4_F Translation4x4(float x, float y, float z);
D2D1_MATRIX_4X4_F Scale4x4(float sx, float sy, float sz);
