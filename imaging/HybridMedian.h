// Hybrid (multistage) medians: the median of five by a fixed sorting network, the 5 x 5 hybrid
// median of one sample (medians along the four lines through it, combined with the sample
// itself), and the blend of a whole plane with its hybrid median. Both noise-removal filters
// and the photo filters' denoiser use them, at 8 and 16 bits.
#pragma once

#include "imaging/ImageProgress.h"
#include "platform/win/WinTypes.h"

#include <algorithm>

template <class T>
constexpr T Median3(T a, T b, T c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The seven exchanges (0,1), (3,4), (0,3), (1,4), (1,2), (2,3), (1,2); the median ends in
// position 2. Each exchange is a min and a max, so that rows of them become vector lanes.
template <class T>
constexpr T Median5(T s0, T s1, T s2, T s3, T s4) {
    const auto exchange = [](T& a, T& b) {
        const T low = std::min(a, b);
        b = std::max(a, b);
        a = low;
    };
    exchange(s0, s1);
    exchange(s3, s4);
    exchange(s0, s3);
    exchange(s1, s4);
    exchange(s1, s2);
    exchange(s2, s3);
    exchange(s1, s2);
    return s2;
}

// The hybrid median of sample (x, y) of a plane whose row y starts at rows[y], over the lines
// of five samples through it (vertical, horizontal, diagonal, anti-diagonal), every coordinate
// clamped to the plane: median(v, median(v, mv, md), median(v, mh, ma)).
BYTE HybridMedian5x5(const BYTE* const* rows, int x, int y, int width, int height);
WORD HybridMedian5x5(const WORD* const* rows, int x, int y, int width, int height);

// target = (32768 + d x HybridMedian5x5(source) + (65536 - d) x source) >> 16 for every sample,
// d = trunc(weight x 65536 + 0.5); rows ((width x bits + 31) / 32) x 4 bytes apart, on the
// pool, the calling thread reporting percents of [from, to]. Source and target must be
// different buffers. False on a stop request.
bool HybridMedianBlend(int width, int height, const BYTE* source, BYTE* target, double weight,
                       ImageProgressCallback progress, void* progressUser, double from, double to);
bool HybridMedianBlend(int width, int height, const WORD* source, WORD* target, double weight,
                       ImageProgressCallback progress, void* progressUser, double from, double to);
// The photo denoiser's median prefilter of 8- and 16-bit planes.
inline bool MedianPrefilter8(int width, int height, const BYTE* source, BYTE* target, double weight,
                             ImageProgressCallback progress, void* progressUser, double from,
                             double to) {
    return HybridMedianBlend(width, height, source, target, weight, progress, progressUser, from,
                             to);
}
inline bool MedianPrefilter16(int width, int height, const WORD* source, WORD* target,
                              double weight, ImageProgressCallback progress, void* progressUser,
                              double from, double to) {
    return HybridMedianBlend(width, height, source, target, weight, progress, progressUser, from,
                             to);
}
