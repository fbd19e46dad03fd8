/*
 * Converts rows between 24-bit and 32-bit pixels, multiplies colours by alpha and divides them
 * again, sums rows under float weights, and converts 16-bit RGBA to YCbCr and back. Each AVX2
 * function works through whole blocks and reports in done how many pixels or samples it finished.
 * The public function then runs the plain loop from that point, so both must follow the same order
 * of float operations to agree at the seam. The two Lanes functions have no plain loop here: they
 * return the count and leave the rest of the row unwritten. Without an x86 target they return 0
 * and the other functions run the plain loops.
 */
#include "imaging/VectorRows.h"

#include "imaging/PixelMath.h"
#include "platform/win/CpuFeatures.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RF_VECTOR_ROWS 1
#endif

namespace rfrows {

namespace {

// No FMA in the target: a fused multiply-add rounds once where the plain loops round twice.
#define RF_AVX2 __attribute__((target("avx2")))

// Finishes a row from index from onwards. The taps are added in the order 0 to taps - 1, as in the
// vector form, because float addition gives other last bits in another order. With no taps the
// line is filled with 0.
template <typename T>
void WeightedSumTail(const T* const* rows, const float* weights, int taps, int from, int count,
                     float* line) {
    for (int i = from; i < count; ++i) {
        float acc = 0.0f;
        for (int k = 0; k < taps; ++k)
            acc += weights[k] * rows[k][i];
        line[i] = acc;
    }
}

#ifdef RF_VECTOR_ROWS

RF_AVX2 void Bgr24ToBgra32Avx2(const BYTE* s, BYTE* d, int width, int& done) {
    // Each lane spreads 12 bytes over four pixels. An index of -1 makes a zero byte, which the OR
    // with opaque turns into alpha 255.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    // Two 16-byte loads of 12 used bytes each: the second reads 4 bytes past the 8 pixels, so
    // the loop keeps 2 pixels of margin before the row's end.
    for (; x + 10 <= width; x += 8) {
        // At x = 0 the second load ends at byte 28. A row of 9 pixels has only 27 bytes, one of 10
        // has 30, so 10 is the shortest width that enters the loop.
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 12));
        const __m256i v = _mm256_set_m128i(hi, lo);
        const __m256i out = _mm256_or_si256(_mm256_shuffle_epi8(v, spread), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), out);
    }
    done = x;
}

RF_AVX2 void Bgra32ToBgr24Avx2(const BYTE* s, BYTE* d, int width, int& done) {
    // Drops every fourth byte within each lane, leaving 12 colour bytes followed by 4 zero bytes.
    const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // The two 12-byte halves side by side in the low 24 bytes.
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, gather), join);
        // A store of 16 bytes and one of 8 write exactly the 24 bytes of eight pixels, so nothing
        // past them is touched and the loop needs no margin.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x + 16),
                         _mm256_extracti128_si256(packed, 1));
    }
    done = x;
}

// Two pixels' four bytes as eight floats.
RF_AVX2 inline __m256 Floats(__m128i eightBytes) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eightBytes));
}

// Alpha is scaled first and the colour multiplied by the result, the same two roundings as in
// PremultiplyBgra32Plain. Colour 200 at alpha 128 gives about 100.4, truncated to 100.
RF_AVX2 inline __m256i PremultiplyTwo(__m128i colours, __m128i alphas, __m256 scale) {
    const __m256 f = _mm256_mul_ps(Floats(alphas), scale);
    return _mm256_cvttps_epi32(_mm256_mul_ps(Floats(colours), f));
}

RF_AVX2 void PremultiplyBgra32Avx2(const BYTE* s, BYTE* d, int width, int& done) {
    // Copies each pixel's alpha over all four of its bytes, so that colours and alphas line up for
    // the multiplication.
    const __m256i alphaOfPixel =
        _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7,
                         7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256 scale = _mm256_set1_ps(kReciprocal255f);
    // packs and packus work within 128-bit lanes: this puts the pixels back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        // Opaque pixels keep their colours: 255 times the reciprocal of 255 is 1 in float.
        if (_mm256_testc_si256(v, alphaBytes)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), v);
            // The test passes only if all eight alphas are 255; one translucent pixel sends the
            // whole block through the arithmetic below.
            continue;
        }
        const __m256i a = _mm256_shuffle_epi8(v, alphaOfPixel);
        const __m128i vLo = _mm256_castsi256_si128(v), vHi = _mm256_extracti128_si256(v, 1);
        const __m128i aLo = _mm256_castsi256_si128(a), aHi = _mm256_extracti128_si256(a, 1);
        const __m256i p01 = PremultiplyTwo(vLo, aLo, scale);
        // Floats widens only the low eight bytes, so pixels 2 and 3 are shifted down first.
        const __m256i p23 = PremultiplyTwo(_mm_srli_si128(vLo, 8), _mm_srli_si128(aLo, 8), scale);
        const __m256i p45 = PremultiplyTwo(vHi, aHi, scale);
        const __m256i p67 = PremultiplyTwo(_mm_srli_si128(vHi, 8), _mm_srli_si128(aHi, 8), scale);
        // The values lie between 0 and 255, so neither pack saturates. The pixels come out as 0 2
        // 4 6 | 1 3 5 7, which order then sorts.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(p01, p23), _mm256_packs_epi32(p45, p67));
        const __m256i colours = _mm256_permutevar8x32_epi32(bytes, order);
        // The arithmetic also ran over the alpha bytes; the blend discards those results and puts
        // the source alpha back.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x),
                            _mm256_blendv_epi8(colours, v, alphaBytes));
    }
    done = x;
}

// Each colour of two pixels times 255 / alpha (0 for alpha 0), held at 255 and truncated.
RF_AVX2 inline __m256i UnpremultiplyTwo(__m128i colours, __m128i alphas) {
    const __m256 a = Floats(alphas);
    const __m256 none = _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_EQ_OQ);
    // Dividing by a zero alpha gives infinity, and infinity times a zero colour is not a number.
    // Clearing the factor under the mask makes such pixels 0, as the plain loop does.
    const __m256 f = _mm256_andnot_ps(none, _mm256_div_ps(_mm256_set1_ps(255.0f), a));
    // A colour above its alpha would overshoot: 200 at alpha 100 makes 510, held at 255 before the
    // conversion.
    return _mm256_cvttps_epi32(
        _mm256_min_ps(_mm256_mul_ps(Floats(colours), f), _mm256_set1_ps(255.0f)));
}

RF_AVX2 void UnpremultiplyBgra32Avx2(const BYTE* s, BYTE* d, int width, int& done) {
    const __m256i alphaOfPixel =
        _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7,
                         7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        // Opaque pixels keep their colours: 255 / 255 is 1 in float.
        if (_mm256_testc_si256(v, alphaBytes)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), v);
            continue;
        }
        const __m256i a = _mm256_shuffle_epi8(v, alphaOfPixel);
        const __m128i vLo = _mm256_castsi256_si128(v), vHi = _mm256_extracti128_si256(v, 1);
        const __m128i aLo = _mm256_castsi256_si128(a), aHi = _mm256_extracti128_si256(a, 1);
        // From here the steps match the premultiplying loop: two pixels at a time, packed within
        // lanes, reordered, and the source alpha blended back.
        const __m256i p01 = UnpremultiplyTwo(vLo, aLo);
        const __m256i p23 = UnpremultiplyTwo(_mm_srli_si128(vLo, 8), _mm_srli_si128(aLo, 8));
        const __m256i p45 = UnpremultiplyTwo(vHi, aHi);
        const __m256i p67 = UnpremultiplyTwo(_mm_srli_si128(vHi, 8), _mm_srli_si128(aHi, 8));
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(p01, p23), _mm256_packs_epi32(p45, p67));
        const __m256i colours = _mm256_permutevar8x32_epi32(bytes, order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x),
                            _mm256_blendv_epi8(colours, v, alphaBytes));
    }
    done = x;
}

// Reads exactly eight samples, 8 bytes here and 16 in the WORD overload, so the weighted sum can
// run up to the last full block without reading past the row.
RF_AVX2 inline __m256 EightFloats(const BYTE* p) {
    return Floats(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

RF_AVX2 inline __m256 EightFloats(const WORD* p) {
    return _mm256_cvtepi32_ps(
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

// Four vectors of accumulators per pass keep the sums in registers across all taps.
template <typename T>
RF_AVX2 void WeightedRowSumAvx2(const T* const* rows, const float* weights, int taps, int count,
                                float* line, int& done) {
    int i = 0;
    // For count = 77 this loop takes samples 0 to 63, the next one 64 to 71, and the last 5 are
    // left to WeightedSumTail.
    for (; i + 32 <= count; i += 32) {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < taps; ++k) {
            const __m256 w = _mm256_set1_ps(weights[k]);
            const T* r = rows[k] + i;
            // Multiply and add stay separate instructions, so each tap rounds twice, as in the
            // tail.
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(w, EightFloats(r)));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(w, EightFloats(r + 8)));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(w, EightFloats(r + 16)));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(w, EightFloats(r + 24)));
        }
        _mm256_storeu_ps(line + i, a0);
        _mm256_storeu_ps(line + i + 8, a1);
        _mm256_storeu_ps(line + i + 16, a2);
        _mm256_storeu_ps(line + i + 24, a3);
    }
    for (; i + 8 <= count; i += 8) {
        __m256 a = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k)
            a = _mm256_add_ps(a,
                              _mm256_mul_ps(_mm256_set1_ps(weights[k]), EightFloats(rows[k] + i)));
        _mm256_storeu_ps(line + i, a);
    }
    done = i;
}

// One plane of RGBToYCbCr16 for eight pixels: the samples made signed (less 32768) so that one
// multiply-add per pair of channels takes them, the 32768s folded into the constant.
RF_AVX2 inline __m128i YCbCrPlane(__m256i a, __m256i b, __m256i weights, int constant) {
    const __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(a, weights),
                                           _mm256_madd_epi16(b, weights)); // 0 1 4 5 | 2 3 6 7
    const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(constant)), 14);
    const __m256i ordered =
        _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    return _mm256_castsi256_si128(
        _mm256_permute4x64_epi64(_mm256_packus_epi32(ordered, ordered), 0x08));
}

RF_AVX2 void RgbaToYCbCr16Avx2(const WORD* source, WORD* y, WORD* cb, WORD* cr, int count,
                               int& done) {
    // Flipping the top bit subtracts 32768, which brings 0..65535 into the signed 16-bit range
    // that the multiply-add expects.
    const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i toY = _mm256_setr_epi16(4899, 9617, 1868, 0, 4899, 9617, 1868, 0, 4899, 9617,
                                          1868, 0, 4899, 9617, 1868, 0);
    const __m256i toCb = _mm256_setr_epi16(-2765, -5427, 8192, 0, -2765, -5427, 8192, 0, -2765,
                                           -5427, 8192, 0, -2765, -5427, 8192, 0);
    const __m256i toCr = _mm256_setr_epi16(8192, -6860, -1332, 0, 8192, -6860, -1332, 0, 8192,
                                           -6860, -1332, 0, 8192, -6860, -1332, 0);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i a = _mm256_xor_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * i)), sign);
        const __m256i b = _mm256_xor_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * i + 16)), sign);
        // Y's weights sum to 16384, Cb's and Cr's to 0.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i),
                         YCbCrPlane(a, b, toY, 16384 * 32768 + 8192));
        // 536879103 is 32768 * 16384 + 8191: the chroma midpoint plus a rounding term just under
        // one half. Pure blue gives 8192 * 65535 + 536879103 = 1073741823, which shifts down to
        // 65535. The sample offset needs no correction because the weights cancel it.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + i), YCbCrPlane(a, b, toCb, 536879103));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + i), YCbCrPlane(a, b, toCr, 536879103));
    }
    done = i;
}

RF_AVX2 inline __m256i EightInts(const WORD* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Keeps the low 32 bits of each product. The largest use, 29032 times a chroma offset of at most
// 32768 in size, is about 951 million and fits.
RF_AVX2 inline __m256i TimesEach(int k, __m256i v) {
    return _mm256_mullo_epi32(_mm256_set1_epi32(k), v);
}

RF_AVX2 void YCbCrToRgba16Avx2(const WORD* y, const WORD* cb, const WORD* cr, WORD* target,
                               int count, int& done) {
    const __m256i half = _mm256_set1_epi32(32768);
    const __m256i round = _mm256_set1_epi32(8192);
    const __m256i top = _mm256_set1_epi32(65535);
    const __m256i zero = _mm256_setzero_si256();
    // A lambda is a function of its own, so it has to carry the AVX2 target itself to use these
    // intrinsics. The shift is arithmetic, so negative terms are rounded to nearest as well.
    const auto term = [&](__m256i v)
                          RF_AVX2 { return _mm256_srai_epi32(_mm256_add_epi32(v, round), 14); };
    // Clamping must come before the channels are merged: a value above 65535 or below 0 would
    // spill into the neighbouring 16 bits.
    const auto held = [&](__m256i v)
                          RF_AVX2 { return _mm256_max_epi32(_mm256_min_epi32(v, top), zero); };
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i luma = EightInts(y + i);
        const __m256i xb = _mm256_sub_epi32(EightInts(cb + i), half);
        const __m256i xr = _mm256_sub_epi32(EightInts(cr + i), half);
        // With y = 40000 and cr = 42768, xr is 10000, the term is (229700000 + 8192) >> 14 = 14020
        // and red becomes 54020.
        const __m256i r = held(_mm256_add_epi32(luma, term(TimesEach(22970, xr))));
        // Both chroma products are added before the shift, so green is rounded once, not twice.
        const __m256i g = held(_mm256_add_epi32(
            luma, term(_mm256_add_epi32(TimesEach(-5638, xb), TimesEach(-11700, xr)))));
        const __m256i b = held(_mm256_add_epi32(luma, term(TimesEach(29032, xb))));
        // In little-endian memory the low half comes first: rg holds R then G, ba holds B then an
        // alpha of 65535.
        const __m256i rg = _mm256_or_si256(r, _mm256_slli_epi32(g, 16));
        const __m256i ba = _mm256_or_si256(b, opaque);
        const __m256i lo = _mm256_unpacklo_epi32(rg, ba); // pixels 0 1 | 4 5
        const __m256i hi = _mm256_unpackhi_epi32(rg, ba); // pixels 2 3 | 6 7
        // Selector 0x20 joins the low lanes into pixels 0 to 3, and 0x31 below joins the high
        // lanes into 4 to 7.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 4 * i),
                            _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 4 * i + 16),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    done = i;
}

#endif

} // namespace

bool VectorFormsActive() {
    return rfcpu::HasAvx2();
}

// __restrict promises the compiler that source and target do not overlap.
void Bgr24ToBgra32Plain(const BYTE* __restrict s, BYTE* __restrict d, int width) {
    for (int x = 0; x < width; ++x) {
        d[4 * x] = s[3 * x];
        d[4 * x + 1] = s[3 * x + 1];
        d[4 * x + 2] = s[3 * x + 2];
        d[4 * x + 3] = 255;
    }
}

void Bgra32ToBgr24Plain(const BYTE* __restrict s, BYTE* __restrict d, int width) {
    for (int x = 0; x < width; ++x) {
        d[3 * x] = s[4 * x];
        d[3 * x + 1] = s[4 * x + 1];
        d[3 * x + 2] = s[4 * x + 2];
    }
}

void PremultiplyBgra32Plain(const BYTE* __restrict s, BYTE* __restrict d, int width) {
    for (int x = 0; x < width; ++x) {
        const float f = s[4 * x + 3] * kReciprocal255f;
        // The cast truncates, which the vector form matches by converting with truncation.
        d[4 * x] = static_cast<BYTE>(s[4 * x] * f);
        d[4 * x + 1] = static_cast<BYTE>(s[4 * x + 1] * f);
        d[4 * x + 2] = static_cast<BYTE>(s[4 * x + 2] * f);
        d[4 * x + 3] = s[4 * x + 3];
    }
}

void UnpremultiplyBgra32Plain(const BYTE* __restrict s, BYTE* __restrict d, int width) {
    for (int x = 0; x < width; ++x) {
        const BYTE a = s[4 * x + 3];
        // Alpha 0 gets factor 0, so the pixel's colours become 0 instead of coming from a division
        // by zero.
        const float f = a != 0 ? 255.0f / a : 0.0f;
        for (int c = 0; c < 3; ++c)
            d[4 * x + c] = static_cast<BYTE>(std::min(s[4 * x + c] * f, 255.0f));
        d[4 * x + 3] = a;
    }
}

void WeightedRowSumPlain(const BYTE* const* rows, const float* weights, int taps, int count,
                         float* line) {
    WeightedSumTail(rows, weights, taps, 0, count, line);
}

void WeightedRowSumPlain(const WORD* const* rows, const float* weights, int taps, int count,
                         float* line) {
    WeightedSumTail(rows, weights, taps, 0, count, line);
}

#ifdef RF_VECTOR_ROWS

void Bgr24ToBgra32(const BYTE* s, BYTE* d, int width) {
    int done = 0;
    if (rfcpu::HasAvx2())
        Bgr24ToBgra32Avx2(s, d, width, done);
    // The offsets differ because source pixels take 3 bytes and target pixels 4. For width 20 the
    // vector loop stops at 16 and 4 pixels remain; with no AVX2 done stays 0 and the plain loop
    // takes the whole row.
    Bgr24ToBgra32Plain(s + 3 * done, d + 4 * done, width - done);
}

void Bgra32ToBgr24(const BYTE* s, BYTE* d, int width) {
    int done = 0;
    if (rfcpu::HasAvx2())
        Bgra32ToBgr24Avx2(s, d, width, done);
    Bgra32ToBgr24Plain(s + 4 * done, d + 3 * done, width - done);
}

void PremultiplyBgra32(const BYTE* s, BYTE* d, int width) {
    int done = 0;
    if (rfcpu::HasAvx2())
        PremultiplyBgra32Avx2(s, d, width, done);
    PremultiplyBgra32Plain(s + 4 * done, d + 4 * done, width - done);
}

void UnpremultiplyBgra32(const BYTE* s, BYTE* d, int width) {
    int done = 0;
    if (rfcpu::HasAvx2())
        UnpremultiplyBgra32Avx2(s, d, width, done);
    UnpremultiplyBgra32Plain(s + 4 * done, d + 4 * done, width - done);
}

void WeightedRowSum(const BYTE* const* rows, const float* weights, int taps, int count,
                    float* line) {
    int done = 0;
    if (rfcpu::HasAvx2())
        WeightedRowSumAvx2(rows, weights, taps, count, line, done);
    // The start index is passed on instead of advanced pointers, because rows is an array of row
    // pointers that would each need moving.
    WeightedSumTail(rows, weights, taps, done, count, line);
}

void WeightedRowSum(const WORD* const* rows, const float* weights, int taps, int count,
                    float* line) {
    int done = 0;
    if (rfcpu::HasAvx2())
        WeightedRowSumAvx2(rows, weights, taps, count, line, done);
    WeightedSumTail(rows, weights, taps, done, count, line);
}

// Returns how many pixels from the start were converted, a multiple of 8: 16 for count = 21, and 0
// if count is below 8 or the processor lacks AVX2. The planes are not written beyond that.
int RgbaToYCbCr16Lanes(const WORD* source, WORD* y, WORD* cb, WORD* cr, int count) {
    int done = 0;
    if (rfcpu::HasAvx2())
        RgbaToYCbCr16Avx2(source, y, cb, cr, count, done);
    return done;
}

// The count returned follows the same rule as in RgbaToYCbCr16Lanes; target pixels past it are
// untouched.
int YCbCrToRgba16Lanes(const WORD* y, const WORD* cb, const WORD* cr, WORD* target, int count) {
    int done = 0;
    if (rfcpu::HasAvx2())
        YCbCrToRgba16Avx2(y, cb, cr, target, count, done);
    return done;
}

#else

// Returning 0 reports that no pixel was converted, so a caller that continues from the returned
// count handles the whole row.
int RgbaToYCbCr16Lanes(const WORD*, WORD*, WORD*, WORD*, int) {
    return 0;
}

int YCbCrToRgba16Lanes(const WORD*, const WORD*, const WORD*, WORD*, int) {
    return 0;
}

void Bgr24ToBgra32(const BYTE* s, BYTE* d, int width) {
    Bgr24ToBgra32Plain(s, d, width);
}
void Bgra32ToBgr24(const BYTE* s, BYTE* d, int width) {
    Bgra32ToBgr24Plain(s, d, width);
}
void PremultiplyBgra32(const BYTE* s, BYTE* d, int width) {
    PremultiplyBgra32Plain(s, d, width);
}
void UnpremultiplyBgra32(const BYTE* s, BYTE* d, int width) {
    UnpremultiplyBgra32Plain(s, d, width);
}
void WeightedRowSum(const BYTE* const* rows, const float* weights, int taps, int count,
                    float* line) {
    WeightedRowSumPlain(rows, weights, taps, count, line);
}
void WeightedRowSum(const WORD* const* rows, const float* weights, int taps, int count,
                    float* line) {
    WeightedRowSumPlain(rows, weights, taps, count, line);
}

#endif

} // namespace rfrows
