// Per-pixel compositing of premultiplied RGBA: the Porter-Duff composite modes and the blend
// modes (separable and non-separable), on float rows.
#pragma once

#include "platform/d2d/D2DTypes.h"

namespace rfd2d {

// dst := mode(src over dst) for count pixels; coverage (may be null) blends the result back
// towards dst per pixel.
void CompositeRow(D2D1_COMPOSITE_MODE mode, const float* src, float* dst, LONG count,
                  const float* coverage = nullptr);

// out := blend(src onto dst); x and y place the pixel for the dissolve pattern.
void BlendPixel(D2D1_BLEND_MODE mode, const float* src, const float* dst, float* out, LONG x,
                LONG y);
void BlendRow(D2D1_BLEND_MODE mode, const float* src, const float* dst, float* out, LONG count,
              LONG x0, LONG y);

} // namespace rfd2d
