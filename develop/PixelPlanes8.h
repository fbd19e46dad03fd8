// Eight premultiplied RGBA float pixels as four planes of AVX2 lanes, and the few steps the
// develop filters' vector rows share. For files compiled for x86-64 only; every function is for
// processors with AVX2 and FMA (the callers check).
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#define RF_PLANES8_AVX2 __attribute__((target("avx2,fma")))

namespace planes8 {
struct Pixels8 {
    __m256 r, g, b, a;
};

// The low and high pairs of floats of each half of x and y.
RF_PLANES8_AVX2 inline __m256 Low(__m256 x, __m256 y) {
    return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(x), _mm256_castps_pd(y)));
}
RF_PLANES8_AVX2 inline __m256 High(__m256 x, __m256 y) {
    return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(x), _mm256_castps_pd(y)));
}

// Eight RGBA pixels as four planes; the lanes come out in the order 0 2 4 6 1 3 5 7, which
// Store puts back.
RF_PLANES8_AVX2 inline Pixels8 Load(const float* p) {
    const __m256 a0 = _mm256_loadu_ps(p), a1 = _mm256_loadu_ps(p + 8);
    const __m256 a2 = _mm256_loadu_ps(p + 16), a3 = _mm256_loadu_ps(p + 24);
    const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
    const __m256 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
    return {Low(t0, t2), High(t0, t2), Low(t1, t3), High(t1, t3)};
}

RF_PLANES8_AVX2 inline void Store(const Pixels8& v, float* p) {
    const __m256 t0 = Low(v.r, v.g), t2 = High(v.r, v.g), t1 = Low(v.b, v.a), t3 = High(v.b, v.a);
    const __m256 x0 = _mm256_unpacklo_ps(t0, t1), y0 = _mm256_unpackhi_ps(t0, t1);
    const __m256 x1 = _mm256_unpacklo_ps(t2, t3), y1 = _mm256_unpackhi_ps(t2, t3);
    _mm256_storeu_ps(p, _mm256_unpacklo_ps(x0, y0));
    _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(x0, y0));
    _mm256_storeu_ps(p + 16, _mm256_unpacklo_ps(x1, y1));
    _mm256_storeu_ps(p + 24, _mm256_unpackhi_ps(x1, y1));
}

RF_PLANES8_AVX2 inline __m256 Luma(__m256 r, __m256 g, __m256 b) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.299f), r),
                                       _mm256_mul_ps(_mm256_set1_ps(0.587f), g)),
                         _mm256_mul_ps(_mm256_set1_ps(0.114f), b));
}

RF_PLANES8_AVX2 inline __m256 Abs(__m256 v) {
    return _mm256_andnot_ps(_mm256_set1_ps(-0.f), v);
}

RF_PLANES8_AVX2 inline __m256 Clamp01(__m256 v) {
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.f));
}

} // namespace planes8

#endif
