// Small numeric helpers of the imaging code.
#pragma once

// Channel scale factors, to the digits the conversions were tuned with: a computed 1.0 / 255
// can differ in the last place and move truncated results by one.
constexpr double kReciprocal255 = 0.00392156862745098;   // 8-bit channel to 0..1
constexpr float kReciprocal255f = 0.003921569f;          // the same in single precision
constexpr float kReciprocal65535f = 0.000015259022f;     // 16-bit channel to 0..1
constexpr double kReciprocal257 = 0.0038910505836575876; // 16-bit channel to 8 bits
constexpr double kReciprocal31 = 0.03225806451612903;    // 5-bit channel to 0..1

// Moves three values toward a level by a third for each of them at or above high (or, when
// none is, at or below low), in single precision rounded to nearest.
void AdjustRGBByThresholdCount(int& s0, int& s1, int& s2, int level, int low, int high);
// out[i] = e^(-(i - mean)^2 / (2 sigma^2)) x scale + offset for i < count.
void FillGaussianCurve(float mean, float offset, float scale, float sigma, float* out, int count);
// values[i] = height x e^(-(t - centre)^2 / (2 sigma^2)) + base with t = i / (count - 1), except
// base + height below the centre with plateauBelow and above it with plateauAbove.
void FillGaussianToneCurve(double centre, double base, double height, double sigma,
                           int plateauBelow, int plateauAbove, double* values, int count);
// a + (b - a) x t, computed as (b - a) x t + a.
inline float Lerp(float a, float b, float t) {
    return (b - a) * t + a;
}

// A double truncated toward zero into int32, held to its range (NaN gives 0): a plain
// conversion of a value out of range is undefined.
inline int SaturateToInt32(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int(v);
}
