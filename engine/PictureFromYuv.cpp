#include "engine/PictureFromYuv.h"

#include "platform/win/CpuFeatures.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RF_YUV_VECTOR 1
#endif

namespace QorVE::impl {
namespace {

using std::uint8_t;

// Studio-range factors in 14-bit fixed point: 255 / 219 for luma; red from V, green from U and
// V, and blue from U less 1 (its whole part is added as a shift), each times 255 / 224.
struct Factors {
    int y, rv, gu, gv, bu;
};
// BT.601: 1.402, 0.344 and 0.714, 1.772; BT.709: 1.575, 0.187 and 0.468, 1.856.
constexpr Factors kBt601{19077, 26149, 6419, 13320, 16666};
constexpr Factors kBt709{19077, 29372, 3494, 8731, 18226};

// What the vector multiply-high-with-rounding gives: round(a * b / 2^15).
inline int MulHrs(int a, int b) {
    return (a * b + 0x4000) >> 15;
}

// The products below are all of one picture's samples scaled by 2^7, so that the 14-bit factors
// leave 6 bits of fraction: luma with half a step added, and the chroma sums of a sample.
struct Chroma {
    int red, green, blue;
};
inline Chroma ChromaOf(const Factors& f, int u, int v) {
    const int d = (u - 128) << 7, e = (v - 128) << 7;
    return {MulHrs(e, f.rv), MulHrs(d, f.gu) + MulHrs(e, f.gv), MulHrs(d, f.bu) + (d >> 1)};
}
inline int LumaOf(const Factors& f, int y) {
    return MulHrs((y - 16) << 7, f.y) + 32;
}
// The vector adds blue saturating at the 16-bit limit (the only sum that can pass it); the rest
// stay well inside it.
inline uint8_t Channel(int sum) {
    return static_cast<uint8_t>(std::clamp(std::min(sum, 32767) >> 6, 0, 255));
}

void Pixels(const Factors& f, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d,
            int from, int width) {
    for (int x = from; x < width; ++x) {
        const Chroma c = ChromaOf(f, u[x / 2], v[x / 2]);
        const int l = LumaOf(f, y[x]);
        d[4 * x] = Channel(l + c.blue);
        d[4 * x + 1] = Channel(l - c.green);
        d[4 * x + 2] = Channel(l + c.red);
        d[4 * x + 3] = 255;
    }
}

#ifdef RF_YUV_VECTOR

#define RF_AVX2 __attribute__((target("avx2")))

// Sixteen bytes widened to 16-bit lanes, scaled by 2^7 after the offset.
RF_AVX2 inline __m256i Scaled(__m128i bytes, int offset) {
    return _mm256_slli_epi16(
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(bytes), _mm256_set1_epi16(short(offset))), 7);
}

// Sixteen pixels of one row from their luma and the chroma sums of their eight samples (each
// repeated for its two pixels), as BGRA.
RF_AVX2 inline void StoreSixteen(__m256i lumaFactor, const uint8_t* y, __m256i red, __m256i green,
                                 __m256i blue, uint8_t* d) {
    const __m256i l = _mm256_add_epi16(
        _mm256_mulhrs_epi16(Scaled(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), 16),
                            lumaFactor),
        _mm256_set1_epi16(32));
    const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(l, blue), 6);
    const __m256i g = _mm256_srai_epi16(_mm256_sub_epi16(l, green), 6);
    const __m256i r = _mm256_srai_epi16(_mm256_add_epi16(l, red), 6);
    // Per 128-bit half: eight blues then eight greens, eight reds then eight alphas.
    const __m256i bg = _mm256_packus_epi16(b, g);
    const __m256i ra = _mm256_packus_epi16(r, _mm256_set1_epi16(255));
    const __m256i bgPairs = _mm256_unpacklo_epi8(bg, _mm256_bsrli_epi128(bg, 8));
    const __m256i raPairs = _mm256_unpacklo_epi8(ra, _mm256_bsrli_epi128(ra, 8));
    const __m256i lo = _mm256_unpacklo_epi16(bgPairs, raPairs); // pixels 0-3 and 8-11
    const __m256i hi = _mm256_unpackhi_epi16(bgPairs, raPairs); // pixels 4-7 and 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
}

// Pixels [0, n) of one or two rows that share a chroma row, n a multiple of 16 within it; the
// count done.
RF_AVX2 int RowsAvx2(const Factors& f, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                     const uint8_t* v, uint8_t* d0, uint8_t* d1, int width) {
    const __m256i lumaF = _mm256_set1_epi16(short(f.y)), redF = _mm256_set1_epi16(short(f.rv));
    const __m256i greenUF = _mm256_set1_epi16(short(f.gu)),
                  greenVF = _mm256_set1_epi16(short(f.gv));
    const __m256i blueF = _mm256_set1_epi16(short(f.bu));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i us = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
        __m128i vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
        const __m256i d = Scaled(_mm_unpacklo_epi8(us, us), 128);
        const __m256i e = Scaled(_mm_unpacklo_epi8(vs, vs), 128);
        const __m256i red = _mm256_mulhrs_epi16(e, redF);
        const __m256i green =
            _mm256_add_epi16(_mm256_mulhrs_epi16(d, greenUF), _mm256_mulhrs_epi16(e, greenVF));
        const __m256i blue =
            _mm256_add_epi16(_mm256_mulhrs_epi16(d, blueF), _mm256_srai_epi16(d, 1));
        StoreSixteen(lumaF, y0 + x, red, green, blue, d0 + 4 * x);
        if (y1)
            StoreSixteen(lumaF, y1 + x, red, green, blue, d1 + 4 * x);
    }
    return x;
}

#endif

void Convert(const uint8_t* const planes[3], const int strides[3], int width, int height,
             uint8_t* top, std::ptrdiff_t pitch, bool vector, YuvMatrix matrix) {
    vector = vector && rfcpu::HasAvx2();
    const Factors& f = matrix == YuvMatrix::Bt709 ? kBt709 : kBt601;
    for (int cy = 0; cy < (height + 1) / 2; ++cy) {
        const uint8_t* y0 = planes[0] + static_cast<std::ptrdiff_t>(2 * cy) * strides[0];
        const uint8_t* y1 = 2 * cy + 1 < height ? y0 + strides[0] : nullptr;
        const uint8_t* u = planes[1] + static_cast<std::ptrdiff_t>(cy) * strides[1];
        const uint8_t* v = planes[2] + static_cast<std::ptrdiff_t>(cy) * strides[2];
        uint8_t* d0 = top + 2 * cy * pitch;
        uint8_t* d1 = y1 ? d0 + pitch : nullptr;
        int done = 0;
#ifdef RF_YUV_VECTOR
        if (vector)
            done = RowsAvx2(f, y0, y1, u, v, d0, d1, width);
#endif
        Pixels(f, y0, u, v, d0, done, width);
        if (y1)
            Pixels(f, y1, u, v, d1, done, width);
    }
}

} // namespace

void PictureFromYuv(const std::uint8_t* const planes[3], const int strides[3], int width,
                    int height, std::uint8_t* top, std::ptrdiff_t pitch, YuvMatrix matrix) {
    Convert(planes, strides, width, height, top, pitch, true, matrix);
}

void PictureFromYuvPlain(const std::uint8_t* const planes[3], const int strides[3], int width,
                         int height, std::uint8_t* top, std::ptrdiff_t pitch, YuvMatrix matrix) {
    Convert(planes, strides, width, height, top, pitch, false, matrix);
}

} // namespace QorVE::impl
