/*
 * Computes the clarity detail and the haze removal in groups of eight pixels with AVX2, and finds
 * the part of a row whose neighbourhood is present. Both row functions divide the alpha out, work
 * on the straight colour and store it premultiplied again with the source pixel's alpha. They
 * return how many pixels they did, and on processors other than x86-64 that is 0.
 */
#include "develop/DehazeRows.h"

#include "develop/PixelPlanes8.h"

#include <algorithm>

void RenderedSpan(const D2D1ShaderImage& image, LONG y, LONG reach, LONG* from, LONG* to) {
    // A row whose neighbourhood leaves the image at the top or bottom yields an empty span.
    // Otherwise the ends move in: columns 0 to 100 of an image that wide, with a reach of 3,
    // become [3, 97).
    if (!image.pixels || y - reach < image.rect.top || y + reach >= image.rect.bottom) {
        *to = *from;
        return;
    }
    *from = std::max(*from, image.rect.left + reach);
    *to = std::min(*to, image.rect.right - reach);
}

#if defined(__x86_64__)

namespace {

using namespace planes8;

// p's colour over its alpha, or `otherwise` where the alpha is not above 0.
struct Colour8 {
    __m256 r, g, b;
};
RF_PLANES8_AVX2 inline Colour8 Unpremultiplied(const Pixels8& p, const Colour8& otherwise) {
    // Lanes with alpha 0 still go through the division; the blend then discards their infinity or
    // not-a-number.
    const __m256 seen = _mm256_cmp_ps(p.a, _mm256_setzero_ps(), _CMP_GT_OQ);
    return {_mm256_blendv_ps(otherwise.r, _mm256_div_ps(p.r, p.a), seen),
            _mm256_blendv_ps(otherwise.g, _mm256_div_ps(p.g, p.a), seen),
            _mm256_blendv_ps(otherwise.b, _mm256_div_ps(p.b, p.a), seen)};
}

// The pixel's colour c made premultiplied by a again, clamped to [0, 1]; transparent where the
// pixel is.
RF_PLANES8_AVX2 inline void StoreOut(const Colour8& c, __m256 a, float* out) {
    const __m256 opaque = _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ);
    Store({_mm256_and_ps(opaque, _mm256_mul_ps(Clamp01(c.r), a)),
           _mm256_and_ps(opaque, _mm256_mul_ps(Clamp01(c.g), a)),
           _mm256_and_ps(opaque, _mm256_mul_ps(Clamp01(c.b), a)), _mm256_and_ps(opaque, a)},
          out);
}

RF_PLANES8_AVX2 inline __m256 Max3(const Colour8& c) {
    return _mm256_max_ps(_mm256_max_ps(c.r, c.g), c.b);
}
RF_PLANES8_AVX2 inline __m256 Min3(const Colour8& c) {
    return _mm256_min_ps(_mm256_min_ps(c.r, c.g), c.b);
}

// v + gain (v - blurred): the detail raised.
RF_PLANES8_AVX2 inline __m256 Detail(__m256 v, __m256 blurred, __m256 gain) {
    return _mm256_add_ps(v, _mm256_mul_ps(gain, _mm256_sub_ps(v, blurred)));
}

// (v - veil) / t: the scene under the haze.
RF_PLANES8_AVX2 inline __m256 Scene(__m256 v, __m256 veil, __m256 t) {
    return _mm256_div_ps(_mm256_sub_ps(v, veil), t);
}

RF_PLANES8_AVX2 long ClarityRow(const float* source, const float* blur,
                                const float* const (&around)[4], const float* mask, long count,
                                float amount, float* out) {
    const Colour8 none{_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    long i = 0;
    for (; i + 8 <= count; i += 8) {
        const Pixels8 s = Load(source + 4 * i);
        const Colour8 su = Unpremultiplied(s, none);
        // A transparent blur pixel takes the source colour, so the difference is 0 and Detail
        // changes nothing there.
        const Colour8 bu = Unpremultiplied(Load(blur + 4 * i), su);
        const __m256 centre = Luma(bu.r, bu.g, bu.b);
        __m256 luma[4];
        for (int n = 0; n < 4; ++n) {
            const Pixels8 p = Load(around[n] + 4 * i);
            const Colour8 u = Unpremultiplied(p, none);
            // A transparent neighbour takes the centre's luma, so empty surroundings do not pass
            // for a strong edge.
            luma[n] = _mm256_blendv_ps(centre, Luma(u.r, u.g, u.b),
                                       _mm256_cmp_ps(p.a, _mm256_setzero_ps(), _CMP_GT_OQ));
        }
        const __m256 slope = _mm256_add_ps(Abs(_mm256_sub_ps(luma[0], luma[1])),
                                           Abs(_mm256_sub_ps(luma[2], luma[3])));
        const __m256 q = _mm256_div_ps(slope, _mm256_set1_ps(0.2f));
        const Pixels8 m = Load(mask + 4 * i);
        // Strong edges get less gain. With amount 0.5 and a mask of 1, a slope of 0 gives 0.5, a
        // slope of 0.2 gives 0.5 / 2 = 0.25 and a slope of 0.6 gives 0.5 / 10 = 0.05.
        const __m256 gain =
            _mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(amount), Luma(m.r, m.g, m.b)),
                          _mm256_add_ps(_mm256_set1_ps(1.f), _mm256_mul_ps(q, q)));
        StoreOut({Detail(su.r, bu.r, gain), Detail(su.g, bu.g, gain), Detail(su.b, bu.b, gain)},
                 s.a, out + 4 * i);
    }
    return i;
}

RF_PLANES8_AVX2 long HazeRow(const float* image, const float* level, const float* coarse,
                             long count, float strength, float* out) {
    const Colour8 none{_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    long i = 0;
    for (; i + 8 <= count; i += 8) {
        const Pixels8 p = Load(image + 4 * i);
        const Colour8 c = Unpremultiplied(p, none);
        // The fallbacks chain: the level stands in for a transparent coarse pixel, and the pixel's
        // own colour for a transparent level.
        const Colour8 l = Unpremultiplied(Load(level + 4 * i), c);
        const Colour8 k = Unpremultiplied(Load(coarse + 4 * i), l);
        // The floor of 0.001 keeps the division for t away from 0 in black areas.
        const __m256 airlight =
            _mm256_max_ps(_mm256_max_ps(Max3(l), Max3(k)), _mm256_set1_ps(1e-3f));
        const __m256 veil = _mm256_mul_ps(
            _mm256_set1_ps(strength),
            _mm256_min_ps(_mm256_max_ps(_mm256_min_ps(Min3(l), Min3(k)), _mm256_setzero_ps()),
                          airlight));
        // For a strength of 0 or more the veil is at most strength times the airlight, so t is at
        // least 1 - strength. Level and coarse both spanning 0.4 to 0.8, with strength 0.4, give a
        // veil of 0.16 and t = 0.8; a channel of 0.5 becomes 0.425 and one of 0.8 stays 0.8.
        const __m256 t = _mm256_sub_ps(_mm256_set1_ps(1.f), _mm256_div_ps(veil, airlight));
        StoreOut({Scene(c.r, veil, t), Scene(c.g, veil, t), Scene(c.b, veil, t)}, p.a, out + 4 * i);
    }
    return i;
}

} // namespace

long DehazeClarityRowAvx2(const float* source, const float* blur, const float* const (&around)[4],
                          const float* mask, long count, float amount, float* out) {
    return ClarityRow(source, blur, around, mask, count, amount, out);
}

long DehazeRowAvx2(const float* image, const float* level, const float* coarse, long count,
                   float strength, float* out) {
    return HazeRow(image, level, coarse, count, strength, out);
}

#else

long DehazeClarityRowAvx2(const float*, const float*, const float* const (&)[4], const float*, long,
                          float, float*) {
    return 0;
}

long DehazeRowAvx2(const float*, const float*, const float*, long, float, float*) {
    return 0;
}

#endif
