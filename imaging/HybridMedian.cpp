#include "imaging/HybridMedian.h"

#include "imaging/PercentRows.h"

#include <cstdint>
#include <vector>

namespace {

template <class T>
T Hybrid5x5(const T* const* rows, int x, int y, int width, int height) {
    const auto cx = [&](int i) { return std::clamp(x + i, 0, width - 1); };
    const auto row = [&](int t) { return rows[std::clamp(y + t, 0, height - 1)]; };
    const T v = rows[y][x];
    const T* r[5] = {row(-2), row(-1), rows[y], row(1), row(2)};
    const T mv = Median5(r[0][x], r[1][x], v, r[3][x], r[4][x]);
    const T* c = rows[y];
    const T mh = Median5(c[cx(-2)], c[cx(-1)], v, c[cx(1)], c[cx(2)]);
    const T md = Median5(r[0][cx(-2)], r[1][cx(-1)], v, r[3][cx(1)], r[4][cx(2)]);
    const T ma = Median5(r[0][cx(2)], r[1][cx(1)], v, r[3][cx(-1)], r[4][cx(-2)]);
    return Median3(v, Median3(v, mv, md), Median3(v, mh, ma));
}

template <class T>
bool Blend(int width, int height, const T* source, T* target, double weight,
           const PercentRange& range) {
    if (width <= 0 || height <= 0)
        return true;
    const std::ptrdiff_t stride = ((std::ptrdiff_t(width) * 8 * sizeof(T) + 31) / 32) * 4;
    std::vector<const T*> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] =
            reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(source) + y * stride);
    const std::int64_t d = std::int64_t(weight * 65536 + 0.5);
    return RunPercentRows(height, range, [&](int y) {
        const T* in = rows[std::size_t(y)];
        T* out = reinterpret_cast<T*>(reinterpret_cast<BYTE*>(target) + y * stride);
        for (int x = 0; x < width; ++x) {
            const std::int64_t m = Hybrid5x5(rows.data(), x, y, width, height);
            out[x] = T((32768 + d * m + (65536 - d) * std::int64_t(in[x])) >> 16);
        }
    });
}

} // namespace

BYTE HybridMedian5x5(const BYTE* const* rows, int x, int y, int width, int height) {
    return Hybrid5x5(rows, x, y, width, height);
}

WORD HybridMedian5x5(const WORD* const* rows, int x, int y, int width, int height) {
    return Hybrid5x5(rows, x, y, width, height);
}

bool HybridMedianBlend(int width, int height, const BYTE* source, BYTE* target, double weight,
                       ImageProgressCallback progress, void* progressUser, double from, double to) {
    return Blend(width, height, source, target, weight, {progress, progressUser, from, to});
}

bool HybridMedianBlend(int width, int height, const WORD* source, WORD* target, double weight,
                       ImageProgressCallback progress, void* progressUser, double from, double to) {
    return Blend(width, height, source, target, weight, {progress, progressUser, from, to});
}
