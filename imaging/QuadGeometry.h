// Distances and mapping on four-point quads (an outline's corners in the order top-left,
// top-right, bottom-right, bottom-left), as the canvas tools measure and turn outlines.
#pragma once

#include "platform/d2d/D2DTypes.h"

#include <array>

using D2DQuad = std::array<D2D1_POINT_2F, 4>;

// The distance between the first and the second point of the record (an outline's top edge).
float D2DRectDiagonal(const D2D1_POINT_2F* points);
inline float D2DRectDiagonal(const D2DQuad& quad) {
    return D2DRectDiagonal(quad.data());
}
// The distance between the first and the fourth point (an outline's left edge).
float QuadCornerDistance(const D2DQuad& quad);
// Maps the four points through the 3 x 2 matrix (row vectors), in place.
void QuadTransform(D2DQuad& quad, const D2D1_MATRIX_3X2_F& matrix);
