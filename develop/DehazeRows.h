// Dehaze's pixels and its clarity detail's, eight at a time on processors with AVX2 (where
// HybridSmoothVectorRows holds): the steps of the general rows in vector lanes and in their
// order, so the values are theirs.
#pragma once

#include "platform/d2d/PixelShader.h"

// The span [*from, *to) of [from, to) on row y where image holds every pixel within reach of
// it across and down (*from >= *to when there is none).
void RenderedSpan(const D2D1ShaderImage& image, LONG y, LONG reach, LONG* from, LONG* to);

// Pixels [0, count) of one row of the clarity detail, premultiplied RGBA floats: the source, its
// blur at the pixel and at the radius right, left, down and up (around[0..3]) and the amount
// mask. Returns how many it did (a multiple of eight); the rest is left to the general rows.
long DehazeClarityRowAvx2(const float* source, const float* blur, const float* const (&around)[4],
                          const float* mask, long count, float amount, float* out);

// Pixels [0, count) of one row of the haze removal: the image, its local level (the tone map)
// and its coarse copy, with strength 0.8 Amount. Returns as DehazeClarityRowAvx2.
long DehazeRowAvx2(const float* image, const float* level, const float* coarse, long count,
                   float strength, float* out);
