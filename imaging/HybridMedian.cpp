/*
 * Smooths 8- and 16-bit single-channel images with a hybrid median over 5 x 5 pixels and blends
 * the result with the source by a weight. Blend sets up row pointers and a fixed-point weight,
 * then processes rows through RunPercentRows. Inner columns take a fast loop, with an AVX2 form
 * where available, while border columns and unusual weights or widths go pixel by pixel through
 * Hybrid5x5.
 */
#include "imaging/HybridMedian.h"

#include "imaging/PercentRows.h"
#include "imaging/VectorRows.h"

#include <cstdint>
#include <vector>

namespace {

// Takes the median along the column, the row and both diagonals, then combines them with the
// centre. A lone 200 among 10s becomes 10, but a vertical line of 200s survives: mv is 200, so two
// of the last three values are 200. Outside the image the border pixel is repeated; x and y
// themselves must lie inside.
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

// The blend of one row from x = 2 to width - 3, where no column needs clamping (the rows are
// clamped already). Unsigned 32-bit arithmetic holds every sum while 0 <= d <= 65536.
template <class T>
[[gnu::always_inline]] inline void BlendInterior(const T* const* r, int width, std::uint32_t d,
                                                 T* out) {
    const T *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3], *r4 = r[4];
    for (int x = 2; x < width - 2; ++x) {
        const T v = r2[x];
        const T mv = Median5(r0[x], r1[x], v, r3[x], r4[x]);
        const T mh = Median5(r2[x - 2], r2[x - 1], v, r2[x + 1], r2[x + 2]);
        const T md = Median5(r0[x - 2], r1[x - 1], v, r3[x + 1], r4[x + 2]);
        const T ma = Median5(r0[x + 2], r1[x + 1], v, r3[x - 1], r4[x - 2]);
        const std::uint32_t m = Median3(v, Median3(v, mv, md), Median3(v, mh, ma));
        // Adding 32768 rounds to nearest. The largest 16-bit sum, 65535 * 65536 + 32768, still
        // fits in 32 bits.
        out[x] = T((32768u + d * m + (65536u - d) * std::uint32_t(v)) >> 16);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The loop is forced inline so that it is compiled for AVX2 inside this function; it may run only
// on a processor that has it.
__attribute__((target("avx2"))) void BlendInteriorAvx2(const BYTE* const* r, int width,
                                                       std::uint32_t d, BYTE* out) {
    BlendInterior(r, width, d, out);
}
__attribute__((target("avx2"))) void BlendInteriorAvx2(const WORD* const* r, int width,
                                                       std::uint32_t d, WORD* out) {
    BlendInterior(r, width, d, out);
}
#endif

template <class T>
void BlendRowInterior(const T* const* r, int width, std::uint32_t d, T* out) {
#if defined(__x86_64__) || defined(__i386__)
    if (rfrows::VectorFormsActive())
        return BlendInteriorAvx2(r, width, d, out);
#endif
    BlendInterior(r, width, d, out);
}

template <class T>
bool Blend(int width, int height, const T* source, T* target, double weight,
           const PercentRange& range) {
    if (width <= 0 || height <= 0)
        return true;
    // Rows are padded to 4 bytes in source and target alike: 5 pixels take 8 bytes as BYTE and 12
    // as WORD.
    const std::ptrdiff_t stride = ((std::ptrdiff_t(width) * 8 * sizeof(T) + 31) / 32) * 4;
    std::vector<const T*> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] =
            reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(source) + y * stride);
    const std::int64_t d = std::int64_t(weight * 65536 + 0.5);
    // The 32-bit loop holds only for weights from 0 to 1. From width 5 on it has at least one
    // column, and the four border columns handled apart are distinct.
    const bool rowForm = d >= 0 && d <= 65536 && width >= 5;
    return RunPercentRows(height, range, [&](int y) {
        // Each row reads up to two source rows above and below, so the target must not overlap the
        // source or filtered pixels would feed back in.
        const T* in = rows[std::size_t(y)];
        T* out = reinterpret_cast<T*>(reinterpret_cast<BYTE*>(target) + y * stride);
        const auto blendAt = [&](int x) {
            const std::int64_t m = Hybrid5x5(rows.data(), x, y, width, height);
            out[x] = T((32768 + d * m + (65536 - d) * std::int64_t(in[x])) >> 16);
        };
        if (!rowForm) {
            for (int x = 0; x < width; ++x)
                blendAt(x);
            return;
        }
        const T* around[5];
        for (int m = 0; m < 5; ++m)
            around[m] = rows[std::size_t(std::clamp(y + m - 2, 0, height - 1))];
        BlendRowInterior(around, width, std::uint32_t(d), out);
        for (int x : {0, 1, width - 2, width - 1})
            blendAt(x);
    });
}

} // namespace

BYTE HybridMedian5x5(const BYTE* const* rows, int x, int y, int width, int height) {
    return Hybrid5x5(rows, x, y, width, height);
}

WORD HybridMedian5x5(const WORD* const* rows, int x, int y, int width, int height) {
    return Hybrid5x5(rows, x, y, width, height);
}

// Weight 0 reproduces the source and 1 gives the pure median. An empty image returns true without
// a progress call.
bool HybridMedianBlend(int width, int height, const BYTE* source, BYTE* target, double weight,
                       ImageProgressCallback progress, void* progressUser, double from, double to) {
    return Blend(width, height, source, target, weight, {progress, progressUser, from, to});
}

bool HybridMedianBlend(int width, int height, const WORD* source, WORD* target, double weight,
                       ImageProgressCallback progress, void* progressUser, double from, double to) {
    return Blend(width, height, source, target, weight, {progress, progressUser, from, to});
}
