// The scene the demosaic benchmarks mosaic: sharp slanted tiles and fine waves under slowly
// changing colour, top-down R, G, B 16-bit; and the PSNR of a side's result against it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace rfbench {

inline std::vector<std::uint16_t> MakeRawScene(int width, int height) {
    std::vector<std::uint16_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int tile = int(std::floor(x / 37.0 + 0.3 * y / 37.0)) + y / 23;
            const double wave = 0.5 + 0.4 * std::sin(x * 0.21 + y * 0.07) * std::cos(y * 0.05);
            const double v = tile % 2 ? 0.55 + 0.35 * wave : 0.1 + 0.35 * wave;
            const double u = double(x) / width, w = double(y) / height;
            std::uint16_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = std::uint16_t(65535 * v * (0.5 + 0.5 * u));
            p[1] = std::uint16_t(65535 * v * (0.6 + 0.4 * w));
            p[2] = std::uint16_t(65535 * v * (1.0 - 0.5 * u));
        }
    return rgb;
}

// PSNR over the picture without a frame of `margin` pixels; pixel(y, x, k) gives a side's
// sample, rows from the top.
template <class Pixel>
double ScenePsnr(const std::vector<std::uint16_t>& scene, int width, int height, int margin,
                 Pixel&& pixel) {
    double error = 0;
    std::size_t n = 0;
    for (int y = margin; y < height - margin; ++y)
        for (int x = margin; x < width - margin; ++x)
            for (int k = 0; k < 3; ++k) {
                const double d = double(pixel(y, x, k)) -
                                 double(scene[(std::size_t(y) * width + x) * 3 + std::size_t(k)]);
                error += d * d;
                ++n;
            }
    return error > 0 ? 10 * std::log10(65535.0 * 65535.0 * double(n) / error) : 999;
}

} // namespace rfbench
