// Small operations on our 32-bit pictures.
#pragma once

#include "engine/MediaSample.h"
#include "engine_api/ComPtr.h"

namespace QorVE::impl {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The source size fitted into the box with its shape kept and never enlarged; a box side of 0
// or less leaves the source size.
PictureSize FitInto(PictureSize source, PictureSize box);

// The picture turned clockwise by 90, 180 or 270 degrees (rows stay bottom-up); any other
// value answers the picture itself.
ComPtr<PictureSample> Rotated(PictureSample* picture, int degrees);

// A copy of a picture of any 32-bit sample scaled to width x height; null when either size is
// below 1 or the sample is no 32-bit picture.
ComPtr<PictureSample> Scaled(QorVEMediaSample* picture, int width, int height);

} // namespace QorVE::impl
