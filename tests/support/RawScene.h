// A scene the develop tests and the develop benchmark know: linear sRGB gradients with a row of
// grey patches, shot by a camera whose colour matrix they choose, written as a DNG by the test
// writer; and the sRGB picture a correct develop gives of it, with the measures that compare.
#pragma once

#include "tests/support/TestDng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace rawscene {

using Rgb = std::array<double, 3>;

// Linear sRGB (D65) to XYZ.
constexpr testdng::Matrix3 kSrgbToXyz{0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                                      0.0721750, 0.0193339, 0.1191920, 0.9503041};
constexpr Rgb kD65{0.95047, 1.0, 1.08883};
// The camera's own primaries (XYZ to camera), before scaling white to 1.
constexpr testdng::Matrix3 kCameraMatrix{0.90, -0.25, -0.05, -0.35, 1.20, 0.10, -0.05, 0.15, 0.60};
// Linear greys of the patch row.
constexpr std::array<double, 6> kGreys{0.03, 0.09, 0.18, 0.35, 0.55, 0.80};

inline Rgb Apply(const testdng::Matrix3& m, const Rgb& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// XYZ to camera, scaled so that the D65 white gives 1 in the camera's largest channel.
inline testdng::Matrix3 CameraMatrix() {
    const Rgb white = Apply(kCameraMatrix, kD65);
    const double top = std::max({white[0], white[1], white[2]});
    testdng::Matrix3 m = kCameraMatrix;
    for (double& v : m)
        v /= top;
    return m;
}

// The grey patch under a position, or -1: six squares of a tenth of the width, side by side
// along the middle row band.
inline int PatchAt(int x, int y, int width, int height) {
    const int side = std::max(width / 10, 2);
    const int top = height / 2 - side / 2;
    if (y < top || y >= top + side)
        return -1;
    const int left = (width - 6 * side) / 2;
    if (x < left || x >= left + 6 * side)
        return -1;
    const int inner = (x - left) % side;
    // A margin of an eighth of a side keeps the edges out of the patch measures.
    if (inner < side / 8 || inner >= side - side / 8 || y < top + side / 8 ||
        y >= top + side - side / 8)
        return -2;
    return (x - left) / side;
}

// The scene in linear sRGB at a place (pixel centres at whole numbers): gentle gradients, the
// grey patches on them.
inline Rgb LinearAt(double x, double y, int width, int height) {
    const int side = std::max(width / 10, 2);
    const double top = height / 2 - side / 2 - 0.5;
    const double left = (width - 6 * side) / 2 - 0.5;
    if (y >= top && y < top + side && x >= left && x < left + 6 * side) {
        const double g = kGreys[std::min<std::size_t>(std::size_t((x - left) / side), 5)];
        return {g, g, g};
    }
    const double u = double(x) / std::max(width - 1, 1);
    const double v = double(y) / std::max(height - 1, 1);
    return {0.05 + 0.55 * u, 0.06 + 0.45 * v, 0.08 + 0.40 * (1 - u) * (0.5 + 0.5 * v)};
}

inline double SrgbEncode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
}

// The shot: the scene seen by the camera, its white balance as shot, a black and a white level.
inline testdng::Shot Shot(int width, int height) {
    testdng::Shot shot;
    shot.width = width;
    shot.height = height;
    shot.black = {256};
    shot.white = 16383;
    const testdng::Matrix3 camera = CameraMatrix();
    shot.colorMatrix1 = camera;
    shot.illuminant1 = 21;
    shot.asShotNeutral = Apply(camera, kD65);
    shot.scene = [camera, width, height](int x, int y) {
        const Rgb c =
            Apply(camera, Apply(kSrgbToXyz, LinearAt(double(x), double(y), width, height)));
        return std::array<double, 3>{std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0),
                                     std::clamp(c[2], 0.0, 1.0)};
    };
    return shot;
}

// The sRGB picture of the scene (0..1), as a correct develop with no look renders it.
inline Rgb ExpectedAt(double x, double y, int width, int height) {
    const Rgb lin = LinearAt(x, y, width, height);
    return {SrgbEncode(lin[0]), SrgbEncode(lin[1]), SrgbEncode(lin[2])};
}

// Whether a place lies within `reach` pixels of a patch edge, where a resampled picture may
// differ from the scene by more than its smooth parts do.
inline bool NearPatchEdge(double x, double y, int width, int height, double reach) {
    const int side = std::max(width / 10, 2);
    const double top = height / 2 - side / 2 - 0.5;
    const double left = (width - 6 * side) / 2 - 0.5;
    if (y < top - reach || y > top + side + reach || x < left - reach ||
        x > left + 6 * side + reach)
        return false;
    const double dy = std::min(std::abs(y - top), std::abs(y - top - side));
    double dx = 1e9;
    for (int i = 0; i <= 6; ++i)
        dx = std::min(dx, std::abs(x - left - i * side));
    return dx < reach || dy < reach;
}

// Peak signal to noise of a picture against the expected one, in dB: pixel(x, y) gives the
// picture's R, G, B in 0..1 with y from the top, expected(x, y) what it should be, or nothing
// for a place left out. A border of `margin` pixels is left out too.
template <class Pixel, class Expected>
double Psnr(int width, int height, int margin, Pixel pixel, Expected expected) {
    double sum = 0;
    std::int64_t n = 0;
    for (int y = margin; y < height - margin; ++y)
        for (int x = margin; x < width - margin; ++x) {
            Rgb want;
            if (!expected(x, y, want))
                continue;
            const Rgb got = pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const double d = got[std::size_t(c)] - want[std::size_t(c)];
                sum += d * d;
            }
            n += 3;
        }
    const double mse = n ? sum / double(n) : 0;
    return mse > 0 ? 10 * std::log10(1 / mse) : 99;
}

} // namespace rawscene
