/*
 * Runs colour conversion and demosaic steps of the RAW develop over one row, eight pixels at a
 * time. The Compose functions fold chains of tables into one, which CameraRowAvx2 and
 * OutputRowAvx2 read before or after their matrix. The demosaic rows share planes of green minus
 * colour: the green rows fill them at the sites, the diagonal and cross rows estimate further
 * values from them, and the median filters them to rebuild the pixels. These stages return the
 * column where they stopped. RawDevelopVectorRows must be true before a row function runs, since
 * none checks the processor itself.
 */
#include "develop/RawDevelopRows.h"

#include "effects/AdjustmentEffects.h"
#include "platform/win/CpuFeatures.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

bool RawDevelopVectorRows() {
#if defined(__x86_64__)
    // The processor is asked once, on the first call; the adjustment rows are asked on each call,
    // so the answer can change while the program runs.
    static const bool has = rfcpu::HasAvx2() && rfcpu::HasFma();
    return has && AdjustmentRowsInUse() != AdjustmentRows::General;
#else
    return false;
#endif
}

const char* RawDevelopRowsName() {
    return RawDevelopVectorRows() ? "AVX2+FMA" : "general";
}

namespace rawrows {

namespace {

constexpr std::size_t kTableLevels = 65536;

// Holds a value to 0 .. 65535, both before it indexes a table of kTableLevels entries and before
// it is narrowed to 16 bits, where 65536 would otherwise wrap to 0.
int Held(int x) {
    return x < 0 ? 0 : x > 65535 ? 65535 : x;
}

} // namespace

// Folds the two lookups into one per channel, so CameraRowAvx2 does a single load per value. With
// both tables null each channel's slice is the identity; without a camera curve the three slices
// are equal.
void ComposeCameraTail(const std::int32_t* workingEncode, const std::uint16_t* cameraCurve,
                       std::uint16_t* tail) {
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t v = 0; v < kTableLevels; ++v) {
            int x = int(v);
            if (workingEncode)
                x = workingEncode[x];
            // The encode table's values are signed 32-bit and may leave the range. Unheld, 70000
            // would land in the next channel's slice, or past the end for the last channel; held,
            // it reads entry 65535.
            if (cameraCurve)
                x = cameraCurve[r * kTableLevels + std::size_t(Held(x))];
            tail[r * kTableLevels + v] = std::uint16_t(Held(x));
        }
}

// The tone curve is indexed with v itself, already in range, and gives 16-bit values. The contrast
// table gives 32-bit ones, so its result is held before it indexes the decode table. The decoded
// value is not held: it goes into the matrix as a float.
void ComposeOutputHead(const std::uint16_t* toneCurves, const std::int32_t* contrast,
                       const std::int32_t* workingDecode, float* head) {
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t v = 0; v < kTableLevels; ++v) {
            int x = int(v);
            if (toneCurves)
                x = toneCurves[c * kTableLevels + std::size_t(x)];
            if (contrast)
                x = contrast[Held(x)];
            head[c * kTableLevels + v] = float(workingDecode[Held(x)]);
        }
}

void ComposeOutputTail(const std::int32_t* outputEncode, std::uint16_t* tail) {
    for (std::size_t v = 0; v < kTableLevels; ++v)
        tail[v] = std::uint16_t(Held(outputEncode[v]));
}

} // namespace rawrows

#if defined(__x86_64__)

namespace rawrows {

namespace {

// Lets the compiler emit AVX2 and FMA instructions in the marked functions alone, so the rest of
// the file still runs on processors without them. The lambdas carry it too, each being a function
// of its own.
#define RF_RAW_AVX2 __attribute__((target("avx2,fma")))

// Eight pixels' channels as 32-bit lanes.
struct Lanes {
    __m256i c[4];
};

// Eight R, G, B, A pixels of 16-bit channels to four vectors of eight 32-bit lanes.
RF_RAW_AVX2 inline Lanes Load8(const WORD* p) {
    // Within each 128-bit half, which holds two pixels, the shuffle puts equal channels side by
    // side: R0 R1 G0 G1 B0 B1 A0 A1. The permutation by `order` then interleaves the two halves.
    const __m256i group = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i s0 = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), group), order);
    const __m256i s1 = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16)), group),
        order);
    // s0: R01 R23 G01 G23 B01 B23 A01 A23 as 32-bit pairs; s1 the same of pixels 4 to 7.
    const __m256i rg = _mm256_permute4x64_epi64(_mm256_permute2x128_si256(s0, s1, 0x20), 0xD8);
    const __m256i ba = _mm256_permute4x64_epi64(_mm256_permute2x128_si256(s0, s1, 0x31), 0xD8);
    Lanes l;
    // Widening with zeros keeps samples above 32767 positive in the signed arithmetic that
    // follows.
    l.c[0] = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(rg));
    l.c[1] = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(rg, 1));
    l.c[2] = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(ba));
    l.c[3] = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(ba, 1));
    return l;
}

// Four vectors of eight 32-bit lanes, each held to 0 .. 65535, to eight R, G, B, A pixels.
RF_RAW_AVX2 inline void Store8(const Lanes& l, WORD* p) {
    // Packs and unpacks work inside 128-bit halves, so after the two interleaves p0 holds pixels
    // 0, 1, 4, 5 and p1 holds 2, 3, 6, 7; the final permutes put them back in order. The packs
    // saturate, so a lane outside 0 .. 65535 is held rather than wrapped.
    const __m256i rg = _mm256_packus_epi32(l.c[0], l.c[1]);
    const __m256i ba = _mm256_packus_epi32(l.c[2], l.c[3]);
    const __m256i t0 = _mm256_unpacklo_epi16(rg, ba);
    const __m256i t1 = _mm256_unpackhi_epi16(rg, ba);
    const __m256i p0 = _mm256_unpacklo_epi16(t0, t1);
    const __m256i p1 = _mm256_unpackhi_epi16(t0, t1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16),
                        _mm256_permute2x128_si256(p0, p1, 0x31));
}

RF_RAW_AVX2 inline __m256i Clamp16(__m256i v) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(65535));
}

// lround (halves away from zero) held to 0 .. 65535, as the general rows' Clamp16(lround(x)).
RF_RAW_AVX2 inline __m256i RoundClampPd(__m256d x) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    // Truncates, then steps one away from zero when the part cut off is at least a half: 2.5
    // becomes 3 and -2.5 becomes -3. Adding 0.5 and truncating would fail just below a half, where
    // the sum itself can round up to 1.
    const __m256d t = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d half =
        _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(x, t)), _mm256_set1_pd(0.5), _CMP_GE_OQ);
    const __m256d step = _mm256_or_pd(_mm256_set1_pd(1.0), _mm256_and_pd(x, sign));
    const __m256d r = _mm256_add_pd(t, _mm256_and_pd(half, step));
    // The hold comes before the conversion, because a double outside the 32-bit range converts to
    // the lowest integer, and a huge positive value would then end as 0 instead of 65535.
    const __m256d held =
        _mm256_min_pd(_mm256_max_pd(r, _mm256_setzero_pd()), _mm256_set1_pd(65535.0));
    // Only the low four lanes are defined; MatrixRow uses just those and fills the upper half from
    // its second call.
    return _mm256_castsi128_si256(_mm256_cvttpd_epi32(held));
}
// The same steps as RoundClampPd in single precision, where one call fills all eight lanes.
RF_RAW_AVX2 inline __m256i RoundClampPs(__m256 x) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 t = _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 half = _mm256_cmp_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(x, t)),
                                      _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    const __m256 step = _mm256_or_ps(_mm256_set1_ps(1.0f), _mm256_and_ps(x, sign));
    const __m256 r = _mm256_add_ps(t, _mm256_and_ps(half, step));
    const __m256 held =
        _mm256_min_ps(_mm256_max_ps(r, _mm256_setzero_ps()), _mm256_set1_ps(65535.0f));
    return _mm256_cvttps_epi32(held);
}

// Runs group(source, destination) on every whole group of eight pixels of the row, then on the
// last few pixels through an eight-pixel copy padded with zeros.
template <class Group>
RF_RAW_AVX2 inline void ForGroups(const WORD* source, int count, WORD* destination, Group group) {
    int x = 0;
    for (; x + 8 <= count; x += 8)
        group(source + 4 * x, destination + 4 * x);
    if (x == count)
        return;
    WORD in[32] = {}, out[32] = {};
    // A pixel is 8 bytes: with count 19 two groups run directly and the last 3 pixels, 24 bytes,
    // pass through the copy. The group thus never reads or writes past the row's end.
    std::memcpy(in, source + 4 * x, std::size_t(count - x) * 8);
    group(in, out);
    std::memcpy(destination + 4 * x, out, std::size_t(count - x) * 8);
}

// The camera matrix row r of eight pixels, in the general rows' order of sums.
RF_RAW_AVX2 inline __m256i MatrixRow(const double (&k)[4], const __m256d (&v)[2][4]) {
    // Four doubles fill a vector, so eight pixels are done as two halves, v[0] for pixels 0 to 3
    // and v[1] for 4 to 7. Regrouping the sum could change its last bit, and with it the rounding
    // of a value near a half.
    __m256i halves[2];
    for (int h = 0; h < 2; ++h) {
        __m256d s = _mm256_mul_pd(_mm256_set1_pd(k[0]), v[h][0]);
        for (int c = 1; c < 4; ++c)
            s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_set1_pd(k[c]), v[h][c]));
        halves[h] = RoundClampPd(s);
    }
    return _mm256_inserti128_si256(halves[0], _mm256_castsi256_si128(halves[1]), 1);
}

} // namespace

// The rows go in chunks: the table steps as plain loads over a chunk, the arithmetic in vector
// lanes over it, so that no vector load waits on the lookups' single stores just made (gathers
// are slower than plain loads on many processors).
constexpr int kChunk = 256;

// Each chunk goes through three passes: exposure lookups into p, the matrix into rgb, tail lookups
// into the destination. A chunk's source is read in full before its destination is written, so
// both may be the same row.
RF_RAW_AVX2 void CameraRowAvx2(const CameraRow& t, const WORD* source, int count,
                               WORD* destination) {
    // Exposure entries are 16-bit, so with the default clip of 65535 no value exceeds it and the
    // per-pixel path is not taken.
    const __m256d clip = _mm256_set1_pd(t.clip);
    alignas(32) int p[4][kChunk];
    alignas(32) int rgb[3][kChunk];
    for (int at = 0; at < count; at += kChunk, source += 4 * kChunk, destination += 4 * kChunk) {
        const int n = std::min(kChunk, count - at);
        // Rounded up to whole groups: n = 19 gives 24. As kChunk is itself a multiple of eight,
        // the padding stays inside the arrays.
        const int groups = (n + 7) / 8 * 8;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c)
                p[c][i] = t.exposure[c][source[4 * i + c]];
        // Without the zeros the padding lanes would hold leftovers of an earlier chunk or
        // uninitialised values, which could look clipped and send the group down the slow path.
        for (int i = n; i < groups; ++i)
            for (int c = 0; c < 4; ++c)
                p[c][i] = 0;
        for (int g = 0; g < groups; g += 8) {
            __m256d v[2][4];
            __m256d above = _mm256_setzero_pd();
            for (int c = 0; c < 4; ++c) {
                const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(p[c] + g));
                v[0][c] = _mm256_cvtepi32_pd(_mm256_castsi256_si128(lanes));
                v[1][c] = _mm256_cvtepi32_pd(_mm256_extracti128_si256(lanes, 1));
                // "Not less or equal" is the exact negation of CameraPixel's `<=` test. Both
                // halves gather into one mask, since it only has to tell whether any of the eight
                // pixels is above.
                above = _mm256_or_pd(above, _mm256_cmp_pd(v[0][c], clip, _CMP_NLE_UQ));
                above = _mm256_or_pd(above, _mm256_cmp_pd(v[1][c], clip, _CMP_NLE_UQ));
            }
            // One clipped channel sends the whole group through CameraPixel; its unclipped
            // neighbours come out the same there, by the plain product with the same rounding and
            // hold.
            if (_mm256_movemask_pd(above) == 0) {
                for (int r = 0; r < 3; ++r)
                    _mm256_store_si256(reinterpret_cast<__m256i*>(rgb[r] + g),
                                       MatrixRow(t.k[r], v));
                continue;
            }
            // A pixel above the white clip: the colour is rebuilt, one pixel at a time.
            for (int i = g; i < g + 8; ++i) {
                const double e[4] = {double(p[0][i]), double(p[1][i]), double(p[2][i]),
                                     double(p[3][i])};
                int o[3];
                // The same values serve as v and u, and the norm is unused without recovery.
                // Example with clip 50000 and a matrix that passes the first three channels
                // through: 60000, 30000, 10000 sum to 100000; clipped they sum to 90000, so all
                // are scaled by 10/9 to 55556, 33333, 11111.
                CameraPixel(t.k, e, e, t.clip, /*recover=*/false, 1.0, o);
                for (int r = 0; r < 3; ++r)
                    rgb[r][i] = o[r];
            }
        }
        // The matrix's values are held to 0 .. 65535 already.
        for (int i = 0; i < n; ++i) {
            // Runs to n, not groups, so the padding lanes are dropped here.
            WORD* out = destination + 4 * i;
            for (int r = 0; r < 3; ++r)
                out[r] = t.tail ? t.tail[std::size_t(r) * 65536 + std::size_t(rgb[r][i])]
                                : WORD(rgb[r][i]);
            out[3] = 0;
        }
    }
}

// Built in chunks as CameraRowAvx2, but in single precision and with three channels: the source's
// fourth is not read and the destination's is cleared. Here too the row may be converted in place.
RF_RAW_AVX2 void OutputRowAvx2(const OutputRow& t, const WORD* source, int count,
                               WORD* destination) {
    alignas(32) float linear[3][kChunk];
    alignas(32) int rgb[3][kChunk];
    for (int at = 0; at < count; at += kChunk, source += 4 * kChunk, destination += 4 * kChunk) {
        const int n = std::min(kChunk, count - at);
        const int groups = (n + 7) / 8 * 8;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                linear[c][i] = t.head[std::size_t(c) * 65536 + source[4 * i + c]];
        for (int i = n; i < groups; ++i)
            for (int c = 0; c < 3; ++c)
                linear[c][i] = 0.0f;
        for (int g = 0; g < groups; g += 8) {
            __m256 l[3];
            for (int c = 0; c < 3; ++c)
                l[c] = _mm256_load_ps(linear[c] + g);
            for (int c = 0; c < 3; ++c) {
                // The terms are added in the order 0, 1, 2; in single precision another order can
                // give a different last bit.
                __m256 v = _mm256_mul_ps(_mm256_set1_ps(t.o[c][0]), l[0]);
                v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(t.o[c][1]), l[1]));
                v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(t.o[c][2]), l[2]));
                _mm256_store_si256(reinterpret_cast<__m256i*>(rgb[c] + g), RoundClampPs(v));
            }
        }
        // RoundClampPs has left the values in 0 .. 65535, so each can index the tail directly.
        for (int i = 0; i < n; ++i) {
            WORD* out = destination + 4 * i;
            for (int c = 0; c < 3; ++c)
                out[c] = t.tail ? t.tail[rgb[c][i]] : WORD(Held(rgb[c][i]));
            out[3] = 0;
        }
    }
}

namespace {

// Channels times four factors, rounded to nearest even and held to 0 .. 65535; with `keepGreen`
// channel 3 takes channel 1 as it was.
RF_RAW_AVX2 void ScaleRow(WORD* pixels, int count, const float (&f)[3], bool keepGreen) {
    // The four factors stand twice because `scale` handles two pixels at a time. The fourth is 0
    // to clear channel 3, or 1 to pass on the green copied there.
    const __m256 factors = _mm256_setr_ps(f[0], f[1], f[2], keepGreen ? 1.0f : 0.0f, f[0], f[1],
                                          f[2], keepGreen ? 1.0f : 0.0f);
    const __m256 top = _mm256_set1_ps(65535.0f);
    const auto scale = [&](__m128i two) RF_RAW_AVX2 {
        __m256i v = _mm256_cvtepu16_epi32(two);
        // Copies lane 1 over lane 3 of each pixel before the multiplication, so channel 3 gets the
        // green as it was before its own factor.
        if (keepGreen)
            v = _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 2, 1, 0));
        const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(v), factors);
        // The conversion follows the current rounding mode, by default nearest even: 1003 times
        // 1.5 is 1504.5 and gives 1504, where RoundClampPs would give 1505.
        return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), top));
    };
    ForGroups(pixels, count, pixels, [&](const WORD* in, WORD* out) RF_RAW_AVX2 {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16));
        // The pack works by halves and yields pixels 0, 2, 1, 3; 0xD8 swaps the middle two back.
        const __m256i pa =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(scale(_mm256_castsi256_si128(a)),
                                                         scale(_mm256_extracti128_si256(a, 1))),
                                     0xD8);
        const __m256i pb =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(scale(_mm256_castsi256_si128(b)),
                                                         scale(_mm256_extracti128_si256(b, 1))),
                                     0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pa);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), pb);
    });
}

// Median without branches: for 5, 9, 2 the lower of the first two is 5, the higher held by the
// third is 2, and the larger of these is 5.
RF_RAW_AVX2 inline __m256i Median3(__m256i a, __m256i b, __m256i c) {
    return _mm256_max_epi32(_mm256_min_epi32(a, b), _mm256_min_epi32(_mm256_max_epi32(a, b), c));
}

RF_RAW_AVX2 inline __m256i Load(const int* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Takes the median along each of the four lines through the centre, then holds the centre between
// the lowest and highest of them. A lone 100 among 10s becomes 10, but a line of 100s through the
// centre keeps its value. It reads one column to each side of the group.
RF_RAW_AVX2 inline __m256i PlaneMedian(const int* const (&p)[3], int c) {
    const __m256i x = Load(p[1] + c);
    const __m256i mh = Median3(Load(p[1] + c - 1), x, Load(p[1] + c + 1));
    const __m256i mv = Median3(Load(p[0] + c), x, Load(p[2] + c));
    const __m256i md1 = Median3(Load(p[0] + c - 1), x, Load(p[2] + c + 1));
    const __m256i md2 = Median3(Load(p[0] + c + 1), x, Load(p[2] + c - 1));
    const __m256i lo = _mm256_min_epi32(_mm256_min_epi32(mh, mv), _mm256_min_epi32(md1, md2));
    const __m256i hi = _mm256_max_epi32(_mm256_max_epi32(mh, mv), _mm256_max_epi32(md1, md2));
    return Median3(lo, x, hi);
}

} // namespace

void ColorBalanceAvx2(WORD* pixels, int count, const float (&factor)[3]) {
    ScaleRow(pixels, count, factor, /*keepGreen=*/false);
}

void UndoColorBalanceAvx2(WORD* pixels, int count, const float (&reciprocal)[3]) {
    ScaleRow(pixels, count, reciprocal, /*keepGreen=*/true);
}

RF_RAW_AVX2 int Median3x3Avx2(const int* const (&a)[3], const int* const (&b)[3], int first,
                              int end, WORD* row) {
    int c = first;
    for (; c + 8 <= end; c += 8) {
        // The planes are only read, so later groups still see unfiltered differences.
        const __m256i da = PlaneMedian(a, c);
        const __m256i db = PlaneMedian(b, c);
        Lanes l = Load8(row + 4 * c);
        const __m256i g = l.c[1];
        l.c[0] = Clamp16(_mm256_sub_epi32(g, da));
        l.c[2] = Clamp16(_mm256_sub_epi32(g, db));
        // Green becomes the mean of red plus its difference and blue plus its own. This changes it
        // only where a colour was held: g = 100, da = 300, db = 0 gives red 0 and blue 100, so
        // green is (0 + 100 + 300 + 0) / 2 = 200. Store8's saturating pack holds the result.
        const __m256i sum =
            _mm256_add_epi32(_mm256_add_epi32(l.c[0], l.c[2]), _mm256_add_epi32(da, db));
        l.c[1] = _mm256_srai_epi32(sum, 1);
        Store8(l, row + 4 * c);
    }
    // With first = 2 and end = 21 the groups start at 2 and 10, and 18 is returned; a range
    // shorter than eight returns first.
    return c;
}

namespace {

// The estimate from two opposite pairs, lane by lane (BayerDemosaicStages' FindMedian).
RF_RAW_AVX2 inline __m256i Estimate(__m256i p1, __m256i p2, __m256i q1, __m256i q2) {
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(p1, p2), _mm256_add_epi32(q1, q2));
    const __m256i mean = _mm256_srai_epi32(sum, 2);
    const auto above = [&](__m256i v) RF_RAW_AVX2 { return _mm256_cmpgt_epi32(v, mean); };
    const auto below = [&](__m256i v) RF_RAW_AVX2 { return _mm256_cmpgt_epi32(mean, v); };
    const __m256i apart = _mm256_or_si256(_mm256_and_si256(_mm256_and_si256(above(p1), above(p2)),
                                                           _mm256_and_si256(below(q1), below(q2))),
                                          _mm256_and_si256(_mm256_and_si256(below(p1), below(p2)),
                                                           _mm256_and_si256(above(q1), above(q2))));
    const __m256i closer = _mm256_cmpgt_epi32(_mm256_abs_epi32(_mm256_sub_epi32(q1, q2)),
                                              _mm256_abs_epi32(_mm256_sub_epi32(p1, p2)));
    const __m256i pair =
        _mm256_blendv_epi8(_mm256_add_epi32(q1, q2), _mm256_add_epi32(p1, p2), closer);
    const __m256i top = _mm256_max_epi32(_mm256_max_epi32(p1, p2), _mm256_max_epi32(q1, q2));
    const __m256i low = _mm256_min_epi32(_mm256_min_epi32(p1, p2), _mm256_min_epi32(q1, q2));
    const __m256i middle = _mm256_sub_epi32(_mm256_sub_epi32(sum, top), low);
    return _mm256_srai_epi32(_mm256_blendv_epi8(middle, pair, apart), 1);
}

// Lanes 0, 2, 4 and 6: the sites of a group that starts on a site.
RF_RAW_AVX2 inline __m256i EvenLanes() {
    return _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0);
}

} // namespace

RF_RAW_AVX2 int DiagonalRowAvx2(const int* up, int* here, const int* down, int channel, int first,
                                int end, WORD* row) {
    // `first` must be a site: steps of eight keep its parity, so the even lanes stay on sites.
    const __m256i sites = EvenLanes();
    int c = first;
    for (; c + 8 <= end; c += 8) {
        // The pairs are the two diagonals, so the rows above and below must be readable one column
        // beyond the group on each side.
        const __m256i e =
            Estimate(Load(up + c - 1), Load(down + c + 1), Load(up + c + 1), Load(down + c - 1));
        // The masked store leaves the odd columns of the plane untouched. The pixels differ:
        // Store8 writes all eight back, the odd ones with the samples just read.
        _mm256_maskstore_epi32(here + c, sites, e);
        Lanes l = Load8(row + 4 * c);
        l.c[channel] =
            _mm256_blendv_epi8(l.c[channel], Clamp16(_mm256_sub_epi32(l.c[1], e)), sites);
        Store8(l, row + 4 * c);
    }
    return c;
}

RF_RAW_AVX2 int CrossRowAvx2(const int* const (&a)[3], const int* const (&b)[3], int* hereA,
                             int* hereB, int first, int end, WORD* row) {
    const __m256i sites = EvenLanes();
    int c = first;
    for (; c + 8 <= end; c += 8) {
        // The vertical pair against the horizontal one. The left and right neighbours are odd
        // columns, which the masked stores below skip, so they stay valid even where b[1] and
        // hereB are the same row.
        const __m256i eb =
            Estimate(Load(b[0] + c), Load(b[2] + c), Load(b[1] + c + 1), Load(b[1] + c - 1));
        const __m256i ea =
            Estimate(Load(a[0] + c), Load(a[2] + c), Load(a[1] + c + 1), Load(a[1] + c - 1));
        _mm256_maskstore_epi32(hereB + c, sites, eb);
        _mm256_maskstore_epi32(hereA + c, sites, ea);
        Lanes l = Load8(row + 4 * c);
        // Plane b belongs to channel 2 and plane a to channel 0, the same pairing as in
        // Median3x3Avx2.
        l.c[2] = _mm256_blendv_epi8(l.c[2], Clamp16(_mm256_sub_epi32(l.c[1], eb)), sites);
        l.c[0] = _mm256_blendv_epi8(l.c[0], Clamp16(_mm256_sub_epi32(l.c[1], ea)), sites);
        Store8(l, row + 4 * c);
    }
    return c;
}

namespace {

// What the green stages read around eight columns from c of the middle of five rows: the
// pixels of the columns themselves, each column's own sample t as a colour-f site, the green
// neighbours' own samples (colours cn, cs, cw), the f values two away, and the f values of the
// north, south and east neighbours.
struct Cross8 {
    Lanes centre;
    __m256i t, gn, gs, gw, ge, tn, ts, tw, te, fn, fs, fe;
};

// Loads from two columns left to two columns right of the group, c - 2 to c + 9, so the caller's
// range must stay two columns clear of the row's ends.
[[gnu::always_inline]] RF_RAW_AVX2 inline Cross8 LoadCross(const WORD* const (&rows)[5], int c,
                                                           int f, int cn, int cs, int cw) {
    const WORD* cur = rows[2];
    Cross8 x;
    x.centre = Load8(cur + 4 * c);
    const Lanes west2 = Load8(cur + 4 * (c - 2)), west1 = Load8(cur + 4 * (c - 1));
    const Lanes east1 = Load8(cur + 4 * (c + 1)), east2 = Load8(cur + 4 * (c + 2));
    const Lanes n1 = Load8(rows[1] + 4 * c), s1 = Load8(rows[3] + 4 * c);
    x.t = x.centre.c[f];
    x.gn = n1.c[cn];
    x.gs = s1.c[cs];
    x.gw = west1.c[cw];
    x.ge = east1.c[cw];
    x.tn = Load8(rows[0] + 4 * c).c[f];
    x.ts = Load8(rows[4] + 4 * c).c[f];
    x.tw = west2.c[f];
    x.te = east2.c[f];
    x.fn = n1.c[f];
    x.fs = s1.c[f];
    x.fe = east1.c[f];
    return x;
}

RF_RAW_AVX2 inline __m256i Apart(__m256i u, __m256i v) {
    return _mm256_abs_epi32(_mm256_sub_epi32(u, v));
}

// Green g at the sites of the group: into channel 1 and, as g - t, into the plane row.
RF_RAW_AVX2 inline void StoreGreen(Cross8& x, __m256i g, int* here, WORD* cur) {
    const __m256i sites = EvenLanes();
    // Both callers pass g already held to 0 .. 65535, so the plane agrees with the stored green: g
    // = 200 and t = 150 store 50.
    _mm256_maskstore_epi32(here, sites, _mm256_sub_epi32(g, x.t));
    x.centre.c[1] = _mm256_blendv_epi8(x.centre.c[1], g, sites);
    // Only the sites' greens are written: the threads on the rows around read this row's other
    // samples meanwhile, as the general rows leave them.
    alignas(32) int greens[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(greens), g);
    for (int i = 0; i < 8; i += 2)
        cur[4 * i + 1] = WORD(std::clamp(greens[i], 0, 65535));
}

} // namespace

RF_RAW_AVX2 int GreenRowAvx2(const WORD* const (&rows)[5], int* here, int f, int cn, int cs, int cw,
                             int first, int end) {
    // The rows come in as const, but the middle one is written, so its buffer must really be
    // writable.
    WORD* const cur = const_cast<WORD*>(rows[2]);
    int c = first;
    for (; c + 8 <= end; c += 8) {
        Cross8 x = LoadCross(rows, c, f, cn, cs, cw);
        const __m256i t2 = _mm256_slli_epi32(x.t, 1);
        const __m256i lh = _mm256_sub_epi32(_mm256_sub_epi32(t2, x.tw), x.te);
        const __m256i lv = _mm256_sub_epi32(_mm256_sub_epi32(t2, x.tn), x.ts);
        const __m256i dh = _mm256_add_epi32(Apart(x.gw, x.ge), _mm256_abs_epi32(lh));
        const __m256i dv = _mm256_add_epi32(Apart(x.gn, x.gs), _mm256_abs_epi32(lv));
        const __m256i horizontal = _mm256_add_epi32(
            _mm256_srai_epi32(_mm256_add_epi32(x.gw, x.ge), 1), _mm256_srai_epi32(lh, 1));
        const __m256i vertical = _mm256_add_epi32(
            _mm256_srai_epi32(_mm256_add_epi32(x.gn, x.gs), 1), _mm256_srai_epi32(lv, 1));
        const __m256i around =
            _mm256_add_epi32(_mm256_add_epi32(x.gw, x.ge), _mm256_add_epi32(x.gn, x.gs));
        const __m256i laplace = _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_sub_epi32(_mm256_slli_epi32(x.t, 2), x.tw), x.te),
            _mm256_add_epi32(x.tn, x.ts));
        const __m256i smooth =
            _mm256_add_epi32(_mm256_srai_epi32(around, 2), _mm256_srai_epi32(laplace, 3));
        // The direction with the smaller change wins: dh above dv takes the vertical value, dv
        // above dh the horizontal one, and equality keeps the smooth mean of all four neighbours.
        __m256i g = _mm256_blendv_epi8(smooth, vertical, _mm256_cmpgt_epi32(dh, dv));
        g = _mm256_blendv_epi8(g, horizontal, _mm256_cmpgt_epi32(dv, dh));
        StoreGreen(x, Clamp16(g), here + c, cur + 4 * c);
    }
    return c;
}

RF_RAW_AVX2 int EnhanceRowAvx2(const WORD* const (&rows)[5], int* here, int f, int cn, int cs,
                               int cw, int first, int end) {
    // `evens` gathers the four sites' lanes for the double arithmetic; `spread` puts each result
    // back on its site's lane and copies it to the odd lane beside it, which StoreGreen ignores.
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m256i spread = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    // The four sites' values of a vector of eight columns, in double precision.
    const auto sitesPd = [&](__m256i v) RF_RAW_AVX2 {
        return _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, evens)));
    };
    const __m256i one = _mm256_set1_epi32(1);
    const __m256d unit = _mm256_set1_pd(1.0);
    WORD* const cur = const_cast<WORD*>(rows[2]);
    int c = first;
    for (; c + 8 <= end; c += 8) {
        Cross8 x = LoadCross(rows, c, f, cn, cs, cw);
        // Moves a neighbour's green by half the change of colour f between the site and the sample
        // u: g = 100, t = 80, u = 60 gives 110.
        const auto toward = [&](__m256i g, __m256i u) RF_RAW_AVX2 {
            return _mm256_add_epi32(g, _mm256_srai_epi32(_mm256_sub_epi32(x.t, u), 1));
        };
        const __m256i vertical = Apart(x.gn, x.gs), horizontal = Apart(x.gw, x.ge);
        const auto weight = [&](__m256i u, __m256i v, __m256i across) RF_RAW_AVX2 {
            // The 1 keeps the divisor above zero on flat areas, where the weight is then 1. With
            // differences of 20 and 10 and 9 across, the sum is 40 and the weight 0.025.
            const __m256i sum = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_add_epi32(one, Apart(u, x.t)), Apart(v, x.t)), across);
            return _mm256_div_pd(unit, sitesPd(sum));
        };
        const __m256d wn = weight(x.tn, x.fn, vertical), ws = weight(x.ts, x.fs, vertical);
        // The west weight reads the east neighbour, as the general rows do.
        const __m256d ww = weight(x.tw, x.fe, horizontal), we = weight(x.te, x.fe, horizontal);
        // Numerator and divisor both add north, south, west, east in turn, since the order affects
        // the last bit of the quotient and so the truncation after it.
        __m256d num = _mm256_mul_pd(sitesPd(toward(x.gn, x.tn)), wn);
        num = _mm256_add_pd(num, _mm256_mul_pd(sitesPd(toward(x.gs, x.ts)), ws));
        num = _mm256_add_pd(num, _mm256_mul_pd(sitesPd(toward(x.gw, x.tw)), ww));
        num = _mm256_add_pd(num, _mm256_mul_pd(sitesPd(toward(x.ge, x.te)), we));
        const __m256d den = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(wn, ws), ww), we);
        // Truncates rather than rounds: 149.9 gives 149.
        const __m128i g4 = _mm256_cvttpd_epi32(_mm256_div_pd(num, den));
        const __m256i g = Clamp16(_mm256_permutevar8x32_epi32(_mm256_castsi128_si256(g4), spread));
        StoreGreen(x, g, here + c, cur + 4 * c);
    }
    return c;
}

} // namespace rawrows

#else

namespace rawrows {
// On other processors RawDevelopVectorRows is false. These four write nothing, so a call would
// leave the pixels as they were.
void CameraRowAvx2(const CameraRow&, const WORD*, int, WORD*) {}
void OutputRowAvx2(const OutputRow&, const WORD*, int, WORD*) {}
void ColorBalanceAvx2(WORD*, int, const float (&)[3]) {}
void UndoColorBalanceAvx2(WORD*, int, const float (&)[3]) {}
// Returning `first` reports that no column was done, which leaves the whole range to the general
// rows; the stubs below do the same.
int Median3x3Avx2(const int* const (&)[3], const int* const (&)[3], int first, int, WORD*) {
    return first;
}
int DiagonalRowAvx2(const int*, int*, const int*, int, int first, int, WORD*) {
    return first;
}
int CrossRowAvx2(const int* const (&)[3], const int* const (&)[3], int*, int*, int first, int,
                 WORD*) {
    return first;
}
int EnhanceRowAvx2(const WORD* const (&)[5], int*, int, int, int, int, int first, int) {
    return first;
}
int GreenRowAvx2(const WORD* const (&)[5], int*, int, int, int, int, int first, int) {
    return first;
}
} // namespace rawrows

#endif
