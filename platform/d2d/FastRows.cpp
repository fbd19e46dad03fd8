#include "platform/d2d/FastRows.h"

#include "platform/d2d/Compositing.h"
#include "platform/win/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#if defined(__x86_64__) || defined(__i386__)
// GCC 12 warns about the deliberately undefined registers inside its AVX-512 headers.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#include <x86intrin.h>
#pragma GCC diagnostic pop
#define RF_HAVE_X86 1
#define RF_AVX2 __attribute__((target("avx2")))
#endif

namespace rfd2d {

namespace {

std::atomic<bool> g_enabled{true};

constexpr float k8 = 1.f / 255.f;
// The general path works in chunks of this many pixels on the stack.
constexpr LONG kChunk = 64;

// The fixed-point blur's arithmetic, which every path shares (see FastRows.h).
constexpr int kFixedShift = 7;
// Half the products' truncations: one a pair of taps and one for the centre.
constexpr UINT16 FixedBias(std::size_t taps) {
    return UINT16((taps / 2 + 1) / 2);
}
// The vertical pass's bias: for bytes, the half step that rounds them as well.
template <class Out>
constexpr UINT16 FixedRowsBias(std::size_t taps) {
    return UINT16(FixedBias(taps) + (std::is_same_v<Out, BYTE> ? 128 : 0));
}
// The weight a pair of mirrored taps, k pixels from the centre, is multiplied by.
inline UINT16 FixedPairWeight(const UINT16* w, std::size_t taps, std::size_t k) {
    return UINT16(2 * w[taps / 2 + k]);
}
inline UINT16 FixedProduct(UINT16 v, UINT16 w) {
    return UINT16((std::uint32_t(v) * w) >> 16);
}

} // namespace

bool FastPathsEnabled() {
    return g_enabled.load(std::memory_order_relaxed);
}
void SetFastPathsEnabled(bool enabled) {
    g_enabled = enabled;
}
bool FastRowsActive() {
    return rfcpu::HasAvx2() && FastPathsEnabled();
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
    CombineOverFloats(Combine8::SourceOver, dst, src, dst, count);
}

// dstTransparent: dst reads as all 0 whatever it holds (its zeros may not be written yet).
void OverGeneral(const BYTE* src, bool opaque, float k, BYTE* dst, LONG count,
                 bool dstTransparent) {
    float s[kChunk * 4], d[kChunk * 4];
    const D2D1_ALPHA_MODE alpha = opaque ? D2D1_ALPHA_MODE_IGNORE : D2D1_ALPHA_MODE_PREMULTIPLIED;
    for (LONG i = 0; i < count; i += kChunk) {
        const LONG n = std::min(kChunk, count - i);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, alpha, src + 4 * i, n, s);
        if (k < 1.f)
            for (LONG j = 0; j < n * 4; ++j)
                s[j] *= k;
        if (dstTransparent)
            std::fill(d, d + n * 4, 0.f);
        else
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

// d := combination of the float pixels s onto d, n pixels.
void CombineFloats(Combine8 op, const float* s, float* d, LONG n) {
    if (op == Combine8::SourceOver)
        CompositeRow(D2D1_COMPOSITE_MODE_SOURCE_OVER, s, d, n);
    else
        BlendRow(BlendModeOf(op), s, d, d, n, 0, 0);
}

void CombineGeneral(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out, LONG count) {
    float s[kChunk * 4], d[kChunk * 4];
    for (LONG i = 0; i < count; i += kChunk) {
        const LONG n = std::min(kChunk, count - i);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, below + 4 * i, n, d);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, above + 4 * i, n, s);
        CombineFloats(op, s, d, n);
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

#define RF_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl")))

using rfcpu::HasAvx512Full;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The byte order, within each 128-bit lane, that puts the low word of 32-bit lanes 0 and 1
// (hi: 2 and 3) in the four words of each: a pixel's value in its channels' words as the byte
// unpacks lay two pixels out.
inline __m128i SpreadOrder(bool hi) {
    return hi ? _mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13)
              : _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
}

// Eight-bit pixels in 16-bit lanes: the integer rows' operations at each vector width.
struct Avx2Ints {
    using I = __m256i;
    RF_AVX2 static I Load(const BYTE* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    RF_AVX2 static void Store(BYTE* p, I v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    RF_AVX2 static I Zero() { return _mm256_setzero_si256(); }
    RF_AVX2 static I Set8(char v) { return _mm256_set1_epi8(v); }
    RF_AVX2 static I Set16(short v) { return _mm256_set1_epi16(v); }
    // Each pixel's alpha in its four bytes.
    RF_AVX2 static I Alphas(I v) {
        const __m128i order = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
        return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(order));
    }
    RF_AVX2 static I Lo(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
    RF_AVX2 static I Hi(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
    RF_AVX2 static I Pack(I lo, I hi) { return _mm256_packus_epi16(lo, hi); }
    RF_AVX2 static I Mul16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    RF_AVX2 static I MulHrs16(I a, I b) { return _mm256_mulhrs_epi16(a, b); }
    RF_AVX2 static I Shl16(I a, int n) { return _mm256_slli_epi16(a, n); }
    RF_AVX2 static I Shl32(I a, int n) { return _mm256_slli_epi32(a, n); }
    RF_AVX2 static I Lo32(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
    RF_AVX2 static I Hi32(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
    RF_AVX2 static I MulHi16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    RF_AVX2 static I MaxU16(I a, I b) { return _mm256_max_epu16(a, b); }
    RF_AVX2 static I Eq16(I a, I b) { return _mm256_cmpeq_epi16(a, b); }
    RF_AVX2 static I Set32(int v) { return _mm256_set1_epi32(v); }
    RF_AVX2 static I And(I a, I b) { return _mm256_and_si256(a, b); }
    RF_AVX2 static I Or(I a, I b) { return _mm256_or_si256(a, b); }
    RF_AVX2 static I Add16(I a, I b) { return _mm256_add_epi16(a, b); }
    RF_AVX2 static I Sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
    RF_AVX2 static I Shr16(I a, int n) { return _mm256_srli_epi16(a, n); }
    RF_AVX2 static I Sub8(I a, I b) { return _mm256_sub_epi8(a, b); }
    RF_AVX2 static I AddSat8(I a, I b) { return _mm256_adds_epu8(a, b); }
    RF_AVX2 static bool AllZero(I v) { return _mm256_testz_si256(v, v); }
    RF_AVX2 static bool AllOpaque(I v) {
        const I alphas = _mm256_set1_epi32(int(0xFF000000u));
        return _mm256_testc_si256(v, alphas);
    }
    // (b + (b >> 8)) >> 8 for b = x + 128 is (b * 257) >> 16: b / 256 and its floor leave the
    // same whole part once added to the whole number b.
    RF_AVX2 static I Div255(I x) { return MulHi16(Add16(x, Set16(128)), Set16(257)); }
    // (v * m + bias) >> 16 for each byte: the low half of the product plus the bias carries
    // into the high half where the sum wraps below the low half (sum >= lo reads as -1).
    RF_AVX2 static I LinearHalf(I x, I m, I bias) {
        const I lo = Mul16(x, m), hi = MulHi16(x, m);
        const I sum = Add16(lo, bias);
        return Add16(Add16(hi, Set16(1)), Eq16(MaxU16(sum, lo), sum));
    }
    RF_AVX2 static I AlphaWords(I v) {
        const __m128i order = _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(order));
    }
    RF_AVX2 static I WithAlphaWords(I a, I b) { return _mm256_blend_epi16(a, b, 0x88); }
    // The low word of each 32-bit lane in the four words of its pixel, as Lo and Hi lay the
    // pixels out (SpreadOrder).
    RF_AVX2 static I SpreadLo(I v) {
        return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(SpreadOrder(false)));
    }
    RF_AVX2 static I SpreadHi(I v) {
        return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(SpreadOrder(true)));
    }
    RF_AVX2 static I Linear(I v, I m, I bias) {
        return Pack(LinearHalf(Lo(v, Zero()), m, bias), LinearHalf(Hi(v, Zero()), m, bias));
    }
};

struct Avx512Ints {
    using I = __m512i;
    RF_AVX512 static I Load(const BYTE* p) { return _mm512_loadu_si512(p); }
    RF_AVX512 static void Store(BYTE* p, I v) { _mm512_storeu_si512(p, v); }
    RF_AVX512 static I Zero() { return _mm512_setzero_si512(); }
    RF_AVX512 static I Set8(char v) { return _mm512_set1_epi8(v); }
    RF_AVX512 static I Set16(short v) { return _mm512_set1_epi16(v); }
    RF_AVX512 static I Alphas(I v) {
        const __m128i order = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
        return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(order));
    }
    RF_AVX512 static I Lo(I a, I b) { return _mm512_unpacklo_epi8(a, b); }
    RF_AVX512 static I Hi(I a, I b) { return _mm512_unpackhi_epi8(a, b); }
    RF_AVX512 static I Pack(I lo, I hi) { return _mm512_packus_epi16(lo, hi); }
    RF_AVX512 static I Mul16(I a, I b) { return _mm512_mullo_epi16(a, b); }
    RF_AVX512 static I MulHrs16(I a, I b) { return _mm512_mulhrs_epi16(a, b); }
    RF_AVX512 static I Shl16(I a, int n) { return _mm512_slli_epi16(a, n); }
    RF_AVX512 static I Shl32(I a, int n) { return _mm512_slli_epi32(a, n); }
    RF_AVX512 static I Lo32(I a, I b) { return _mm512_unpacklo_epi32(a, b); }
    RF_AVX512 static I Hi32(I a, I b) { return _mm512_unpackhi_epi32(a, b); }
    RF_AVX512 static I MulHi16(I a, I b) { return _mm512_mulhi_epu16(a, b); }
    RF_AVX512 static I MaxU16(I a, I b) { return _mm512_max_epu16(a, b); }
    RF_AVX512 static I Eq16(I a, I b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    RF_AVX512 static I Set32(int v) { return _mm512_set1_epi32(v); }
    RF_AVX512 static I And(I a, I b) { return _mm512_and_si512(a, b); }
    RF_AVX512 static I Or(I a, I b) { return _mm512_or_si512(a, b); }
    RF_AVX512 static I Add16(I a, I b) { return _mm512_add_epi16(a, b); }
    RF_AVX512 static I Sub16(I a, I b) { return _mm512_sub_epi16(a, b); }
    RF_AVX512 static I Shr16(I a, int n) { return _mm512_srli_epi16(a, n); }
    RF_AVX512 static I Sub8(I a, I b) { return _mm512_sub_epi8(a, b); }
    RF_AVX512 static I AddSat8(I a, I b) { return _mm512_adds_epu8(a, b); }
    RF_AVX512 static bool AllZero(I v) { return _mm512_test_epi64_mask(v, v) == 0; }
    RF_AVX512 static bool AllOpaque(I v) {
        const I alphas = _mm512_set1_epi32(int(0xFF000000u));
        return _mm512_cmpneq_epi32_mask(_mm512_and_si512(v, alphas), alphas) == 0;
    }
    // (b + (b >> 8)) >> 8 for b = x + 128 is (b * 257) >> 16: b / 256 and its floor leave the
    // same whole part once added to the whole number b.
    RF_AVX512 static I Div255(I x) { return MulHi16(Add16(x, Set16(128)), Set16(257)); }
    // (v * m + bias) >> 16 for each byte: the low half of the product plus the bias carries
    // into the high half where the sum wraps below the low half.
    RF_AVX512 static I LinearHalf(I x, I m, I bias) {
        const I lo = Mul16(x, m), hi = MulHi16(x, m);
        const I sum = Add16(lo, bias);
        return _mm512_mask_add_epi16(hi, _mm512_cmplt_epu16_mask(sum, lo), hi, Set16(1));
    }
    // The alpha word of each pixel in 16-bit lanes (as Lo and Hi leave them) in its four words;
    // with it, a's colour words and b's alpha words.
    RF_AVX512 static I AlphaWords(I v) {
        const __m128i order = _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(order));
    }
    RF_AVX512 static I WithAlphaWords(I a, I b) {
        return _mm512_mask_blend_epi16(0x88888888, a, b);
    }
    RF_AVX512 static I SpreadLo(I v) {
        return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(SpreadOrder(false)));
    }
    RF_AVX512 static I SpreadHi(I v) {
        return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(SpreadOrder(true)));
    }
    RF_AVX512 static I Linear(I v, I m, I bias) {
        return Pack(LinearHalf(Lo(v, Zero()), m, bias), LinearHalf(Hi(v, Zero()), m, bias));
    }
};

#pragma GCC diagnostic pop

// The row loops are written once over a vector width: the lanes types below hold what differs.
// In the pixel rows a vector holds kLanes / 4 BGRA pixels as floats, channel order kept (the
// operations treat colour channels alike, and alpha stays in lane 3 of each pixel); in the
// sampling loop it holds one channel of kLanes pixels.
struct Avx2Lanes {
    using Ints = Avx2Ints;
    using V = __m256;
    using I = __m256i;
    using Mask = __m256; // all ones in the lanes that hold
    static constexpr LONG kLanes = 8;

    RF_AVX2 static V Set1(float v) { return _mm256_set1_ps(v); }
    RF_AVX2 static V Zero() { return _mm256_setzero_ps(); }
    RF_AVX2 static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    RF_AVX2 static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    RF_AVX2 static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    RF_AVX2 static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    RF_AVX2 static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    RF_AVX2 static V Lerp(V a, V b, V t) { return Add(a, Mul(Sub(b, a), t)); }
    // The byte at bit shift of each packed BGRA pixel.
    RF_AVX2 static I Byte(I px, int shift) {
        return shift == 24 ? ShiftRight(px, 24) : AndI(ShiftRight(px, shift), Set1I(0xFF));
    }
    RF_AVX2 static V Floor(V v) { return _mm256_floor_ps(v); }
    RF_AVX2 static V ToFloat(I v) { return _mm256_cvtepi32_ps(v); }
    RF_AVX2 static I Truncate(V v) { return _mm256_cvttps_epi32(v); }
    RF_AVX2 static V Alpha(V v) { return _mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3)); }
    // Float pixels are RGBA; the 8-bit side is BGRA.
    RF_AVX2 static V SwapRedBlue(V v) { return _mm256_permute_ps(v, _MM_SHUFFLE(3, 0, 1, 2)); }
    // c with lane 3 of each pixel taken from a.
    RF_AVX2 static V WithAlpha(V c, V a) { return _mm256_blend_ps(c, a, 0x88); }
    RF_AVX2 static V LoadFloats(const float* p) { return _mm256_loadu_ps(p); }
    // kLanes / 4 BGRA pixels scaled to [0, 1].
    RF_AVX2 static V LoadPixels(const BYTE* p) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b)), _mm256_set1_ps(k8));
    }
    // Four vectors of packed 32-bit values (a holding the first pixels) as kLanes BGRA pixels.
    RF_AVX2 static void StorePacked(BYTE* p, I a, I b, I c, I d) {
        const __m256i ab = _mm256_packs_epi32(a, b);
        const __m256i cd = _mm256_packs_epi32(c, d);
        const __m256i bytes = _mm256_packus_epi16(ab, cd);
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }

    RF_AVX2 static I Set1I(int v) { return _mm256_set1_epi32(v); }
    RF_AVX2 static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    RF_AVX2 static I MulI(I a, I b) { return _mm256_mullo_epi32(a, b); }
    RF_AVX2 static I AndI(I a, I b) { return _mm256_and_si256(a, b); }
    RF_AVX2 static I OrI(I a, I b) { return _mm256_or_si256(a, b); }
    RF_AVX2 static I Clamp(I v, I lo, I hi) {
        return _mm256_min_epi32(_mm256_max_epi32(v, lo), hi);
    }
    RF_AVX2 static I ShiftLeft(I v, int n) { return _mm256_slli_epi32(v, n); }
    RF_AVX2 static I ShiftRight(I v, int n) { return _mm256_srli_epi32(v, n); }
    RF_AVX2 static I LoadI(const BYTE* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    RF_AVX2 static void StoreI(BYTE* p, I v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    RF_AVX2 static void StoreZero(BYTE* p) { StoreI(p, _mm256_setzero_si256()); }
    RF_AVX2 static I Gather(const BYTE* base, I offsets) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 1);
    }
    // The pixel at each offset and the one after it, fetched as one 64-bit pair a lane.
    // Plain loads put together, as the AVX-512 rows do: a gather took longer than the loads
    // it stands for on the machines measured.
    RF_AVX2 static __m128i TwoPairs(const BYTE* base, const int* at) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[0])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[1])));
    }
    RF_AVX2 static I FourPairs(const BYTE* base, const int* at) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(TwoPairs(base, at)),
                                       TwoPairs(base, at + 2), 1);
    }
    RF_AVX2 static void GatherPairs(const BYTE* base, I offsets, I* first, I* second) {
        alignas(32) int at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
        // The offsets read back as plain loads: compilers otherwise extract each lane (two
        // operations a lane where one load does).
        asm("" : "+m"(at));
        const I a = FourPairs(base, at), b = FourPairs(base, at + 4);
        *first = Evens(a, b);
        *second = Odds(a, b);
    }
    // Blocks inside a row's interior run (InteriorRun), whose taps are never clamped, take
    // their four taps as two rows of pairs at one set of offsets.
    static constexpr bool kInteriorRuns = true;
    // The pairs at the stored offsets from base (p00 and p10) and from base + pitch (p01 and
    // p11); the first and last lanes' lines `ahead` bytes on fetched meanwhile.
    RF_AVX2 static void GatherPairRows(const BYTE* base, std::size_t pitch, int* offsets,
                                       std::ptrdiff_t ahead, I* p00, I* p10, I* p01, I* p11) {
        // Read back as plain loads: compilers otherwise extract each lane of the stored vector.
        int(&at)[8] = *reinterpret_cast<int(*)[8]>(offsets);
        asm("" : "+m"(at));
        // As numbers: the places may lie outside the source, where a prefetch is harmless.
        const std::uintptr_t later = reinterpret_cast<std::uintptr_t>(base) + ahead;
        _mm_prefetch(reinterpret_cast<const char*>(later + std::uintptr_t(at[0])), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(later + std::uintptr_t(at[7])), _MM_HINT_T0);
        // Pixels 0, 1, 4 and 5 in one vector and 2, 3, 6 and 7 in the other: the halves'
        // even and odd lanes are then the taps in order, with no lane crossed.
        const int first[4] = {at[0], at[1], at[4], at[5]}, second[4] = {at[2], at[3], at[6], at[7]};
        const BYTE* next = base + pitch;
        const I a = FourPairs(base, first), b = FourPairs(base, second);
        const I c = FourPairs(next, first), d = FourPairs(next, second);
        *p00 = HalvesEvens(a, b), *p10 = HalvesOdds(a, b);
        *p01 = HalvesEvens(c, d), *p11 = HalvesOdds(c, d);
    }
    RF_AVX2 static I HalvesEvens(I a, I b) {
        return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b),
                                                     _MM_SHUFFLE(2, 0, 2, 0)));
    }
    RF_AVX2 static I HalvesOdds(I a, I b) {
        return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b),
                                                     _MM_SHUFFLE(3, 1, 3, 1)));
    }
    RF_AVX2 static I Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    RF_AVX2 static int First(I v) { return _mm256_cvtsi256_si32(v); }
    RF_AVX2 static int Last(I v) { return _mm256_extract_epi32(v, 7); }
    RF_AVX2 static bool AllEqual(I a, I b) {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1;
    }
    RF_AVX2 static bool AllEqual(V a, V b) {
        return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_EQ_OQ)) == 0xFF;
    }
    // The even and the odd 32-bit lanes of a then b: the shuffle picks them within each half,
    // the permute puts the halves in order.
    RF_AVX2 static I Evens(I a, I b) { return InOrder(HalvesEvens(a, b)); }
    RF_AVX2 static I Odds(I a, I b) { return InOrder(HalvesOdds(a, b)); }
    RF_AVX2 static I InOrder(I halves) {
        return _mm256_permute4x64_epi64(halves, _MM_SHUFFLE(3, 1, 2, 0));
    }

    RF_AVX2 static Mask Inside(V x, V y, V left, V right, V top, V bottom) {
        return _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(x, left, _CMP_GE_OQ), _mm256_cmp_ps(x, right, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(y, top, _CMP_GE_OQ), _mm256_cmp_ps(y, bottom, _CMP_LT_OQ)));
    }
    RF_AVX2 static bool None(Mask m) { return _mm256_movemask_ps(m) == 0; }
    RF_AVX2 static Mask All() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }
    // v where m holds, 0 elsewhere.
    RF_AVX2 static V Keep(Mask m, V v) { return _mm256_and_ps(v, m); }

    // Lanes where m holds keep v, the others hold 0 (Keep) or alt (Select).
    RF_AVX2 static I KeepI(Mask m, I v) { return _mm256_and_si256(v, _mm256_castps_si256(m)); }
    RF_AVX2 static I Select(Mask m, I v, I alt) {
        return _mm256_blendv_epi8(alt, v, _mm256_castps_si256(m));
    }
    // The bilinear weights (BilinearWeight) of the fractions.
    RF_AVX2 static I Weights(V fraction) {
        return _mm256_min_epi32(
            _mm256_cvttps_epi32(_mm256_mul_ps(fraction, _mm256_set1_ps(32768.f))),
            _mm256_set1_epi32(32767));
    }

    // The AVX-512 rows pick taps out of source rows (WindowTaps); these gather them.
    struct Window {};
    static Window WindowFor(const AffineSample8&, double, double) { return {}; }
    RF_AVX2 static bool WindowTaps(const AffineSample8&, const Window&, std::ptrdiff_t, I, I, Mask,
                                   I*, I*, I*, I*) {
        return false;
    }
    // Pixel centres x + 0.5 of kLanes pixels, stepped along the row (exactly: they are whole
    // numbers and a half).
    struct Centres {
        __m256d lo, hi;
    };
    RF_AVX2 static Centres CentresAt(LONG x) {
        const __m256d lo = _mm256_add_pd(_mm256_set1_pd(x + 0.5), _mm256_setr_pd(0, 1, 2, 3));
        return {lo, _mm256_add_pd(lo, _mm256_set1_pd(4))};
    }
    RF_AVX2 static Centres Next(const Centres& c) {
        const __m256d step = _mm256_set1_pd(double(kLanes));
        return {_mm256_add_pd(c.lo, step), _mm256_add_pd(c.hi, step)};
    }
    // Source positions of the centres, as the scalar AffinePosition computes them; unit: iw is
    // 1, whose product changes nothing.
    RF_AVX2 static V Positions(const Centres& c, double a, double row, double iw, bool unit) {
        return _mm256_set_m128(Positions4(c.hi, a, row, iw, unit),
                               Positions4(c.lo, a, row, iw, unit));
    }
    RF_AVX2 static __m128 Positions4(__m256d cx, double a, double row, double iw, bool unit) {
        const __m256d p = _mm256_add_pd(_mm256_mul_pd(cx, _mm256_set1_pd(a)), _mm256_set1_pd(row));
        return _mm256_cvtpd_ps(unit ? p : _mm256_mul_pd(p, _mm256_set1_pd(iw)));
    }
};

struct Avx512Lanes {
    using Ints = Avx512Ints;
    using V = __m512;
    using I = __m512i;
    using Mask = __mmask16;
    static constexpr LONG kLanes = 16;

    RF_AVX512 static V Set1(float v) { return _mm512_set1_ps(v); }
    RF_AVX512 static V Zero() { return _mm512_setzero_ps(); }
    RF_AVX512 static V Add(V a, V b) { return _mm512_add_ps(a, b); }
    RF_AVX512 static V Sub(V a, V b) { return _mm512_sub_ps(a, b); }
    RF_AVX512 static V Mul(V a, V b) { return _mm512_mul_ps(a, b); }
    RF_AVX512 static V Min(V a, V b) { return _mm512_min_ps(a, b); }
    RF_AVX512 static V Max(V a, V b) { return _mm512_max_ps(a, b); }
    RF_AVX512 static V Lerp(V a, V b, V t) { return Add(a, Mul(Sub(b, a), t)); }
    // The byte at bit shift of each packed BGRA pixel.
    RF_AVX512 static I Byte(I px, int shift) {
        return shift == 24 ? ShiftRight(px, 24) : AndI(ShiftRight(px, shift), Set1I(0xFF));
    }
    RF_AVX512 static V Floor(V v) {
        return _mm512_roundscale_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    RF_AVX512 static V ToFloat(I v) { return _mm512_cvtepi32_ps(v); }
    RF_AVX512 static I Truncate(V v) { return _mm512_cvttps_epi32(v); }
    RF_AVX512 static V Alpha(V v) { return _mm512_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3)); }
    RF_AVX512 static V SwapRedBlue(V v) { return _mm512_permute_ps(v, _MM_SHUFFLE(3, 0, 1, 2)); }
    RF_AVX512 static V WithAlpha(V c, V a) { return _mm512_mask_blend_ps(0x8888, c, a); }
    RF_AVX512 static V LoadFloats(const float* p) { return _mm512_loadu_ps(p); }
    RF_AVX512 static V LoadPixels(const BYTE* p) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(b)), _mm512_set1_ps(k8));
    }
    RF_AVX512 static void StorePacked(BYTE* p, I a, I b, I c, I d) {
        const __m512i ab = _mm512_packs_epi32(a, b);
        const __m512i cd = _mm512_packs_epi32(c, d);
        // Lane j now holds pixels j, 4 + j, 8 + j and 12 + j.
        const __m512i bytes = _mm512_packus_epi16(ab, cd);
        const __m512i order =
            _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        _mm512_storeu_si512(p, _mm512_permutexvar_epi32(order, bytes));
    }

    RF_AVX512 static I Set1I(int v) { return _mm512_set1_epi32(v); }
    RF_AVX512 static I AddI(I a, I b) { return _mm512_add_epi32(a, b); }
    RF_AVX512 static I MulI(I a, I b) { return _mm512_mullo_epi32(a, b); }
    RF_AVX512 static I AndI(I a, I b) { return _mm512_and_si512(a, b); }
    RF_AVX512 static I OrI(I a, I b) { return _mm512_or_si512(a, b); }
    RF_AVX512 static I Clamp(I v, I lo, I hi) {
        return _mm512_min_epi32(_mm512_max_epi32(v, lo), hi);
    }
    RF_AVX512 static I ShiftLeft(I v, int n) { return _mm512_slli_epi32(v, n); }
    RF_AVX512 static I ShiftRight(I v, int n) { return _mm512_srli_epi32(v, n); }
    RF_AVX512 static I LoadI(const BYTE* p) { return _mm512_loadu_si512(p); }
    RF_AVX512 static void StoreI(BYTE* p, I v) { _mm512_storeu_si512(p, v); }
    RF_AVX512 static void StoreZero(BYTE* p) { _mm512_storeu_si512(p, _mm512_setzero_si512()); }
    RF_AVX512 static I Gather(const BYTE* base, I offsets) {
        return _mm512_i32gather_epi32(offsets, base, 1);
    }
    // Plain loads put together: on the machines measured a gather instruction took longer than
    // the loads it stands for.
    RF_AVX512 static __m128i TwoPairs(const BYTE* base, const int* at) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[0])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[1])));
    }
    RF_AVX512 static I EightPairs(const BYTE* base, const int* at) {
        const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(TwoPairs(base, at)),
                                                   TwoPairs(base, at + 2), 1);
        const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(TwoPairs(base, at + 4)),
                                                   TwoPairs(base, at + 6), 1);
        return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
    }
    RF_AVX512 static void GatherPairs(const BYTE* base, I offsets, I* first, I* second) {
        alignas(64) int at[16];
        _mm512_store_si512(at, offsets);
        const I a = EightPairs(base, at), b = EightPairs(base, at + 8);
        *first = Evens(a, b);
        *second = Odds(a, b);
    }
    // The window of source rows serves these rows (WindowTaps).
    static constexpr bool kInteriorRuns = false;
    RF_AVX512 static I Iota() {
        return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    RF_AVX512 static int First(I v) { return _mm_cvtsi128_si32(_mm512_castsi512_si128(v)); }
    RF_AVX512 static int Last(I v) { return _mm_extract_epi32(_mm512_extracti32x4_epi32(v, 3), 3); }
    RF_AVX512 static bool AllEqual(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b) == 0xFFFF; }
    RF_AVX512 static bool AllEqual(V a, V b) {
        return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ) == 0xFFFF;
    }
    RF_AVX512 static I Evens(I a, I b) {
        return _mm512_permutex2var_epi32(a, _mm512_add_epi32(Iota(), Iota()), b);
    }
    RF_AVX512 static I Odds(I a, I b) {
        return _mm512_permutex2var_epi32(
            a, _mm512_add_epi32(_mm512_add_epi32(Iota(), Iota()), _mm512_set1_epi32(1)), b);
    }

    RF_AVX512 static Mask Inside(V x, V y, V left, V right, V top, V bottom) {
        return _mm512_cmp_ps_mask(x, left, _CMP_GE_OQ) & _mm512_cmp_ps_mask(x, right, _CMP_LT_OQ) &
               _mm512_cmp_ps_mask(y, top, _CMP_GE_OQ) & _mm512_cmp_ps_mask(y, bottom, _CMP_LT_OQ);
    }
    RF_AVX512 static bool None(Mask m) { return m == 0; }
    RF_AVX512 static Mask All() { return Mask(0xFFFF); }
    RF_AVX512 static V Keep(Mask m, V v) { return _mm512_maskz_mov_ps(m, v); }

    RF_AVX512 static I KeepI(Mask m, I v) { return _mm512_maskz_mov_epi32(m, v); }
    RF_AVX512 static I Select(Mask m, I v, I alt) { return _mm512_mask_blend_epi32(m, alt, v); }
    RF_AVX512 static I Weights(V fraction) {
        return _mm512_min_epi32(
            _mm512_cvttps_epi32(_mm512_mul_ps(fraction, _mm512_set1_ps(32768.f))),
            _mm512_set1_epi32(32767));
    }
    // The four taps of the lanes in `in`, clamped into the reach as BilinearTaps clamps them,
    // picked by permutes out of the few source rows they span (32 pixels from the leftmost tap
    // of each); false where they span more. An affine map's positions, and so its taps, move
    // one way along a row, and the lanes inside the source are a run, so the taps' extremes are
    // those of the run's two ends, the same end all along a row.
    static constexpr int kWindowRows = 8;
    struct Window {
        int rows = 0; // source rows read for each block: as many as any block's taps span
        bool xRises = true, yRises = true;
    };
    // A row's positions move by (dx, dy) a pixel. Its blocks' taps span at most
    // floor(15 |dy|) + 2 rows, one more against rounding; more than the window holds, none.
    static Window WindowFor(const AffineSample8& s, double dx, double dy) {
        Window w;
        w.xRises = dx >= 0, w.yRises = dy >= 0;
        const double span = std::fabs(dy) * (kLanes - 1);
        if (span < kWindowRows)
            w.rows = std::min(int(span) + 3, kWindowRows);
        w.rows = std::min<int>(w.rows, s.reach.b - s.reach.t);
        return w;
    }
    // Lanes lo and hi of a then b, as the two ints of a 64-bit value.
    RF_AVX512 static std::uint64_t TwoLanes(I a, int lo, I b, int hi) {
        const __m128i at =
            _mm_cvtsi64_si128(std::int64_t(unsigned(lo) | std::uint64_t(hi + 16) << 32));
        return std::uint64_t(_mm_cvtsi128_si64(
            _mm512_castsi512_si128(_mm512_permutex2var_epi32(a, _mm512_castsi128_si512(at), b))));
    }
    RF_AVX512 static bool WindowTaps(const AffineSample8& s, const Window& w, std::ptrdiff_t ahead,
                                     I ix, I iy, Mask in, I* p00, I* p10, I* p01, I* p11) {
        const I one = Set1I(1);
        const I lx = Set1I(s.reach.l), hx = Set1I(s.reach.r - 1);
        const I ly = Set1I(s.reach.t), hy = Set1I(s.reach.b - 1);
        const I xa = Clamp(ix, lx, hx), xb = Clamp(AddI(ix, one), lx, hx);
        const I ya = Clamp(iy, ly, hy), yb = Clamp(AddI(iy, one), ly, hy);
        const unsigned lanes = in;
        const int first = __builtin_ctz(lanes), last = 31 - __builtin_clz(lanes);
        const std::uint64_t xs = TwoLanes(xa, w.xRises ? first : last, xb, w.xRises ? last : first);
        const std::uint64_t ys = TwoLanes(ya, w.yRises ? first : last, yb, w.yRises ? last : first);
        const int x0 = int(xs), x1 = int(xs >> 32), y0 = int(ys), y1 = int(ys >> 32);
        if (x1 - x0 >= 32 || y1 - y0 >= w.rows)
            return false;
        // Every block of the row reads the same number of rows (fewer at the reach's foot):
        // rows past its taps match no lane.
        const int end = std::min(y0 + w.rows, int(s.reach.b));
        // Whole 128-byte loads where they stay inside the source's rows (the bytes past the
        // window are never picked), masked ones at its very end.
        const bool whole = x0 + 32 <= s.reach.r || (end < s.reach.b && s.pitch >= 128);
        const int n = x1 - x0 + 1;
        const __mmask16 m0 = n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1);
        const __mmask16 m1 = n > 16 ? __mmask16((1u << (n - 16)) - 1) : __mmask16(0);
        // Each tap starts as its column in the window and is replaced by its pixel in the row
        // it lies in (a lane's row matches once).
        const I ra = _mm512_sub_epi32(xa, Set1I(x0)), rb = _mm512_sub_epi32(xb, Set1I(x0));
        I q00 = ra, q10 = rb, q01 = ra, q11 = rb;
        const BYTE* row = s.base + std::size_t(y0) * s.pitch + 4 * std::size_t(x0);
        for (int r = y0; r < end; ++r, row += s.pitch) {
            // Masked loads that miss the cache were measured to wait far longer than plain ones.
            const I w0 = whole ? _mm512_loadu_si512(row) : _mm512_maskz_loadu_epi32(m0, row);
            const I w1 =
                whole ? _mm512_loadu_si512(row + 64) : _mm512_maskz_loadu_epi32(m1, row + 64);
            // As a number: the place may lie outside the source, where a prefetch is harmless.
            const std::uintptr_t later = reinterpret_cast<std::uintptr_t>(row) + ahead;
            _mm_prefetch(reinterpret_cast<const char*>(later), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(later + 64), _MM_HINT_T0);
            const I at = Set1I(r);
            const Mask upper = _mm512_cmpeq_epi32_mask(ya, at);
            const Mask lower = _mm512_cmpeq_epi32_mask(yb, at);
            q00 = _mm512_mask2_permutex2var_epi32(w0, q00, upper, w1);
            q10 = _mm512_mask2_permutex2var_epi32(w0, q10, upper, w1);
            q01 = _mm512_mask2_permutex2var_epi32(w0, q01, lower, w1);
            q11 = _mm512_mask2_permutex2var_epi32(w0, q11, lower, w1);
        }
        *p00 = q00, *p10 = q10, *p01 = q01, *p11 = q11;
        return true;
    }

    struct Centres {
        __m512d lo, hi;
    };
    RF_AVX512 static Centres CentresAt(LONG x) {
        const __m512d lo =
            _mm512_add_pd(_mm512_set1_pd(x + 0.5), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
        return {lo, _mm512_add_pd(lo, _mm512_set1_pd(8))};
    }
    RF_AVX512 static Centres Next(const Centres& c) {
        const __m512d step = _mm512_set1_pd(double(kLanes));
        return {_mm512_add_pd(c.lo, step), _mm512_add_pd(c.hi, step)};
    }
    RF_AVX512 static V Positions(const Centres& c, double a, double row, double iw, bool unit) {
        return _mm512_insertf32x8(_mm512_castps256_ps512(Positions8(c.lo, a, row, iw, unit)),
                                  Positions8(c.hi, a, row, iw, unit), 1);
    }
    RF_AVX512 static __m256 Positions8(__m512d cx, double a, double row, double iw, bool unit) {
        const __m512d p = _mm512_add_pd(_mm512_mul_pd(cx, _mm512_set1_pd(a)), _mm512_set1_pd(row));
        return _mm512_cvtpd_ps(unit ? p : _mm512_mul_pd(p, _mm512_set1_pd(iw)));
    }
};

// Over a target known transparent, each byte a source row stores depends on that byte alone (and
// on the opacity, and for alpha on whether the source is opaque): the general path's own bytes
// for every value, kept per thread for the opacity last drawn with, and looked up 64 at a time.
struct OverTable {
    bool made = false;
    bool opaque = false;
    float opacity = 0;
    // What the alpha table is besides: the colour table, or one byte for every value.
    bool alphaAsColour = false;
    bool alphaConstant = false;
    // Whether colour[v] is (v * multiplier + bias) >> 16 for every v, which 16-bit lanes compute
    // without a lookup.
    bool linear = false;
    UINT16 multiplier = 0, bias = 0;
    alignas(64) BYTE colour[256];
    alignas(64) BYTE alpha[256];
};

// A multiplier near opacity * 65536 and a bias that give the table's bytes, if there are.
// Each v bounds the bias to the values whose quotient is colour[v].
void FindLinearForm(OverTable& t) {
    const long nearest = std::lround(double(t.opacity) * 65536.0);
    for (long m = std::max(0L, nearest - 8); m <= std::min(65535L, nearest + 8); ++m) {
        long lo = 0, hi = 65535;
        for (long v = 0; v < 256 && lo <= hi; ++v) {
            lo = std::max(lo, long(t.colour[v]) * 65536 - v * m);
            hi = std::min(hi, (long(t.colour[v]) + 1) * 65536 - 1 - v * m);
        }
        if (lo <= hi) {
            t.linear = true;
            t.multiplier = UINT16(m);
            t.bias = UINT16(lo);
            return;
        }
    }
    t.linear = false;
}

const OverTable& OverTableFor(bool opaque, float opacity) {
    thread_local OverTable table;
    if (!table.made || table.opaque != opaque || table.opacity != opacity) {
        BYTE values[4 * 256], out[4 * 256] = {};
        for (int v = 0; v < 256; ++v)
            std::memset(values + 4 * v, v, 4);
        OverGeneral(values, opaque, opacity, out, 256, true);
        for (int v = 0; v < 256; ++v) {
            table.colour[v] = out[4 * v];
            table.alpha[v] = out[4 * v + 3];
        }
        table.alphaAsColour = std::memcmp(table.colour, table.alpha, sizeof table.colour) == 0;
        table.alphaConstant = std::all_of(table.alpha, table.alpha + 256,
                                          [&](BYTE a) { return a == table.alpha[0]; });
        table.made = true;
        table.opaque = opaque;
        table.opacity = opacity;
        FindLinearForm(table);
    }
    return table;
}

inline bool AllZero(const BYTE* p, std::size_t bytes) {
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < bytes; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + k, 8);
        any |= word;
    }
    return any == 0;
}

// Whether every pixel of the 8-bit BGRA bytes has alpha 255.
inline bool AllOpaque(const BYTE* p, std::size_t bytes) {
    constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
    std::uint64_t all = kAlphas;
    for (std::size_t k = 0; k < bytes; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + k, 8);
        all &= word;
    }
    return all == kAlphas;
}

// The loops below are written once over a lanes type and made once for each width, each copy
// carrying its width's target: GCC will not inline a helper of one target into a function
// without it, and clang refuses vectors passed between functions of different targets. The
// loops are always inlined into the entry points further down, which carry the same target and
// flatten; even where they are not (at -O0) every call passes its vectors between functions of
// one target.
namespace avx2rows {
#define RF_LOOP RF_AVX2 __attribute__((always_inline)) inline
#include "platform/d2d/FastRowsLoops.inl"
#undef RF_LOOP
} // namespace avx2rows
namespace avx512rows {
#define RF_LOOP RF_AVX512 __attribute__((always_inline)) inline
#include "platform/d2d/FastRowsLoops.inl"
#undef RF_LOOP
} // namespace avx512rows

#define RF_ROWS_AVX2 RF_AVX2 __attribute__((flatten))
#define RF_ROWS_AVX512 RF_AVX512 __attribute__((flatten))

RF_ROWS_AVX2 LONG OverStoreAvx2(const float* src, BYTE* dst, LONG count) {
    return avx2rows::OverStoreRow<Avx2Lanes>(src, dst, count);
}
RF_ROWS_AVX512 LONG OverStoreAvx512(const float* src, BYTE* dst, LONG count) {
    return avx512rows::OverStoreRow<Avx512Lanes>(src, dst, count);
}
RF_ROWS_AVX2 LONG OverAvx2(const BYTE* src, bool opaque, float k, BYTE* dst, LONG count,
                           bool dstTransparent) {
    return avx2rows::OverRow<Avx2Lanes>(src, opaque, k, dst, count, dstTransparent);
}
RF_ROWS_AVX512 LONG OverAvx512(const BYTE* src, bool opaque, float k, BYTE* dst, LONG count,
                               bool dstTransparent) {
    return avx512rows::OverRow<Avx512Lanes>(src, opaque, k, dst, count, dstTransparent);
}

RF_ROWS_AVX2 LONG CombineAvx2(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out,
                              LONG count, std::ptrdiff_t aboveNext) {
    return avx2rows::CombineRows<Avx2Lanes, Avx2Ints>(op, below, above, out, count, aboveNext);
}
RF_ROWS_AVX512 LONG CombineAvx512(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out,
                                  LONG count, std::ptrdiff_t aboveNext) {
    return avx512rows::CombineRows<Avx512Lanes, Avx512Ints>(op, below, above, out, count,
                                                            aboveNext);
}
RF_ROWS_AVX2 LONG SampleAffineAvx2(const AffineSample8& s, LONG y, LONG x0, LONG x1, BYTE* dst) {
    return avx2rows::SampleAffineRow<Avx2Lanes>(s, y, x0, x1, dst);
}
RF_ROWS_AVX512 LONG SampleAffineAvx512(const AffineSample8& s, LONG y, LONG x0, LONG x1,
                                       BYTE* dst) {
    return avx512rows::SampleAffineRow<Avx512Lanes>(s, y, x0, x1, dst);
}
RF_ROWS_AVX2 LONG SampleAffineOverAvx2(const AffineSample8& s, LONG y, LONG x0, LONG x1,
                                       const BYTE* below, BYTE* dst) {
    return avx2rows::SampleAffineRow<Avx2Lanes, true>(s, y, x0, x1, dst, below);
}
RF_ROWS_AVX512 LONG SampleAffineOverAvx512(const AffineSample8& s, LONG y, LONG x0, LONG x1,
                                           const BYTE* below, BYTE* dst) {
    return avx512rows::SampleAffineRow<Avx512Lanes, true>(s, y, x0, x1, dst, below);
}

// The fixed-point blur (see FastRows.h for its arithmetic): 8-bit values widened to 8.7 fixed
// point, so that two add inside 16 bits; products by 16-bit fractions keep the high half (mulhi).
// The kernel being symmetric, each pair of mirrored taps is added before its one product.
RF_AVX512 inline __mmask32 FirstLanes(std::size_t n) {
    return n >= 32 ? ~__mmask32(0) : (__mmask32(1) << n) - 1;
}

// The 32 values from value 4 * kI of a window of whole vectors: taps step a pixel (one 64-bit
// lane), so each is an aligned vector or two of them joined. Joining takes a shuffle, which the
// vector units share with the arithmetic, and a load across cache lines takes two of the load
// units' turns; with the taps at two of the eight shifts loaded and the others joined, neither
// kind of unit waits on the other (bit k of kLoads: shift k is loaded).
constexpr int kLoadedShifts = 1 << 2 | 1 << 6;
template <int kI, int kLoads, int kWin>
RF_AVX512 __attribute__((always_inline)) inline __m512i WindowTap(const __m512i (&a)[kWin],
                                                                  const UINT16* p) {
    if constexpr (kI % 8 == 0)
        return a[kI / 8];
    else if constexpr ((kLoads >> (kI % 8)) & 1)
        return _mm512_loadu_si512(p + 4 * kI);
    else
        return _mm512_alignr_epi64(a[kI / 8 + 1], a[kI / 8], kI % 8);
}

// acc plus the products of the pairs of taps kR - 1 - k and kR + 1 + k of the window.
template <int kR, int kLoads, int kWin, int... kK>
RF_AVX512 __attribute__((always_inline)) inline __m512i
WindowPairs(__m512i acc, const __m512i (&a)[kWin], const UINT16* p, const __m512i* pair,
            std::integer_sequence<int, kK...>) {
    ((acc = _mm512_add_epi16(
          acc, _mm512_mulhi_epu16(_mm512_add_epi16(WindowTap<kR - 1 - kK, kLoads>(a, p),
                                                   WindowTap<kR + 1 + kK, kLoads>(a, p)),
                                  pair[kK]))),
     ...);
    return acc;
}

template <int kTaps, int kLoads, int kWin>
RF_AVX512 __attribute__((always_inline)) inline __m512i
WindowSums(const __m512i (&a)[kWin], const UINT16* p, __m512i bias, __m512i centre,
           const __m512i* pair) {
    constexpr int kR = kTaps / 2;
    const __m512i c = WindowTap<kR, kLoads>(a, p);
    const __m512i acc = _mm512_add_epi16(bias, _mm512_mulhi_epu16(_mm512_add_epi16(c, c), centre));
    return WindowPairs<kR, kLoads>(acc, a, p, pair, std::make_integer_sequence<int, kR>{});
}

// The horizontal pass for kernels whose taps and weights fit the registers: each input vector is
// loaded once a block and shifted into place for every tap.
template <int kTaps>
RF_AVX512 void FixedWindowTapsAvx512(const UINT16* first, const UINT16* w, UINT16* o, std::size_t m,
                                     const BYTE* fetch, std::size_t fetchBytes) {
    constexpr int kR = kTaps / 2;
    constexpr int kWin = 4 * (kTaps - 1) / 32 + 2;
    const std::size_t len = m + 4 * std::size_t(kTaps - 1);
    const __m512i bias = _mm512_set1_epi16(short(FixedBias(kTaps)));
    const __m512i centre = _mm512_set1_epi16(short(w[kR]));
    __m512i pair[kR];
#pragma GCC unroll 16
    for (int k = 0; k < kR; ++k)
        pair[k] = _mm512_set1_epi16(short(FixedPairWeight(w, kTaps, std::size_t(k) + 1)));
    std::size_t q = 0;
    for (; q + 32 <= m && q + 32 * kWin <= len; q += 32) {
        // A line of the bytes to fetch every other block: spread over the pass.
        if (q % 64 == 0 && q < fetchBytes)
            __builtin_prefetch(fetch + q, 0, 2);
        __m512i a[kWin];
#pragma GCC unroll 8
        for (int t = 0; t < kWin; ++t)
            a[t] = _mm512_loadu_si512(first + q + 32 * std::size_t(t));
        _mm512_storeu_si512(o + q,
                            WindowSums<kTaps, kLoadedShifts>(a, first + q, bias, centre, pair));
    }
    for (; q < m; q += 32) {
        __m512i a[kWin];
#pragma GCC unroll 8
        for (int t = 0; t < kWin; ++t) {
            const std::size_t at = q + 32 * std::size_t(t);
            a[t] = _mm512_maskz_loadu_epi16(at < len ? FirstLanes(len - at) : 0, first + at);
        }
        _mm512_mask_storeu_epi16(o + q, FirstLanes(m - q),
                                 WindowSums<kTaps, 0>(a, first + q, bias, centre, pair));
    }
}

// The horizontal pass for longer kernels, pair by pair over blocks of four vectors.
RF_AVX512 void FixedLongTapsAvx512(const UINT16* first, const UINT16* w, std::size_t taps,
                                   UINT16* o, std::size_t m, const BYTE* fetch,
                                   std::size_t fetchBytes) {
    const std::size_t r = taps / 2;
    const __m512i bias = _mm512_set1_epi16(short(FixedBias(taps)));
    const __m512i centre = _mm512_set1_epi16(short(w[r]));
    std::size_t q = 0;
    constexpr std::size_t kBlock = 4 * 32;
    for (; q + kBlock <= m; q += kBlock) {
        for (std::size_t at = q; at < std::min(q + kBlock, fetchBytes); at += 64)
            __builtin_prefetch(fetch + at, 0, 2);
        const UINT16* const c = first + q + 4 * r;
        __m512i acc[4];
        for (int j = 0; j < 4; ++j) {
            const __m512i v = _mm512_loadu_si512(c + 32 * j);
            acc[j] = _mm512_add_epi16(bias, _mm512_mulhi_epu16(_mm512_add_epi16(v, v), centre));
        }
        for (std::size_t k = 1; k <= r; ++k) {
            const __m512i wk = _mm512_set1_epi16(short(FixedPairWeight(w, taps, k)));
            for (int j = 0; j < 4; ++j)
                acc[j] = _mm512_add_epi16(
                    acc[j],
                    _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_loadu_si512(c + 32 * j - 4 * k),
                                                        _mm512_loadu_si512(c + 32 * j + 4 * k)),
                                       wk));
        }
        for (int j = 0; j < 4; ++j)
            _mm512_storeu_si512(o + q + 32 * j, acc[j]);
    }
    for (; q < m; q += 32) {
        const __mmask32 lanes = FirstLanes(m - q);
        const UINT16* const c = first + q + 4 * r;
        const __m512i v = _mm512_maskz_loadu_epi16(lanes, c);
        __m512i acc = _mm512_add_epi16(bias, _mm512_mulhi_epu16(_mm512_add_epi16(v, v), centre));
        for (std::size_t k = 1; k <= r; ++k)
            acc = _mm512_add_epi16(
                acc,
                _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_maskz_loadu_epi16(lanes, c - 4 * k),
                                                    _mm512_maskz_loadu_epi16(lanes, c + 4 * k)),
                                   _mm512_set1_epi16(short(FixedPairWeight(w, taps, k)))));
        _mm512_mask_storeu_epi16(o + q, lanes, acc);
    }
}

// The window form for the tap counts it takes (odd, up to 31), the long form for the others.
template <int kTaps = 3>
RF_AVX512 void FixedTapsAvx512(const UINT16* first, const UINT16* w, std::size_t taps, UINT16* o,
                               std::size_t m, const BYTE* fetch, std::size_t fetchBytes) {
    if constexpr (kTaps > 31) {
        FixedLongTapsAvx512(first, w, taps, o, m, fetch, fetchBytes);
    } else {
        if (taps == std::size_t(kTaps))
            return FixedWindowTapsAvx512<kTaps>(first, w, o, m, fetch, fetchBytes);
        FixedTapsAvx512<kTaps + 2>(first, w, taps, o, m, fetch, fetchBytes);
    }
}

RF_AVX512 LONG WidenAvx512(const BYTE* src, LONG n, UINT16* out) {
    LONG i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm512_storeu_si512(out + i, _mm512_slli_epi16(_mm512_cvtepu8_epi16(b), kFixedShift));
    }
    return i;
}

// Sums whose bias rounded them to bytes already (FixedRowsBias).
RF_AVX512 inline void StoreFixedAsBytes(__m512i v, BYTE* o, __mmask32 lanes) {
    _mm256_mask_storeu_epi8(o, lanes, _mm512_cvtepi16_epi8(_mm512_srli_epi16(v, 8)));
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

// The vertical pass's input rows come from the second-level cache, too many of them at once for
// the processor to see each as a stream: each load also fetches the same row four blocks on.
constexpr std::size_t kRowFetchAhead = 4 * 32;

// The vertical pass, kOut output rows a block of 32 values, pair distance by pair distance: the
// lower rows of the pairs at one distance are those of the next output row at the next distance
// (and the upper ones those of the previous), so each step loads two rows and every input row
// is loaded about once a block, and the rows in flight fit the registers beside the sums. This
// form, for any tap count, shifts the rows from register to register; the one below, for the
// tap counts it is unrolled for, names them instead.
template <int kOut, class Out>
RF_AVX512 void FixedPairRowsAvx512(const UINT16* const* rows, const UINT16* w, std::size_t taps,
                                   Out* const* o, std::size_t m) {
    const std::size_t r = taps / 2;
    const __m512i bias = _mm512_set1_epi16(short(FixedRowsBias<Out>(taps)));
    const __m512i centre = _mm512_set1_epi16(short(w[r]));
    for (std::size_t q = 0; q < m; q += 32) {
        const __mmask32 lanes = FirstLanes(m - q);
        __m512i acc[kOut], lower[kOut], upper[kOut];
#pragma GCC unroll 8
        for (int j = 0; j < kOut; ++j) {
            const __m512i c = _mm512_maskz_loadu_epi16(lanes, rows[r + std::size_t(j)] + q);
            __builtin_prefetch(rows[r + std::size_t(j)] + q + kRowFetchAhead, 0, 3);
            acc[j] = _mm512_add_epi16(bias, _mm512_mulhi_epu16(c, centre));
            if (j > 0)
                upper[j - 1] = c;
            if (j < kOut - 1)
                lower[j + 1] = c;
        }
        // A kernel of one tap has no pairs (and no rows beside the centre's).
        lower[0] = r > 0 ? _mm512_maskz_loadu_epi16(lanes, rows[r - 1] + q) : acc[0];
        upper[kOut - 1] = r > 0 ? _mm512_maskz_loadu_epi16(lanes, rows[r + kOut] + q) : acc[0];
        for (std::size_t k = 1; k <= r; ++k) {
            if (k > 1) {
#pragma GCC unroll 8
                for (int j = kOut - 1; j > 0; --j)
                    lower[j] = lower[j - 1];
                lower[0] = _mm512_maskz_loadu_epi16(lanes, rows[r - k] + q);
                __builtin_prefetch(rows[r - k] + q + kRowFetchAhead, 0, 3);
#pragma GCC unroll 8
                for (int j = 0; j < kOut - 1; ++j)
                    upper[j] = upper[j + 1];
                upper[kOut - 1] = _mm512_maskz_loadu_epi16(lanes, rows[r + kOut - 1 + k] + q);
                __builtin_prefetch(rows[r + kOut - 1 + k] + q + kRowFetchAhead, 0, 3);
            }
            const __m512i wk = _mm512_set1_epi16(short(FixedPairWeight(w, taps, k)));
#pragma GCC unroll 8
            for (int j = 0; j < kOut; ++j)
                acc[j] = _mm512_add_epi16(
                    acc[j], _mm512_mulhi_epu16(_mm512_avg_epu16(lower[j], upper[j]), wk));
        }
#pragma GCC unroll 8
        for (int j = 0; j < kOut; ++j) {
            if constexpr (std::is_same_v<Out, BYTE>)
                StoreFixedAsBytes(acc[j], o[j] + q, lanes);
            else
                StoreFixedAsFloat(acc[j], o[j] + q, lanes);
        }
    }
}

RF_AVX512 __attribute__((always_inline)) inline void KeptInRegister(__m512i& v) {
    asm("" : "+v"(v));
}

// The pairs kK pixels from the centres of kOut output rows, added to their sums: rows[i] is input
// row i, and the pairs' lower and upper rows are loaded as the first distance that needs them
// comes, so that each row is loaded once.
template <int kOut, int kR, int kK, int... kJ>
RF_AVX512 __attribute__((always_inline)) inline void
PairRowsStep(__m512i (&acc)[kOut], const __m512i (&rows)[2 * kR + kOut], __m512i weight,
             std::integer_sequence<int, kJ...>) {
    // Each kept as a running sum (the asm): regrouped into a tree of additions, the products
    // would outnumber the registers.
    ((acc[kJ] = _mm512_add_epi16(
          acc[kJ],
          _mm512_mulhi_epu16(_mm512_avg_epu16(rows[kJ + kR - kK], rows[kJ + kR + kK]), weight)),
      KeptInRegister(acc[kJ])),
     ...);
}
template <int kOut, int kR, int kK = 1>
RF_AVX512 __attribute__((always_inline)) inline void
PairRowsFrom(__m512i (&acc)[kOut], __m512i (&rows)[2 * kR + kOut], const UINT16* const* in,
             std::size_t q, __mmask32 lanes, const UINT16* w) {
    if constexpr (kK <= kR) {
        rows[kR - kK] = _mm512_maskz_loadu_epi16(lanes, in[kR - kK] + q);
        rows[kR + kOut - 1 + kK] = _mm512_maskz_loadu_epi16(lanes, in[kR + kOut - 1 + kK] + q);
        __builtin_prefetch(in[kR - kK] + q + kRowFetchAhead, 0, 3);
        __builtin_prefetch(in[kR + kOut - 1 + kK] + q + kRowFetchAhead, 0, 3);
        const __m512i weight = _mm512_set1_epi16(short(FixedPairWeight(w, 2 * kR + 1, kK)));
        PairRowsStep<kOut, kR, kK>(acc, rows, weight, std::make_integer_sequence<int, kOut>{});
        PairRowsFrom<kOut, kR, kK + 1>(acc, rows, in, q, lanes, w);
    }
}
template <int kOut, int kR, int... kJ>
RF_AVX512 __attribute__((always_inline)) inline void
CentreRows(__m512i (&acc)[kOut], __m512i (&rows)[2 * kR + kOut], const UINT16* const* in,
           std::size_t q, __mmask32 lanes, __m512i bias, __m512i centre,
           std::integer_sequence<int, kJ...>) {
    ((rows[kR + kJ] = _mm512_maskz_loadu_epi16(lanes, in[kR + kJ] + q),
      __builtin_prefetch(in[kR + kJ] + q + kRowFetchAhead, 0, 3),
      acc[kJ] = _mm512_add_epi16(bias, _mm512_mulhi_epu16(rows[kR + kJ], centre))),
     ...);
}

// FixedPairRowsAvx512 for a tap count known when compiled: every index is a constant, so the rows
// stay in registers by name, with no moves between them.
template <int kOut, class Out, int kTaps>
RF_AVX512 void FixedPairRowsAvx512(const UINT16* const* rows, const UINT16* w, Out* const* o,
                                   std::size_t m) {
    constexpr int kR = kTaps / 2;
    const __m512i bias = _mm512_set1_epi16(short(FixedRowsBias<Out>(kTaps)));
    const __m512i centre = _mm512_set1_epi16(short(w[kR]));
    for (std::size_t q = 0; q < m; q += 32) {
        const __mmask32 lanes = FirstLanes(m - q);
        __m512i acc[kOut], in[2 * kR + kOut];
        CentreRows<kOut, kR>(acc, in, rows, q, lanes, bias, centre,
                             std::make_integer_sequence<int, kOut>{});
        PairRowsFrom<kOut, kR>(acc, in, rows, q, lanes, w);
#pragma GCC unroll 8
        for (int j = 0; j < kOut; ++j) {
            if constexpr (std::is_same_v<Out, BYTE>)
                StoreFixedAsBytes(acc[j], o[j] + q, lanes);
            else
                StoreFixedAsFloat(acc[j], o[j] + q, lanes);
        }
    }
}

// Eight output rows, unrolled for the tap counts that fit the registers (odd, up to 31).
template <class Out, int kTaps = 3>
RF_AVX512 void FixedEightRowsAvx512(const UINT16* const* rows, const UINT16* w, std::size_t taps,
                                    Out* const* o, std::size_t m) {
    if constexpr (kTaps > 31) {
        FixedPairRowsAvx512<8>(rows, w, taps, o, m);
    } else {
        if (taps == std::size_t(kTaps))
            return FixedPairRowsAvx512<8, Out, kTaps>(rows, w, o, m);
        FixedEightRowsAvx512<Out, kTaps + 2>(rows, w, taps, o, m);
    }
}

template <class Out>
RF_AVX512 void FixedRowsAvx512Any(const UINT16* const* rows, const UINT16* w, std::size_t taps,
                                  Out* const* o, std::size_t m, int count) {
    int j = 0;
    for (; j + 8 <= count; j += 8)
        FixedEightRowsAvx512(rows + j, w, taps, o + j, m);
    if (j + 4 <= count) {
        FixedPairRowsAvx512<4>(rows + j, w, taps, o + j, m);
        j += 4;
    }
    if (j + 2 <= count) {
        FixedPairRowsAvx512<2>(rows + j, w, taps, o + j, m);
        j += 2;
    }
    if (j < count)
        FixedPairRowsAvx512<1>(rows + j, w, taps, o + j, m);
}

// The fixed-point blur sixteen values a vector: the arithmetic of the AVX-512 loops and of the
// scalar ones, lane for lane; the tails that fill no vector are left to the scalar loops.
RF_AVX2 inline __m256i Load16(const UINT16* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
RF_AVX2 std::size_t FixedTapsAvx2(const UINT16* first, const UINT16* w, std::size_t taps, UINT16* o,
                                  std::size_t m) {
    const std::size_t r = taps / 2;
    const __m256i bias = _mm256_set1_epi16(short(FixedBias(taps)));
    const __m256i centre = _mm256_set1_epi16(short(w[r]));
    std::size_t q = 0;
    constexpr std::size_t kBlock = 4 * 16;
    for (; q + kBlock <= m; q += kBlock) {
        const UINT16* const c = first + q + 4 * r;
        __m256i acc[4];
        for (int j = 0; j < 4; ++j) {
            const __m256i v = Load16(c + 16 * j);
            acc[j] = _mm256_add_epi16(bias, _mm256_mulhi_epu16(_mm256_add_epi16(v, v), centre));
        }
        for (std::size_t k = 1; k <= r; ++k) {
            const __m256i wk = _mm256_set1_epi16(short(FixedPairWeight(w, taps, k)));
            for (int j = 0; j < 4; ++j)
                acc[j] = _mm256_add_epi16(
                    acc[j], _mm256_mulhi_epu16(_mm256_add_epi16(Load16(c + 16 * j - 4 * k),
                                                                Load16(c + 16 * j + 4 * k)),
                                               wk));
        }
        for (int j = 0; j < 4; ++j)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + q + 16 * j), acc[j]);
    }
    for (; q + 16 <= m; q += 16) {
        const UINT16* const c = first + q + 4 * r;
        const __m256i v = Load16(c);
        __m256i acc = _mm256_add_epi16(bias, _mm256_mulhi_epu16(_mm256_add_epi16(v, v), centre));
        for (std::size_t k = 1; k <= r; ++k)
            acc = _mm256_add_epi16(
                acc, _mm256_mulhi_epu16(_mm256_add_epi16(Load16(c - 4 * k), Load16(c + 4 * k)),
                                        _mm256_set1_epi16(short(FixedPairWeight(w, taps, k)))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + q), acc);
    }
    return q;
}

RF_AVX2 LONG WidenAvx2(const BYTE* src, LONG n, UINT16* out) {
    LONG i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_slli_epi16(_mm256_cvtepu8_epi16(b), kFixedShift));
    }
    return i;
}

RF_AVX2 inline void StoreFixedAsBytes(__m256i v, BYTE* o) {
    const __m256i rounded = _mm256_srli_epi16(v, 8);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(o),
        _mm_packus_epi16(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1)));
}
RF_AVX2 inline void StoreFixedAsFloat(__m256i v, float* o) {
    const __m256 scale = _mm256_set1_ps(1.f / 65280.f);
    const __m256 lo =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v))), scale);
    const __m256 hi = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1))), scale);
    // BGRA to RGBA, one pixel per 128-bit lane.
    _mm256_storeu_ps(o, _mm256_permute_ps(lo, _MM_SHUFFLE(3, 0, 1, 2)));
    _mm256_storeu_ps(o + 8, _mm256_permute_ps(hi, _MM_SHUFFLE(3, 0, 1, 2)));
}

// FixedPairRowsAvx512 sixteen values a vector, four output rows at a time; answers the values
// done (a multiple of 16).
template <int kOut, class Out>
RF_AVX2 std::size_t FixedPairRowsAvx2(const UINT16* const* rows, const UINT16* w, std::size_t taps,
                                      Out* const* o, std::size_t m) {
    const std::size_t r = taps / 2;
    const __m256i bias = _mm256_set1_epi16(short(FixedRowsBias<Out>(taps)));
    const __m256i centre = _mm256_set1_epi16(short(w[r]));
    std::size_t q = 0;
    for (; q + 16 <= m; q += 16) {
        __m256i acc[kOut], lower[kOut], upper[kOut];
#pragma GCC unroll 4
        for (int j = 0; j < kOut; ++j) {
            const __m256i c = Load16(rows[r + std::size_t(j)] + q);
            acc[j] = _mm256_add_epi16(bias, _mm256_mulhi_epu16(c, centre));
            if (j > 0)
                upper[j - 1] = c;
            if (j < kOut - 1)
                lower[j + 1] = c;
        }
        // A kernel of one tap has no pairs (and no rows beside the centre's).
        lower[0] = r > 0 ? Load16(rows[r - 1] + q) : acc[0];
        upper[kOut - 1] = r > 0 ? Load16(rows[r + kOut] + q) : acc[0];
        for (std::size_t k = 1; k <= r; ++k) {
            const __m256i wk = _mm256_set1_epi16(short(FixedPairWeight(w, taps, k)));
#pragma GCC unroll 4
            for (int j = 0; j < kOut; ++j)
                acc[j] = _mm256_add_epi16(
                    acc[j], _mm256_mulhi_epu16(_mm256_avg_epu16(lower[j], upper[j]), wk));
            if (k == r)
                break;
#pragma GCC unroll 4
            for (int j = kOut - 1; j > 0; --j)
                lower[j] = lower[j - 1];
            lower[0] = Load16(rows[r - k - 1] + q);
#pragma GCC unroll 4
            for (int j = 0; j < kOut - 1; ++j)
                upper[j] = upper[j + 1];
            upper[kOut - 1] = Load16(rows[r + kOut + k] + q);
        }
#pragma GCC unroll 4
        for (int j = 0; j < kOut; ++j) {
            if constexpr (std::is_same_v<Out, BYTE>)
                StoreFixedAsBytes(acc[j], o[j] + q);
            else
                StoreFixedAsFloat(acc[j], o[j] + q);
        }
    }
    return q;
}
template <class Out>
RF_AVX2 std::size_t FixedRowsAvx2Any(const UINT16* const* rows, const UINT16* w, std::size_t taps,
                                     Out* const* o, std::size_t m, int count) {
    std::size_t done = 0;
    int j = 0;
    for (; j + 4 <= count; j += 4)
        done = FixedPairRowsAvx2<4>(rows + j, w, taps, o + j, m);
    for (; j < count; ++j)
        done = FixedPairRowsAvx2<1>(rows + j, w, taps, o + j, m);
    return done;
}

// Blocks of many sums at once, so that the chains of additions overlap.
// Every lane of v set to value: spelt as 0 + value, the broadcast took an addition of its own
// for every tap (the sum keeps -0 apart from +0, so the compiler could not drop it).
template <class V>
__attribute__((always_inline)) inline void Broadcast(V& v, float value) {
    for (std::size_t i = 0; i < sizeof(V) / sizeof(float); ++i)
        v[i] = value;
}
// A vector's store through a value: storing the sums' array as a whole took its address, and
// the compiler then kept the sums in memory, cleared them there for every block and copied them
// out through the stack.
template <class V>
__attribute__((always_inline)) inline void StoreValues(float* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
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
            V wk;
            Broadcast(wk, w[k]);
            for (int j = 0; j < kAcc; ++j) {
                V v;
                std::memcpy(&v, p + j * kLanes, sizeof v);
                acc[j] += wk * v;
            }
        }
        for (int j = 0; j < kAcc; ++j)
            StoreValues(o + q + j * kLanes, acc[j]);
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
            V wk;
            Broadcast(wk, w[k]);
            const float* p = rows[k] + q;
            for (int j = 0; j < kAcc; ++j) {
                V v;
                std::memcpy(&v, p + j * kLanes, sizeof v);
                acc[j] += wk * v;
            }
        }
        for (int j = 0; j < kAcc; ++j)
            StoreValues(o + q + j * kLanes, acc[j]);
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
                V wk;
                Broadcast(wk, w[i - j]);
                for (int a = 0; a < kAcc; ++a)
                    acc[j][a] += wk * v[a];
            }
        }
        for (std::size_t j = 0; j < 4; ++j)
            for (int a = 0; a < kAcc; ++a)
                StoreValues(o[j] + q + std::size_t(a) * kLanes, acc[j][a]);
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
// Adds weight times the sixteen values x, y to the sums a, b.
RF_AVX2 __attribute__((always_inline)) inline void AddTap16(__m256& a, __m256& b, float weight,
                                                            __m256 x, __m256 y) {
    const __m256 wk = _mm256_set1_ps(weight);
    a = _mm256_add_ps(a, _mm256_mul_ps(wk, x));
    b = _mm256_add_ps(b, _mm256_mul_ps(wk, y));
}
// Rows4Blocks spelt out for eight registers of sums: with its row and output loops left to the
// compiler, the sums and the loaded rows went through the stack on every row.
RF_AVX2 std::size_t Rows4Avx2(const float* const* rows, const float* w, std::size_t taps,
                              float* const* o, std::size_t m) {
    if (taps < 4)
        return Rows4Blocks<V8, 2>(rows, w, taps, o, m);
    std::size_t q = 0;
    for (; q + 16 <= m; q += 16) {
        __m256 a0 = _mm256_setzero_ps(), b0 = a0, a1 = a0, b1 = a0, a2 = a0, b2 = a0, a3 = a0,
               b3 = a0;
        // Row i adds tap i - j to output j, for the outputs whose taps reach it.
#define RF_ROW(i)                                                                                  \
    const __m256 x = _mm256_loadu_ps(rows[i] + q), y = _mm256_loadu_ps(rows[i] + q + 8)
        {
            RF_ROW(0);
            AddTap16(a0, b0, w[0], x, y);
        }
        {
            RF_ROW(1);
            AddTap16(a0, b0, w[1], x, y);
            AddTap16(a1, b1, w[0], x, y);
        }
        {
            RF_ROW(2);
            AddTap16(a0, b0, w[2], x, y);
            AddTap16(a1, b1, w[1], x, y);
            AddTap16(a2, b2, w[0], x, y);
        }
        for (std::size_t i = 3; i < taps; ++i) {
            RF_ROW(i);
            AddTap16(a0, b0, w[i], x, y);
            AddTap16(a1, b1, w[i - 1], x, y);
            AddTap16(a2, b2, w[i - 2], x, y);
            AddTap16(a3, b3, w[i - 3], x, y);
        }
        {
            RF_ROW(taps);
            AddTap16(a1, b1, w[taps - 1], x, y);
            AddTap16(a2, b2, w[taps - 2], x, y);
            AddTap16(a3, b3, w[taps - 3], x, y);
        }
        {
            RF_ROW(taps + 1);
            AddTap16(a2, b2, w[taps - 1], x, y);
            AddTap16(a3, b3, w[taps - 2], x, y);
        }
        {
            RF_ROW(taps + 2);
            AddTap16(a3, b3, w[taps - 1], x, y);
        }
#undef RF_ROW
        _mm256_storeu_ps(o[0] + q, a0);
        _mm256_storeu_ps(o[0] + q + 8, b0);
        _mm256_storeu_ps(o[1] + q, a1);
        _mm256_storeu_ps(o[1] + q + 8, b1);
        _mm256_storeu_ps(o[2] + q, a2);
        _mm256_storeu_ps(o[2] + q + 8, b2);
        _mm256_storeu_ps(o[3] + q, a3);
        _mm256_storeu_ps(o[3] + q + 8, b3);
    }
    return q;
}
using rfcpu::HasAvx512Vbmi;

#define RF_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

RF_AVX512_VBMI inline __m512i LookUp(const __m512i (&table)[4], __m512i bytes) {
    const __m512i low = _mm512_permutex2var_epi8(table[0], bytes, table[1]);
    const __m512i high = _mm512_permutex2var_epi8(table[2], bytes, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high);
}

RF_AVX512_VBMI LONG OverByTableAvx512(const OverTable& t, const BYTE* src, BYTE* dst, LONG count) {
    __m512i colour[4], alpha[4];
    for (int k = 0; k < 4; ++k) {
        colour[k] = _mm512_load_si512(t.colour + 64 * k);
        alpha[k] = _mm512_load_si512(t.alpha + 64 * k);
    }
    const __mmask64 alphaBytes = 0x8888888888888888ull;
    LONG i = 0;
    // One lookup a vector where the alpha table adds nothing to the colour one.
    if (t.alphaAsColour || t.alphaConstant) {
        const __m512i alpha = _mm512_set1_epi8(char(t.alpha[0]));
        for (; i + 16 <= count; i += 16) {
            const __m512i v = _mm512_loadu_si512(src + 4 * std::size_t(i));
            const __m512i out = LookUp(colour, v);
            _mm512_storeu_si512(dst + 4 * std::size_t(i),
                                t.alphaAsColour ? out
                                                : _mm512_mask_blend_epi8(alphaBytes, out, alpha));
        }
        return i;
    }
    for (; i + 16 <= count; i += 16) {
        const __m512i v = _mm512_loadu_si512(src + 4 * std::size_t(i));
        const __m512i out = _mm512_mask_blend_epi8(alphaBytes, LookUp(colour, v), LookUp(alpha, v));
        _mm512_storeu_si512(dst + 4 * std::size_t(i), out);
    }
    return i;
}

RF_ROWS_AVX2 LONG OverByMultiplyAvx2(const OverTable& t, const BYTE* src, BYTE* dst, LONG count) {
    return avx2rows::OverByMultiplyRow<Avx2Ints>(t, src, dst, count);
}
RF_ROWS_AVX512 LONG OverByMultiplyAvx512(const OverTable& t, const BYTE* src, BYTE* dst,
                                         LONG count) {
    return avx512rows::OverByMultiplyRow<Avx512Ints>(t, src, dst, count);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// OverByTableAvx512's pixels combined by op onto below as they are made (out may be below).
#define RF_TABLE_COMBINE __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx512vbmi")))
template <Combine8 op>
RF_TABLE_COMBINE __attribute__((always_inline)) inline LONG
OverByTableCombineRow(const OverTable& t, const BYTE* src, const BYTE* below, BYTE* out, LONG count,
                      std::ptrdiff_t nextRow) {
    __m512i colour[4], alpha[4];
    for (int k = 0; k < 4; ++k) {
        colour[k] = _mm512_load_si512(t.colour + 64 * k);
        alpha[k] = _mm512_load_si512(t.alpha + 64 * k);
    }
    const __mmask64 alphaBytes = 0x8888888888888888ull;
    const __m512i constantAlpha = _mm512_set1_epi8(char(t.alpha[0]));
    const bool oneLookUp = t.alphaAsColour || t.alphaConstant;
    LONG i = 0;
    for (; i + 16 <= count; i += 16) {
        const std::size_t at = 4 * std::size_t(i);
        avx512rows::FetchNextRow(src + at, nextRow);
        const __m512i v = _mm512_loadu_si512(src + at);
        const __m512i c = LookUp(colour, v);
        const __m512i made = t.alphaAsColour ? c
                             : oneLookUp     ? _mm512_mask_blend_epi8(alphaBytes, c, constantAlpha)
                                         : _mm512_mask_blend_epi8(alphaBytes, c, LookUp(alpha, v));
        __m512i combined;
        avx512rows::CombineInt<Avx512Ints, op>(_mm512_loadu_si512(below + at), made, &combined);
        _mm512_storeu_si512(out + at, combined);
    }
    return i;
}
#pragma GCC diagnostic pop

RF_ROWS_AVX2 LONG OverByMultiplyCombineAvx2(Combine8 op, const OverTable& t, const BYTE* src,
                                            const BYTE* below, BYTE* out, LONG count,
                                            std::ptrdiff_t nextRow) {
    return avx2rows::OverByMultiplyCombineRows<Avx2Ints>(op, t, src, below, out, count, nextRow);
}
RF_ROWS_AVX512 LONG OverByMultiplyCombineAvx512(Combine8 op, const OverTable& t, const BYTE* src,
                                                const BYTE* below, BYTE* out, LONG count,
                                                std::ptrdiff_t nextRow) {
    return avx512rows::OverByMultiplyCombineRows<Avx512Ints>(op, t, src, below, out, count,
                                                             nextRow);
}
RF_TABLE_COMBINE __attribute__((flatten)) LONG
OverByTableCombineAvx512(Combine8 op, const OverTable& t, const BYTE* src, const BYTE* below,
                         BYTE* out, LONG count, std::ptrdiff_t nextRow) {
    if (op == Combine8::SourceOver)
        return OverByTableCombineRow<Combine8::SourceOver>(t, src, below, out, count, nextRow);
    if (op == Combine8::Screen)
        return OverByTableCombineRow<Combine8::Screen>(t, src, below, out, count, nextRow);
    return 0;
}

} // namespace
#endif

void WeightedTaps(const float* first, std::ptrdiff_t tapStride, const float* w, std::size_t taps,
                  float* o, std::size_t m) {
    std::size_t q = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive())
        q = rfcpu::HasAvx512F() ? TapsAvx512(first, tapStride, w, taps, o, m)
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
        q = rfcpu::HasAvx512F() ? RowsAvx512(rows, w, taps, o, m) : RowsAvx2(rows, w, taps, o, m);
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
        q = rfcpu::HasAvx512F() ? Rows4Avx512(rows, w, taps, o, m) : Rows4Avx2(rows, w, taps, o, m);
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
    return FastRowsActive();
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

namespace {

// One value of the horizontal pass, from the centre tap's value.
UINT16 FixedAlong(const UINT16* centre, const UINT16* w, std::size_t taps) {
    const std::size_t r = taps / 2;
    UINT16 acc = UINT16(FixedBias(taps) + FixedProduct(UINT16(2 * centre[0]), w[r]));
    for (std::size_t k = 1; k <= r; ++k)
        acc = UINT16(acc + FixedProduct(UINT16(centre[-4 * std::ptrdiff_t(k)] + centre[4 * k]),
                                        FixedPairWeight(w, taps, k)));
    return acc;
}

// Value q of the vertical pass over rows[0] to rows[taps - 1].
template <class Out>
UINT16 FixedDown(const UINT16* const* rows, std::size_t q, const UINT16* w, std::size_t taps) {
    const std::size_t r = taps / 2;
    UINT16 acc = UINT16(FixedRowsBias<Out>(taps) + FixedProduct(rows[r][q], w[r]));
    for (std::size_t k = 1; k <= r; ++k) {
        const auto halved = UINT16((std::uint32_t(rows[r - k][q]) + rows[r + k][q] + 1) >> 1);
        acc = UINT16(acc + FixedProduct(halved, FixedPairWeight(w, taps, k)));
    }
    return acc;
}

} // namespace

void WidenBgra8(const BYTE* src, LONG count, UINT16* out) {
    LONG i = 0;
#if defined(RF_HAVE_X86)
    if (FixedBlurActive())
        i = HasAvx512Full() ? WidenAvx512(src, count * 4, out) : WidenAvx2(src, count * 4, out);
#endif
    for (; i < count * 4; ++i)
        out[i] = UINT16(src[i] << kFixedShift);
}

void FixedTaps(const UINT16* first, const UINT16* w, std::size_t taps, UINT16* o, std::size_t m,
               const BYTE* fetch, std::size_t fetchBytes) {
    std::size_t q = 0;
    // The AVX-512 loops fetch as they go, but for the tails of the row (the last few blocks).
    std::size_t fetched = 0;
#if defined(RF_HAVE_X86)
    if (FixedBlurActive()) {
        if (HasAvx512Full()) {
            FixedTapsAvx512(first, w, taps, o, m, fetch, fetchBytes);
            fetched = m > 256 ? m - 256 : 0;
            q = m;
        } else {
            q = FixedTapsAvx2(first, w, taps, o, m);
        }
    }
#endif
    for (std::size_t at = fetched; at < fetchBytes; at += 64)
        __builtin_prefetch(fetch + at, 0, 2);
    for (; q < m; ++q)
        o[q] = FixedAlong(first + q + 4 * (taps / 2), w, taps);
}

void FixedRowsToFloat(const UINT16* const* rows, const UINT16* w, std::size_t taps, float* const* o,
                      std::size_t m, int count) {
    std::size_t done = 0;
#if defined(RF_HAVE_X86)
    if (FixedBlurActive()) {
        if (HasAvx512Full()) {
            FixedRowsAvx512Any(rows, w, taps, o, m, count);
            return;
        }
        done = FixedRowsAvx2Any(rows, w, taps, o, m, count);
    }
#endif
    for (int j = 0; j < count; ++j)
        for (std::size_t q = done; q < m; ++q) {
            // BGRA to RGBA.
            const std::size_t c = q % 4;
            o[j][q - c + (c == 3 ? 3 : 2 - c)] =
                FixedDown<float>(rows + j, q, w, taps) * (1.f / 65280.f);
        }
}

void FixedRowsToBgra8(const UINT16* const* rows, const UINT16* w, std::size_t taps, BYTE* const* o,
                      std::size_t m, int count) {
    std::size_t done = 0;
#if defined(RF_HAVE_X86)
    if (FixedBlurActive()) {
        if (HasAvx512Full()) {
            FixedRowsAvx512Any(rows, w, taps, o, m, count);
            return;
        }
        done = FixedRowsAvx2Any(rows, w, taps, o, m, count);
    }
#endif
    for (int j = 0; j < count; ++j)
        for (std::size_t q = done; q < m; ++q)
            o[j][q] = BYTE(FixedDown<BYTE>(rows + j, q, w, taps) >> 8);
}

#if defined(RF_HAVE_X86)
namespace {
RF_AVX2 std::size_t ClampToUnitAvx2(float* values, std::size_t count) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.f);
    std::size_t i = 0;
    // max takes its second operand when the first is NaN.
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(values + i,
                         _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(values + i), zero), one));
    return i;
}
} // namespace
#endif

void ClampToUnit(float* values, std::size_t count) {
    std::size_t i = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive())
        i = ClampToUnitAvx2(values, count);
#endif
    for (; i < count; ++i)
        values[i] = values[i] > 0.f ? (values[i] < 1.f ? values[i] : 1.f) : 0.f;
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

bool OpaqueBgra8(const BYTE* row, LONG count) {
    const std::size_t whole = std::size_t(count) / 2 * 8;
    if (!AllOpaque(row, whole))
        return false;
    return count % 2 == 0 || row[whole + 3] == 255;
}

void OverBgra8(const BYTE* src, bool opaque, float opacity, BYTE* dst, LONG count,
               bool dstTransparent) {
    LONG done = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive()) {
        const OverTable* table =
            dstTransparent && opacity < 1.f ? &OverTableFor(opaque, opacity) : nullptr;
        if (table && table->linear && (table->alphaAsColour || table->alphaConstant)) {
            if (HasAvx512Full())
                done = OverByMultiplyAvx512(*table, src, dst, count);
            done += OverByMultiplyAvx2(*table, src + 4 * done, dst + 4 * done, count - done);
        } else {
            if (dstTransparent && HasAvx512Vbmi())
                done = OverByTableAvx512(OverTableFor(opaque, opacity), src, dst, count);
            else if (HasAvx512Full())
                done = OverAvx512(src, opaque, opacity, dst, count, dstTransparent);
            done += OverAvx2(src + 4 * done, opaque, opacity, dst + 4 * done, count - done,
                             dstTransparent);
        }
    }
#endif
    OverGeneral(src + 4 * done, opaque, opacity, dst + 4 * done, count - done, dstTransparent);
}

void OverCombineBgra8(Combine8 op, const BYTE* src, bool opaqueSource, float opacity,
                      const BYTE* below, BYTE* out, LONG count, std::ptrdiff_t nextRow) {
    LONG done = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive() && opacity < 1.f &&
        (op == Combine8::SourceOver || op == Combine8::Screen)) {
        const OverTable& table = OverTableFor(opaqueSource, opacity);
        if (table.linear && (table.alphaAsColour || table.alphaConstant)) {
            if (HasAvx512Full())
                done = OverByMultiplyCombineAvx512(op, table, src, below, out, count, nextRow);
            done += OverByMultiplyCombineAvx2(op, table, src + 4 * done, below + 4 * done,
                                              out + 4 * done, count - done, nextRow);
        } else if (HasAvx512Vbmi()) {
            done = OverByTableCombineAvx512(op, table, src, below, out, count, nextRow);
        }
    }
#endif
    // The rest made a chunk at a time and combined, as the two steps would.
    BYTE made[kChunk * 4];
    for (LONG i = done; i < count; i += kChunk) {
        const LONG n = std::min(kChunk, count - i);
        const std::size_t at = 4 * std::size_t(i);
        OverBgra8(src + at, opaqueSource, opacity, made, n, true);
        CombineBgra8(op, below + at, made, out + at, n);
    }
}

void StreamBytes(BYTE* to, const BYTE* from, std::size_t bytes) {
#if defined(RF_HAVE_X86)
    if (FastRowsActive()) {
        // Up to the first 16-byte boundary of to as it is, then whole 16-byte stores.
        const std::size_t head =
            std::min(bytes, (16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16);
        std::memcpy(to, from, head);
        std::size_t i = head;
        for (; i + 16 <= bytes; i += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        std::memcpy(to + i, from + i, bytes - i);
        return;
    }
#endif
    std::memcpy(to, from, bytes);
}

void StreamFence() {
#if defined(RF_HAVE_X86)
    _mm_sfence();
#endif
}

void CombineBgra8(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out, LONG count,
                  std::ptrdiff_t aboveNext) {
    LONG done = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive()) {
        if (HasAvx512Full())
            done = CombineAvx512(op, below, above, out, count, aboveNext);
        done += CombineAvx2(op, below + 4 * done, above + 4 * done, out + 4 * done, count - done,
                            aboveNext);
    }
#endif
    CombineGeneral(op, below + 4 * done, above + 4 * done, out + 4 * done, count - done);
}

void CombineOverFloats(Combine8 op, const BYTE* below, const float* above, BYTE* out, LONG count) {
    float d[kChunk * 4];
    for (LONG i = 0; i < count; i += kChunk) {
        const LONG n = std::min(kChunk, count - i);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, below + 4 * i, n, d);
        CombineFloats(op, above + 4 * i, d, n);
        StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, d, n, out + 4 * i);
    }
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

void SampleAffineOverBgra8(const AffineSample8& s, LONG y, LONG x0, LONG x1, const BYTE* below,
                           BYTE* dst) {
    AffineSample8 over = s;
    over.over = over.overNothing = true;
    LONG done = 0;
#if defined(RF_HAVE_X86)
    if (FastRowsActive()) {
        if (HasAvx512Full())
            done = SampleAffineOverAvx512(over, y, x0, x1, below, dst);
        done += SampleAffineOverAvx2(over, y, x0 + done, x1, below + 4 * std::size_t(done),
                                     dst + 4 * std::size_t(done));
    }
#endif
    // The rest sampled over zeros and combined, as the two steps would.
    BYTE made[kChunk * 4];
    for (LONG x = x0 + done; x < x1; x += kChunk) {
        const LONG n = std::min(kChunk, x1 - x);
        const std::size_t at = 4 * std::size_t(x - x0);
        std::memset(made, 0, 4 * std::size_t(n));
        SampleAffineGeneral(over, y, x, x + n, made);
        CombineBgra8(Combine8::SourceOver, below + at, made, dst + at, n);
    }
}

} // namespace rfd2d
