#include "platform/d2d/FastRows.h"

#include "platform/d2d/Compositing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__) || defined(__i386__)
// GCC 12 warns about the deliberately undefined registers inside its AVX-512 headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define RF_HAVE_X86 1
#define RF_AVX2 __attribute__((target("avx2")))
#endif

namespace rfd2d {

namespace {

std::atomic<bool> g_enabled{true};

bool HasAvx2() {
#if defined(RF_HAVE_X86)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

constexpr float k8 = 1.f / 255.f;
// The general path works in chunks of this many pixels on the stack.
constexpr LONG kChunk = 64;

} // namespace

bool FastPathsEnabled() {
    return g_enabled.load(std::memory_order_relaxed);
}
void SetFastPathsEnabled(bool enabled) {
    g_enabled = enabled;
}
bool FastRowsActive() {
    return HasAvx2() && FastPathsEnabled();
}

UINT32 PackBgra8(const float* rgba) {
    BYTE b[4];
    StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, rgba, 1, b);
    return UINT32(b[0]) | UINT32(b[1]) << 8 | UINT32(b[2]) << 16 | UINT32(b[3]) << 24;
}

void FillBgra8(BYTE* row, LONG count, UINT32 pixel) {
    for (LONG i = 0; i < count; ++i)
        std::memcpy(row + 4 * std::size_t(i), &pixel, 4);
}

// --- the general paths, chunk by chunk ------------------------------------------------------

namespace {

void OverStoreGeneral(const float* src, BYTE* dst, LONG count) {
    float d[kChunk * 4];
    for (LONG i = 0; i < count; i += kChunk) {
        const LONG n = std::min(kChunk, count - i);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, dst + 4 * i, n, d);
        CompositeRow(D2D1_COMPOSITE_MODE_SOURCE_OVER, src + 4 * i, d, n);
        StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, d, n, dst + 4 * i);
    }
}

void OverGeneral(const BYTE* src, bool opaque, float k, BYTE* dst, LONG count) {
    float s[kChunk * 4], d[kChunk * 4];
    const D2D1_ALPHA_MODE alpha = opaque ? D2D1_ALPHA_MODE_IGNORE : D2D1_ALPHA_MODE_PREMULTIPLIED;
    for (LONG i = 0; i < count; i += kChunk) {
        const LONG n = std::min(kChunk, count - i);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, alpha, src + 4 * i, n, s);
        if (k < 1.f)
            for (LONG j = 0; j < n * 4; ++j)
                s[j] *= k;
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, dst + 4 * i, n, d);
        CompositeRow(D2D1_COMPOSITE_MODE_SOURCE_OVER, s, d, n);
        StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, d, n, dst + 4 * i);
    }
}

// The blend effect's mode for a combination other than source-over.
D2D1_BLEND_MODE BlendModeOf(Combine8 op) {
    switch (op) {
    case Combine8::Multiply:
        return D2D1_BLEND_MODE_MULTIPLY;
    case Combine8::Darken:
        return D2D1_BLEND_MODE_DARKEN;
    case Combine8::Lighten:
        return D2D1_BLEND_MODE_LIGHTEN;
    case Combine8::Exclusion:
        return D2D1_BLEND_MODE_EXCLUSION;
    case Combine8::Screen:
    case Combine8::SourceOver:
        break;
    }
    return D2D1_BLEND_MODE_SCREEN;
}

void CombineGeneral(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out, LONG count) {
    float s[kChunk * 4], d[kChunk * 4];
    for (LONG i = 0; i < count; i += kChunk) {
        const LONG n = std::min(kChunk, count - i);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, below + 4 * i, n, d);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, above + 4 * i, n, s);
        if (op == Combine8::SourceOver)
            CompositeRow(D2D1_COMPOSITE_MODE_SOURCE_OVER, s, d, n);
        else
            BlendRow(BlendModeOf(op), s, d, d, n, 0, 0);
        StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, d, n, out + 4 * i);
    }
}

bool InsideSource(const AffineSample8& s, float sx, float sy) {
    return sx >= s.srcRect.left && sx < s.srcRect.right && sy >= s.srcRect.top &&
           sy < s.srcRect.bottom;
}

void SampleAffineGeneral(const AffineSample8& s, LONG y, LONG x0, LONG x1, BYTE* dst) {
    float src[kChunk * 4], d[kChunk * 4];
    for (LONG x = x0; x < x1; x += kChunk) {
        const LONG n = std::min(kChunk, x1 - x);
        for (LONG i = 0; i < n; ++i)
            AffineSamplePixel(s, x + i, y, src + 4 * i);
        BYTE* row = dst + 4 * std::size_t(x - x0);
        if (s.over) {
            LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, row, n, d);
            CompositeRow(D2D1_COMPOSITE_MODE_SOURCE_OVER, src, d, n);
            StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, d, n, row);
        } else {
            StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, src, n, row);
        }
    }
}

} // namespace

void AffineSamplePixel(const AffineSample8& s, LONG x, LONG y, float* out) {
    float sx, sy;
    AffinePosition(s.t, x, y, &sx, &sy);
    if (!InsideSource(s, sx, sy)) {
        out[0] = out[1] = out[2] = out[3] = 0.f;
        return;
    }
    BilinearAt8(s.base, s.pitch, s.opaque, s.reach, sx, sy, s.opacity, out);
}

// --- the vector bodies --------------------------------------------------------------------------

#if defined(RF_HAVE_X86)
namespace {

// Two BGRA pixels as eight floats, channel order kept (the operations here treat colour
// channels alike, and alpha stays in lane 3 of each pixel).
RF_AVX2 inline __m256 Load2(const BYTE* p) {
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b)), _mm256_set1_ps(k8));
}
RF_AVX2 inline __m256 Alpha2(__m256 v) {
    return _mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3));
}
RF_AVX2 inline __m256i Quantise(__m256 v) {
    // max(v, 0) answers 0 for NaN, as the scalar store does.
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.f));
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.f)), _mm256_set1_ps(0.5f)));
}
// Eight pixels held as four pairs (pixels 0-1, 2-3, 4-5, 6-7) stored as 32 bytes.
RF_AVX2 inline void Store8(BYTE* p, __m256 a, __m256 b, __m256 c, __m256 d) {
    const __m256i ab = _mm256_packs_epi32(Quantise(a), Quantise(b));
    const __m256i cd = _mm256_packs_epi32(Quantise(c), Quantise(d));
    const __m256i bytes = _mm256_packus_epi16(ab, cd);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(bytes, order));
}
RF_AVX2 inline __m256 Over(__m256 s, __m256 d) {
    return _mm256_add_ps(s, _mm256_mul_ps(d, _mm256_sub_ps(_mm256_set1_ps(1.f), Alpha2(s))));
}

RF_AVX2 LONG OverStoreAvx2(const float* src, BYTE* dst, LONG count) {
    LONG i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 o[4];
        for (int k = 0; k < 4; ++k) {
            // Float pixels are RGBA; the 8-bit side is BGRA: swap red and blue of the source.
            __m256 s = _mm256_loadu_ps(src + 4 * (i + 2 * k));
            s = _mm256_permute_ps(s, _MM_SHUFFLE(3, 0, 1, 2));
            o[k] = Over(s, Load2(dst + 4 * (i + 2 * k)));
        }
        Store8(dst + 4 * i, o[0], o[1], o[2], o[3]);
    }
    return i;
}

RF_AVX2 LONG OverAvx2(const BYTE* src, bool opaque, float k, BYTE* dst, LONG count,
                      bool dstTransparent) {
    const __m256 kk = _mm256_set1_ps(k);
    const bool scale = k < 1.f;
    LONG i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 o[4];
        for (int j = 0; j < 4; ++j) {
            __m256 s = Load2(src + 4 * (i + 2 * j));
            if (opaque)
                s = _mm256_blend_ps(s, _mm256_set1_ps(1.f), 0x88);
            if (scale)
                s = _mm256_mul_ps(s, kk);
            o[j] = Over(s, dstTransparent ? _mm256_setzero_ps() : Load2(dst + 4 * (i + 2 * j)));
        }
        Store8(dst + 4 * i, o[0], o[1], o[2], o[3]);
    }
    return i;
}

// One blend mode on two pixels: s above, d below, with each pixel's alpha broadcast.
template <Combine8 op>
RF_AVX2 inline __m256 Combine2(__m256 s, __m256 d) {
    const __m256 one = _mm256_set1_ps(1.f);
    const __m256 sa = Alpha2(s), da = Alpha2(d);
    if constexpr (op == Combine8::SourceOver) {
        return _mm256_add_ps(s, _mm256_mul_ps(d, _mm256_sub_ps(one, sa)));
    } else if constexpr (op == Combine8::Screen) {
        // Its alpha formula is the colour formula on the alphas.
        return _mm256_sub_ps(_mm256_add_ps(s, d), _mm256_mul_ps(s, d));
    } else {
        const __m256 alpha = _mm256_sub_ps(_mm256_add_ps(sa, da), _mm256_mul_ps(sa, da));
        __m256 c;
        if constexpr (op == Combine8::Multiply) {
            c = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(s, d), _mm256_mul_ps(s, _mm256_sub_ps(one, da))),
                _mm256_mul_ps(d, _mm256_sub_ps(one, sa)));
        } else if constexpr (op == Combine8::Darken || op == Combine8::Lighten) {
            const __m256 a = _mm256_mul_ps(s, da), b = _mm256_mul_ps(d, sa);
            const __m256 m = op == Combine8::Darken ? _mm256_min_ps(a, b) : _mm256_max_ps(a, b);
            c = _mm256_add_ps(_mm256_add_ps(m, _mm256_mul_ps(s, _mm256_sub_ps(one, da))),
                              _mm256_mul_ps(d, _mm256_sub_ps(one, sa)));
        } else {
            c = _mm256_sub_ps(_mm256_add_ps(s, d),
                              _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(2.f), s), d));
        }
        return _mm256_blend_ps(c, alpha, 0x88);
    }
}

template <Combine8 op>
RF_AVX2 LONG CombineAvx2(const BYTE* below, const BYTE* above, BYTE* out, LONG count) {
    LONG i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 o[4];
        for (int j = 0; j < 4; ++j)
            o[j] = Combine2<op>(Load2(above + 4 * (i + 2 * j)), Load2(below + 4 * (i + 2 * j)));
        Store8(out + 4 * i, o[0], o[1], o[2], o[3]);
    }
    return i;
}

RF_AVX2 LONG CombineDispatch(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out,
                             LONG count) {
    switch (op) {
    case Combine8::SourceOver:
        return CombineAvx2<Combine8::SourceOver>(below, above, out, count);
    case Combine8::Screen:
        return CombineAvx2<Combine8::Screen>(below, above, out, count);
    case Combine8::Multiply:
        return CombineAvx2<Combine8::Multiply>(below, above, out, count);
    case Combine8::Darken:
        return CombineAvx2<Combine8::Darken>(below, above, out, count);
    case Combine8::Lighten:
        return CombineAvx2<Combine8::Lighten>(below, above, out, count);
    case Combine8::Exclusion:
        return CombineAvx2<Combine8::Exclusion>(below, above, out, count);
    }
    return 0;
}

// Byte shift of eight gathered BGRA pixels as unscaled floats.
RF_AVX2 inline __m256 ChannelRaw(__m256i px, int shift) {
    if (shift == 24)
        return _mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24));
    return _mm256_cvtepi32_ps(
        _mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32(0xFF)));
}
// Channel c (byte index) of eight gathered BGRA pixels as floats scaled to [0, 1].
RF_AVX2 inline __m256 Channel(__m256i px, int shift) {
    const __m256i v = _mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32(0xFF));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(k8));
}
RF_AVX2 inline __m256 Lerp(__m256 a, __m256 b, __m256 t) {
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}
RF_AVX2 inline __m256i clamp(__m256i v, __m256i lo, __m256i hi) {
    return _mm256_min_epi32(_mm256_max_epi32(v, lo), hi);
}
// Source positions of four pixel centres, as the scalar AffinePosition computes them.
RF_AVX2 inline __m128 Positions4(LONG x, double a, double row, double iw) {
    const __m256d cx = _mm256_add_pd(
        _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))),
        _mm256_set1_pd(0.5));
    const __m256d p = _mm256_add_pd(_mm256_mul_pd(cx, _mm256_set1_pd(a)), _mm256_set1_pd(row));
    return _mm256_cvtpd_ps(_mm256_mul_pd(p, _mm256_set1_pd(iw)));
}

RF_AVX2 LONG SampleAffineAvx2(const AffineSample8& s, LONG y, LONG x0, LONG x1, BYTE* dst) {
    const auto& t = s.t;
    const double rowU = (y + 0.5) * t[1][0] + t[2][0];
    const double rowV = (y + 0.5) * t[1][1] + t[2][1];
    const double rowW = (y + 0.5) * t[1][2] + t[2][2];
    const double iw = 1.0 / rowW;
    const __m256 left = _mm256_set1_ps(s.srcRect.left), right = _mm256_set1_ps(s.srcRect.right);
    const __m256 top = _mm256_set1_ps(s.srcRect.top), bottom = _mm256_set1_ps(s.srcRect.bottom);
    const __m256i lx = _mm256_set1_epi32(s.reach.l), hx = _mm256_set1_epi32(s.reach.r - 1);
    const __m256i ly = _mm256_set1_epi32(s.reach.t), hy = _mm256_set1_epi32(s.reach.b - 1);
    const __m256i pitch = _mm256_set1_epi32(int(s.pitch)), one = _mm256_set1_epi32(1);
    const __m256 half = _mm256_set1_ps(0.5f), k = _mm256_set1_ps(s.opacity);
    const __m256 scale = _mm256_set1_ps((1.f / 255.f) * s.opacity);
    const int* base = reinterpret_cast<const int*>(s.base);
    LONG x = x0;
    for (; x + 8 <= x1; x += 8) {
        const __m256 sx =
            _mm256_set_m128(Positions4(x + 4, t[0][0], rowU, iw), Positions4(x, t[0][0], rowU, iw));
        const __m256 sy =
            _mm256_set_m128(Positions4(x + 4, t[0][1], rowV, iw), Positions4(x, t[0][1], rowV, iw));
        const __m256 in = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(sx, left, _CMP_GE_OQ),
                                                      _mm256_cmp_ps(sx, right, _CMP_LT_OQ)),
                                        _mm256_and_ps(_mm256_cmp_ps(sy, top, _CMP_GE_OQ),
                                                      _mm256_cmp_ps(sy, bottom, _CMP_LT_OQ)));
        const int inMask = _mm256_movemask_ps(in);
        BYTE* out = dst + 4 * std::size_t(x - x0);
        // Nothing of the source here: over leaves the row as it is; copy clears it.
        if (inMask == 0) {
            if (!s.over)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_setzero_si256());
            continue;
        }
        const __m256 fx = _mm256_sub_ps(sx, half), fy = _mm256_sub_ps(sy, half);
        const __m256 flx = _mm256_floor_ps(fx), fly = _mm256_floor_ps(fy);
        const __m256 ax = _mm256_sub_ps(fx, flx), ay = _mm256_sub_ps(fy, fly);
        const __m256i ix = _mm256_cvttps_epi32(flx), iy = _mm256_cvttps_epi32(fly);
        const __m256i xa = _mm256_slli_epi32(clamp(ix, lx, hx), 2);
        const __m256i xb = _mm256_slli_epi32(clamp(_mm256_add_epi32(ix, one), lx, hx), 2);
        const __m256i ra = _mm256_mullo_epi32(clamp(iy, ly, hy), pitch);
        const __m256i rb = _mm256_mullo_epi32(clamp(_mm256_add_epi32(iy, one), ly, hy), pitch);
        const __m256i p00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(ra, xa), 1);
        const __m256i p10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(ra, xb), 1);
        const __m256i p01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(rb, xa), 1);
        const __m256i p11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(rb, xb), 1);
        // Channels by byte position: 0 blue, 1 green, 2 red, 3 alpha.
        __m256 c[4];
        for (int ch = 0; ch < 4; ++ch) {
            const int shift = 8 * ch;
            const __m256 tp = Lerp(ChannelRaw(p00, shift), ChannelRaw(p10, shift), ax);
            const __m256 bt = Lerp(ChannelRaw(p01, shift), ChannelRaw(p11, shift), ax);
            c[ch] = _mm256_mul_ps(Lerp(tp, bt, ay), scale);
        }
        if (s.opaque)
            c[3] = k;
        for (int ch = 0; ch < 4; ++ch)
            c[ch] = _mm256_and_ps(c[ch], in);
        if (s.over && !s.overNothing) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
            const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.f), c[3]);
            for (int ch = 0; ch < 4; ++ch)
                c[ch] = _mm256_add_ps(c[ch], _mm256_mul_ps(Channel(d, 8 * ch), rest));
        }
        __m256i packed = Quantise(c[0]);
        for (int ch = 1; ch < 4; ++ch)
            packed = _mm256_or_si256(packed, _mm256_slli_epi32(Quantise(c[ch]), 8 * ch));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    }
    return x - x0;
}

#define RF_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl")))

bool HasAvx512Full() {
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return has;
}

RF_AVX512 inline __m512 Channel16(__m512i px, int shift) {
    const __m512i v = _mm512_and_si512(_mm512_srli_epi32(px, shift), _mm512_set1_epi32(0xFF));
    return _mm512_mul_ps(_mm512_cvtepi32_ps(v), _mm512_set1_ps(k8));
}
RF_AVX512 inline __m512 ChannelRaw16(__m512i px, int shift) {
    if (shift == 24)
        return _mm512_cvtepi32_ps(_mm512_srli_epi32(px, 24));
    return _mm512_cvtepi32_ps(
        _mm512_and_si512(_mm512_srli_epi32(px, shift), _mm512_set1_epi32(0xFF)));
}
RF_AVX512 inline __m512 Lerp16(__m512 a, __m512 b, __m512 t) {
    return _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), t));
}
RF_AVX512 inline __m512i Clamp16(__m512i v, __m512i lo, __m512i hi) {
    return _mm512_min_epi32(_mm512_max_epi32(v, lo), hi);
}
RF_AVX512 inline __m512i Quantise16(__m512 v) {
    v = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.f));
    return _mm512_cvttps_epi32(
        _mm512_add_ps(_mm512_mul_ps(v, _mm512_set1_ps(255.f)), _mm512_set1_ps(0.5f)));
}
// Source positions of eight pixel centres, as the scalar AffinePosition computes them.
RF_AVX512 inline __m256 Positions8(LONG x, double a, double row, double iw) {
    const __m512d cx =
        _mm512_add_pd(_mm512_cvtepi32_pd(_mm256_add_epi32(
                          _mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
                      _mm512_set1_pd(0.5));
    const __m512d p = _mm512_add_pd(_mm512_mul_pd(cx, _mm512_set1_pd(a)), _mm512_set1_pd(row));
    return _mm512_cvtpd_ps(_mm512_mul_pd(p, _mm512_set1_pd(iw)));
}
RF_AVX512 inline __m512 Join(__m256 lo, __m256 hi) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
}

// The row loops above sixteen pixels at a time: four pixels a vector, one per 128-bit lane.
RF_AVX512 inline __m512 Load4(const BYTE* p) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(b)), _mm512_set1_ps(k8));
}
RF_AVX512 inline __m512 Alpha4(__m512 v) {
    return _mm512_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3));
}
// Sixteen pixels held as four quads (pixels 0-3, 4-7, 8-11, 12-15) stored as 64 bytes.
RF_AVX512 inline void Store16(BYTE* p, __m512 a, __m512 b, __m512 c, __m512 d) {
    const __m512i ab = _mm512_packs_epi32(Quantise16(a), Quantise16(b));
    const __m512i cd = _mm512_packs_epi32(Quantise16(c), Quantise16(d));
    // Lane j now holds pixels j, 4 + j, 8 + j and 12 + j.
    const __m512i bytes = _mm512_packus_epi16(ab, cd);
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    _mm512_storeu_si512(p, _mm512_permutexvar_epi32(order, bytes));
}
RF_AVX512 inline __m512 Over4(__m512 s, __m512 d) {
    return _mm512_add_ps(s, _mm512_mul_ps(d, _mm512_sub_ps(_mm512_set1_ps(1.f), Alpha4(s))));
}

RF_AVX512 LONG OverStoreAvx512(const float* src, BYTE* dst, LONG count) {
    LONG i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512 o[4];
        for (int k = 0; k < 4; ++k) {
            __m512 s = _mm512_loadu_ps(src + 4 * (i + 4 * k));
            s = _mm512_permute_ps(s, _MM_SHUFFLE(3, 0, 1, 2));
            o[k] = Over4(s, Load4(dst + 4 * (i + 4 * k)));
        }
        Store16(dst + 4 * i, o[0], o[1], o[2], o[3]);
    }
    return i;
}

RF_AVX512 LONG OverAvx512(const BYTE* src, bool opaque, float k, BYTE* dst, LONG count,
                          bool dstTransparent) {
    const __m512 kk = _mm512_set1_ps(k);
    const bool scale = k < 1.f;
    LONG i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512 o[4];
        for (int j = 0; j < 4; ++j) {
            __m512 s = Load4(src + 4 * (i + 4 * j));
            if (opaque)
                s = _mm512_mask_blend_ps(0x8888, s, _mm512_set1_ps(1.f));
            if (scale)
                s = _mm512_mul_ps(s, kk);
            o[j] = Over4(s, dstTransparent ? _mm512_setzero_ps() : Load4(dst + 4 * (i + 4 * j)));
        }
        Store16(dst + 4 * i, o[0], o[1], o[2], o[3]);
    }
    return i;
}

template <Combine8 op>
RF_AVX512 inline __m512 Combine4(__m512 s, __m512 d) {
    const __m512 one = _mm512_set1_ps(1.f);
    const __m512 sa = Alpha4(s), da = Alpha4(d);
    if constexpr (op == Combine8::SourceOver) {
        return _mm512_add_ps(s, _mm512_mul_ps(d, _mm512_sub_ps(one, sa)));
    } else if constexpr (op == Combine8::Screen) {
        return _mm512_sub_ps(_mm512_add_ps(s, d), _mm512_mul_ps(s, d));
    } else {
        const __m512 alpha = _mm512_sub_ps(_mm512_add_ps(sa, da), _mm512_mul_ps(sa, da));
        __m512 c;
        if constexpr (op == Combine8::Multiply) {
            c = _mm512_add_ps(
                _mm512_add_ps(_mm512_mul_ps(s, d), _mm512_mul_ps(s, _mm512_sub_ps(one, da))),
                _mm512_mul_ps(d, _mm512_sub_ps(one, sa)));
        } else if constexpr (op == Combine8::Darken || op == Combine8::Lighten) {
            const __m512 a = _mm512_mul_ps(s, da), b = _mm512_mul_ps(d, sa);
            const __m512 m = op == Combine8::Darken ? _mm512_min_ps(a, b) : _mm512_max_ps(a, b);
            c = _mm512_add_ps(_mm512_add_ps(m, _mm512_mul_ps(s, _mm512_sub_ps(one, da))),
                              _mm512_mul_ps(d, _mm512_sub_ps(one, sa)));
        } else {
            c = _mm512_sub_ps(_mm512_add_ps(s, d),
                              _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(2.f), s), d));
        }
        return _mm512_mask_blend_ps(0x8888, c, alpha);
    }
}

template <Combine8 op>
RF_AVX512 LONG CombineAvx512(const BYTE* below, const BYTE* above, BYTE* out, LONG count) {
    LONG i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512 o[4];
        for (int j = 0; j < 4; ++j)
            o[j] = Combine4<op>(Load4(above + 4 * (i + 4 * j)), Load4(below + 4 * (i + 4 * j)));
        Store16(out + 4 * i, o[0], o[1], o[2], o[3]);
    }
    return i;
}

RF_AVX512 LONG CombineDispatch512(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out,
                                  LONG count) {
    switch (op) {
    case Combine8::SourceOver:
        return CombineAvx512<Combine8::SourceOver>(below, above, out, count);
    case Combine8::Screen:
        return CombineAvx512<Combine8::Screen>(below, above, out, count);
    case Combine8::Multiply:
        return CombineAvx512<Combine8::Multiply>(below, above, out, count);
    case Combine8::Darken:
        return CombineAvx512<Combine8::Darken>(below, above, out, count);
    case Combine8::Lighten:
        return CombineAvx512<Combine8::Lighten>(below, above, out, count);
    case Combine8::Exclusion:
        return CombineAvx512<Combine8::Exclusion>(below, above, out, count);
    }
    return 0;
}

// SampleAffineAvx2 sixteen pixels at a time.
RF_AVX512 LONG SampleAffineAvx512(const AffineSample8& s, LONG y, LONG x0, LONG x1, BYTE* dst) {
    const auto& t = s.t;
    const double rowU = (y + 0.5) * t[1][0] + t[2][0];
    const double rowV = (y + 0.5) * t[1][1] + t[2][1];
    const double rowW = (y + 0.5) * t[1][2] + t[2][2];
    const double iw = 1.0 / rowW;
    const __m512 left = _mm512_set1_ps(s.srcRect.left), right = _mm512_set1_ps(s.srcRect.right);
    const __m512 top = _mm512_set1_ps(s.srcRect.top), bottom = _mm512_set1_ps(s.srcRect.bottom);
    const __m512i lx = _mm512_set1_epi32(s.reach.l), hx = _mm512_set1_epi32(s.reach.r - 1);
    const __m512i ly = _mm512_set1_epi32(s.reach.t), hy = _mm512_set1_epi32(s.reach.b - 1);
    const __m512i pitch = _mm512_set1_epi32(int(s.pitch)), one = _mm512_set1_epi32(1);
    const __m512 half = _mm512_set1_ps(0.5f), k = _mm512_set1_ps(s.opacity);
    const __m512 scale = _mm512_set1_ps((1.f / 255.f) * s.opacity);
    const void* base = s.base;
    LONG x = x0;
    for (; x + 16 <= x1; x += 16) {
        const __m512 sx =
            Join(Positions8(x, t[0][0], rowU, iw), Positions8(x + 8, t[0][0], rowU, iw));
        const __m512 sy =
            Join(Positions8(x, t[0][1], rowV, iw), Positions8(x + 8, t[0][1], rowV, iw));
        const __mmask16 in =
            _mm512_cmp_ps_mask(sx, left, _CMP_GE_OQ) & _mm512_cmp_ps_mask(sx, right, _CMP_LT_OQ) &
            _mm512_cmp_ps_mask(sy, top, _CMP_GE_OQ) & _mm512_cmp_ps_mask(sy, bottom, _CMP_LT_OQ);
        BYTE* out = dst + 4 * std::size_t(x - x0);
        if (in == 0) {
            if (!s.over)
                _mm512_storeu_si512(out, _mm512_setzero_si512());
            continue;
        }
        const __m512 fx = _mm512_sub_ps(sx, half), fy = _mm512_sub_ps(sy, half);
        const __m512 flx = _mm512_roundscale_ps(fx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512 fly = _mm512_roundscale_ps(fy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512 ax = _mm512_sub_ps(fx, flx), ay = _mm512_sub_ps(fy, fly);
        const __m512i ix = _mm512_cvttps_epi32(flx), iy = _mm512_cvttps_epi32(fly);
        const __m512i xa = _mm512_slli_epi32(Clamp16(ix, lx, hx), 2);
        const __m512i xb = _mm512_slli_epi32(Clamp16(_mm512_add_epi32(ix, one), lx, hx), 2);
        const __m512i ra = _mm512_mullo_epi32(Clamp16(iy, ly, hy), pitch);
        const __m512i rb = _mm512_mullo_epi32(Clamp16(_mm512_add_epi32(iy, one), ly, hy), pitch);
        const __m512i p00 = _mm512_i32gather_epi32(_mm512_add_epi32(ra, xa), base, 1);
        const __m512i p10 = _mm512_i32gather_epi32(_mm512_add_epi32(ra, xb), base, 1);
        const __m512i p01 = _mm512_i32gather_epi32(_mm512_add_epi32(rb, xa), base, 1);
        const __m512i p11 = _mm512_i32gather_epi32(_mm512_add_epi32(rb, xb), base, 1);
        __m512 c[4];
        for (int ch = 0; ch < 4; ++ch) {
            const int shift = 8 * ch;
            const __m512 tp = Lerp16(ChannelRaw16(p00, shift), ChannelRaw16(p10, shift), ax);
            const __m512 bt = Lerp16(ChannelRaw16(p01, shift), ChannelRaw16(p11, shift), ax);
            c[ch] = _mm512_mul_ps(Lerp16(tp, bt, ay), scale);
        }
        if (s.opaque)
            c[3] = k;
        for (int ch = 0; ch < 4; ++ch)
            c[ch] = _mm512_maskz_mov_ps(in, c[ch]);
        if (s.over && !s.overNothing) {
            const __m512i d = _mm512_loadu_si512(out);
            const __m512 rest = _mm512_sub_ps(_mm512_set1_ps(1.f), c[3]);
            for (int ch = 0; ch < 4; ++ch)
                c[ch] = _mm512_add_ps(c[ch], _mm512_mul_ps(Channel16(d, 8 * ch), rest));
        }
        __m512i packed = Quantise16(c[0]);
        for (int ch = 1; ch < 4; ++ch)
            packed = _mm512_or_si512(packed, _mm512_slli_epi32(Quantise16(c[ch]), 8 * ch));
        _mm512_storeu_si512(out, packed);
    }
    return x - x0;
}

// The fixed-point blur: values in 8.8 fixed point, products by 16-bit fractions keep the high
// half (mulhi), each truncation worth at most 1/256 of a step; a bias of half the taps recentres.
RF_AVX512 void FixedTapsAvx512(const UINT16* first, const UINT16* w, std::size_t taps, UINT16* o,
                               std::size_t m) {
    const __m512i bias = _mm512_set1_epi16(short(taps / 2));
    std::size_t q = 0;
    constexpr std::size_t kBlock = 4 * 32;
    for (; q + kBlock <= m; q += kBlock) {
        __m512i acc[4] = {bias, bias, bias, bias};
        const UINT16* p = first + q;
        for (std::size_t k = 0; k < taps; ++k, p += 4) {
            const __m512i wk = _mm512_set1_epi16(short(w[k]));
            for (int j = 0; j < 4; ++j)
                acc[j] = _mm512_add_epi16(acc[j],
                                          _mm512_mulhi_epu16(_mm512_loadu_si512(p + 32 * j), wk));
        }
        for (int j = 0; j < 4; ++j)
            _mm512_storeu_si512(o + q + 32 * j, acc[j]);
    }
    for (; q < m; q += 32) {
        const __mmask32 lanes = m - q >= 32 ? ~__mmask32(0) : (__mmask32(1) << (m - q)) - 1;
        __m512i acc = bias;
        const UINT16* p = first + q;
        for (std::size_t k = 0; k < taps; ++k, p += 4)
            acc = _mm512_add_epi16(acc, _mm512_mulhi_epu16(_mm512_maskz_loadu_epi16(lanes, p),
                                                           _mm512_set1_epi16(short(w[k]))));
        _mm512_mask_storeu_epi16(o + q, lanes, acc);
    }
}

RF_AVX512 LONG WidenAvx512(const BYTE* src, LONG n, UINT16* out) {
    LONG i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm512_storeu_si512(out + i, _mm512_slli_epi16(_mm512_cvtepu8_epi16(b), 8));
    }
    return i;
}

RF_AVX512 inline void StoreFixedAsBytes(__m512i v, BYTE* o, __mmask32 lanes) {
    const __m512i rounded = _mm512_srli_epi16(_mm512_add_epi16(v, _mm512_set1_epi16(128)), 8);
    _mm256_mask_storeu_epi8(o, lanes, _mm512_cvtepi16_epi8(rounded));
}
RF_AVX512 inline void StoreFixedAsFloat(__m512i v, float* o, __mmask32 lanes) {
    const __m512 scale = _mm512_set1_ps(1.f / 65280.f);
    const __m512 lo =
        _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(v))), scale);
    const __m512 hi = _mm512_mul_ps(
        _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1))), scale);
    // BGRA to RGBA, one pixel per 128-bit lane.
    _mm512_mask_storeu_ps(o, __mmask16(lanes), _mm512_permute_ps(lo, _MM_SHUFFLE(3, 0, 1, 2)));
    _mm512_mask_storeu_ps(o + 16, __mmask16(lanes >> 16),
                          _mm512_permute_ps(hi, _MM_SHUFFLE(3, 0, 1, 2)));
}

template <int kCount, class Out>
RF_AVX512 void FixedRowsAvx512(const UINT16* const* rows, const UINT16* w, std::size_t taps,
                               Out* const* o, std::size_t m) {
    const __m512i bias = _mm512_set1_epi16(short(taps / 2));
    for (std::size_t q = 0; q < m; q += 64) {
        const std::size_t left = m - q;
        const __mmask32 lanes0 = left >= 32 ? ~__mmask32(0) : (__mmask32(1) << left) - 1;
        const __mmask32 lanes1 = left >= 64   ? ~__mmask32(0)
                                 : left <= 32 ? __mmask32(0)
                                              : (__mmask32(1) << (left - 32)) - 1;
        __m512i acc[kCount][2];
        for (int j = 0; j < kCount; ++j)
            acc[j][0] = acc[j][1] = bias;
        for (std::size_t i = 0; i < taps + kCount - 1; ++i) {
            const __m512i v0 = _mm512_maskz_loadu_epi16(lanes0, rows[i] + q);
            const __m512i v1 = _mm512_maskz_loadu_epi16(lanes1, rows[i] + q + 32);
#pragma GCC unroll 4
            for (int j = 0; j < kCount; ++j) {
                if (i < std::size_t(j) || i - std::size_t(j) >= taps)
                    continue;
                const __m512i wk = _mm512_set1_epi16(short(w[i - std::size_t(j)]));
                acc[j][0] = _mm512_add_epi16(acc[j][0], _mm512_mulhi_epu16(v0, wk));
                acc[j][1] = _mm512_add_epi16(acc[j][1], _mm512_mulhi_epu16(v1, wk));
            }
        }
        for (int j = 0; j < kCount; ++j) {
            if constexpr (std::is_same_v<Out, BYTE>) {
                StoreFixedAsBytes(acc[j][0], o[j] + q, lanes0);
                if (lanes1)
                    StoreFixedAsBytes(acc[j][1], o[j] + q + 32, lanes1);
            } else {
                StoreFixedAsFloat(acc[j][0], o[j] + q, lanes0);
                if (lanes1)
                    StoreFixedAsFloat(acc[j][1], o[j] + q + 32, lanes1);
            }
        }
    }
}

// Blocks of many sums at once, so that the chains of additions overlap.
template <class V, int kAcc>
__attribute__((always_inline)) inline std::size_t
TapsBlocks(const float* first, std::ptrdiff_t tapStride, const float* w, std::size_t taps, float* o,
           std::size_t m) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    constexpr std::size_t kBlock = kLanes * kAcc;
    std::size_t q = 0;
    for (; q + kBlock <= m; q += kBlock) {
        V acc[kAcc] = {};
        const float* p = first + q;
        for (std::size_t k = 0; k < taps; ++k, p += tapStride) {
            const V wk = V{} + w[k];
            for (int j = 0; j < kAcc; ++j) {
                V v;
                std::memcpy(&v, p + j * kLanes, sizeof v);
                acc[j] += wk * v;
            }
        }
        std::memcpy(o + q, acc, sizeof acc);
    }
    return q;
}
template <class V, int kAcc>
__attribute__((always_inline)) inline std::size_t
RowsBlocks(const float* const* rows, const float* w, std::size_t taps, float* o, std::size_t m) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    constexpr std::size_t kBlock = kLanes * kAcc;
    std::size_t q = 0;
    for (; q + kBlock <= m; q += kBlock) {
        V acc[kAcc] = {};
        for (std::size_t k = 0; k < taps; ++k) {
            const V wk = V{} + w[k];
            const float* p = rows[k] + q;
            for (int j = 0; j < kAcc; ++j) {
                V v;
                std::memcpy(&v, p + j * kLanes, sizeof v);
                acc[j] += wk * v;
            }
        }
        std::memcpy(o + q, acc, sizeof acc);
    }
    return q;
}
// Four outputs share each row's loads: row i feeds output j with tap i - j.
template <class V, int kAcc>
__attribute__((always_inline)) inline std::size_t Rows4Blocks(const float* const* rows,
                                                              const float* w, std::size_t taps,
                                                              float* const* o, std::size_t m) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    constexpr std::size_t kBlock = kLanes * kAcc;
    std::size_t q = 0;
    for (; q + kBlock <= m; q += kBlock) {
        V acc[4][kAcc] = {};
        for (std::size_t i = 0; i < taps + 3; ++i) {
            V v[kAcc];
            std::memcpy(v, rows[i] + q, sizeof v);
            for (std::size_t j = 0; j < 4; ++j) {
                if (i < j || i - j >= taps)
                    continue;
                const V wk = V{} + w[i - j];
                for (int a = 0; a < kAcc; ++a)
                    acc[j][a] += wk * v[a];
            }
        }
        for (std::size_t j = 0; j < 4; ++j)
            std::memcpy(o[j] + q, acc[j], sizeof acc[j]);
    }
    return q;
}
typedef float V16 __attribute__((vector_size(64)));
typedef float V8 __attribute__((vector_size(32)));
__attribute__((target("avx512f"))) std::size_t TapsAvx512(const float* first,
                                                          std::ptrdiff_t tapStride, const float* w,
                                                          std::size_t taps, float* o,
                                                          std::size_t m) {
    return TapsBlocks<V16, 8>(first, tapStride, w, taps, o, m);
}
RF_AVX2 std::size_t TapsAvx2(const float* first, std::ptrdiff_t tapStride, const float* w,
                             std::size_t taps, float* o, std::size_t m) {
    return TapsBlocks<V8, 8>(first, tapStride, w, taps, o, m);
}
__attribute__((target("avx512f"))) std::size_t
RowsAvx512(const float* const* rows, const float* w, std::size_t taps, float* o, std::size_t m) {
    return RowsBlocks<V16, 8>(rows, w, taps, o, m);
}
RF_AVX2 std::size_t RowsAvx2(const float* const* rows, const float* w, std::size_t taps, float* o,
                             std::size_t m) {
    return RowsBlocks<V8, 8>(rows, w, taps, o, m);
}
__attribute__((target("avx512f"))) std::size_t Rows4Avx512(const float* const* rows, const float* w,
                                                           std::size_t taps, float* const* o,
                                                           std::size_t m) {
    return Rows4Blocks<V16, 4>(rows, w, taps, o, m);
}
RF_AVX2 std::size_t Rows4Avx2(const float* const* rows, const float* w, std::size_t taps,
                              float* const* o, std::size_t m) {
    return Rows4Blocks<V8, 2>(rows, w, taps, o, m);
}
template <class Out>
RF_AVX512 void FixedRowsAvx512Any(const UINT16* const* rows, const UINT16* w, std::size_t taps,
                                  Out* const* o, std::size_t m, int count) {
    if (count == 4) {
        FixedRowsAvx512<4>(rows, w, taps, o, m);
        return;
    }
    for (int j = 0; j < count; ++j)
        FixedRowsAvx512<1>(rows + j, w, taps, o + j, m);
}
bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

} // namespace
#endif

void WeightedTaps(const float* first, std::ptrdiff_t tapStride, const float* w, std::size_t taps,
                  float* o, std::size_t m) {
    std::size_t q = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive())
        q = HasAvx512() ? TapsAvx512(first, tapStride, w, taps, o, m)
                        : TapsAvx2(first, tapStride, w, taps, o, m);
#endif
    for (; q < m; ++q) {
        float acc = 0.f;
        const float* p = first + q;
        for (std::size_t k = 0; k < taps; ++k, p += tapStride)
            acc += w[k] * *p;
        o[q] = acc;
    }
}

void WeightedRows(const float* const* rows, const float* w, std::size_t taps, float* o,
                  std::size_t m) {
    std::size_t q = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive())
        q = HasAvx512() ? RowsAvx512(rows, w, taps, o, m) : RowsAvx2(rows, w, taps, o, m);
#endif
    for (; q < m; ++q) {
        float acc = 0.f;
        for (std::size_t k = 0; k < taps; ++k)
            acc += w[k] * rows[k][q];
        o[q] = acc;
    }
}

void WeightedRows4(const float* const* rows, const float* w, std::size_t taps, float* const* o,
                   std::size_t m) {
    std::size_t q = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive())
        q = HasAvx512() ? Rows4Avx512(rows, w, taps, o, m) : Rows4Avx2(rows, w, taps, o, m);
#endif
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t p = q; p < m; ++p) {
            float acc = 0.f;
            for (std::size_t k = 0; k < taps; ++k)
                acc += w[k] * rows[j + k][p];
            o[j][p] = acc;
        }
}

bool FixedBlurActive() {
#if defined(RF_HAVE_X86)
    return FastRowsActive() && HasAvx512Full();
#else
    return false;
#endif
}

std::vector<UINT16> FixedWeights(const std::vector<float>& w) {
    std::vector<UINT16> f(w.size());
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < w.size(); ++k) {
        f[k] = UINT16(std::min(65535.f, std::round(w[k] * 65536.f)));
        sum += f[k];
    }
    // The sums must stay inside 16 bits: rounding up is taken back from the centre tap.
    if (sum > 65536)
        f[w.size() / 2] = UINT16(f[w.size() / 2] - (sum - 65536));
    return f;
}

void WidenBgra8(const BYTE* src, LONG count, UINT16* out) {
    LONG i = 0;
#if defined(RF_HAVE_X86)
    if (FixedBlurActive())
        i = WidenAvx512(src, count * 4, out);
#endif
    for (; i < count * 4; ++i)
        out[i] = UINT16(src[i] << 8);
}

void FixedTaps(const UINT16* first, const UINT16* w, std::size_t taps, UINT16* o, std::size_t m) {
#if defined(RF_HAVE_X86)
    if (FixedBlurActive()) {
        FixedTapsAvx512(first, w, taps, o, m);
        return;
    }
#endif
    for (std::size_t q = 0; q < m; ++q) {
        UINT16 acc = UINT16(taps / 2);
        for (std::size_t k = 0; k < taps; ++k)
            acc = UINT16(acc + ((std::uint32_t(first[q + 4 * k]) * w[k]) >> 16));
        o[q] = acc;
    }
}

void FixedRowsToFloat(const UINT16* const* rows, const UINT16* w, std::size_t taps, float* const* o,
                      std::size_t m, int count) {
#if defined(RF_HAVE_X86)
    if (FixedBlurActive()) {
        FixedRowsAvx512Any(rows, w, taps, o, m, count);
        return;
    }
#endif
    for (int j = 0; j < count; ++j)
        for (std::size_t q = 0; q < m; ++q) {
            UINT16 acc = UINT16(taps / 2);
            for (std::size_t k = 0; k < taps; ++k)
                acc = UINT16(acc + ((std::uint32_t(rows[std::size_t(j) + k][q]) * w[k]) >> 16));
            // BGRA to RGBA.
            const std::size_t c = q % 4;
            o[j][q - c + (c == 3 ? 3 : 2 - c)] = acc * (1.f / 65280.f);
        }
}

void FixedRowsToBgra8(const UINT16* const* rows, const UINT16* w, std::size_t taps, BYTE* const* o,
                      std::size_t m, int count) {
#if defined(RF_HAVE_X86)
    if (FixedBlurActive()) {
        FixedRowsAvx512Any(rows, w, taps, o, m, count);
        return;
    }
#endif
    for (int j = 0; j < count; ++j)
        for (std::size_t q = 0; q < m; ++q) {
            UINT16 acc = UINT16(taps / 2);
            for (std::size_t k = 0; k < taps; ++k)
                acc = UINT16(acc + ((std::uint32_t(rows[std::size_t(j) + k][q]) * w[k]) >> 16));
            o[j][q] = BYTE((acc + 128u) >> 8);
        }
}

void OverStoreBgra8(const float* src, BYTE* dst, LONG count) {
    LONG done = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive()) {
        if (HasAvx512Full())
            done = OverStoreAvx512(src, dst, count);
        done += OverStoreAvx2(src + 4 * done, dst + 4 * done, count - done);
    }
#endif
    OverStoreGeneral(src + 4 * done, dst + 4 * done, count - done);
}

void OverBgra8(const BYTE* src, bool opaque, float opacity, BYTE* dst, LONG count,
               bool dstTransparent) {
    LONG done = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive()) {
        if (HasAvx512Full())
            done = OverAvx512(src, opaque, opacity, dst, count, dstTransparent);
        done +=
            OverAvx2(src + 4 * done, opaque, opacity, dst + 4 * done, count - done, dstTransparent);
    }
#endif
    OverGeneral(src + 4 * done, opaque, opacity, dst + 4 * done, count - done);
}

void CombineBgra8(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out, LONG count) {
    LONG done = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive()) {
        if (HasAvx512Full())
            done = CombineDispatch512(op, below, above, out, count);
        done +=
            CombineDispatch(op, below + 4 * done, above + 4 * done, out + 4 * done, count - done);
    }
#endif
    CombineGeneral(op, below + 4 * done, above + 4 * done, out + 4 * done, count - done);
}

void SampleAffineBgra8(const AffineSample8& s, LONG y, LONG x0, LONG x1, BYTE* dst) {
    LONG done = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive()) {
        if (HasAvx512Full())
            done = SampleAffineAvx512(s, y, x0, x1, dst);
        done += SampleAffineAvx2(s, y, x0 + done, x1, dst + 4 * std::size_t(done));
    }
#endif
    SampleAffineGeneral(s, y, x0 + done, x1, dst + 4 * std::size_t(done));
}

} // namespace rfd2d
