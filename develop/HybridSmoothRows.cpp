/*
 * Smooths eight pixels per step by moving each one toward the most similar of its five guide
 * pixels. Colours are divided by alpha first, so likeness is judged on the colour itself, and
 * multiplied by alpha again on the way out. The closer the chosen guide, the stronger the pull,
 * along a Gaussian curve. A caller asks HybridSmoothVectorRows first, then runs the row function
 * and finishes the remaining pixels itself. Builds for other processors get a row function that
 * does nothing.
 */
#include "develop/HybridSmoothRows.h"

#include "develop/PixelPlanes8.h"
#include "effects/AdjustmentEffects.h"
#include "platform/win/CpuFeatures.h"

// The processor is tested once, but the adjustment row setting is read on each call, so a later
// change of it is followed.
bool HybridSmoothVectorRows() {
    static const bool has = rfcpu::HasAvx2() && rfcpu::HasFma();
    return has && AdjustmentRowsInUse() != AdjustmentRows::General;
}

#if defined(__x86_64__)

namespace {

using namespace planes8;

// e^x for x <= 0 (the argument here is -q²/2): 2^n · e^r with |r| <= ln2 / 2, degree 6.
RF_PLANES8_AVX2 inline __m256 ExpNonPositive(__m256 x) {
    // The floor keeps the result a normal float: at -87, n is -126 and the exponent field below is
    // 1. A smaller x would push that field below zero and spoil the bits.
    x = _mm256_max_ps(x, _mm256_set1_ps(-87.f));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // ln 2 is subtracted in two parts, 0.693359375 and -0.000212194440. The first has few
    // significant bits, so its product with n is exact and r keeps its precision.
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), r);
    __m256 p = _mm256_set1_ps(1.9875691500e-4f);
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.3981999507e-3f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(8.3334519073e-3f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(4.1665795894e-2f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.6666665459e-1f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(5.0000001201e-1f));
    p = _mm256_fmadd_ps(p, _mm256_mul_ps(r, r), _mm256_add_ps(r, _mm256_set1_ps(1.f)));
    // Builds 2^n directly in the exponent bits of a float: n = -1 gives field 126, which is 0.5.
    const __m256i e =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(e));
}

template <bool Luminance>
RF_PLANES8_AVX2 long Row(const float* source, const float* const (&guides)[5], long count,
                         float* out) {
    const __m256 zero = _mm256_setzero_ps();
    long i = 0;
    // Only full groups of eight are taken: a count of 19 returns 16 and leaves three pixels to the
    // caller.
    for (; i + 8 <= count; i += 8) {
        const Pixels8 p = Load(source + 4 * i);
        const __m256 opaque = _mm256_cmp_ps(p.a, zero, _CMP_GT_OQ);
        // Transparent pixels divide to NaN or infinity; their lanes are zeroed at the end.
        const __m256 sr = _mm256_div_ps(p.r, p.a), sg = _mm256_div_ps(p.g, p.a),
                     sb = _mm256_div_ps(p.b, p.a);
        const __m256 sl = Luminance ? Luma(sr, sg, sb) : zero;
        // A bestD of -1 means that no guide has been accepted yet; real distances are never
        // negative.
        __m256 bestD = _mm256_set1_ps(-1.f), br = zero, bg = zero, bb = zero, bl = zero;
        for (const float* guide : guides) {
            const Pixels8 q = Load(guide + 4 * i);
            // A guide with zero alpha has no colour, and this mask keeps its NaN distance from
            // being chosen.
            const __m256 seen = _mm256_cmp_ps(q.a, zero, _CMP_GT_OQ);
            const __m256 gr = _mm256_div_ps(q.r, q.a), gg = _mm256_div_ps(q.g, q.a),
                         gb = _mm256_div_ps(q.b, q.a);
            __m256 d, gl = zero;
            if (Luminance) {
                gl = Luma(gr, gg, gb);
                d = Abs(_mm256_sub_ps(gl, sl));
            } else {
                d = _mm256_max_ps(
                    _mm256_max_ps(Abs(_mm256_sub_ps(gr, sr)), Abs(_mm256_sub_ps(gg, sg))),
                    Abs(_mm256_sub_ps(gb, sb)));
            }
            // The first of equals stays, as in the general rows.
            const __m256 take =
                _mm256_and_ps(seen, _mm256_or_ps(_mm256_cmp_ps(bestD, zero, _CMP_LT_OQ),
                                                 _mm256_cmp_ps(d, bestD, _CMP_LT_OQ)));
            bestD = _mm256_blendv_ps(bestD, d, take);
            if (Luminance) {
                bl = _mm256_blendv_ps(bl, gl, take);
            } else {
                br = _mm256_blendv_ps(br, gr, take);
                bg = _mm256_blendv_ps(bg, gg, take);
                bb = _mm256_blendv_ps(bb, gb, take);
            }
        }
        // With five transparent guides bestD is still -1; the weight is then masked to 0 and the
        // pixel gets no pull.
        const __m256 found = _mm256_cmp_ps(bestD, zero, _CMP_GE_OQ);
        // A difference of 0.08 gives q = 1 and a weight of about 0.61; 0.16 gives about 0.14, and
        // equal colours give 1.
        const __m256 q = _mm256_mul_ps(bestD, _mm256_set1_ps(1.f / 0.08f));
        const __m256 w = _mm256_and_ps(
            found, ExpNonPositive(_mm256_mul_ps(_mm256_set1_ps(-0.5f), _mm256_mul_ps(q, q))));
        __m256 orr, og, ob;
        if (Luminance) {
            // One shift goes to all three channels, so brightness moves while the differences
            // between channels stay, apart from clamping.
            const __m256 shift = _mm256_mul_ps(_mm256_sub_ps(bl, sl), w);
            orr = _mm256_add_ps(sr, shift), og = _mm256_add_ps(sg, shift),
            ob = _mm256_add_ps(sb, shift);
        } else {
            orr = _mm256_fmadd_ps(_mm256_sub_ps(br, sr), w, sr);
            og = _mm256_fmadd_ps(_mm256_sub_ps(bg, sg), w, sg);
            ob = _mm256_fmadd_ps(_mm256_sub_ps(bb, sb), w, sb);
        }
        // Clamping comes before the multiplication, so no colour exceeds its alpha. The opaque
        // mask then clears the NaN lanes of transparent pixels.
        const Pixels8 o{_mm256_and_ps(opaque, _mm256_mul_ps(Clamp01(orr), p.a)),
                        _mm256_and_ps(opaque, _mm256_mul_ps(Clamp01(og), p.a)),
                        _mm256_and_ps(opaque, _mm256_mul_ps(Clamp01(ob), p.a)),
                        _mm256_and_ps(opaque, p.a)};
        Store(o, out + 4 * i);
    }
    return i;
}

} // namespace

long HybridSmoothRowAvx2(const float* source, const float* const (&guides)[5], long count,
                         bool luminance, float* out) {
    return luminance ? Row<true>(source, guides, count, out)
                     : Row<false>(source, guides, count, out);
}

#else

// Zero pixels done leaves the whole row to the general code.
long HybridSmoothRowAvx2(const float*, const float* const (&)[5], long, bool, float*) {
    return 0;
}

#endif
