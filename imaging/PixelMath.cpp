/*
 * Holds small numeric helpers: a blend of three samples towards a level, and two bell-curve table
 * fills, one in float over indices and one in double over positions 0 to 1.
 */
#include "imaging/PixelMath.h"

#include <cmath>
#include <math.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

void AdjustRGBByThresholdCount(int& s0, int& s1, int& s2, int level, int low, int high) {
    const float third = 0.33333334f;
    // Each sample at or above high adds a third to the weight of level. With 250, 240, 90, level
    // 255 and high 230, two count, giving 253, 80, 30. The low test runs only when none reaches
    // high.
    int k = (s0 >= high) + (s1 >= high) + (s2 >= high);
    if (k > 0) {
        const float f = k * third, x = 1.0f - f;
        s0 = static_cast<int>(nearbyintf(s0 * x + level * f));
        s1 = static_cast<int>(nearbyintf(s1 * x));
        s2 = static_cast<int>(nearbyintf(s2 * x));
        return;
    }
    k = (s0 <= low) + (s1 <= low) + (s2 <= low);
    if (k == 0)
        return;
    // Same blend, but here level goes into s1 instead of s0.
    const float f = k * third, x = 1.0f - f;
    s0 = static_cast<int>(nearbyintf(s0 * x));
    s1 = static_cast<int>(nearbyintf(s1 * x + level * f));
    s2 = static_cast<int>(nearbyintf(s2 * x));
}

void FillGaussianCurve(float mean, float offset, float scale, float sigma, float* out, int count) {
    if (count < 1)
        return;
    const float e = 2.7182817f;
    const float twoSigma2 = 2.0f * sigma * sigma;
    const int vectorCount = count / 4 * 4;
    // The grouped entries use the approximate reciprocal refined by one Newton step, as the
    // vector path always has; they may differ from the single entries in the last bits.
#if defined(__SSE__)
    const float r0 = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(twoSigma2)));
#else
    const float r0 = 1.0f / twoSigma2;
#endif
    // One Newton step for 1 / twoSigma2, which roughly doubles the correct digits of r0. For count
    // 10 it serves entries 0 to 7; the last two divide directly.
    const float r = 2.0f * r0 - r0 * r0 * twoSigma2;
    for (int i = 0; i < vectorCount; ++i) {
        const float d = static_cast<float>(i) - mean;
        out[i] = powf(e, -(d * d) * r) * scale + offset;
    }
    for (int i = vectorCount; i < count; ++i) {
        const float d = static_cast<float>(i) - mean;
        out[i] = powf(e, -(d * d) / twoSigma2) * scale + offset;
    }
}

void FillGaussianToneCurve(double centre, double base, double height, double sigma,
                           int plateauBelow, int plateauAbove, double* values, int count) {
    // A one-entry table sits at t = 0 rather than at 0 x infinity.
    const double step = count > 1 ? 1.0 / (count - 1) : 0.0;
    for (int i = 0; i < count; ++i) {
        const double t = i * step;
        // The comparisons are strict, so t equal to centre takes the curve, whose peak is also
        // base + height; the plateau therefore joins it without a step.
        if ((plateauBelow && t < centre) || (plateauAbove && t > centre))
            values[i] = base + height;
        else
            values[i] =
                height * std::exp(-(t - centre) * (t - centre) / (2.0 * sigma * sigma)) + base;
    }
}
