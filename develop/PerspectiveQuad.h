// The quadrilateral that the perspective and trapezoid corrections of develop settings turn an
// image into, with the straighten angle folded in.
#pragma once

#include "platform/win/Rect.h"

class CDevelopParams;

// The corners of a width x height image after the Perspective group's four corrections and,
// when the Rotation group is on, its straighten angle: top-left, top-right, bottom-right,
// bottom-left, rounded and shifted so that their bounding box starts at (0, 0); outputSize is
// that box's size.
void BuildPerspectiveQuad(int width, int height, const CDevelopParams& params, POINT (&corners)[4],
                          SIZE& outputSize);
inline void PerspectiveCorners(SIZE size, const CDevelopParams& params, POINT (&corners)[4],
                               SIZE& outputSize) {
    BuildPerspectiveQuad(size.cx, size.cy, params, corners, outputSize);
}
