// The pictures of a recorded file, decoded, and the colour tests on them.
#pragma once

#include "engine/MediaSample.h"
#include "engine/VideoDecoder.h"

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace rf::capturetest {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Expects red in bits 16 to 23 and blue in the lowest byte: 0xE02020 gives (224, 32, 32).
inline Rgb FromPixel(uint32_t p) {
    return {int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF};
}

// The tolerance holds for each channel by itself. It is wide because the colours have been through
// the video encoder.
inline bool Near(Rgb a, Rgb b, int tolerance = 40) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& out, Rgb c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Frame {
    QorVE::ComPtr<QorVE::impl::PictureSample> picture;
    double seconds = 0;
    // Counts y from the top: in a picture 120 high, y 30 is read from stored row 89. The point
    // must lie inside the picture.
    Rgb At(int x, int y) const {
        // Our pictures are bottom-up.
        const BYTE* p = picture->ReadOnlyPixels() +
                        size_t(picture->Height() - 1 - y) * picture->Pitch() + size_t(x) * 4;
        return {p[2], p[1], p[0]};
    }
    // How many pixels of the rectangle the test accepts.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) const {
        // The right and bottom edges are left out, so (0, 0, 60, 60) covers 3600 pixels.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(At(x, y));
        return n;
    }
};

// A file that does not open gives no frames, so callers check the count before they use front() or
// back().
inline std::vector<Frame> DecodeAll(const std::string& path) {
    std::vector<Frame> frames;
    QorVE::impl::VideoDecoder decoder;
    if (!decoder.Open(path, 0, 0, 0))
        return frames;
    while (auto picture = decoder.Next())
        frames.push_back({picture, picture->TimeSeconds()});
    return frames;
}

} // namespace rf::capturetest
