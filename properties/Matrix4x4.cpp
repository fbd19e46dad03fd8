/*
 * Multiplies 4 x 4 matrices and builds translations and scales, with row r and column c at index r
 * * 4 + c.
 */
#include "properties/Matrix4x4.h"

#include <cstring>

void Matrix4x4Multiply(D2D1_MATRIX_4X4_F* out, const D2D1_MATRIX_4X4_F* a,
                       const D2D1_MATRIX_4X4_F* b) {
    float x[16];
    float y[16];
    float r[16];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += x[i * 4 + k] * y[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    std::memcpy(out, r, sizeof r);
}

D2D1_MATRIX_4X4_F Translation4x4(float x, float y, float z) {
    D2D1_MATRIX_4X4_F m = D2D1::IdentityMatrix4x4();
    // Row vectors pick up the offset from the fourth row: (1, 2, 3, 1) becomes (1 + x, 2 + y, 3 +
    // z, 1).
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

D2D1_MATRIX_4X4_F Scale4x4(float sx, float sy, float sz) {
    D2D1_MATRIX_4X4_F m = D2D1::IdentityMatrix4x4();
    m._11 = sx;
    m._22 = sy;
    m._33 = sz;
    return m;
}
