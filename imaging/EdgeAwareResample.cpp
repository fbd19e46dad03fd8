/*
 * Resizes a 24-bit or 64-bit image, with IP_EdgeAwareResample as the entry that chooses the
 * passes. The direct pass computes each target pixel from the source, using a five-tap cubic near
 * the original scale and a normalised wider window for stronger reductions. For enlargements the
 * edge pass then works over the same target, reading the direct result as its starting value and
 * replacing it where the source shows enough contrast, so the order of the two passes matters.
 * Both passes use weight tables that are built once and only read afterwards. Rows do not depend
 * on one another, which lets them run in parallel when no progress callback is given.
 */
#include "imaging/EdgeAwareResample.h"

#include "imaging/DIB.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

constexpr float kThird = 0.33333334f;
constexpr float kTwoThirds = 0.6666667f;
constexpr float kSixth = 0.16666667f;
// Removes the scale of two multiplied 1024-based weights, 1024 * 1024 = 2^20.
constexpr float kInv20 = 1.0f / 1048576.0f;

struct Tables {
    // Both weight tables step by 1/256: 738 Lanczos entries reach 737/256, about 2.88, and 512
    // Catmull-Rom entries reach just under 2. Lookups beyond the end give weight 0.
    std::array<ResampleTableEntry, 738> lanczos{};
    std::array<ResampleTableEntry, 512> catmullRom{};
    std::array<int, 256> logLevel{};
};

Tables g_tables;
std::once_flag g_tablesBuilt;

// Adds a half and truncates toward zero, so 0.75 gives 768 while -0.05 gives -50 (-51.2 + 0.5 =
// -50.7).
int Fixed1024(float v) {
    return static_cast<int>(1024.0f * v + 0.5f);
}

// Expects 0 <= x < 2; there is no cut-off here, and the table builder stays inside that range. The
// two pieces meet at x = 1 with value 0.
float CatmullRom(float x) {
    if (x < 1.0f)
        return 1.5f * x * x * x - 2.5f * x * x + 1.0f;
    return -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f;
}

// "Rounded half up": trunc(v + 0.5), then into [0, size - 1].
int NearestOf(float v, int size) {
    return std::clamp(static_cast<int>(v + 0.5f), 0, size - 1);
}

// NaN fails both comparisons and is refused as well.
bool SharpnessAllowed(float s) {
    return s >= 0.0f && s <= 1.5f;
}

// The Mitchell-Netravali cubic of parameters 1 - 2s/3 and s/3.
struct SharpCubic {
    // Sharpness moves the curve between two known filters: s = 0 gives the cubic B-spline, with a
    // peak of 2/3, and s = 1.5 gives Catmull-Rom, with a peak of 1. This matches the range
    // SharpnessAllowed accepts.
    float a1, b1, c1, a2, b2, c2, d2;
    explicit SharpCubic(float s)
        : a1(0.5f + s * kTwoThirds), b1(1.0f + s), c1(kTwoThirds + s * kTwoThirds * kThird),
          a2((1.0f + 4.0f * s * kThird) * kSixth), b2(1.0f + s), c2(2.0f + 4.0f * s * kThird),
          d2(4.0f * kThird + 4.0f * s * kThird * kThird) {}
    float operator()(float x) const {
        const float a = std::fabs(x);
        if (a < 1.0f)
            return a1 * a * a * a - b1 * x * x + c1;
        if (a < 2.0f)
            return -a2 * a * a * a + b2 * x * x - c2 * a + d2;
        return 0.0f;
    }
};

// The five taps of one target index in the near-scale pass: source indices n-2 .. n+2 held in
// the image, and their distances.
struct FiveTaps {
    int index[5];
    float distance[5];
};

FiveTaps FiveTapsOf(int i, float ratio, int size) {
    // Maps pixel centres to pixel centres: (i + 0.5) * ratio - 0.5. For ratio 0.5 and i = 3, c is
    // 1.25 and n is 1, with distances 2.25, 1.25, 0.25, 0.75 and 1.75.
    const float c = i * ratio + (ratio - 1.0f) / 2.0f;
    const int n = NearestOf(c, size);
    const float d0 = std::fabs(c - n), dl = std::fabs(c - (n - 1)), dr = std::fabs(c - (n + 1));
    FiveTaps t{};
    const float distances[5] = {dl + 1.0f, dl, d0, dr, dr + 1.0f};
    for (int k = 0; k < 5; ++k) {
        // Only the index is held in the image; the distance keeps its unclamped value, so the
        // border pixel is repeated under the weights of its missing neighbours.
        t.index[k] = std::clamp(n - 2 + k, 0, size - 1);
        t.distance[k] = distances[k];
    }
    return t;
}

template <typename T>
T* PixelAt(const BITMAP& view, int x, int y, int channels) {
    // The row offset is widened before the multiplication and counted in bytes, while x counts
    // samples of T. T must therefore match the image's sample size.
    return reinterpret_cast<T*>(static_cast<BYTE*>(view.bmBits) +
                                std::ptrdiff_t(y) * view.bmWidthBytes) +
           std::ptrdiff_t(x) * channels;
}

// Runs row(rowOf(k)) for k in [0, count): in order on the calling thread, reporting
// done(row) out of total after each, when progress is asked for (a refusal stops), else shared
// out over the pool. False when stopped.
template <class Row, class RowOf, class Done>
bool RunRows(int count, ImageProgressCallback progress, void* user, Row&& row, RowOf&& rowOf,
             Done&& done, UINT total) {
    if (!progress) {
        // Rows may run at the same time and in any order here, so a row function may write only
        // its own target row and must treat shared data as read-only.
        rfpar::ForEach(0, count, 8, [&](int k) { row(rowOf(k)); });
        return true;
    }
    for (int k = 0; k < count; ++k) {
        const int y = rowOf(k);
        row(y);
        // A refusal leaves the rows finished so far in the target.
        if (!progress(user, done(y), total))
            return false;
    }
    return true;
}

template <typename T>
int DirectPass(const BITMAP& source, const BITMAP& target, int sw, int sh, int tw, int th, float s,
               int* scratch, ImageProgressCallback progress, void* user, bool fourBytes) {
    constexpr bool kWide = sizeof(T) == 2;
    // Refused before anything is written. The minimum side also keeps the reduction's reach limit,
    // sw / 2 - 1, at 3 or more.
    if (sw < 8 || sh < 8 || tw < 8 || th < 8 || !SharpnessAllowed(s))
        return 0;
    BuildResampleTables();
    const int channels = kWide ? 4 : (fourBytes ? 4 : 3);
    // A 64-bit pixel has four samples but just the first three are filtered; with four-byte 8-bit
    // pixels all four are.
    const int filtered = kWide ? 3 : channels;
    const float rx = float(sw) / float(tw), ry = float(sh) / float(th);
    // Both axes must keep more than two thirds of the source size: 1000 to 700 is near scale, 1000
    // to 600 is a reduction. If one axis falls short, the reduction code handles both.
    const bool nearScale = double(tw) > 2.0 / 3.0 * sw && double(th) > 2.0 / 3.0 * sh;
    if (nearScale) {
        const SharpCubic k(s);
        std::vector<FiveTaps> columns(static_cast<std::size_t>(tw));
        std::vector<float> columnFloat(std::size_t(5) * std::size_t(tw));
        for (int i = 0; i < tw; ++i) {
            columns[std::size_t(i)] = FiveTapsOf(i, rx, sw);
            for (int t = 0; t < 5; ++t) {
                columnFloat[std::size_t(5 * i + t)] = k(columns[std::size_t(i)].distance[t]);
                // scratch needs room for five ints per target column. The 8-bit path reads these
                // fixed-point weights, the 16-bit path the float ones.
                scratch[5 * i + t] = Fixed1024(columnFloat[std::size_t(5 * i + t)]);
            }
        }
        auto row = [&](int y) {
            // Row weights are worked out per row and column weights once for the whole pass, since
            // they depend on one axis each. Both sets already sum to about 1, so no division by a
            // total follows.
            const FiveTaps r = FiveTapsOf(y, ry, sh);
            int rowFixed[5];
            float rowFloat[5];
            for (int t = 0; t < 5; ++t) {
                rowFloat[t] = k(r.distance[t]);
                rowFixed[t] = Fixed1024(rowFloat[t]);
            }
            for (int i = 0; i < tw; ++i) {
                const FiveTaps& c = columns[std::size_t(i)];
                T* out = PixelAt<T>(target, i, y, channels);
                for (int ch = 0; ch < filtered; ++ch) {
                    if constexpr (kWide) {
                        float sum = 0.0f;
                        for (int a = 0; a < 5; ++a)
                            for (int b = 0; b < 5; ++b)
                                sum +=
                                    rowFloat[a] * columnFloat[std::size_t(5 * i + b)] *
                                    float(PixelAt<T>(source, c.index[b], r.index[a], channels)[ch]);
                        out[ch] = sum <= 0.0f ? T(0) : T(std::min(sum, 65535.0f));
                    } else {
                        // Negative outer weights can take the sum below 0 or above full range,
                        // hence the wide signed type and the clamp. On a flat area of 200, with
                        // weights adding up to 1024 on each axis, 200 * 2^20 / 2^20 gives back
                        // 200.
                        std::int64_t sum = 0;
                        for (int a = 0; a < 5; ++a)
                            for (int b = 0; b < 5; ++b)
                                sum += std::int64_t(rowFixed[a]) * scratch[5 * i + b] *
                                       PixelAt<T>(source, c.index[b], r.index[a], channels)[ch];
                        const std::int64_t v = sum / 1048576;
                        out[ch] = T(std::clamp<std::int64_t>(v, 0, 255));
                    }
                }
                if constexpr (kWide)
                    out[3] = 0;
            }
        };
        const auto same = [](int k) { return k; };
        // Reports against five times the height because an edge pass continues the same scale.
        const auto index = [](int y) { return UINT(y); };
        return RunRows(th, progress, user, row, same, index, UINT(5 * th)) ? 1 : 0;
    }
    // Reduction: a Catmull-Rom window stretched over the reach of each target pixel.
    const float sx = float(std::min(std::min(2.0 * sw / tw, sw / 2.0 - 1.0), 16.0));
    // On either axis the reach is twice the reduction ratio, limited by half the source side less
    // one and by 16. Going from 1000 to 250 gives a reach of 8; from 1000 to 20 the ratio would
    // ask for 100, and 16 is used.
    const float sy = float(std::min(std::min(2.0 * sh / th, sh / 2.0 - 1.0), 16.0));
    const float maxValue = kWide ? 65535.0f : 255.0f;
    auto weightOf = [&](float distance, float reach) {
        // Stretches the table over the reach: distance 2 of reach 8 gives index 128, which is
        // Catmull-Rom at 0.5, weight 0.5625 or 576 in fixed point. The 1024 factor of the 8-bit
        // weights cancels in the division by total.
        const int index = static_cast<int>(distance * 512.0f / reach);
        const ResampleTableEntry e = CatmullRomTable(index);
        return kWide ? e.value : float(e.fixed);
    };
    auto row = [&](int y) {
        const float cy = y * ry;
        // For cy = 20 and reach 8 this selects rows 13 to 28. Row 28 lies exactly at the reach,
        // where the index is 512 and the weight 0.
        const int r0 = std::max(0, static_cast<int>(cy - sy) + 1);
        const int r1 = std::min(sh - 1, static_cast<int>(cy + sy));
        for (int i = 0; i < tw; ++i) {
            const float cx = i * rx;
            const int c0 = std::max(0, static_cast<int>(cx - sx) + 1);
            const int c1 = std::min(sw - 1, static_cast<int>(cx + sx));
            float acc[4] = {0, 0, 0, 0};
            float total = 0.0f;
            for (int r = r0; r <= r1; ++r) {
                const float rw = weightOf(std::fabs(r - cy), sy);
                float rowAcc[4] = {0, 0, 0, 0};
                float rowWeight = 0.0f;
                for (int c = c0; c <= c1; ++c) {
                    const float cw = weightOf(std::fabs(c - cx), sx);
                    const T* p = PixelAt<T>(source, c, r, channels);
                    for (int ch = 0; ch < filtered; ++ch)
                        rowAcc[ch] += cw * float(p[ch]);
                    rowWeight += cw;
                }
                for (int ch = 0; ch < filtered; ++ch)
                    acc[ch] += rw * rowAcc[ch];
                total += rw * rowWeight;
            }
            T* out = PixelAt<T>(target, i, y, channels);
            // Normalising is needed because the weights are sampled from a table and windows are
            // cut off at the image border, so their sum varies from pixel to pixel.
            const float inverse = 1.0f / total;
            for (int ch = 0; ch < filtered; ++ch) {
                const float v = acc[ch] * inverse + 0.5f;
                // A window whose weights cancel has no value; it gives 0.
                const int value =
                    std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0f, maxValue + 1.0f)) : 0;
                out[ch] = value < 1 ? T(0) : T(std::min(float(value), maxValue));
            }
        }
    };
    const auto same = [](int k) { return k; };
    const auto index = [](int y) { return UINT(y); };
    return RunRows(th, progress, user, row, same, index, UINT(th)) ? 1 : 0;
}

// The per-axis values of the edge pass at one target index.
struct EdgeAxis {
    int n;   // the nearest source index
    float f; // signed fraction: centre - n
    float d0, dl, dr;
    // These and the Lanczos weights are whole numbers scaled by 1024 at 8 bits and plain fractions
    // at 16, so the edge pass can sum 8-bit data in integers.
    float bell[3];    // at n - 1, n, n + 1
    int far;          // n + 3 or n - 3, held in the image
    float lanczos[6]; // at n - 2 .. n + 2 and the far index
    int index[6];     // those indices held in the image
};

template <bool Wide>
EdgeAxis EdgeAxisOf(int i, float ratio, int size) {
    EdgeAxis a{};
    const float c = i * ratio + (ratio - 1.0f) / 2.0f;
    a.n = NearestOf(c, size);
    a.f = c - a.n;
    a.d0 = std::fabs(c - a.n);
    a.dl = std::fabs(c - (a.n - 1));
    a.dr = std::fabs(c - (a.n + 1));
    const float bells[3] = {BellWeight(a.dl), BellWeight(a.d0), BellWeight(a.dr)};
    for (int k = 0; k < 3; ++k)
        a.bell[k] = Wide ? bells[k] : float(Fixed1024(bells[k]));
    // The sixth tap goes on the side where the centre leans, giving three taps on each side of it.
    // With c = 1.25 and n = 1 the taps are -1 to 3 plus 4, and the last distance is 0.75 + 2 =
    // 2.75.
    a.far = std::clamp(a.dl >= a.dr ? a.n + 3 : a.n - 3, 0, size - 1);
    const float distances[6] = {a.dl + 1.0f, a.dl,        a.d0,
                                a.dr,        a.dr + 1.0f, std::min(a.dl, a.dr) + 2.0f};
    for (int k = 0; k < 6; ++k) {
        // When the centre falls exactly on a pixel the far distance is 3, index 768, which is past
        // the table and weighs 0.
        const ResampleTableEntry e = Lanczos3Table(static_cast<int>(distances[k] * 256.0f));
        a.lanczos[k] = Wide ? e.value : float(e.fixed);
        a.index[k] = k < 5 ? std::clamp(a.n - 2 + k, 0, size - 1) : a.far;
    }
    return a;
}

// The intensity constants of the edge pass at 8 bits; the 16-bit pass scales them by 256.
struct EdgeConstants {
    float scale; // of the integer sums: 2^-20 at 8 bits, 1 at 16
    float unit;  // 1 or 256
    float maxValue;
};

// A bell-weighted 3 x 3 interpolation of the 5 x 5 block at (column, row).
float BlockSample(const float block[5][5], float column, float row) {
    // Coordinates are in block units, with (2, 2) as the middle. The three bell weights on an axis
    // sum to 1: at 2.25 they are 0.03125, 0.6875 and 0.28125. Neighbours outside the block repeat
    // its border.
    const int ci = static_cast<int>(std::round(column));
    const int ri = static_cast<int>(std::round(row));
    float sum = 0.0f;
    for (int a = -1; a <= 1; ++a) {
        const float wr = BellWeight(row - float(ri + a));
        const int r = std::clamp(ri + a, 0, 4);
        for (int b = -1; b <= 1; ++b) {
            const float wc = BellWeight(column - float(ci + b));
            sum += wr * wc * block[r][std::clamp(ci + b, 0, 4)];
        }
    }
    return sum;
}

template <typename T>
int EdgePass(const BITMAP& source, const BITMAP& target, int sw, int sh, int tw, int th,
             int lastRow, int rowCount, int skin, float s, ImageProgressCallback progress,
             void* user) {
    constexpr bool kWide = sizeof(T) == 2;
    if (sw < 8 || sh < 8 || tw < 8 || th < 8 || !SharpnessAllowed(s))
        return 0;
    BuildResampleTables();
    const int channels = kWide ? 4 : 3;
    const EdgeConstants k{kWide ? 1.0f : kInv20, kWide ? 256.0f : 1.0f, kWide ? 65535.0f : 255.0f};
    const float rx = float(sw) / float(tw), ry = float(sh) / float(th);
    std::vector<EdgeAxis> columns(static_cast<std::size_t>(tw));
    for (int i = 0; i < tw; ++i)
        columns[std::size_t(i)] = EdgeAxisOf<kWide>(i, rx, sw);
    const float softer = s < 0.5f ? 0.5f - s : 0.0f;
    const float countBase = 64.0f * k.unit;
    // Gradient strength above which the edge direction is used, in 8-bit units: 48 from sharpness
    // 0.5 upward, 36 at 0.25 and 24 at 0.
    const float tD = s >= 0.5f ? 48.0f * k.unit : std::max(24.0f, 48.0f - softer * 48.0f) * k.unit;

    // Reads the source and this row's own direct-pass result and nothing from other target rows. A
    // channel that fails a contrast test is left with the direct-pass value.
    auto row = [&](int j) {
        const EdgeAxis r = EdgeAxisOf<kWide>(j, ry, sh);
        for (int i = 0; i < tw; ++i) {
            const EdgeAxis& c = columns[std::size_t(i)];
            T* out = PixelAt<T>(target, i, j, channels);
            float w = 3.0f;
            if (skin) {
                const int hi = kWide ? 1 : 0; // the high byte of a 16-bit sample
                // The colour is taken from the direct pass before the channel loop overwrites this
                // pixel. The two depths store their colours in opposite order, so the indices are
                // reversed for 16 bits.
                const auto* bytes = reinterpret_cast<const BYTE*>(out);
                w = kWide ? SkinWeight(bytes[4 + hi], bytes[2 + hi], bytes[0 + hi])
                          : SkinWeight(bytes[0], bytes[1], bytes[2]);
            }
            // Contrast needed before a pixel is refined. At 8 bits, weight 3 gives 8, weight 1.5
            // gives 16 and weight 1 gives 24, so colours that SkinWeight singles out are refined
            // less readily.
            const float t0 = 24.0f * k.unit / w;
            for (int ch = 0; ch < 3; ++ch) {
                const float f0 = float(out[ch]);
                // The 5 x 5 block around (m, n): block[a][b] at row m - 2 + a, column n - 2 + b.
                float block[5][5];
                for (int a = 0; a < 5; ++a)
                    for (int b = 0; b < 5; ++b)
                        block[a][b] =
                            float(PixelAt<T>(source, c.index[b], r.index[a], channels)[ch]);
                float hi = block[1][1], lo = block[1][1];
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b) {
                        hi = std::max(hi, block[a][b]);
                        lo = std::min(lo, block[a][b]);
                    }
                // A nearly flat 3 x 3 centre keeps the direct result and skips the costly steps.
                // Past this point hi and lo differ.
                if (hi - lo <= t0)
                    continue;
                int Y = 0;
                for (int a = 0; a < 5; ++a)
                    for (int b = 0; b < 5; ++b)
                        Y += block[a][b] == hi || block[a][b] == lo;
                // Y is at least 2 here, since hi and lo both occur in the block. At 8 bits and
                // sharpness 0.5 or more, Y = 2 gives a threshold of 64 and Y = 10 gives 9.6 * 9.6
                // + 64 = 156.16, so blocks made mostly of two levels need a stronger gradient for
                // the full Lanczos value.
                const float q = (float(Y) - 2.0f) * 1.2f;
                float T_ = q * q + countBase;
                if (s < 0.5f)
                    T_ += softer * 128.0f * k.unit;
                // Gradients over the 3 x 3 centre, bell-weighted: integer sums at 8 bits,
                // single precision at 16.
                using Acc = std::conditional_t<kWide, float, std::int64_t>;
                // The absolute sums measure how much changes; the signed ones keep the direction.
                // Opposite steps cancel in the signed sums, so fine texture scores high in the
                // first pair and low in the second.
                Acc gxAbs = 0, gyAbs = 0, gxSigned = 0, gySigned = 0;
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b) {
                        const Acc wgt = Acc(r.bell[a - 1]) * Acc(c.bell[b - 1]);
                        // A difference across two pixels: a ramp rising by 10 per pixel gives 20.
                        const Acc dx = Acc(block[a][b + 1]) - Acc(block[a][b - 1]);
                        const Acc dy = Acc(block[a + 1][b]) - Acc(block[a - 1][b]);
                        gxAbs += wgt * (dx < 0 ? -dx : dx);
                        gyAbs += wgt * (dy < 0 ? -dy : dy);
                        gxSigned += wgt * dx;
                        gySigned += wgt * dy;
                    }
                const float Gx = float(gxAbs) * k.scale, Gy = float(gyAbs) * k.scale;
                const float G = PythagoreanSum(Gx, Gy);
                if (G <= t0)
                    continue;
                Acc lz = 0;
                for (int a = 0; a < 6; ++a)
                    for (int b = 0; b < 6; ++b) {
                        // The block already holds taps 0 to 4 on both axes; a sample involving the
                        // far tap must come from the source.
                        const T v = a < 5 && b < 5
                                        ? T(block[a][b])
                                        : PixelAt<T>(source, c.index[b], r.index[a], channels)[ch];
                        lz += Acc(r.lanczos[a]) * Acc(c.lanczos[b]) * Acc(v);
                    }
                const float Lz = float(lz) * k.scale;
                float V1 = Lz;
                // Fades from the direct value to the Lanczos one. With t0 = 8, T_ = 64 and G = 36,
                // alpha is 28 / 56 = 0.5. G is above t0 here, so the divisor is positive.
                if (G < T_) {
                    const float alpha = (G - t0) / (T_ - t0);
                    V1 = (1.0f - alpha) * f0 + alpha * Lz;
                }
                // Starts from the absolute sums, so the overshoot limit below still has usable
                // values when the directional step is skipped.
                float gx = Gx, gy = Gy, V2 = V1;
                if (G > tD) {
                    gx = float(gxSigned) * k.scale;
                    gy = -float(gySigned) * k.scale;
                    const float Gs = PythagoreanSum(gx, gy);
                    // Tested again with signed sums: strong texture without a common direction
                    // passes the first test but stops here and keeps V1.
                    if (Gs > tD) {
                        // The direction along the edge (o, t): columns, rows.
                        float o, t;
                        if (std::fabs(gy) >= 1e-6f && std::fabs(gx) >= 1e-6f) {
                            const float N = PythagoreanSum(std::fabs(gx), std::fabs(gy));
                            // The result is a unit vector at right angles to the gradient. For
                            // column and row differences 3 and 4, gx = 3 and gy = -4 give o = 0.8
                            // and t = -0.6, and 3 * 0.8 - 4 * 0.6 = 0.
                            o = std::fabs(gy) / N;
                            t = std::fabs(gx) / N;
                            if ((gx < 0) != (gy < 0))
                                t = -t;
                        } else if (std::fabs(gy) >= 1e-6f) {
                            o = 1.0f;
                            t = 0.0f;
                        } else {
                            o = 0.0f;
                            t = gx > 0 ? 1.0f : -1.0f;
                        }
                        // A 3 x 3 grid turned to the edge: the first index moves along it, the
                        // second across it. The fractions c.f and r.f centre it on the target
                        // pixel's position in the source.
                        float S[3][3]; // S[a + 1][b + 1]
                        for (int a = -1; a <= 1; ++a)
                            for (int b = -1; b <= 1; ++b)
                                S[a + 1][b + 1] = BlockSample(block, 2.0f + c.f + a * o - b * t,
                                                              2.0f + r.f + a * t + b * o);
                        // Bending along the edge, from 0 to 1: samples 100, 148, 100 give 96 / 384
                        // = 0.25 at 8 bits.
                        const float e =
                            std::min(1.0f, std::fabs(2.0f * S[1][1] - S[0][1] - S[2][1]) /
                                               (384.0f * k.unit));
                        const float z = std::min(1.0f, Gs / (144.0f * k.unit) + e);
                        const float ratio = Gs / G;
                        // The fourth power punishes mixed directions: a ratio of 0.8 leaves about
                        // 0.41 of z.
                        const float mix = z * ratio * ratio * ratio * ratio;
                        // Smoothing weights along the edge. With e = 0 the three samples count a
                        // third each; as e grows the middle one dominates, and past e = 2/3 the
                        // outer weights turn negative, which preserves bends and line ends.
                        const float ab = e + kThird, ac = (1.0f - ab) / 2.0f;
                        const float kk = s * kThird + 1.0f + z + e;
                        // Sharpens across the edge by weighting the centre line above 1 and the
                        // two side lines below 0. For s = 0.75, z = 0.5 and e = 0, kk is 1.75 and
                        // each side gets -0.375; the total stays 1, so flat brightness is
                        // unchanged.
                        const float U =
                            kk * (ac * (S[0][1] + S[2][1]) + ab * S[1][1]) +
                            ((1.0f - kk) / 2.0f) * (ac * (S[0][0] + S[2][0] + S[0][2] + S[2][2]) +
                                                    ab * (S[1][0] + S[1][2]));
                        V2 = mix >= 1.0f ? U : (1.0f - mix) * V1 + mix * U;
                    }
                }
                float V3 = V2;
                // Pulls overshoot back toward the brightest of the nine central samples. The pull
                // is strong where signed and absolute gradients agree and weak in texture, where
                // their quotient is small. The added 1 avoids division by zero.
                if (V2 > hi) {
                    const float g =
                        std::min(1.0f, PythagoreanSum(gx / (Gx + 1.0f), gy / (Gy + 1.0f)));
                    V3 = (1.0f - g) * V2 + g * hi;
                }
                if constexpr (kWide) {
                    out[ch] = V3 <= 0.0f ? T(0) : T(std::min(V3, 65535.0f));
                } else {
                    // Rounds to nearest, with the range limited before the cast because converting
                    // an out-of-range float to int is undefined.
                    const float v = std::isfinite(V3) ? std::clamp(V3 + 0.5f, -1.0f, 256.0f) : 0.0f;
                    const int stored = static_cast<int>(v);
                    out[ch] = stored < 1 ? T(0) : T(std::min(stored, 255));
                }
            }
            if constexpr (kWide)
                out[3] = 0;
        }
    };
    const auto downward = [lastRow](int k) { return lastRow - k; };
    // Continues the direct pass's count: with 100 rows that pass reports 0 to 99, and this one
    // runs from 104 at row 99 to 500 at row 0.
    const auto fifths = [th](int y) { return UINT(5 * th - 4 * y); };
    // The row limit keeps lastRow - k from going below 0.
    return RunRows(std::min(rowCount, lastRow + 1), progress, user, row, downward, fifths,
                   UINT(5 * th))
               ? 1
               : 0;
}

} // namespace

void BuildResampleTables() {
    // The lookup functions call this too, possibly from several rows at once; call_once lets one
    // thread fill the tables while the others wait.
    std::call_once(g_tablesBuilt, [] {
        for (int k = 0; k < 738; ++k) {
            const float v = Lanczos3Float(k / 256.0f);
            g_tables.lanczos[std::size_t(k)] = {v, k == 0 ? 1024 : Fixed1024(v)};
        }
        g_tables.lanczos[0].value = 1.0f;
        for (int k = 0; k < 512; ++k) {
            const float v = CatmullRom(k / 256.0f);
            g_tables.catmullRom[std::size_t(k)] = {v, Fixed1024(v)};
        }
        // Scales the logarithm so that level 0 gives 0 and level 255 gives 255.
        for (int k = 0; k < 256; ++k)
            g_tables.logLevel[std::size_t(k)] = static_cast<int>(106.0 * std::log10(k + 1.0));
    });
}

ResampleTableEntry Lanczos3Table(int k) {
    BuildResampleTables();
    return k >= 0 && k < 738 ? g_tables.lanczos[std::size_t(k)] : ResampleTableEntry{0.0f, 0};
}

ResampleTableEntry CatmullRomTable(int k) {
    BuildResampleTables();
    return k >= 0 && k < 512 ? g_tables.catmullRom[std::size_t(k)] : ResampleTableEntry{0.0f, 0};
}

int LogLevelTable(int k) {
    BuildResampleTables();
    return g_tables.logLevel[std::size_t(std::clamp(k, 0, 255))];
}

float Lanczos3Float(float x) {
    const float m = std::fabs(x);
    // The sinc product below would be 0 / 0 at the centre, where its limit is 1.
    if (m < 1e-6f)
        return 1.0f;
    if (m >= 3.0f)
        return 0.0f;
    const float a = static_cast<float>(double(m) * 3.141592653589793);
    const float b = a * 0.33333334f;
    return std::sin(a) * std::sin(b) / (b * a);
}

// Approximates sqrt(a * a + b * b) without a square root or squaring the inputs, by an iteration
// that moves q into p. For 3 and 4 one round gives about 4.986, and the loop ends because the
// squared quotient is below 0.01. Stopping there leaves the result at most about half a percent
// low.
float PythagoreanSum(float a, float b) {
    float p = std::max(std::fabs(a), std::fabs(b));
    float q = std::min(std::fabs(a), std::fabs(b));
    // Also covers two zeros, which would otherwise divide by zero.
    if (p < 0.01f)
        return p;
    float r = (q / p) * (q / p);
    while (r >= 0.01f) {
        r = r / (4.0f + r);
        q = q * r;
        p = p * (1.0f + 2.0f * r);
        r = (q / p) * (q / p);
    }
    return p;
}

// The quadratic B-spline, 1.5 wide on each side; its two pieces meet at 0.5 with value 0.5.
float BellWeight(float d) {
    const float a = std::fabs(d);
    if (a < 0.5f)
        return 0.75f - d * d;
    if (a < 1.5f)
        return 0.5f * (1.5f - a) * (1.5f - a);
    return 0.0f;
}

float SkinWeight(BYTE blue, BYTE green, BYTE red) {
    const int lg = LogLevelTable(green), lr = LogLevelTable(red), lb = LogLevelTable(blue);
    // Differences of log levels depend mainly on the ratios between channels, so the same hue in
    // brighter or darker light gives similar numbers.
    const float y = float(lr - lg);
    if (y > 130.0f)
        return 3.0f;
    const float x = float(lb) - float(lg + lr) / 2.0f;
    const float S = PythagoreanSum(y, x);
    // Greys land near 0 and are sent away with the ordinary weight, before an angle that would
    // mean little is computed.
    if (S < 5.0f || S > 130.0f)
        return 3.0f;
    const float angle = std::atan2(y, x) * 57.29577951f;
    if (angle < 110.0f || angle > 170.0f)
        return 3.0f;
    // Two overlapping regions of strength and angle get the lowest weight. Red 200, green 140,
    // blue 110 gives levels 244, 227 and 216, so y = 17, x = -19.5, S is about 26 and the angle
    // about 139 degrees, which lies in the first region.
    if ((S >= 10.0f && S <= 60.0f && angle >= 120.0f && angle <= 150.0f) ||
        (S >= 20.0f && S <= 120.0f && angle >= 140.0f && angle <= 160.0f))
        return 1.0f;
    return 1.5f;
}

BITMAP ResampleViewOf(const CDIBPtr& image) {
    // The view borrows the image's pixels, so the image must outlive it.
    return BITMAP{0, image->GetWidth(),          image->GetHeight(), image->GetStride(),
                  1, WORD(image->GetBitCount()), image->GetBits()};
}

// The unnamed parameters have no effect. scratch must hold five ints per target column when the
// near-scale path runs.
int DirectResamplePass8(const BITMAP& source, const BITMAP& target, BYTE*, int sourceWidth,
                        int sourceHeight, int, int, int targetWidth, int targetHeight,
                        float sharpness, int* scratch, ImageProgressCallback progress,
                        void* progressUser, int fourBytes) {
    return DirectPass<BYTE>(source, target, sourceWidth, sourceHeight, targetWidth, targetHeight,
                            sharpness, scratch, progress, progressUser, fourBytes != 0);
}

int DirectResamplePass16(const BITMAP& source, const BITMAP& target, BYTE*, int sourceWidth,
                         int sourceHeight, int, int, int targetWidth, int targetHeight,
                         float sharpness, int* scratch, ImageProgressCallback progress,
                         void* progressUser, int) {
    return DirectPass<WORD>(source, target, sourceWidth, sourceHeight, targetWidth, targetHeight,
                            sharpness, scratch, progress, progressUser, false);
}

int EdgeRefinePass8(const BITMAP& source, const BITMAP& target, BYTE*, int sourceWidth,
                    int sourceHeight, int, int, int targetWidth, int targetHeight, int lastRow,
                    int rowCount, int skin, float sharpness, int*, ImageProgressCallback progress,
                    void* progressUser) {
    // Needs a target already filled by the direct pass, because unrefined pixels keep that content
    // and the rest may blend with it.
    return EdgePass<BYTE>(source, target, sourceWidth, sourceHeight, targetWidth, targetHeight,
                          lastRow, rowCount, skin, sharpness, progress, progressUser);
}

int EdgeRefinePass16(const BITMAP& source, const BITMAP& target, BYTE*, int sourceWidth,
                     int sourceHeight, int, int, int targetWidth, int targetHeight, int lastRow,
                     int rowCount, int skin, float sharpness, int*, ImageProgressCallback progress,
                     void* progressUser) {
    return EdgePass<WORD>(source, target, sourceWidth, sourceHeight, targetWidth, targetHeight,
                          lastRow, rowCount, skin, sharpness, progress, progressUser);
}

int IP_EdgeAwareResample(const CDIBPtr& input, const CDIBPtr& output, float sharpness, int skin,
                         ImageProgressCallback progress, void* progressUser) {
    if (!input || !output)
        return 0;
    const int bits = input->GetBitCount();
    if ((bits != 24 && bits != 64) || output->GetBitCount() != bits) {
        LogWarning("imaging", "edge-aware resample: %d to %d bits is refused", bits,
                   output->GetBitCount());
        return 0;
    }
    const int sw = input->GetWidth(), sh = input->GetHeight();
    const int tw = output->GetWidth(), th = output->GetHeight();
    // Equal sizes answer 0 and leave the output unwritten, so the caller has to copy the image
    // itself.
    if (sw == tw && sh == th)
        return 0;
    bool across, down;
    // With one side unchanged the other decides for both flags: 800 x 600 to 800 x 900 counts as
    // an enlargement, while 800 x 600 to 900 x 500 does not.
    if (sw == tw)
        across = down = th >= sh;
    else if (sh == th)
        across = down = tw >= sw;
    else {
        across = tw > sw;
        down = th > sh;
    }
    const BITMAP source = ResampleViewOf(input), target = ResampleViewOf(output);
    std::vector<int> scratch(std::size_t(5) * std::size_t(tw));
    BYTE* pixels = output->GetBits();
    const bool wide = bits == 64;
    int ran = wide ? DirectResamplePass16(source, target, pixels, sw, sh, 0, 0, tw, th, sharpness,
                                          scratch.data(), progress, progressUser, 0)
                   : DirectResamplePass8(source, target, pixels, sw, sh, 0, 0, tw, th, sharpness,
                                         scratch.data(), progress, progressUser, 0);
    if (!ran) {
        LogWarning("imaging",
                   "edge-aware resample: the direct pass of %d x %d to %d x %d did not "
                   "finish (sides below 8, sharpness %g, or stopped)",
                   sw, sh, tw, th, double(sharpness));
        return 0;
    }
    if (across && down) {
        // Starting at row th - 1 with th rows covers the whole target from the last row to the
        // first.
        ran = wide ? EdgeRefinePass16(source, target, pixels, sw, sh, 0, 0, tw, th, th - 1, th,
                                      skin, sharpness, scratch.data(), progress, progressUser)
                   : EdgeRefinePass8(source, target, pixels, sw, sh, 0, 0, tw, th, th - 1, th, skin,
                                     sharpness, scratch.data(), progress, progressUser);
        // A stop here leaves a mixed output: the higher-numbered rows are refined and the
        // remaining ones still hold the direct result.
        if (!ran)
            return 0;
    }
    return 1;
}
