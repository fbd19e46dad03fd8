// The hybrid smooth's pixels eight at a time on processors with AVX2 and FMA: the steps of the
// general rows (nearest of the five guide pixels, pulled toward it as far as it is alike), in
// vector lanes. The exponential is a polynomial within a few units in the last place of
// std::exp, so results may differ from the general rows in the last bits.
#pragma once

// True when the processor has the rows and the adjustment rows in use are vector ones.
bool HybridSmoothVectorRows();

// Pixels [0, count) of one row, premultiplied RGBA floats: source at `source`, the five guide
// pixels of each at guides[0] (the pixel's own place), guides[1..4] (left, right, up and down
// by the radius); out the same layout. Returns how many pixels it did (a multiple of eight);
// the rest is left to the general rows.
long HybridSmoothRowAvx2(const float* source, const float* const (&guides)[5], long count,
                         bool luminance, float* out);
