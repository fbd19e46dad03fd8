#include "imaging/QuadGeometry.h"

#include <cmath>

namespace {
float Distance(D2D1_POINT_2F p, D2D1_POINT_2F q) {
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

float D2DRectDiagonal(const D2D1_POINT_2F* points) {
    return Distance(points[0], points[1]);
}

float QuadCornerDistance(const D2DQuad& quad) {
    return Distance(quad[0], quad[3]);
}

void QuadTransform(D2DQuad& quad, const D2D1_MATRIX_3X2_F& m) {
    for (D2D1_POINT_2F& p : quad) {
        const float x = p.x;
        const float y = p.y;
        p.x = x * m._11 + y * m._21 + m._31;
        p.y = x * m._12 + y * m._22 + m._32;
    }
}
