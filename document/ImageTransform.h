// ImageTransform: how a picture is placed on the frame, and the matrices made from it.
#pragma once

#include "platform/d2d/D2DTypes.h"

// Eleven floats copied as one block by the canvas tools. Angles are degrees, offsets pixels,
// the crop rectangle a fraction of the picture (0, 0, 1, 1 is all of it).
struct ImageTransform {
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

    // Scale, rotate about z, x and y and put in perspective about the centre, then move by the
    // offsets. A depth of 0 or less gives no perspective. The crop takes no part.
    D2D1_MATRIX_4X4_F Build3DMatrix(float centreX, float centreY, float depth) const;
    // The same in the picture plane only: scale, z rotation, offsets.
    D2D1_MATRIX_4X4_F Build2DMatrix(float centreX, float centreY) const;

    friend bool operator==(const ImageTransform&, const ImageTransform&) = default;
};
