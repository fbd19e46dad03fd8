/*
 * Copies, clears, measures and maps quads of four float points, and takes their integer bounding
 * box. The two transforms overwrite the caller's quad and return its last corner, so a second call
 * starts from the moved points. A separate routine fills two four-entry tables of noise reduction
 * settings.
 */
#include "imaging/QuadGeometry.h"

#include "imaging/DevelopGroups.h"

#include <algorithm>
#include <cmath>

namespace {

float Distance(D2D1_POINT_2F p, D2D1_POINT_2F q) {
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Row-vector convention, with the translation in _31 and _32. The point comes by value, so both
// results use the old coordinates even when the caller assigns back to the same point.
D2D1_POINT_2F Map(D2D1_POINT_2F p, const D2D1_MATRIX_3X2_F& m) {
    return D2D1_POINT_2F{p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

void SetLevel(NoiseReductionLevel& level, double v1, double v2, double v3, double v4, int i1,
              int i2) {
    level.Value1 = v1;
    level.Value2 = v2;
    level.Value3 = v3;
    level.Value4 = v4;
    level.Integer1 = i1;
    level.Integer2 = i2;
}

} // namespace

D2DQuad* CopyQuad32(D2DQuad* destination, const D2DQuad* source) {
    *destination = *source;
    return destination;
}

D2DQuad* ZeroRecord32(D2DQuad* record) {
    record->fill(D2D1_POINT_2F{0.0f, 0.0f});
    return record;
}

RECT* QuadBoundingRect(const D2DQuad& quad, RECT* out) {
    LONG xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
        // The cast drops the fraction toward zero: -1.5 and 2.9 become -1 and 2. Coordinates must
        // fit a LONG.
        xs[k] = static_cast<LONG>(quad[std::size_t(k)].x);
        ys[k] = static_cast<LONG>(quad[std::size_t(k)].y);
    }
    out->left = *std::min_element(xs, xs + 4);
    out->right = *std::max_element(xs, xs + 4);
    out->top = *std::min_element(ys, ys + 4);
    out->bottom = *std::max_element(ys, ys + 4);
    return out;
}

float D2DRectDiagonal(const D2D1_POINT_2F* points) {
    return Distance(points[0], points[1]);
}

float QuadCornerDistance(const D2DQuad& quad) {
    return Distance(quad[0], quad[3]);
}

D2D1_POINT_2F QuadTransform(D2DQuad& quad, const D2D1_MATRIX_3X2_F& m) {
    for (D2D1_POINT_2F& p : quad)
        p = Map(p, m);
    return quad[3];
}

// Corner k moves by matrix k alone, so a parallelogram need not remain one.
D2D1_POINT_2F QuadTransformPerCorner(D2DQuad& quad, const D2D1_MATRIX_3X2_F (&matrices)[4]) {
    for (std::size_t k = 0; k < 4; ++k)
        quad[k] = Map(quad[k], matrices[k]);
    return quad[3];
}

void InitNoiseReductionLevelTables(NoiseReductionLevelTable& first,
                                   NoiseReductionLevelTable& second) {
    static constexpr double kFirstSpread[4] = {200.0, 50.0, 12.0, 6.0};
    for (std::size_t i = 0; i < 4; ++i)
        SetLevel(first[i], 0.8, kFirstSpread[i], i == 0 ? 1.0 : 0.0, 0.0, 3, 3);
    SetLevel(second[0], 0.0, 0.0, 0.0, 0.0, 0, 0);
    // Entry 0 only keeps the index equal to the level; the loop starts at 1, after the zeroed
    // level.
    static constexpr double kSecondWeight[4] = {0.0, 0.8, 0.4, 0.2};
    for (std::size_t i = 1; i < 4; ++i)
        SetLevel(second[i], 1.0, 0.0, 0.0, kSecondWeight[i], 2, 5);
}
