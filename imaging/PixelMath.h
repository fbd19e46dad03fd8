// Small numeric helpers of the imaging code.
#pragma once

// Moves three values toward a level by a third for each of them at or above high (or, when
// none is, at or below low), in single precision rounded to nearest.
void AdjustRGBByThresholdCount(int& s0, int& s1, int& s2, int level, int low, int high);
// out[i] = e^(-(i - mean)^2 / (2 sigma^2)) x scale + offset for i < count.
void FillGaussianCurve(float mean, float offset, float scale, float sigma, float* out, int count);
// a + (b - a) x t, computed as (b - a) x t + a.
inline float Lerp(float a, float b, float t) {
    return (b - a) * t + a;
}
