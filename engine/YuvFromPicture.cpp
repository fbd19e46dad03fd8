#include "engine/YuvFromPicture.h"

#include "platform/win/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 warns about the deliberately undefined registers inside its AVX-512 headers.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#define RF_YUV_VECTOR 1
#endif

namespace QorVE::impl {
namespace {

using std::uint8_t;

// The matrix's weights in 15-bit fixed point, 219 / 255 of them for luma, 224 / 255 for
// chroma (whose weights sum to zero).
struct Weights {
    int yb, yg, yr, ub, ug, ur, vb, vg, vr;
};
constexpr Weights kBt601{3208, 16519, 8414, 14392, -9535, -4857, -2340, -12052, 14392};
constexpr Weights kBt709{2032, 20127, 5983, 14392, -11094, -3298, -1319, -13073, 14392};
// 16 and 128 with half a step for rounding; chroma takes sums of four pixels, hence 17 bits.
constexpr int kYOffset = (16 << 15) + (1 << 14);
constexpr int kCOffset = (128 << 17) + (1 << 16);

inline uint8_t Luma(const Weights& w, int b, int g, int r) {
    return static_cast<uint8_t>((w.yb * b + w.yg * g + w.yr * r + kYOffset) >> 15);
}

void LumaRow(const Weights& w, const uint8_t* s, uint8_t* d, int from, int width) {
    for (int x = from; x < width; ++x)
        d[x] = Luma(w, s[4 * x], s[4 * x + 1], s[4 * x + 2]);
}

// Chroma samples from..(width+1)/2 of the rows s0 and s1 (the same row on an odd last row).
void ChromaRow(const Weights& w, const uint8_t* s0, const uint8_t* s1, uint8_t* u, uint8_t* v,
               int from, int width) {
    for (int cx = from; cx < (width + 1) / 2; ++cx) {
        const int x0 = 4 * (2 * cx);
        const int x1 = 2 * cx + 1 < width ? x0 + 4 : x0;
        const int b = s0[x0] + s0[x1] + s1[x0] + s1[x1];
        const int g = s0[x0 + 1] + s0[x1 + 1] + s1[x0 + 1] + s1[x1 + 1];
        const int r = s0[x0 + 2] + s0[x1 + 2] + s1[x0 + 2] + s1[x1 + 2];
        u[cx] = static_cast<uint8_t>((w.ub * b + w.ug * g + w.ur * r + kCOffset) >> 17);
        v[cx] = static_cast<uint8_t>((w.vb * b + w.vg * g + w.vr * r + kCOffset) >> 17);
    }
}

#ifdef RF_YUV_VECTOR

#define RF_AVX2 __attribute__((target("avx2")))

RF_AVX2 inline __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight pixels' luma sums, in order, as 32-bit values.
RF_AVX2 inline __m256i Quads(int b, int g, int r) {
    return _mm256_setr_epi16(short(b), short(g), short(r), 0, short(b), short(g), short(r), 0,
                             short(b), short(g), short(r), 0, short(b), short(g), short(r), 0);
}

RF_AVX2 inline __m256i LumaOfEight(__m256i pixels, __m256i weights) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(pixels, zero), weights);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(pixels, zero), weights);
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_hadd_epi32(lo, hi), _mm256_set1_epi32(kYOffset)), 15);
}

// packs and packus keep to 128-bit lanes: this restores the order of four 4-byte groups.
RF_AVX2 inline __m128i InOrder(__m256i packed) {
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

RF_AVX2 int LumaRowAvx2(const Weights& w, const uint8_t* s, uint8_t* d, int width) {
    const __m256i weights = Quads(w.yb, w.yg, w.yr);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i words = _mm256_packs_epi32(LumaOfEight(Load(s + 4 * x), weights),
                                                 LumaOfEight(Load(s + 4 * x + 32), weights));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                         InOrder(_mm256_packus_epi16(words, words)));
    }
    return x;
}

// The 2 x 2 sums of eight pixels of two rows: B, G, R, A words of four chroma samples, lane 0
// holding samples 0 and 1, lane 1 samples 2 and 3.
RF_AVX2 inline __m256i SumsOfFour(__m256i top, __m256i bottom) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo =
        _mm256_add_epi16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero));
    const __m256i hi =
        _mm256_add_epi16(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero));
    const __m256i first = _mm256_add_epi16(lo, _mm256_srli_si256(lo, 8));
    const __m256i second = _mm256_add_epi16(hi, _mm256_srli_si256(hi, 8));
    return _mm256_unpacklo_epi64(first, second);
}

RF_AVX2 int ChromaRowAvx2(const Weights& w, const uint8_t* s0, const uint8_t* s1, uint8_t* u,
                          uint8_t* v, int width) {
    const __m256i toU = Quads(w.ub, w.ug, w.ur);
    const __m256i toV = Quads(w.vb, w.vg, w.vr);
    const __m256i offset = _mm256_set1_epi32(kCOffset);
    const __m128i split = _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
    int cx = 0;
    for (; 2 * cx + 16 <= width; cx += 8) {
        const int x = 4 * 2 * cx;
        const __m256i a = SumsOfFour(Load(s0 + x), Load(s1 + x));           // samples 0-3
        const __m256i b = SumsOfFour(Load(s0 + x + 32), Load(s1 + x + 32)); // samples 4-7
        // Lane 0: samples 0, 1, 4, 5; lane 1: 2, 3, 6, 7.
        const __m256i us = _mm256_srai_epi32(
            _mm256_add_epi32(
                _mm256_hadd_epi32(_mm256_madd_epi16(a, toU), _mm256_madd_epi16(b, toU)), offset),
            17);
        const __m256i vs = _mm256_srai_epi32(
            _mm256_add_epi32(
                _mm256_hadd_epi32(_mm256_madd_epi16(a, toV), _mm256_madd_epi16(b, toV)), offset),
            17);
        const __m256i words = _mm256_packs_epi32(us, vs);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        // Dwords: lane 0 [u0 u1 u4 u5][v0 v1 v4 v5], lane 1 [u2 u3 u6 u7][v2 v3 v6 v7].
        const __m128i grouped = _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
        const __m128i ordered = _mm_shuffle_epi8(grouped, split);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + cx), ordered);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + cx), _mm_srli_si128(ordered, 8));
    }
    return cx;
}

#define RF_AVX512 __attribute__((target("avx512f,avx512bw")))

// The weights as 16-bit pairs for the words of (p & 0x00FF00FF) = [B, R] and
// ((p >> 8) & 0x00FF00FF) = [G, A]: one multiply-add each gives a pixel's sum in its own lane,
// in order, with no unpacking.
RF_AVX512 inline __m512i Pair(int low, int high) {
    return _mm512_set1_epi32(static_cast<int>((static_cast<unsigned>(high) << 16) |
                                              (static_cast<unsigned>(low) & 0xFFFF)));
}

RF_AVX512 int LumaRowAvx512(const Weights& w, const uint8_t* s, uint8_t* d, int width) {
    const __m512i mask = _mm512_set1_epi32(0x00FF00FF);
    const __m512i br = Pair(w.yb, w.yr), ga = Pair(w.yg, 0);
    const __m512i offset = _mm512_set1_epi32(kYOffset);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i p = _mm512_loadu_si512(s + 4 * x);
        const __m512i sum = _mm512_add_epi32(
            _mm512_madd_epi16(_mm512_and_si512(p, mask), br),
            _mm512_madd_epi16(_mm512_and_si512(_mm512_srli_epi32(p, 8), mask), ga));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(d + x),
            _mm512_cvtepi32_epi8(_mm512_srai_epi32(_mm512_add_epi32(sum, offset), 15)));
    }
    return x;
}

RF_AVX512 int ChromaRowAvx512(const Weights& w, const uint8_t* s0, const uint8_t* s1, uint8_t* u,
                              uint8_t* v, int width) {
    const __m512i mask = _mm512_set1_epi32(0x00FF00FF);
    const __m512i uBr = Pair(w.ub, w.ur), uGa = Pair(w.ug, 0);
    const __m512i vBr = Pair(w.vb, w.vr), vGa = Pair(w.vg, 0);
    const __m512i offset = _mm512_set1_epi64(kCOffset);
    int cx = 0;
    for (; 2 * cx + 16 <= width; cx += 8) {
        const int x = 4 * 2 * cx;
        const __m512i top = _mm512_loadu_si512(s0 + x), bottom = _mm512_loadu_si512(s1 + x);
        // Words of the two rows' sums, then of each pixel pair: the even lanes hold a sample's
        // [B, R] and [G, A] sums of four (at most 1020).
        __m512i br = _mm512_add_epi16(_mm512_and_si512(top, mask), _mm512_and_si512(bottom, mask));
        __m512i ga = _mm512_add_epi16(_mm512_and_si512(_mm512_srli_epi32(top, 8), mask),
                                      _mm512_and_si512(_mm512_srli_epi32(bottom, 8), mask));
        br = _mm512_add_epi16(br, _mm512_srli_epi64(br, 32));
        ga = _mm512_add_epi16(ga, _mm512_srli_epi64(ga, 32));
        // The odd lanes' sums are left in the upper halves of the 64-bit lanes, which the
        // narrowing below drops along with them.
        const __m512i us = _mm512_srai_epi32(
            _mm512_add_epi32(
                _mm512_add_epi32(_mm512_madd_epi16(br, uBr), _mm512_madd_epi16(ga, uGa)), offset),
            17);
        const __m512i vs = _mm512_srai_epi32(
            _mm512_add_epi32(
                _mm512_add_epi32(_mm512_madd_epi16(br, vBr), _mm512_madd_epi16(ga, vGa)), offset),
            17);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + cx), _mm512_cvtepi64_epi8(us));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + cx), _mm512_cvtepi64_epi8(vs));
    }
    return cx;
}

#else

int LumaRowAvx512(const Weights&, const uint8_t*, uint8_t*, int) {
    return 0;
}
int ChromaRowAvx512(const Weights&, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int) {
    return 0;
}
int LumaRowAvx2(const Weights&, const uint8_t*, uint8_t*, int) {
    return 0;
}
int ChromaRowAvx2(const Weights&, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int) {
    return 0;
}

#endif

// One pass over the picture: each pair of rows gives its two luma rows and then its chroma
// row while the pair is still in the cache. The widest vectors first, the narrower ones and the
// plain loop for what is left of each row.
void Convert(const uint8_t* top, std::ptrdiff_t pitch, int width, int height,
             uint8_t* const planes[3], const int strides[3], int widestBits, YuvMatrix matrix) {
    const Weights& w = matrix == YuvMatrix::Bt709 ? kBt709 : kBt601;
    const bool wide = widestBits >= 512 && rfcpu::HasAvx512Bw();
    const bool vector = widestBits >= 256 && rfcpu::HasAvx2();
    const auto luma = [&](int y) {
        const uint8_t* s = top + y * pitch;
        uint8_t* d = planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
        int done = wide ? LumaRowAvx512(w, s, d, width) : 0;
        if (vector)
            done += LumaRowAvx2(w, s + 4 * done, d + done, width - done);
        LumaRow(w, s, d, done, width);
    };
    for (int cy = 0; cy < (height + 1) / 2; ++cy) {
        luma(2 * cy);
        if (2 * cy + 1 < height)
            luma(2 * cy + 1);
        const uint8_t* s0 = top + 2 * cy * pitch;
        const uint8_t* s1 = 2 * cy + 1 < height ? s0 + pitch : s0;
        uint8_t* u = planes[1] + static_cast<std::ptrdiff_t>(cy) * strides[1];
        uint8_t* v = planes[2] + static_cast<std::ptrdiff_t>(cy) * strides[2];
        int done = wide ? ChromaRowAvx512(w, s0, s1, u, v, width) : 0;
        if (vector)
            done += ChromaRowAvx2(w, s0 + 8 * done, s1 + 8 * done, u + done, v + done,
                                  width - 2 * done);
        ChromaRow(w, s0, s1, u, v, done, width);
    }
}

} // namespace

void YuvFromPicture(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height,
                    std::uint8_t* const planes[3], const int strides[3], YuvMatrix matrix) {
    Convert(top, pitch, width, height, planes, strides, 512, matrix);
}

void YuvFromPictureUpTo(int widestBits, const std::uint8_t* top, std::ptrdiff_t pitch, int width,
                        int height, std::uint8_t* const planes[3], const int strides[3],
                        YuvMatrix matrix) {
    Convert(top, pitch, width, height, planes, strides, widestBits, matrix);
}

void YuvFromPicturePlain(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height,
                         std::uint8_t* const planes[3], const int strides[3], YuvMatrix matrix) {
    Convert(top, pitch, width, height, planes, strides, 0, matrix);
}

} // namespace QorVE::impl
