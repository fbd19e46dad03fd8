// CImageTransform: the user's geometry of a visual clip, and the matrices made from it.
#pragma once

#include "platform/d2d/D2DTypes.h"

// Eleven floats copied as one block by the canvas tools and saved in the image property's
// "transform" object. Angles are degrees (neither limited nor reduced), offsets target pixels,
// the crop rectangle a fraction of the picture (0, 0, 1, 1 is all of it).
struct CImageTransform {
    float xrotatevalue = 0.0f;
    float yrotatevalue = 0.0f;
    float zrotatevalue = 0.0f;
    float xoffset = 0.0f;
    float yoffset = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float cropleft = 0.0f;
    float croptop = 0.0f;
    float cropright = 1.0f;
    float cropbottom = 1.0f;

    // Exact comparison with the defaults: -0 is a default, NaN never is.
    bool DiffersFromDefault() const;
    // About the pivot (a, b): scale, turn about z, tilt about x, then about y, project with the
    // depth (none unless it is positive), then move by the offsets. The crop takes no part.
    D2D1_MATRIX_4X4_F BuildPerspectiveMatrix(float a, float b, float depth) const;
    // The same in the picture plane only: scale, z rotation, offsets; an affine map.
    D2D1_MATRIX_4X4_F BuildFlatMatrix(float a, float b) const;

    friend bool operator==(const CImageTransform&, const CImageTransform&) = default;
};
