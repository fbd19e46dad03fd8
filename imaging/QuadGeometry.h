// Distances and mapping on four-point quads (an outline's corners in the order top-left,
// top-right, bottom-right, bottom-left), as the canvas tools measure and turn outlines, and the
// default level tables of the develop settings' noise reduction.
#pragma once

#include "platform/d2d/D2DTypes.h"
#include "platform/win/Rect.h"

#include <array>

struct NoiseReductionLevel;

using D2DQuad = std::array<D2D1_POINT_2F, 4>;
static_assert(sizeof(D2DQuad) == 32);

// Copies the four points of source into destination; returns destination.
D2DQuad* CopyQuad32(D2DQuad* destination, const D2DQuad* source);
// Puts all four points at the origin; returns the record.
D2DQuad* ZeroRecord32(D2DQuad* record);
// The integer bounding box of the quad, each coordinate truncated toward zero first; nothing
// is added to right or bottom. Returns out.
RECT* QuadBoundingRect(const D2DQuad& quad, RECT* out);
// The distance between the first and the second point of the record (an outline's top edge).
float D2DRectDiagonal(const D2D1_POINT_2F* points);
inline float D2DRectDiagonal(const D2DQuad& quad) {
    return D2DRectDiagonal(quad.data());
}
// The distance between the first and the fourth point (an outline's left edge).
float QuadCornerDistance(const D2DQuad& quad);
// Maps the four points through the 3 x 2 matrix (row vectors), in place; returns the last
// mapped point.
D2D1_POINT_2F QuadTransform(D2DQuad& quad, const D2D1_MATRIX_3X2_F& matrix);
// Maps point k through matrices[k]; returns the last mapped point.
D2D1_POINT_2F QuadTransformPerCorner(D2DQuad& quad, const D2D1_MATRIX_3X2_F (&matrices)[4]);

// Writes the default values of both level tables; the eight unset bytes of every entry keep
// what they hold.
void InitNoiseReductionLevelTables(std::array<NoiseReductionLevel, 4>& first,
                                   std::array<NoiseReductionLevel, 4>& second);
