// Row kernels of the hot conversions and of the resampler. Each has a plain loop, the general
// form, and a vector form chosen at run time (AVX2, when the processor and the system offer
// it) that gives exactly the same bytes: the same float operations in the same order, lane by
// lane. The plain forms stay callable so that tests can hold the two side by side.
#pragma once

#include "platform/win/WinTypes.h"

namespace rfrows {

// True when the AVX2 forms run (checked once).
bool VectorFormsActive();

// 3-byte B, G, R to 4-byte B, G, R, 255 and back (the fourth byte dropped).
void Bgr24ToBgra32(const BYTE* source, BYTE* target, int width);
void Bgr24ToBgra32Plain(const BYTE* source, BYTE* target, int width);
void Bgra32ToBgr24(const BYTE* source, BYTE* target, int width);
void Bgra32ToBgr24Plain(const BYTE* source, BYTE* target, int width);

// Each colour byte times alpha x 0.003921569 in float, truncated; alpha kept.
void PremultiplyBgra32(const BYTE* source, BYTE* target, int width);
void PremultiplyBgra32Plain(const BYTE* source, BYTE* target, int width);

// Each colour byte times 255 / alpha in float (0 for alpha 0), held at 255 and truncated; alpha
// kept.
void UnpremultiplyBgra32(const BYTE* source, BYTE* target, int width);
void UnpremultiplyBgra32Plain(const BYTE* source, BYTE* target, int width);

// line[i] = (((0 + w[0] * rows[0][i]) + w[1] * rows[1][i]) + ...) in float, for i < count.
void WeightedRowSum(const BYTE* const* rows, const float* weights, int taps, int count,
                    float* line);
void WeightedRowSumPlain(const BYTE* const* rows, const float* weights, int taps, int count,
                         float* line);
void WeightedRowSum(const WORD* const* rows, const float* weights, int taps, int count,
                    float* line);
void WeightedRowSumPlain(const WORD* const* rows, const float* weights, int taps, int count,
                         float* line);

// RGBToYCbCr16 and YCbCrToRGB16 over pixels of four 16-bit samples, eight pixels a step in
// 32-bit lanes (every sum of their 14-bit fixed-point forms fits); each returns how many pixels
// from the first it did, 0 where the vector forms are not active, the caller doing the rest.
int RgbaToYCbCr16Lanes(const WORD* source, WORD* y, WORD* cb, WORD* cr, int count);
int YCbCrToRgba16Lanes(const WORD* y, const WORD* cb, const WORD* cr, WORD* target, int count);

} // namespace rfrows
