/*
 * Works on one picture row at a time: grey mixing, saturation, hue shifts, gains, split toning,
 * small medians and a byte table lookup. Each kernel but the lookup is one force-inlined template
 * compiled twice, plainly and for AVX2, and the public functions pick a form on each call through
 * VectorRowsActive. In the colour kernels byte rows hold B, G, R and word rows R, G, B and a
 * fourth sample; the template arguments carry that order. The mode switch is the only state kept
 * between rows.
 */
#include "imaging/LibraryFilterRows.h"

#include "platform/win/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace rflibrows {
namespace {

// This target adds no fused multiply-add, so the vector form does not round differently from the
// plain one on that account.
#define RF_AVX2 __attribute__((target("avx2")))
// Inlining has to be forced: a kernel left as a call of its own would be compiled without AVX2,
// and its wrapper would gain nothing.
#define RF_LANES __attribute__((always_inline)) inline

// 0 forces the plain forms; any other value, such as the initial -1, leaves the choice to the CPU
// check.
std::atomic<int> g_mode{-1};

// Pixels are split into sample planes a chunk at a time, so that the arithmetic runs lane by
// lane on whole vectors.
constexpr int kChunk = 64;

inline int Hold(int v, int maximum) {
    return v < 0 ? 0 : v > maximum ? maximum : v;
}

// Replaces the three colours by one grey value. The weights arrive as red, blue, green. The offset
// joins after rounding: R 100, G 200, B 50 with wr 0.3, wb 0.1, wg 0.6 make 155, or 165 with an
// offset of 10. A chunk is read in full before it is written, so out may be the same row as in.
template <typename T, int Step, bool Bgr>
RF_LANES void MixLanes(const T* in, T* out, int width, int offset, int maximum, double wr,
                       double wb, double wg) {
    int R[kChunk], G[kChunk], B[kChunk], Y[kChunk];
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = std::min(kChunk, width - x0);
        const T* s = in + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i) {
            R[i] = s[Step * i + (Bgr ? 2 : 0)];
            G[i] = s[Step * i + 1];
            B[i] = s[Step * i + (Bgr ? 0 : 2)];
        }
        for (int i = 0; i < n; ++i)
            Y[i] = Hold(offset + int(wr * R[i] + wb * B[i] + wg * G[i] + 0.5), maximum);
        T* o = out + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i) {
            o[Step * i] = o[Step * i + 1] = o[Step * i + 2] = T(Y[i]);
            if constexpr (Step == 4)
                o[Step * i + 3] = s[Step * i + 3];
        }
    }
}

// Scales each colour by f and adds a share of grey, K, whose weights are 1/256 units in red,
// green, blue order. With f 0.5, weights 38, 75, 15 and R 200, G 100, B 50, K is 15850 >> 8 = 61
// and the result 161, 111, 86. For 16-bit samples the absolute weights may add up to 32768 at
// most, or the int sum can overflow. A fourth sample is not written, so out keeps what it had
// there.
template <typename T, int Step, bool Bgr>
RF_LANES void SaturateLanes(const T* in, T* out, int width, int maximum, double f,
                            const int (&weight)[3]) {
    int C[3][kChunk], K[kChunk];
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = std::min(kChunk, width - x0);
        const T* s = in + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                C[c][i] = s[Step * i + c];
        const int(&R)[kChunk] = C[Bgr ? 2 : 0];
        const int(&B)[kChunk] = C[Bgr ? 0 : 2];
        for (int i = 0; i < n; ++i)
            K[i] = (weight[0] * R[i] + weight[1] * C[1][i] + weight[2] * B[i]) >> 8;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i)
                C[c][i] = Hold(int(C[c][i] * f + K[i]), maximum);
        T* o = out + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                o[Step * i + c] = T(C[c][i]);
    }
}

// HSLToRGB's sextants lane by lane: the channel of the hue's sextant k (1 to 5; any other k as
// 0) whose value is m2, m1 or a rising or falling one.
RF_LANES float Sextant(int k, float rise0, float v1, float v2, float v3, float v4, float v5) {
    // A hue of 1 gives sextant 6, which falls to rise0 as 0 does, so both ends of the hue circle
    // are the same red.
    return k == 1 ? v1 : k == 2 ? v2 : k == 3 ? v3 : k == 4 ? v4 : k == 5 ? v5 : rise0;
}

// Shifts each triple by d, e and f and converts it straight into samples. in is read only for the
// fourth sample, which is why the byte row can pass null.
template <typename T, int Step, bool Bgr>
RF_LANES void HslLanes(const HSLTriple* hsl, int width, float d, float e, float f, const T* in,
                       T* out, float maximum) {
    float R[kChunk], G[kChunk], B[kChunk];
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = std::min(kChunk, width - x0);
        const HSLTriple* t = hsl + x0;
        for (int i = 0; i < n; ++i) {
            float hue = t[i].hue;
            const float turned = hue + d;
            // A hue of -1 marks a pixel without hue and is not shifted, so the grey test below
            // still catches it whatever e adds to the saturation. Other hues wrap once, 0.9 + 0.3
            // becoming 0.2, which is enough for a d between -1 and 1.
            hue = hue == -1.0f    ? hue
                  : turned < 0.0f ? turned + 1.0f
                  : turned > 1.0f ? turned - 1.0f
                                  : turned;
            const float s = std::clamp(t[i].saturation + e, 0.0f, 1.0f);
            const float l = std::clamp(t[i].lightness + f, 0.0f, 1.0f);
            // Hue 0.25, saturation 1 and lightness 0.5 give m2 1, m1 0, sextant 1 and fd 0.5, so R
            // 0.5, G 1, B 0, or 128, 255, 0 in bytes.
            const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
            const float m1 = 2.0f * l - m2;
            const float h = hue * 6.0f;
            const int k = int(h);
            const float fd = (h - float(k)) * (m2 - m1);
            const bool grey = s == 0.0f || hue == -1.0f;
            R[i] = grey ? l : Sextant(k, m2, m2 - fd, m1, m1, m1 + fd, m2);
            G[i] = grey ? l : Sextant(k, m1 + fd, m2, m2, m2 - fd, m1, m1);
            B[i] = grey ? l : Sextant(k, m1, m1, m1 + fd, m2, m2, m2 - fd);
        }
        T* o = out + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i) {
            o[Step * i + (Bgr ? 2 : 0)] = T(int(R[i] * maximum + 0.5f));
            o[Step * i + 1] = T(int(G[i] * maximum + 0.5f));
            o[Step * i + (Bgr ? 0 : 2)] = T(int(B[i] * maximum + 0.5f));
            if constexpr (Step == 4)
                o[Step * i + 3] = in[std::ptrdiff_t(x0 + i) * Step + 3];
        }
    }
}

template <typename T, int Step, bool Bgr>
RF_LANES void GainLanes(const T* in, T* out, int width, const float (&g)[3], float maximum) {
    // The gains of the samples in their order.
    const float gain[3] = {g[Bgr ? 2 : 0], g[1], g[Bgr ? 0 : 2]};
    // The clamp comes before the narrowing, which would wrap: 200 times 1.3 is held to 255 instead
    // of ending as 4.
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            out[Step * x + c] =
                T(int(std::min(std::max(float(in[Step * x + c]) * gain[c], 0.0f), maximum) + 0.5f));
    if constexpr (Step == 4)
        for (int x = 0; x < width; ++x)
            out[Step * x + 3] = in[Step * x + 3];
}

// Blends each pixel between a shadow and a highlight tint chosen by its lightness. Levels run from
// 0 to n inclusive, so weight needs n + 1 entries and each tint table three times that. A weight
// of 1 takes the shadow side alone, 0 the highlight side. The result is not clamped, so weight, ks
// and kh have to stay within 0 to 1.
template <typename T, int Step, bool Bgr>
RF_LANES void SplitToneLanes(const T* in, T* out, int width, const SplitToneRowTables& t) {
    const float span = Step == 4 ? 131070.0f : 510.0f;
    int level[kChunk];
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = std::min(kChunk, width - x0);
        const T* s = in + std::ptrdiff_t(x0) * Step;
        // RGBToHSL's lightness, the sum of the largest and the smallest sample over twice the
        // range, as a level.
        for (int i = 0; i < n; ++i) {
            const int a = s[Step * i], b = s[Step * i + 1], c = s[Step * i + 2];
            const int sum = std::max({a, b, c}) + std::min({a, b, c});
            const float lightness = float(sum) * (1.0f / span);
            // With n 100, samples 200, 100, 50 give 250 / 510 = 0.49 and level 49, whose tints
            // start at table entry 147.
            level[i] = int(std::nearbyint(float(t.n) * lightness));
        }
        T* o = out + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i) {
            const std::size_t p = std::size_t(level[i]);
            const double v = t.weight[p];
            for (int c = 0; c < 3; ++c) {
                const int rgb = Bgr ? 2 - c : c; // the tables hold R, G, B
                const float x = float(s[Step * i + c]);
                const float shadow =
                    float(t.shadow[3 * p + std::size_t(rgb)]) * t.ks + x * (1.0f - t.ks);
                const float highlight =
                    float(t.highlight[3 * p + std::size_t(rgb)]) * t.kh + x * (1.0f - t.kh);
                o[Step * i + c] = T(std::nearbyint(highlight * (1.0 - v) + shadow * v));
            }
            if constexpr (Step == 4)
                o[Step * i + 3] = s[Step * i + 3];
        }
    }
}

template <typename T>
RF_LANES void Order(T& a, T& b) {
    // Both results are chosen before a is overwritten, and selects in place of a branch suit a
    // loop that runs in vectors.
    const T lo = a < b ? a : b;
    b = a < b ? b : a;
    a = lo;
}

// The middle of nine and of five by fixed exchange networks, lane by lane over the row.
template <typename T>
RF_LANES void MedianLanes(const T* above, const T* row, const T* below, T* out, int begin, int end,
                          int step, int shape) {
    // begin and end count samples, not pixels. Reads reach from begin - step to end - 1 + step in
    // the rows, so the caller leaves out the edge pixels. out must not be row, whose samples are
    // still needed as left neighbours after their own results are written.
    const std::ptrdiff_t l = -step, r = step;
    if (shape == 0) {
        for (int k = begin; k < end; ++k) {
            T p0 = above[k + l], p1 = above[k], p2 = above[k + r];
            T p3 = row[k + l], p4 = row[k], p5 = row[k + r];
            T p6 = below[k + l], p7 = below[k], p8 = below[k + r];
            // Sorts each row of three, then makes p6 the largest minimum, p4 the middle of the
            // middles and p2 the smallest maximum; the middle of those is the median. Rows 1 2 9,
            // 3 5 7 and 4 6 8 give 4, 5 and 7, hence 5. The exchanges build on each other, so
            // their order is fixed.
            Order(p1, p2), Order(p4, p5), Order(p7, p8);
            Order(p0, p1), Order(p3, p4), Order(p6, p7);
            Order(p1, p2), Order(p4, p5), Order(p7, p8);
            Order(p0, p3), Order(p5, p8), Order(p4, p7);
            Order(p3, p6), Order(p1, p4), Order(p2, p5);
            Order(p4, p7), Order(p4, p2), Order(p6, p4);
            Order(p4, p2);
            out[k] = p4;
        }
        return;
    }
    // Shape 1 takes the centre and its four direct neighbours, any other shape the centre and the
    // four diagonal ones.
    for (int k = begin; k < end; ++k) {
        T p0, p1, p2 = row[k], p3, p4;
        if (shape == 1)
            p0 = above[k], p1 = row[k + l], p3 = row[k + r], p4 = below[k];
        else
            p0 = above[k + l], p1 = above[k + r], p3 = below[k + l], p4 = below[k + r];
        // Sets aside the smallest and largest outer sample, then sorts the centre with the other
        // two. Outer 10, 40, 20, 30 with centre 90 leave 20, 30, 90, so the answer is 30.
        Order(p0, p1), Order(p3, p4), Order(p0, p3);
        Order(p1, p4), Order(p1, p2), Order(p2, p3);
        Order(p1, p2);
        out[k] = p2;
    }
}

// The two forms of each kernel.
template <typename T>
void MedianPlain(const T* above, const T* row, const T* below, T* out, int begin, int end, int step,
                 int shape) {
    MedianLanes(above, row, below, out, begin, end, step, shape);
}
template <typename T, int Step, bool Bgr>
void MixPlain(const T* in, T* out, int width, int offset, int maximum, double wr, double wb,
              double wg) {
    MixLanes<T, Step, Bgr>(in, out, width, offset, maximum, wr, wb, wg);
}
template <typename T, int Step, bool Bgr>
void SaturatePlain(const T* in, T* out, int width, int maximum, double f, const int (&weight)[3]) {
    SaturateLanes<T, Step, Bgr>(in, out, width, maximum, f, weight);
}
template <typename T, int Step, bool Bgr>
void HslPlain(const HSLTriple* hsl, int width, float d, float e, float f, const T* in, T* out,
              float maximum) {
    HslLanes<T, Step, Bgr>(hsl, width, d, e, f, in, out, maximum);
}
template <typename T, int Step, bool Bgr>
void GainPlain(const T* in, T* out, int width, const float (&g)[3], float maximum) {
    GainLanes<T, Step, Bgr>(in, out, width, g, maximum);
}
template <typename T, int Step, bool Bgr>
void SplitTonePlain(const T* in, T* out, int width, const SplitToneRowTables& t) {
    SplitToneLanes<T, Step, Bgr>(in, out, width, t);
}
#if defined(__x86_64__) || defined(__i386__)
template <typename T, int Step, bool Bgr>
RF_AVX2 void HslAvx2(const HSLTriple* hsl, int width, float d, float e, float f, const T* in,
                     T* out, float maximum) {
    HslLanes<T, Step, Bgr>(hsl, width, d, e, f, in, out, maximum);
}
template <typename T, int Step, bool Bgr>
RF_AVX2 void GainAvx2(const T* in, T* out, int width, const float (&g)[3], float maximum) {
    GainLanes<T, Step, Bgr>(in, out, width, g, maximum);
}
template <typename T, int Step, bool Bgr>
RF_AVX2 void SplitToneAvx2(const T* in, T* out, int width, const SplitToneRowTables& t) {
    SplitToneLanes<T, Step, Bgr>(in, out, width, t);
}
template <typename T>
RF_AVX2 void MedianAvx2(const T* above, const T* row, const T* below, T* out, int begin, int end,
                        int step, int shape) {
    MedianLanes(above, row, below, out, begin, end, step, shape);
}
template <typename T, int Step, bool Bgr>
RF_AVX2 void MixAvx2(const T* in, T* out, int width, int offset, int maximum, double wr, double wb,
                     double wg) {
    MixLanes<T, Step, Bgr>(in, out, width, offset, maximum, wr, wb, wg);
}
template <typename T, int Step, bool Bgr>
RF_AVX2 void SaturateAvx2(const T* in, T* out, int width, int maximum, double f,
                          const int (&weight)[3]) {
    SaturateLanes<T, Step, Bgr>(in, out, width, maximum, f, weight);
}
#endif

template <typename T, int Step, bool Bgr>
void Mix(const T* in, T* out, int width, int offset, int maximum, double wr, double wb, double wg) {
#if defined(__x86_64__) || defined(__i386__)
    if (VectorRowsActive())
        return MixAvx2<T, Step, Bgr>(in, out, width, offset, maximum, wr, wb, wg);
#endif
    MixPlain<T, Step, Bgr>(in, out, width, offset, maximum, wr, wb, wg);
}

template <typename T, int Step, bool Bgr>
void Saturate(const T* in, T* out, int width, int maximum, double f, const int (&weight)[3]) {
#if defined(__x86_64__) || defined(__i386__)
    if (VectorRowsActive())
        return SaturateAvx2<T, Step, Bgr>(in, out, width, maximum, f, weight);
#endif
    SaturatePlain<T, Step, Bgr>(in, out, width, maximum, f, weight);
}

void LookupPlain(const BYTE* in, BYTE* out, int count, const BYTE (&table)[256]) {
    for (int i = 0; i < count; ++i)
        out[i] = table[in[i]];
}

#if defined(__x86_64__) || defined(__i386__)
// Row k of the table answers the bytes whose high half is k: x ^ 16k saturated up by 0x70 keeps
// bit 7 clear (and the low half as it was) only for those bytes, and a shuffle gives zero for
// any index with bit 7 set, so the sixteen rows' answers are ORed together.
RF_AVX2 void LookupAvx2(const BYTE* in, BYTE* out, int count, const BYTE (&table)[256]) {
    __m256i rows[16];
    // The shuffle looks up within each 128-bit half on its own, so both halves need a copy of the
    // sixteen entries.
    for (int k = 0; k < 16; ++k)
        rows[k] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const __m256i lift = _mm256_set1_epi8(0x70);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        __m256i result = _mm256_setzero_si256();
        for (int k = 0; k < 16; ++k) {
            // For the byte 0x3A, k 3 gives 0x0A + 0x70 = 0x7A, entry 10 of row 3, while k 2 gives
            // 0x8A and so zero. Without saturation 0xF0 + 0x70 would wrap to 0x60, clear bit 7 and
            // add a false answer.
            const __m256i index =
                _mm256_adds_epu8(_mm256_xor_si256(x, _mm256_set1_epi8(char(16 * k))), lift);
            result = _mm256_or_si256(result, _mm256_shuffle_epi8(rows[k], index));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
    }
    // The last 0 to 31 bytes go one by one: of 70 bytes, 64 are done above and 6 here.
    LookupPlain(in + i, out + i, count - i, table);
}
#endif

template <typename T>
void Median(const T* above, const T* row, const T* below, T* out, int begin, int end, int step,
            int shape) {
#if defined(__x86_64__) || defined(__i386__)
    if (VectorRowsActive())
        return MedianAvx2(above, row, below, out, begin, end, step, shape);
#endif
    MedianPlain(above, row, below, out, begin, end, step, shape);
}

// The vector form where it runs, else the plain one.
#if defined(__x86_64__) || defined(__i386__)
#define RF_EITHER_FORM(Avx2, Plain) (VectorRowsActive() ? (Avx2) : (Plain))
#else
#define RF_EITHER_FORM(Avx2, Plain) (Plain)
#endif

} // namespace

// The mode guards no other data, so a relaxed load is enough. A non-zero mode still cannot bring
// on the vector forms without AVX2.
bool VectorRowsActive() {
    return g_mode.load(std::memory_order_relaxed) != 0 && rfcpu::HasAvx2();
}

void SetVectorRowsForTesting(int mode) {
    g_mode.store(mode);
}

void MixRow(const BYTE* in, BYTE* out, int width, int step, int offset, double wr, double wb,
            double wg) {
    // A step other than 4 is handled as three samples a pixel.
    if (step == 4)
        Mix<BYTE, 4, true>(in, out, width, offset, 255, wr, wb, wg);
    else
        Mix<BYTE, 3, true>(in, out, width, offset, 255, wr, wb, wg);
}

void MixRow(const WORD* in, WORD* out, int width, int offset, double wr, double wb, double wg) {
    Mix<WORD, 4, false>(in, out, width, offset, 65535, wr, wb, wg);
}

void SaturateRow(const BYTE* in, BYTE* out, int width, double f, const int (&weight)[3]) {
    Saturate<BYTE, 3, true>(in, out, width, 255, f, weight);
}

void SaturateRow(const WORD* in, WORD* out, int width, double f, const int (&weight)[3]) {
    Saturate<WORD, 4, false>(in, out, width, 65535, f, weight);
}

} // namespace rflibrows

namespace rflibrows {

// Samples of out before begin or from end on are not written, so the edge pixels are the caller's
// to fill.
void MedianInteriorRow(const BYTE* above, const BYTE* row, const BYTE* below, BYTE* out, int begin,
                       int end, int step, int shape) {
    Median(above, row, below, out, begin, end, step, shape);
}

void MedianInteriorRow(const WORD* above, const WORD* row, const WORD* below, WORD* out, int begin,
                       int end, int step, int shape) {
    Median(above, row, below, out, begin, end, step, shape);
}

void LookupRow(const BYTE* in, BYTE* out, int count, const BYTE (&table)[256]) {
    RF_EITHER_FORM(LookupAvx2(in, out, count, table), LookupPlain(in, out, count, table));
}

void HslRow(const HSLTriple* hsl, int width, float d, float e, float f, BYTE* out) {
    // The extra parentheses hold the commas of the template arguments together; without them the
    // preprocessor would count more than two macro arguments.
    RF_EITHER_FORM((HslAvx2<BYTE, 3, true>(hsl, width, d, e, f, nullptr, out, 255.0f)),
                   (HslPlain<BYTE, 3, true>(hsl, width, d, e, f, nullptr, out, 255.0f)));
}

void HslRow(const HSLTriple* hsl, int width, float d, float e, float f, const WORD* in, WORD* out) {
    RF_EITHER_FORM((HslAvx2<WORD, 4, false>(hsl, width, d, e, f, in, out, 65535.0f)),
                   (HslPlain<WORD, 4, false>(hsl, width, d, e, f, in, out, 65535.0f)));
}

// g is red, green, blue at both depths; GainLanes reorders it for the byte layout.
void GainRow(const BYTE* in, BYTE* out, int width, const float (&g)[3]) {
    RF_EITHER_FORM((GainAvx2<BYTE, 3, true>(in, out, width, g, 255.0f)),
                   (GainPlain<BYTE, 3, true>(in, out, width, g, 255.0f)));
}

void GainRow(const WORD* in, WORD* out, int width, const float (&g)[3]) {
    RF_EITHER_FORM((GainAvx2<WORD, 4, false>(in, out, width, g, 65535.0f)),
                   (GainPlain<WORD, 4, false>(in, out, width, g, 65535.0f)));
}

void SplitToneRow(const BYTE* in, BYTE* out, int width, const SplitToneRowTables& t) {
    RF_EITHER_FORM((SplitToneAvx2<BYTE, 3, true>(in, out, width, t)),
                   (SplitTonePlain<BYTE, 3, true>(in, out, width, t)));
}

void SplitToneRow(const WORD* in, WORD* out, int width, const SplitToneRowTables& t) {
    RF_EITHER_FORM((SplitToneAvx2<WORD, 4, false>(in, out, width, t)),
                   (SplitTonePlain<WORD, 4, false>(in, out, width, t)));
}

} // namespace rflibrows
