// The kernels of the plain adjustment effects. Each writes one output row; the engine shares
// the rows of a drawing out over its threads. Pixels come and go premultiplied. Colour kernels
// work on un-premultiplied colour and keep alpha (a transparent pixel stays transparent); only
// RemoveColor changes alpha. Kernels that place pixels work in picture coordinates: px from the
// input's left edge, qy from the picture's top, which is the bitmap's last row (bitmap rows run
// bottom-up), W × H the input's bounds. Those that read within rows only (vertical divide, pane,
// horizontal mirror) are given the band's rows and place by W alone.
#include "effects/AdjustmentEffects.h"
#include "effects/PixelShaders.h"
#include "platform/d2d/FastRows.h"
#include "platform/win/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
// GCC 12 warns about the deliberately undefined registers inside its AVX-512 headers.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#include <numbers>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

float Constant(const D2D1ShaderArgs& args, UINT32 slot) {
    float v = 0.f;
    if ((slot + 1) * sizeof(float) <= args.constantSize)
        std::memcpy(&v, args.constants + slot * sizeof(float), sizeof v);
    return v;
}
std::int32_t IntConstant(const D2D1ShaderArgs& args, UINT32 slot) {
    std::int32_t v = 0;
    if ((slot + 1) * sizeof(v) <= args.constantSize)
        std::memcpy(&v, args.constants + slot * sizeof(v), sizeof v);
    return v;
}

float Clamp01(float v) {
    return v < 0.f ? 0.f : v > 1.f ? 1.f : v;
}

// The input row y from column x0 when the input holds the whole span, else null.
const float* InputSpan(const D2D1ShaderImage& in, LONG y, LONG x0, LONG x1) {
    if (!in.pixels || y < in.rect.top || y >= in.rect.bottom || x0 < in.rect.left ||
        x1 > in.rect.right)
        return nullptr;
    return in.pixels + std::size_t(y - in.rect.top) * in.stride +
           std::size_t(x0 - in.rect.left) * 4;
}

void Store(float* out, const D2D1_VECTOR_4F& p) {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    out[3] = p.w;
}

// Runs look(c, alpha[, x]) on the un-premultiplied colour of every pixel of the row; the look
// changes c in place (each channel kept in [0, 1]) and may change alpha.
template <class Look>
void ColourRow(const D2D1ShaderArgs& args, LONG y, float* row, Look&& look) {
    const D2D1ShaderImage& in = args.inputs[0];
    const LONG x0 = args.output.left, x1 = args.output.right;
    const float* span = InputSpan(in, y, x0, x1);
    for (LONG x = x0; x < x1; ++x, row += 4) {
        float p[4];
        if (span) {
            std::memcpy(p, span + std::size_t(x - x0) * 4, sizeof p);
        } else {
            const D2D1_VECTOR_4F v = in.Load(x, y);
            p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w;
        }
        float a = p[3];
        if (!(a > 0.f)) {
            row[0] = row[1] = row[2] = row[3] = 0.f;
            continue;
        }
        a = std::min(a, 1.f);
        const float inv = 1.f / a;
        float c[3] = {Clamp01(p[0] * inv), Clamp01(p[1] * inv), Clamp01(p[2] * inv)};
        if constexpr (std::is_invocable_v<Look&, float*, float&, LONG>)
            look(c, a, x);
        else
            look(c, a);
        row[0] = c[0] * a;
        row[1] = c[1] * a;
        row[2] = c[2] * a;
        row[3] = a;
    }
}

float Fraction(float v) {
    return v - std::floor(v);
}
// Raises toward 1 for a positive amount, lowers toward 0 for a negative one.
float Toward(float v, float amount) {
    return amount >= 0.f ? v + (1.f - v) * amount : v * (1.f + amount);
}

// The hue in sextants (0 to 12) of a colour with largest channel mx and spread d > 0, turned
// by turn6 sextants (0 to 6): HSL's hue times six, without its division.
float HuePosition(const float c[3], float mx, float d, float turn6) {
    const float rise = mx == c[0] ? c[1] - c[2] : mx == c[1] ? c[2] - c[0] : c[0] - c[1];
    const float base = mx == c[0] ? (c[1] < c[2] ? 6.f : 0.f) : mx == c[1] ? 2.f : 4.f;
    return rise / d + base + turn6;
}
// The colour of largest channel mx and smallest mn at hue position h6 (0 to 12): the two of
// them and a middle value placed by the hue, as HSL places them, without HSL's three channel
// functions.
void PlaceHue(float h6, float mx, float mn, float c[3]) {
    const float h = h6 >= 12.f ? h6 - 12.f : h6 >= 6.f ? h6 - 6.f : h6;
    const float k = std::floor(h);
    const float fd = (h - k) * (mx - mn);
    const float up = mn + fd, down = mx - fd;
    const int sextant = std::min(int(k), 5);
    const float table[6][3] = {{mx, up, mn},   {down, mx, mn}, {mn, mx, up},
                               {mn, down, mx}, {up, mn, mx},   {mx, mn, down}};
    c[0] = table[sextant][0];
    c[1] = table[sextant][1];
    c[2] = table[sextant][2];
}

// The hue turned by turn6 sextants (0 to 6) with the lightness and the saturation kept: in HSL
// those keep the largest and the smallest channel, so the colour is the two of them and a
// middle value placed by the new hue, without the way through HSL. Greys stay as they are.
void TurnHue(float c[3], float turn6) {
    const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    const float d = mx - mn;
    if (d <= 0.f)
        return;
    PlaceHue(HuePosition(c, mx, d, turn6), mx, mn, c);
}

// Vibrance's look in HSL (hue, saturation and lightness in [0, 1]; greys have hue 0) in the
// form that needs least arithmetic: lightness and saturation from the largest and the smallest
// channel, the hue as a position in sextants turned by turn6 (0 to 6), and the new colour's
// largest and smallest channel, q and p of HSL, with the middle one placed by the hue.
void VibranceColour(float c[3], float turn6, float sat, float light, float vib) {
    const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    const float d = mx - mn;
    const float l0 = (mx + mn) * 0.5f;
    float s = 0.f, h6 = turn6;
    if (d > 0.f) {
        s = d / (l0 > 0.5f ? 2.f - mx - mn : mx + mn);
        h6 = HuePosition(c, mx, d, turn6);
    }
    s = Clamp01(Toward(s, sat));
    s = Clamp01(s * (1.f + vib * (1.f - s)));
    const float l = Clamp01(Toward(l0, light));
    if (s <= 0.f) {
        c[0] = c[1] = c[2] = l;
        return;
    }
    const float q = l < 0.5f ? l * (1.f + s) : l + s - l * s;
    const float p = 2.f * l - q;
    PlaceHue(h6, q, p, c);
    for (int i = 0; i < 3; ++i)
        c[i] = Clamp01(c[i]);
}

// The shared parts of the vector rows, outside the widths.
struct ColourKey {
    float key[3], tolerance, softness;
    bool invert;
};
// The season's looks: clamp(c × gain + lift) per channel, spring, summer, autumn and winter.
constexpr float kSeasonGain[4][3] = {
    {0.95f, 1.08f, 0.95f}, {1.10f, 1.05f, 0.90f}, {1.15f, 0.90f, 0.70f}, {0.90f, 0.95f, 1.15f}};
// The colour fence's half step, a hair below one half (see D2DEffectColorFenceKernel).
constexpr float kFenceHalf = 511.f / 1024.f;
constexpr float kSeasonLift[4][3] = {
    {0.02f, 0.04f, 0.f}, {0.03f, 0.02f, 0.f}, {0.04f, 0.01f, 0.f}, {0.f, 0.02f, 0.05f}};

// Row y of an 8-bit input over the columns x0 to x1: where it lies, or a copy (transparent
// outside the input).
const std::uint32_t* WordsRow(const D2D1ShaderWords& in, LONG y, LONG x0, LONG x1) {
    if (in.pixels && y >= in.rect.top && y < in.rect.bottom && x0 >= in.rect.left &&
        x1 <= in.rect.right)
        return in.pixels + std::size_t(y - in.rect.top) * in.stride +
               std::size_t(x0 - in.rect.left);
    thread_local std::vector<std::uint32_t> copy;
    copy.resize(std::size_t(std::max(x1 - x0, LONG(0))));
    for (LONG x = x0; x < x1; ++x)
        copy[std::size_t(x - x0)] = in.Load(x, y);
    return copy.data();
}

#if defined(__x86_64__)
#define RF_COLOUR_AVX512 __attribute__((target("avx512f")))
#define RF_COLOUR_AVX2 __attribute__((target("avx2,fma")))
#define RF_COLOUR_INLINE inline __attribute__((always_inline))

// The operations of sixteen lanes with AVX-512.
namespace colour16 {

using V = __m512;
using M = __mmask16;
using W = __m512i;
constexpr LONG kLanes = 16;

RF_COLOUR_AVX512 inline V Set(float v) {
    return _mm512_set1_ps(v);
}
RF_COLOUR_AVX512 inline V Pick(M yes, V ifYes, V ifNo) {
    return _mm512_mask_blend_ps(yes, ifNo, ifYes);
}
RF_COLOUR_AVX512 inline M Lt(V a, V b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
}
RF_COLOUR_AVX512 inline M Le(V a, V b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ);
}
RF_COLOUR_AVX512 inline M Gt(V a, V b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
RF_COLOUR_AVX512 inline M Eq(V a, V b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ);
}
RF_COLOUR_AVX512 inline bool AllOf(M m) {
    return m == M(0xFFFF);
}
RF_COLOUR_AVX512 inline V Min(V a, V b) {
    return _mm512_min_ps(a, b);
}
RF_COLOUR_AVX512 inline V Max(V a, V b) {
    return _mm512_max_ps(a, b);
}
RF_COLOUR_AVX512 inline V Sqrt(V v) {
    return _mm512_sqrt_ps(v);
}
RF_COLOUR_AVX512 inline V Floor(V v) {
    // Masked with every lane set: the unmasked form trips a false uninitialised warning.
    return _mm512_mask_roundscale_ps(v, M(0xFFFF), v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
RF_COLOUR_AVX512 inline V RoundToNearest(V v) {
    return _mm512_roundscale_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
// The mantissa in [1, 2) and the exponent of positive normal numbers, and v 2^n for whole n.
RF_COLOUR_AVX512 inline V Mantissa(V v) {
    return _mm512_getmant_ps(v, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
}
RF_COLOUR_AVX512 inline V Exponent(V v) {
    return _mm512_getexp_ps(v);
}
RF_COLOUR_AVX512 inline V TimesPowerOfTwo(V v, V n) {
    return _mm512_scalef_ps(v, n);
}
RF_COLOUR_AVX512 inline V Load(const float* p) {
    return _mm512_loadu_ps(p);
}
RF_COLOUR_AVX512 inline void Store(float* p, V v) {
    _mm512_storeu_ps(p, v);
}

// Sixteen RGBA pixels (four vectors of four) split into their channels, and back.
RF_COLOUR_AVX512 inline void Deinterleave(const float* pixels, V (&channel)[4]) {
    const __m512i evenPairs =
        _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i oddPairs =
        _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512i lows = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m512i highs =
        _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    const V p0 = _mm512_loadu_ps(pixels), p1 = _mm512_loadu_ps(pixels + 16),
            p2 = _mm512_loadu_ps(pixels + 32), p3 = _mm512_loadu_ps(pixels + 48);
    // [r0..r7 g0..g7], [b0..b7 a0..a7] and the same for pixels 8 to 15.
    const V rgLow = _mm512_permutex2var_ps(p0, evenPairs, p1);
    const V baLow = _mm512_permutex2var_ps(p0, oddPairs, p1);
    const V rgHigh = _mm512_permutex2var_ps(p2, evenPairs, p3);
    const V baHigh = _mm512_permutex2var_ps(p2, oddPairs, p3);
    channel[0] = _mm512_permutex2var_ps(rgLow, lows, rgHigh);
    channel[1] = _mm512_permutex2var_ps(rgLow, highs, rgHigh);
    channel[2] = _mm512_permutex2var_ps(baLow, lows, baHigh);
    channel[3] = _mm512_permutex2var_ps(baLow, highs, baHigh);
}
RF_COLOUR_AVX512 inline void Interleave(const V (&channel)[4], float* pixels) {
    const __m512i lows = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m512i highs =
        _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m512i first =
        _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    const __m512i second =
        _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
    const V rgLow = _mm512_permutex2var_ps(channel[0], lows, channel[1]);
    const V rgHigh = _mm512_permutex2var_ps(channel[0], highs, channel[1]);
    const V baLow = _mm512_permutex2var_ps(channel[2], lows, channel[3]);
    const V baHigh = _mm512_permutex2var_ps(channel[2], highs, channel[3]);
    _mm512_storeu_ps(pixels, _mm512_permutex2var_ps(rgLow, first, baLow));
    _mm512_storeu_ps(pixels + 16, _mm512_permutex2var_ps(rgLow, second, baLow));
    _mm512_storeu_ps(pixels + 32, _mm512_permutex2var_ps(rgHigh, first, baHigh));
    _mm512_storeu_ps(pixels + 48, _mm512_permutex2var_ps(rgHigh, second, baHigh));
}

// Sixteen 32-bit words: 8-bit BGRA pixels, or whole numbers.
RF_COLOUR_AVX512 inline W LoadWords(const std::uint32_t* p) {
    return _mm512_loadu_si512(p);
}
RF_COLOUR_AVX512 inline void StoreWords(std::uint32_t* p, W w) {
    _mm512_storeu_si512(p, w);
}
RF_COLOUR_AVX512 inline W SetW(int v) {
    return _mm512_set1_epi32(v);
}
RF_COLOUR_AVX512 RF_COLOUR_INLINE W ByteAt(W w, int shift) {
    return _mm512_and_si512(_mm512_srli_epi32(w, unsigned(shift)), SetW(0xFF));
}
RF_COLOUR_AVX512 RF_COLOUR_INLINE W ShiftLeft(W w, int shift) {
    return _mm512_slli_epi32(w, unsigned(shift));
}
RF_COLOUR_AVX512 inline W ShiftLeftBy(W w, W shifts) {
    return _mm512_sllv_epi32(w, shifts);
}
RF_COLOUR_AVX512 inline W OrW(W a, W b) {
    return _mm512_or_si512(a, b);
}
RF_COLOUR_AVX512 inline W MinW(W a, W b) {
    return _mm512_min_epi32(a, b);
}
RF_COLOUR_AVX512 inline W MaxW(W a, W b) {
    return _mm512_max_epi32(a, b);
}
RF_COLOUR_AVX512 inline V ToFloat(W w) {
    return _mm512_cvtepi32_ps(w);
}
RF_COLOUR_AVX512 inline W Truncate(V v) {
    return _mm512_cvttps_epi32(v);
}
RF_COLOUR_AVX512 inline W PickW(M yes, W ifYes, W ifNo) {
    return _mm512_mask_blend_epi32(yes, ifNo, ifYes);
}
RF_COLOUR_AVX512 inline M OddLanes(W w) {
    return _mm512_test_epi32_mask(w, SetW(1));
}
// Whether every pixel has alpha 255.
RF_COLOUR_AVX512 inline bool AllOpaque(W w) {
    return _mm512_cmpge_epu32_mask(w, SetW(int(0xFF000000u))) == M(0xFFFF);
}
// Lanes where other is a level (not negative) other than q.
RF_COLOUR_AVX512 inline M Differs(W other, W q) {
    return _mm512_mask_cmpneq_epi32_mask(_mm512_cmpgt_epi32_mask(other, SetW(-1)), other, q);
}
RF_COLOUR_AVX512 inline M OrM(M a, M b) {
    return M(a | b);
}
// The table's entry for each lane's sextant (0 to 5).
RF_COLOUR_AVX512 inline W SextantTable(W k, const int (&t)[6]) {
    return _mm512_permutexvar_epi32(
        k, _mm512_setr_epi32(t[0], t[1], t[2], t[3], t[4], t[5], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

#define RF_COLOUR_TARGET RF_COLOUR_AVX512
#include "effects/AdjustmentColourRows.inl"
#undef RF_COLOUR_TARGET

} // namespace colour16

// The operations of eight lanes with AVX2; masks are lanes of all ones or zeros.
namespace colour8 {

using V = __m256;
using M = __m256;
using W = __m256i;
constexpr LONG kLanes = 8;

RF_COLOUR_AVX2 inline V Set(float v) {
    return _mm256_set1_ps(v);
}
RF_COLOUR_AVX2 inline V Pick(M yes, V ifYes, V ifNo) {
    return _mm256_blendv_ps(ifNo, ifYes, yes);
}
RF_COLOUR_AVX2 inline M Lt(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_LT_OQ);
}
RF_COLOUR_AVX2 inline M Le(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_LE_OQ);
}
RF_COLOUR_AVX2 inline M Gt(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
}
RF_COLOUR_AVX2 inline M Eq(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_EQ_OQ);
}
RF_COLOUR_AVX2 inline bool AllOf(M m) {
    return _mm256_movemask_ps(m) == 0xFF;
}
RF_COLOUR_AVX2 inline V Min(V a, V b) {
    return _mm256_min_ps(a, b);
}
RF_COLOUR_AVX2 inline V Max(V a, V b) {
    return _mm256_max_ps(a, b);
}
RF_COLOUR_AVX2 inline V Sqrt(V v) {
    return _mm256_sqrt_ps(v);
}
RF_COLOUR_AVX2 inline V Floor(V v) {
    return _mm256_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
RF_COLOUR_AVX2 inline V RoundToNearest(V v) {
    return _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
// As the AVX-512 forms for positive normal numbers and results, from the bits: the mantissa
// with the exponent of 1, the exponent less its bias, and 2^n made as a number's bits.
RF_COLOUR_AVX2 inline V Mantissa(V v) {
    const W bits = _mm256_castps_si256(v);
    return _mm256_castsi256_ps(_mm256_or_si256(
        _mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)));
}
RF_COLOUR_AVX2 inline V Exponent(V v) {
    const W bits = _mm256_srli_epi32(_mm256_castps_si256(v), 23);
    return _mm256_cvtepi32_ps(
        _mm256_sub_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(127)));
}
RF_COLOUR_AVX2 inline V TimesPowerOfTwo(V v, V n) {
    const W exponent = _mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127));
    return _mm256_mul_ps(v, _mm256_castsi256_ps(_mm256_slli_epi32(exponent, 23)));
}
RF_COLOUR_AVX2 inline V Load(const float* p) {
    return _mm256_loadu_ps(p);
}
RF_COLOUR_AVX2 inline void Store(float* p, V v) {
    _mm256_storeu_ps(p, v);
}

// Eight RGBA pixels split into their channels, and back: each 128-bit half transposed as four
// pixels, pixels 0 to 3 in the low halves and 4 to 7 in the high ones.
RF_COLOUR_AVX2 inline void Deinterleave(const float* pixels, V (&channel)[4]) {
    const auto pair = [pixels](int lo) RF_COLOUR_AVX2 {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(pixels + 4 * lo)),
                                    _mm_loadu_ps(pixels + 4 * (lo + 4)), 1);
    };
    const V q0 = pair(0), q1 = pair(1), q2 = pair(2), q3 = pair(3);
    const V t0 = _mm256_unpacklo_ps(q0, q1), t1 = _mm256_unpackhi_ps(q0, q1);
    const V t2 = _mm256_unpacklo_ps(q2, q3), t3 = _mm256_unpackhi_ps(q2, q3);
    channel[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    channel[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    channel[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    channel[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}
RF_COLOUR_AVX2 inline void Interleave(const V (&channel)[4], float* pixels) {
    const V t0 = _mm256_unpacklo_ps(channel[0], channel[1]);
    const V t1 = _mm256_unpackhi_ps(channel[0], channel[1]);
    const V t2 = _mm256_unpacklo_ps(channel[2], channel[3]);
    const V t3 = _mm256_unpackhi_ps(channel[2], channel[3]);
    // Pixels (0, 4), (1, 5), (2, 6) and (3, 7).
    const V q0 = _mm256_shuffle_ps(t0, t2, 0x44), q1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const V q2 = _mm256_shuffle_ps(t1, t3, 0x44), q3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    _mm256_storeu_ps(pixels, _mm256_permute2f128_ps(q0, q1, 0x20));
    _mm256_storeu_ps(pixels + 8, _mm256_permute2f128_ps(q2, q3, 0x20));
    _mm256_storeu_ps(pixels + 16, _mm256_permute2f128_ps(q0, q1, 0x31));
    _mm256_storeu_ps(pixels + 24, _mm256_permute2f128_ps(q2, q3, 0x31));
}

RF_COLOUR_AVX2 inline W LoadWords(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
RF_COLOUR_AVX2 inline void StoreWords(std::uint32_t* p, W w) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), w);
}
RF_COLOUR_AVX2 inline W SetW(int v) {
    return _mm256_set1_epi32(v);
}
RF_COLOUR_AVX2 RF_COLOUR_INLINE W ByteAt(W w, int shift) {
    return _mm256_and_si256(_mm256_srli_epi32(w, shift), SetW(0xFF));
}
RF_COLOUR_AVX2 RF_COLOUR_INLINE W ShiftLeft(W w, int shift) {
    return _mm256_slli_epi32(w, shift);
}
RF_COLOUR_AVX2 inline W ShiftLeftBy(W w, W shifts) {
    return _mm256_sllv_epi32(w, shifts);
}
RF_COLOUR_AVX2 inline W OrW(W a, W b) {
    return _mm256_or_si256(a, b);
}
RF_COLOUR_AVX2 inline W MinW(W a, W b) {
    return _mm256_min_epi32(a, b);
}
RF_COLOUR_AVX2 inline W MaxW(W a, W b) {
    return _mm256_max_epi32(a, b);
}
RF_COLOUR_AVX2 inline V ToFloat(W w) {
    return _mm256_cvtepi32_ps(w);
}
RF_COLOUR_AVX2 inline W Truncate(V v) {
    return _mm256_cvttps_epi32(v);
}
RF_COLOUR_AVX2 inline W PickW(M yes, W ifYes, W ifNo) {
    return _mm256_blendv_epi8(ifNo, ifYes, _mm256_castps_si256(yes));
}
RF_COLOUR_AVX2 inline M OddLanes(W w) {
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(w, SetW(1)), SetW(1)));
}
RF_COLOUR_AVX2 inline bool AllOpaque(W w) {
    return _mm256_testc_si256(w, SetW(int(0xFF000000u)));
}
RF_COLOUR_AVX2 inline M Differs(W other, W q) {
    return _mm256_castsi256_ps(
        _mm256_andnot_si256(_mm256_cmpeq_epi32(other, q), _mm256_cmpgt_epi32(other, SetW(-1))));
}
RF_COLOUR_AVX2 inline M OrM(M a, M b) {
    return _mm256_or_ps(a, b);
}
RF_COLOUR_AVX2 inline W SextantTable(W k, const int (&t)[6]) {
    return _mm256_permutevar8x32_epi32(_mm256_setr_epi32(t[0], t[1], t[2], t[3], t[4], t[5], 0, 0),
                                       k);
}

#define RF_COLOUR_TARGET RF_COLOUR_AVX2
#include "effects/AdjustmentColourRows.inl"
#undef RF_COLOUR_TARGET

} // namespace colour8
#else
// Without the vector rows every column goes the scalar way; these are never called.
namespace colour16 {
inline LONG HueShiftRow(const float*, LONG, float*, float) {
    return 0;
}
inline LONG VibranceRow(const float*, LONG, float*, float, float, float, float) {
    return 0;
}
inline LONG RgbRow(const float*, LONG, float*, const float (&)[3]) {
    return 0;
}
inline LONG ExposureRow(const float*, LONG, float*, float, float) {
    return 0;
}
inline LONG BlackAndWhiteRow(const float*, LONG, float*, const float (&)[3], float, float) {
    return 0;
}
inline LONG SeasonRow(const float*, LONG, float*, int, float) {
    return 0;
}
inline LONG RemoveColorRow(const float*, LONG, float*, const ColourKey&) {
    return 0;
}
inline LONG VignetteRow(const float*, LONG, float*, const float*, float) {
    return 0;
}
inline void VignetteFactorsRow(const float*, LONG, float, float, float, float, float, float*) {}
inline void HueShiftWords(const std::uint32_t*, LONG, std::uint32_t*, float) {}
inline LONG FenceLevelsSpan(const float*, LONG, float, std::int32_t*) {
    return 0;
}
inline LONG FenceRow(const float*, LONG, const std::int32_t* const (&)[3], float, float*) {
    return 0;
}
inline void RemoveColorWords(const std::uint32_t*, LONG, std::uint32_t*, const ColourKey&) {}
inline void SeasonWords(const std::uint32_t*, LONG, std::uint32_t*, int, float) {}
inline void VignetteWords(const std::uint32_t*, LONG, std::uint32_t*, const float*, float) {}
inline void EmbossLumaWords(const D2D1ShaderWords&, LONG, LONG, LONG, float*) {}
inline void EmbossWords(const std::uint32_t*, const float* (&)[3], LONG, float, float,
                        std::uint32_t*) {}
} // namespace colour16
namespace colour8 = colour16;
#endif

// Which vector rows the colour kernels run: the widest the processor has, at most the limit
// set, and none where the fast paths are off.
std::atomic<int> g_rowsLimit{int(AdjustmentRows::Avx512)};

AdjustmentRows RowsInUse() {
    if (!rfd2d::FastRowsActive())
        return AdjustmentRows::General;
    return std::min(AdjustmentRowsAvailable(),
                    AdjustmentRows(g_rowsLimit.load(std::memory_order_relaxed)));
}

// The call of the colour rows of the width `rows` (not General).
#define RF_COLOUR_ROWS(rows, call)                                                                 \
    ((rows) == AdjustmentRows::Avx512 ? colour16::call : colour8::call)

// ColourRow with the row's first columns done by vector(rows, span, count, out) (which returns
// how many it did) where the input holds the row's span and vector rows may run.
template <class Vector, class Look>
void ColourRowVectorFirst(const D2D1ShaderArgs& args, LONG y, float* row, Vector&& vector,
                          Look&& look) {
    LONG done = 0;
    if (const AdjustmentRows rows = RowsInUse(); rows != AdjustmentRows::General)
        if (const float* span = InputSpan(args.inputs[0], y, args.output.left, args.output.right))
            done = vector(rows, span, args.output.right - args.output.left, row);
    D2D1ShaderArgs rest = args;
    rest.output.left += done;
    ColourRow(rest, y, row + 4 * std::size_t(done), look);
}

// The pixels a kernel reads: premultiplied RGBA floats (four values a pixel), or for a placing
// kernel's twin 8-bit BGRA pixels as 32-bit words (one value a pixel). Placing kernels are
// templates over both, so that their twins place exactly the same pixels.
constexpr std::size_t ValuesPerPixel(const D2D1ShaderImage&) {
    return 4;
}
constexpr std::size_t ValuesPerPixel(const D2D1ShaderWords&) {
    return 1;
}
void Put(float*& row, const D2D1_VECTOR_4F& p) {
    Store(row, p);
    row += 4;
}
void Put(std::uint32_t*& row, std::uint32_t p) {
    *row++ = p;
}
// Pixel px of a row's values.
D2D1_VECTOR_4F PixelOf(const float* values, std::int64_t px) {
    const float* p = values + 4 * px;
    return {p[0], p[1], p[2], p[3]};
}
std::uint32_t PixelOf(const std::uint32_t* values, std::int64_t px) {
    return values[px];
}

// The input's bounds as a picture.
template <class Image>
struct PictureOf {
    using Pixel = decltype(std::declval<const Image&>().Load(0, 0));
    explicit PictureOf(const Image& in)
        : in(in), l(in.rect.left), b(in.rect.bottom), w(in.rect.right - in.rect.left),
          h(in.rect.bottom - in.rect.top) {}
    // The pixel at picture column px and picture row qy; transparent outside.
    Pixel At(std::int64_t px, std::int64_t qy) const {
        if (px < 0 || qy < 0 || px >= w || qy >= h)
            return Pixel{};
        return in.Load(LONG(l + px), LONG(b - 1 - qy));
    }
    std::int64_t Qy(LONG y) const { return b - 1 - std::int64_t(y); }
    // The values of picture row qy (the input's rectangle is the picture), or null outside.
    decltype(Image::pixels) Row(std::int64_t qy) const {
        if (!in.pixels || qy < 0 || qy >= h)
            return nullptr;
        return in.pixels + std::size_t(b - 1 - qy - in.rect.top) * in.stride;
    }
    const Image& in;
    std::int64_t l, b, w, h;
};
using Picture = PictureOf<D2D1ShaderImage>;

// Copies count pixels of picture row qy, from column px0 on in steps of step (1 or -1), to out;
// pixels outside the picture or the input's rectangle are transparent. The copy of Picture::At
// for a run of pixels, without a test per pixel.
template <class Image, class Value>
void CopyPictureSpan(const PictureOf<Image>& pic, std::int64_t qy, std::int64_t px0,
                     std::int64_t count, int step, Value* out) {
    if (count <= 0)
        return;
    const Image& in = pic.in;
    constexpr std::size_t n = ValuesPerPixel(Image{});
    const std::int64_t iy = pic.b - 1 - qy;
    if (!in.pixels || qy < 0 || qy >= pic.h || iy < in.rect.top || iy >= in.rect.bottom) {
        std::fill(out, out + n * count, Value{});
        return;
    }
    const std::int64_t lo = std::max<std::int64_t>(0, in.rect.left - pic.l);
    const std::int64_t hi = std::min<std::int64_t>(pic.w, in.rect.right - pic.l);
    const Value* src = in.pixels + std::size_t(iy - in.rect.top) * in.stride;
    auto at = [&](std::int64_t px) { return src + std::size_t(px + pic.l - in.rect.left) * n; };
    // The span's pixels i0 ... i1 - 1 lie in the picture; only those outside are cleared.
    std::int64_t i0, i1;
    if (step > 0) {
        i0 = std::clamp<std::int64_t>(lo - px0, 0, count);
        i1 = std::clamp<std::int64_t>(hi - px0, i0, count);
        std::copy(at(px0 + i0), at(px0 + i1), out + n * i0);
    } else {
        i0 = std::clamp<std::int64_t>(px0 - hi + 1, 0, count);
        i1 = std::clamp<std::int64_t>(px0 - lo + 1, i0, count);
        for (std::int64_t i = i0; i < i1; ++i)
            std::copy_n(at(px0 - i), n, out + n * i);
    }
    std::fill(out, out + n * i0, Value{});
    std::fill(out + n * i1, out + n * count, Value{});
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Writes out(px) = source(px) for each pixel of the row, source giving the picture pixel.
template <class Image, class Value, class Source>
void PlaceRowOf(const D2D1ShaderArgs& args, const Image& in, LONG y, Value* row, Source&& source) {
    const PictureOf<Image> pic(in);
    const std::int64_t qy = pic.Qy(y);
    for (LONG x = args.output.left; x < args.output.right; ++x)
        Put(row, source(pic, x - pic.l, qy));
}
template <class Source>
void PlaceRow(const D2D1ShaderArgs& args, LONG y, float* row, Source&& source) {
    PlaceRowOf(args, args.inputs[0], y, row, std::forward<Source>(source));
}

// count copies of one pixel.
template <class Value, class Pixel>
Value* FillPixels(Value* row, std::int64_t count, const Pixel& pixel) {
    for (std::int64_t i = 0; i < count; ++i)
        Put(row, pixel);
    return row;
}

// The first column whose centre (px + 0.5) lies at or after the edge; the edge is finite.
std::int64_t FirstCentreAtOrAfter(double edge) {
    std::int64_t p = std::int64_t(std::ceil(edge - 0.5));
    while (double(p) + 0.5 < edge)
        ++p;
    while (double(p - 1) + 0.5 >= edge)
        --p;
    return p;
}

// Whether an edge can be turned into a column: finite and within the range columns have.
bool ColumnEdge(double edge) {
    return std::isfinite(edge) && std::fabs(edge) < 1e15;
}

// (2 px + 1) m modulo 2 w for px, px + 1, ..., px >= 0: the pixel-centre scaling of the
// tiling kernels, without a division a pixel.
class CentreModulo {
public:
    CentreModulo(std::int64_t px, std::int64_t m, std::int64_t w)
        : mod_(2 * w), value_((2 * px + 1) * m % mod_), step_(2 * m % mod_) {}
    std::int64_t Next() {
        const std::int64_t v = value_;
        value_ += step_;
        if (value_ >= mod_)
            value_ -= mod_;
        return v;
    }

private:
    std::int64_t mod_, value_, step_;
};

// |u|^e for the picture columns x0 to x1, u the column's position in [-1, 1]: the same on every
// row of a vignette, so made once per thread for a run of rows of the same span and shape.
template <class Pic>
const std::vector<float>& VignetteColumns(const Pic& pic, LONG x0, LONG x1, float e) {
    thread_local struct {
        std::int64_t l = 0, w = 0;
        LONG x0 = 0, x1 = 0;
        float e = 0.f;
        std::vector<float> powers;
    } kept;
    if (kept.powers.empty() || kept.l != pic.l || kept.w != pic.w || kept.x0 != x0 ||
        kept.x1 != x1 || !(kept.e == e)) {
        // Padded with zeros to whole sixteens, as the factors are.
        kept.powers.assign(std::size_t(x1 - x0 + 15) / 16 * 16, 0.f);
        for (LONG x = x0; x < x1; ++x) {
            const float u = std::fabs(float(2.0 * (double(x - pic.l) + 0.5) / double(pic.w) - 1.0));
            kept.powers[std::size_t(x - x0)] = std::pow(u, e);
        }
        kept.l = pic.l, kept.w = pic.w, kept.x0 = x0, kept.x1 = x1, kept.e = e;
    }
    return kept.powers;
}

// The vignette's settings as its kernel uses them.
struct VignetteLook {
    explicit VignetteLook(const D2D1ShaderArgs& args)
        : strength(Constant(args, 0)), r0(0.6f + 0.4f * Constant(args, 1)),
          e(1.f + 2.f * Constant(args, 2)) {}
    float strength, r0, e;
};

// The falloff f = smoothstep((r - r0) / (1.5 - r0)) of picture row qy over the columns x0 to
// x1, one float a column, padded with zeros to whole sixteens; kept per thread for the row.
template <class Pic>
const float* VignetteFactors(const Pic& pic, std::int64_t qy, LONG x0, LONG x1,
                             const VignetteLook& look) {
    thread_local std::vector<float> factors;
    const float e = look.e, r0 = look.r0;
    const LONG n = x1 - x0;
    factors.assign(std::size_t(n + 15) / 16 * 16, 0.f);
    const float v = std::fabs(float(2.0 * (double(qy) + 0.5) / double(pic.h) - 1.0));
    const float ve = std::pow(v, e);
    const std::vector<float>& ue = VignetteColumns(pic, x0, x1, e);
    // Inside the inner radius f is 0 and beyond 1.5 it is 1 (pow rises with its base): those
    // pixels need no root. The bounds keep a margin for the root's rounding.
    const float inner = std::pow(r0, e) * (1.f - 1e-5f), outer = std::pow(1.5f, e) * (1.f + 1e-5f);
    // Every column the vector way where there is one, so that every path of the kernel gets
    // the same factors (each width gives the same bits).
    if (const AdjustmentRows rows = AdjustmentRowsAvailable(); rows != AdjustmentRows::General) {
        RF_COLOUR_ROWS(rows, VignetteFactorsRow(ue.data(), LONG(factors.size()), ve, e, r0, inner,
                                                outer, factors.data()));
        return factors.data();
    }
    for (LONG i = 0; i < n; ++i) {
        const float sum = ue[std::size_t(i)] + ve;
        if (sum < inner)
            continue;
        const float r = sum > outer ? 1.5f
                        : e == 1.f  ? sum
                        : e == 2.f  ? std::sqrt(sum)
                                    : std::pow(sum, 1.f / e);
        float f = Clamp01((r - r0) / (1.5f - r0));
        factors[std::size_t(i)] = f * f * (3.f - 2.f * f);
    }
    return factors.data();
}

} // namespace

AdjustmentRows AdjustmentRowsAvailable() {
    static const AdjustmentRows rows = rfcpu::HasAvx512F() ? AdjustmentRows::Avx512
                                       : rfcpu::HasAvx2() && rfcpu::HasFma()
                                           ? AdjustmentRows::Avx2
                                           : AdjustmentRows::General;
    return rows;
}
void LimitAdjustmentRows(AdjustmentRows widest) {
    g_rowsLimit = int(widest);
}
AdjustmentRows AdjustmentRowsInUse() {
    return RowsInUse();
}
const char* AdjustmentRowsName(AdjustmentRows rows) {
    switch (rows) {
    case AdjustmentRows::Avx512:
        return "AVX-512";
    case AdjustmentRows::Avx2:
        return "AVX2";
    case AdjustmentRows::General:
        break;
    }
    return "general";
}

// RGB: each channel raised toward 1 by a positive amount v (c + v(1 − c)) or lowered toward 0
// by a negative one (c(1 + v)); amounts Red, Green, Blue in [−1, 1].
void D2DEffectRGBKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float v[3] = {Constant(args, 0), Constant(args, 1), Constant(args, 2)};
    ColourRowVectorFirst(
        args, y, row,
        [&](AdjustmentRows rows, const float* span, LONG n, float* out) {
            return RF_COLOUR_ROWS(rows, RgbRow(span, n, out, v));
        },
        [&](float c[3], float&) {
            for (int i = 0; i < 3; ++i)
                c[i] = Clamp01(Toward(c[i], v[i]));
        });
}

// BlackAndWhite: grey g = clamp(wr R + wg G + wb B + brightness, 0, 1) from the weights Red,
// Green, Blue; the result mixes the colour toward g by |Opacity| (c + (g − c)|Opacity|), so the
// made opacity −1 gives the grey itself.
void D2DEffectBlackAndWhiteKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float w[3] = {Constant(args, 0), Constant(args, 1), Constant(args, 2)};
    const float brightness = Constant(args, 3), mix = std::fabs(Constant(args, 4));
    ColourRowVectorFirst(
        args, y, row,
        [&](AdjustmentRows rows, const float* span, LONG n, float* out) {
            return RF_COLOUR_ROWS(rows, BlackAndWhiteRow(span, n, out, w, brightness, mix));
        },
        [&](float c[3], float&) {
            const float g = Clamp01(w[0] * c[0] + w[1] * c[1] + w[2] * c[2] + brightness);
            for (int i = 0; i < 3; ++i)
                c[i] = Clamp01(c[i] + (g - c[i]) * mix);
        });
}

// Exposure: a gain of 2^Exposure (stops), then contrast about mid grey:
// clamp((c 2^e − 0.5)(1 + Contrast) + 0.5, 0, 1).
void D2DEffectExposureKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float gain = std::exp2(Constant(args, 0)), contrast = 1.f + Constant(args, 1);
    ColourRowVectorFirst(
        args, y, row,
        [&](AdjustmentRows rows, const float* span, LONG n, float* out) {
            return RF_COLOUR_ROWS(rows, ExposureRow(span, n, out, gain, contrast));
        },
        [&](float c[3], float&) {
            for (int i = 0; i < 3; ++i)
                c[i] = Clamp01((c[i] * gain - 0.5f) * contrast + 0.5f);
        });
}

// Vibrance: in HSL, the hue turned by Hue/2 of the circle; the saturation S moved by
// Saturation (Toward), then boosted by Vibrance in proportion to how unsaturated it is,
// S' = clamp(S (1 + Vibrance (1 − S)), 0, 1); the lightness moved by Lightness (Toward).
void D2DEffectVibranceKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float hue = Constant(args, 0) * 0.5f, sat = Constant(args, 1);
    const float light = Constant(args, 2), vib = Constant(args, 3);
    const float turn6 = Fraction(hue) * 6.f;
    ColourRowVectorFirst(
        args, y, row,
        [&](AdjustmentRows rows, const float* span, LONG n, float* out) {
            return RF_COLOUR_ROWS(rows, VibranceRow(span, n, out, turn6, sat, light, vib));
        },
        [&](float c[3], float&) { VibranceColour(c, turn6, sat, light, vib); });
}

// Vignette: at the picture position u, v in [−1, 1] (centre 0), the radius
// r = (|u|^e + |v|^e)^(1/e) with e = 1 + 2 Shape (a diamond at 0, an ellipse at 0.5, squarer
// above); the falloff f = smoothstep((r − r0) / (1.5 − r0)) from r0 = 0.6 + 0.4 Distance; a
// positive Strength s darkens (c(1 − s f)), a negative one lightens (c + (1 − c)(−s) f).
void D2DEffectVignetteKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const VignetteLook look(args);
    const Picture pic(args.inputs[0]);
    if (pic.w <= 0 || pic.h <= 0)
        return ColourRow(args, y, row, [](float*, float&) {});
    const LONG x0 = args.output.left;
    const float* f = VignetteFactors(pic, pic.Qy(y), x0, args.output.right, look);
    const float s = look.strength;
    ColourRowVectorFirst(
        args, y, row,
        [&](AdjustmentRows rows, const float* span, LONG n, float* out) {
            return RF_COLOUR_ROWS(rows, VignetteRow(span, n, out, f, s));
        },
        [&](float c[3], float&, LONG x) {
            const float k = f[std::size_t(x - x0)];
            for (int i = 0; i < 3; ++i)
                c[i] = s >= 0.f ? c[i] * (1.f - s * k) : c[i] + (1.f - c[i]) * (-s) * k;
        });
}

// RemoveColor: the distance d = sqrt(((R − r)² + (G − g)² + (B − b)²) / 3) to the key colour
// Red, Green, Blue; the pixel keeps k = clamp((d − Tolerance) / Softness, 0, 1) of its alpha
// (without softness, 0 within the tolerance and 1 beyond); Invert keeps 1 − k instead.
namespace {
ColourKey KeyOf(const D2D1ShaderArgs& args) {
    return {{Constant(args, 0), Constant(args, 1), Constant(args, 2)},
            Constant(args, 3),
            Constant(args, 4),
            Constant(args, 5) >= 0.5f};
}
} // namespace

void D2DEffectRemoveColorKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const ColourKey k = KeyOf(args);
    ColourRowVectorFirst(
        args, y, row,
        [&](AdjustmentRows rows, const float* span, LONG n, float* out) {
            return RF_COLOUR_ROWS(rows, RemoveColorRow(span, n, out, k));
        },
        [&](float c[3], float& a) {
            const float dr = c[0] - k.key[0], dg = c[1] - k.key[1], db = c[2] - k.key[2];
            const float d = std::sqrt((dr * dr + dg * dg + db * db) / 3.f);
            float keep = k.softness > 0.f  ? Clamp01((d - k.tolerance) / k.softness)
                         : d > k.tolerance ? 1.f
                                           : 0.f;
            if (k.invert)
                keep = 1.f - keep;
            a *= keep;
        });
}

// HueShift: in HSL, the hue turned by the fraction of Hue (Hue − floor(Hue)) of the circle.
void D2DEffectHueShiftKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float turn6 = Fraction(Constant(args, 0)) * 6.f;
    ColourRowVectorFirst(
        args, y, row,
        [&](AdjustmentRows rows, const float* span, LONG n, float* out) {
            return RF_COLOUR_ROWS(rows, HueShiftRow(span, n, out, turn6));
        },
        [&](float c[3], float&) { TurnHue(c, turn6); });
}

// The colour kernels' twins over 8-bit pixels: the bytes their float rows are stored as, without
// the float rows (used only where the output is stored as it is, and only with the vector rows,
// of the width the kernels' rows take whether or not the fast paths are on).
namespace {

AdjustmentRows TwinRows() {
    return std::min(AdjustmentRowsAvailable(),
                    AdjustmentRows(g_rowsLimit.load(std::memory_order_relaxed)));
}

} // namespace

void D2DEffectHueShiftWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                            std::uint32_t* row) {
    const LONG x0 = args.output.left, x1 = args.output.right;
    if (const AdjustmentRows rows = TwinRows(); rows != AdjustmentRows::General)
        RF_COLOUR_ROWS(rows, HueShiftWords(WordsRow(input, y, x0, x1), x1 - x0, row,
                                           Fraction(Constant(args, 0)) * 6.f));
}

void D2DEffectRemoveColorWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                               std::uint32_t* row) {
    const LONG x0 = args.output.left, x1 = args.output.right;
    if (const AdjustmentRows rows = TwinRows(); rows != AdjustmentRows::General)
        RF_COLOUR_ROWS(rows,
                       RemoveColorWords(WordsRow(input, y, x0, x1), x1 - x0, row, KeyOf(args)));
}

void D2DEffectVignetteWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                            std::uint32_t* row) {
    const VignetteLook look(args);
    const PictureOf<D2D1ShaderWords> pic(input);
    const LONG x0 = args.output.left, x1 = args.output.right;
    if (pic.w <= 0 || pic.h <= 0)
        return (void)std::fill(row, row + (x1 - x0), 0u);
    if (const AdjustmentRows rows = TwinRows(); rows != AdjustmentRows::General)
        RF_COLOUR_ROWS(rows,
                       VignetteWords(WordsRow(input, y, x0, x1), x1 - x0, row,
                                     VignetteFactors(pic, pic.Qy(y), x0, x1, look), look.strength));
}

// Season: four looks, spring, summer, autumn and winter, each clamp(c × gain + lift) per
// channel (winter first halves the saturation, c = (c + Y) / 2 with the luma Y of 0.299,
// 0.587, 0.114); t = 3 Vertical picks the pair floor(t), floor(t) + 1 (at most 2, 3) and mixes
// them by t − floor(t).
namespace {

// The season's pair of looks and their mix from its constant.
struct SeasonPair {
    explicit SeasonPair(const D2D1ShaderArgs& args)
        : t(3.f * Clamp01(Constant(args, 0))), first(std::min(int(t), 2)), mix(t - float(first)) {}
    float t;
    int first;
    float mix;
};

} // namespace

void D2DEffectSeasonWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                          std::uint32_t* row) {
    const SeasonPair pair(args);
    const LONG x0 = args.output.left, x1 = args.output.right;
    if (const AdjustmentRows rows = TwinRows(); rows != AdjustmentRows::General)
        RF_COLOUR_ROWS(rows,
                       SeasonWords(WordsRow(input, y, x0, x1), x1 - x0, row, pair.first, pair.mix));
}

void D2DEffectSeasonKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const SeasonPair pair(args);
    const int first = pair.first;
    const float mix = pair.mix;
    auto look = [](int i, const float c[3], float out[3]) {
        float s[3] = {c[0], c[1], c[2]};
        if (i == 3) {
            const float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
            for (float& v : s)
                v = (v + luma) * 0.5f;
        }
        for (int k = 0; k < 3; ++k)
            out[k] = Clamp01(s[k] * kSeasonGain[i][k] + kSeasonLift[i][k]);
    };
    ColourRowVectorFirst(
        args, y, row,
        [&](AdjustmentRows rows, const float* span, LONG n, float* out) {
            return RF_COLOUR_ROWS(rows, SeasonRow(span, n, out, first, mix));
        },
        [&](float c[3], float&) {
            float a[3], b[3];
            look(first, c, a);
            look(first + 1, c, b);
            for (int k = 0; k < 3; ++k)
                c[k] = Clamp01(a[k] + (b[k] - a[k]) * mix);
        });
}

// Emboss: relief from the luma Y (0.299, 0.587, 0.114 of the un-premultiplied colour; edge
// pixels repeat at the border): with the gradients gx = Y(px + 1) − Y(px − 1) and
// gy = Y(qy + 1) − Y(qy − 1), the light from azimuth θ = π Azimuth at elevation
// φ = π (Elevation + 1) / 4 and the depth k = 2 + 2 Weight, the grey is
// clamp(0.5 + k cos φ (gx cos θ + gy sin θ) / 2, 0, 1); alpha is kept.
namespace {

// The emboss's light: lx, ly of its grey 0.5 + gx lx + gy ly.
void EmbossLight(const D2D1ShaderArgs& args, float& lx, float& ly) {
    const double theta = std::numbers::pi * Constant(args, 0);
    const double phi = std::numbers::pi * (Constant(args, 1) + 1.0) / 4.0;
    const float k = 2.f + 2.f * Constant(args, 2);
    lx = float(0.5 * std::cos(phi) * std::cos(theta)) * k;
    ly = float(0.5 * std::cos(phi) * std::sin(theta)) * k;
}

// The luma of one premultiplied pixel's un-premultiplied colour.
float EmbossLuma(const float* p) {
    const float a = std::min(p[3], 1.f);
    // 1 / 1 is 1: an opaque pixel needs no division.
    const float inv = a == 1.f ? 1.f : a > 0.f ? 1.f / a : 0.f;
    return 0.299f * Clamp01(p[0] * inv) + 0.587f * Clamp01(p[1] * inv) +
           0.114f * Clamp01(p[2] * inv);
}

// The lumas of input row yy over the columns x0 - 1 to x0 + n - 2, edges repeated.
void EmbossLumaRow(const D2D1ShaderImage& in, LONG yy, LONG x0, LONG n, float* out) {
    const LONG last = in.rect.right - 1;
    const LONG lo = std::clamp(in.rect.left - (x0 - 1), LONG(0), n);
    const LONG hi = std::clamp(last + 1 - (x0 - 1), lo, n);
    const float* const first = InputSpan(in, yy, in.rect.left, in.rect.left + 1);
    const float* const end = InputSpan(in, yy, last, last + 1);
    for (LONG i = 0; i < lo; ++i)
        out[i] = EmbossLuma(first);
    const float* p = InputSpan(in, yy, x0 - 1 + lo, x0 - 1 + hi);
    for (LONG i = lo; i < hi; ++i, p += 4)
        out[i] = EmbossLuma(p);
    for (LONG i = hi; i < n; ++i)
        out[i] = EmbossLuma(end);
}

// The rows (lumas, levels) of one pass kept per thread: a thread draws consecutive rows, and
// each row serves three of them. Finds or makes the rows of `rows`, never dropping one of them.
// make(yy, values) makes the values of input row yy; the rows keep 16 zeros past the end.
template <class Value, class Make>
void KeptRows(const D2D1ShaderArgs& args, const LONG (&rows)[3], LONG x0, LONG n,
              const Value* (&out)[3], Make&& make) {
    constexpr int kSlots = 4;
    thread_local struct {
        std::uint64_t pass = 0;
        LONG x0 = 0, n = 0;
        LONG rows[kSlots] = {};
        bool made[kSlots] = {};
        std::vector<Value> values[kSlots];
        int next = 0;
    } kept;
    if (args.pass == 0 || kept.pass != args.pass || kept.x0 != x0 || kept.n != n) {
        kept.pass = args.pass;
        kept.x0 = x0;
        kept.n = n;
        std::fill(std::begin(kept.made), std::end(kept.made), false);
    }
    bool held[kSlots] = {};
    int found[3] = {-1, -1, -1};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < kSlots; ++i)
            if (kept.made[i] && kept.rows[i] == rows[r]) {
                found[r] = i;
                held[i] = true;
            }
    for (int r = 0; r < 3; ++r) {
        if (found[r] < 0) {
            while (held[kept.next])
                kept.next = (kept.next + 1) % kSlots;
            const int slot = kept.next;
            kept.values[slot].assign(std::size_t(n) + 16, Value{});
            make(rows[r], kept.values[slot].data());
            kept.rows[slot] = rows[r];
            kept.made[slot] = args.pass != 0;
            held[slot] = true;
            // A later row that is this one (edges repeat rows) takes it too.
            for (int later = r; later < 3; ++later)
                if (found[later] < 0 && rows[later] == rows[r])
                    found[later] = slot;
        }
        out[r] = kept.values[found[r]].data();
    }
}

} // namespace

void D2DEffectEmbossKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1ShaderImage& in = args.inputs[0];
    float lx, ly;
    EmbossLight(args, lx, ly);
    // The luma of the rows above, at and below y over the row's columns and one more each
    // side, edges repeated.
    const LONG x0 = args.output.left, x1 = args.output.right, n = x1 - x0 + 2;
    if (!in.pixels || in.rect.left >= in.rect.right || in.rect.top >= in.rect.bottom) {
        std::fill(row, row + 4 * std::size_t(x1 - x0), 0.f);
        return;
    }
    const LONG rows[3] = {std::clamp(y - 1, in.rect.top, in.rect.bottom - 1),
                          std::clamp(y, in.rect.top, in.rect.bottom - 1),
                          std::clamp(y + 1, in.rect.top, in.rect.bottom - 1)};
    const float* lumas[3];
    KeptRows(args, rows, x0, n, lumas,
             [&](LONG yy, float* out) { EmbossLumaRow(args.inputs[0], yy, x0, n, out); });
    // The bitmap's row above y is the picture's row below.
    const float* below = lumas[0];
    const float* own = lumas[1];
    const float* above = lumas[2];
    for (LONG x = x0; x < x1; ++x, row += 4) {
        const float a = std::min(in.Load(x, y).w, 1.f);
        if (!(a > 0.f)) {
            row[0] = row[1] = row[2] = row[3] = 0.f;
            continue;
        }
        const LONG i = x - x0 + 1;
        const float gx = own[i + 1] - own[i - 1];
        const float gy = below[i] - above[i];
        const float g = Clamp01(0.5f + gx * lx + gy * ly);
        row[0] = row[1] = row[2] = g * a;
        row[3] = a;
    }
}

void D2DEffectEmbossWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                          std::uint32_t* row) {
    const LONG x0 = args.output.left, x1 = args.output.right, n = x1 - x0 + 2;
    if (!input.pixels || input.rect.left >= input.rect.right ||
        input.rect.top >= input.rect.bottom) {
        std::fill(row, row + (x1 - x0), 0u);
        return;
    }
    const AdjustmentRows width = TwinRows();
    if (width == AdjustmentRows::General)
        return;
    float lx, ly;
    EmbossLight(args, lx, ly);
    const LONG rows[3] = {std::clamp(y - 1, input.rect.top, input.rect.bottom - 1),
                          std::clamp(y, input.rect.top, input.rect.bottom - 1),
                          std::clamp(y + 1, input.rect.top, input.rect.bottom - 1)};
    const float* lumas[3];
    KeptRows(args, rows, x0, n, lumas, [&](LONG yy, float* out) {
        RF_COLOUR_ROWS(width, EmbossLumaWords(input, yy, x0, n, out));
    });
    RF_COLOUR_ROWS(width, EmbossWords(WordsRow(input, y, x0, x1), lumas, x1 - x0, lx, ly, row));
}

// ColorFence: each channel of the un-premultiplied colour posterised to m = floor(degree)
// steps, q(c) = floor(c m + 511/1024) / m (a hair below one half, so that no colour of an
// 8-bit picture lies on a step and float noise cannot flip it); a pixel whose posterised colour
// differs from that of one of its four neighbours inside the picture is a border and drawn black;
// alpha is kept.
namespace {

// The posterised colour of one premultiplied pixel, one byte a channel.
std::int32_t FenceLevel(const float* p, float steps) {
    const float a = std::min(p[3], 1.f), inv = a > 0.f ? 1.f / a : 0.f;
    std::int32_t packed = 0;
    for (int k = 0; k < 3; ++k)
        packed |= std::int32_t(std::floor(Clamp01(p[k] * inv) * steps + kFenceHalf)) << (8 * k);
    return packed;
}

// The levels of input row yy over the columns x0 - 1 to x0 + n - 2; -1 outside the picture.
void FenceLevelsRow(const D2D1ShaderImage& in, LONG yy, LONG x0, LONG n, float steps,
                    AdjustmentRows rows, std::int32_t* out) {
    std::fill(out, out + n, -1);
    if (yy < in.rect.top || yy >= in.rect.bottom)
        return;
    const LONG lo = std::clamp(in.rect.left - (x0 - 1), LONG(0), n);
    const LONG hi = std::clamp(in.rect.right - (x0 - 1), lo, n);
    LONG i = lo;
    if (const float* span = InputSpan(in, yy, x0 - 1 + lo, x0 - 1 + hi)) {
        if (rows != AdjustmentRows::General)
            i += RF_COLOUR_ROWS(rows, FenceLevelsSpan(span, hi - lo, steps, out + lo));
        for (; i < hi; ++i)
            out[i] = FenceLevel(span + 4 * std::size_t(i - lo), steps);
    }
    for (; i < hi; ++i) {
        const D2D1_VECTOR_4F v = in.Load(x0 - 1 + i, yy);
        const float p[4] = {v.x, v.y, v.z, v.w};
        out[i] = FenceLevel(p, steps);
    }
}

} // namespace

void D2DEffectColorFenceKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1ShaderImage& in = args.inputs[0];
    const float steps = std::max(1.f, std::floor(Constant(args, 0)));
    const AdjustmentRows width = RowsInUse();
    // The posterised colours of the rows below, at and above y over the row's columns and one
    // more each side, kept for the next rows.
    const LONG x0 = args.output.left, x1 = args.output.right, n = x1 - x0 + 2;
    const LONG rows[3] = {y - 1, y, y + 1};
    const std::int32_t* levels[3];
    KeptRows(args, rows, x0, n, levels,
             [&](LONG yy, std::int32_t* out) { FenceLevelsRow(in, yy, x0, n, steps, width, out); });
    LONG x = x0;
    if (width != AdjustmentRows::General)
        if (const float* span = InputSpan(in, y, x0, x1))
            x += RF_COLOUR_ROWS(width, FenceRow(span, x1 - x0, levels, steps, row));
    row += 4 * std::size_t(x - x0);
    const std::int32_t* own = levels[1];
    for (; x < x1; ++x, row += 4) {
        const float a = std::min(in.Load(x, y).w, 1.f);
        if (!(a > 0.f)) {
            row[0] = row[1] = row[2] = row[3] = 0.f;
            continue;
        }
        const LONG i = x - x0 + 1;
        const std::int32_t q = own[i];
        bool border = false;
        for (const std::int32_t other : {own[i - 1], own[i + 1], levels[0][i], levels[2][i]})
            border = border || (other >= 0 && other != q);
        for (int k = 0; k < 3; ++k)
            row[k] = border ? 0.f : float((q >> (8 * k)) & 0xFF) / steps * a;
        row[3] = a;
    }
}

// PortionMosaic: inside the rectangle Left, Top, Width, Height (fractions of W and H; a pixel
// belongs when its centre does), blocks of n = floor(Degree × Scale × W / 10) pixels (none
// below 2) on a grid from the rectangle's first whole pixel, each the colour of its centre
// pixel (px0 + n / 2, kept inside the picture); elsewhere the picture unchanged.
template <class Image, class Value>
void PortionMosaicRow(const D2D1ShaderArgs& args, const Image& input, LONG y, Value* row) {
    const double left = Constant(args, 0), top = Constant(args, 1);
    const double width = Constant(args, 2), height = Constant(args, 3);
    const PictureOf<Image> pic(input);
    const double f = double(Constant(args, 4)) * double(Constant(args, 5)) * double(pic.w) / 10.0;
    const std::int64_t n = f >= 2.0 ? std::int64_t(std::min(f, double(pic.w))) : 1;
    const double x0 = left * double(pic.w), x1 = (left + width) * double(pic.w);
    const double y0 = top * double(pic.h), y1 = (top + height) * double(pic.h);
    const std::int64_t gx = std::int64_t(std::floor(x0)), gy = std::int64_t(std::floor(y0));
    const auto mosaic = [&](const auto& p, std::int64_t px, std::int64_t qy) {
        const double cx = double(px) + 0.5, cy = double(qy) + 0.5;
        if (n < 2 || cx < x0 || cx >= x1 || cy < y0 || cy >= y1)
            return p.At(px, qy);
        const std::int64_t sx = std::min(gx + (px - gx) / n * n + n / 2, p.w - 1);
        const std::int64_t sy = std::min(gy + (qy - gy) / n * n + n / 2, p.h - 1);
        return p.At(sx, sy);
    };
    if (!ColumnEdge(x0) || !ColumnEdge(x1))
        return PlaceRowOf(args, input, y, row, mosaic);
    // The row as spans: the picture before and after the rectangle, blocks of one pixel each
    // in it.
    const std::int64_t qy = pic.Qy(y);
    const std::int64_t first = args.output.left - pic.l, end = args.output.right - pic.l;
    const double cy = double(qy) + 0.5;
    if (n < 2 || cy < y0 || cy >= y1)
        return CopyPictureSpan(pic, qy, first, end - first, 1, row);
    const std::int64_t a = std::clamp(FirstCentreAtOrAfter(x0), first, end);
    const std::int64_t b = std::clamp(FirstCentreAtOrAfter(x1), a, end);
    constexpr std::size_t v = ValuesPerPixel(Image{});
    CopyPictureSpan(pic, qy, first, a - first, 1, row);
    CopyPictureSpan(pic, qy, b, end - b, 1, row + v * std::size_t(b - first));
    Value* out = row + v * std::size_t(a - first);
    const std::int64_t sy = std::min(gy + (qy - gy) / n * n + n / 2, pic.h - 1);
    for (std::int64_t px = a; px < b;) {
        const std::int64_t k = (px - gx) / n;
        const std::int64_t blockEnd = std::clamp(gx + (k + 1) * n, px + 1, b);
        out = FillPixels(out, blockEnd - px, pic.At(std::min(gx + k * n + n / 2, pic.w - 1), sy));
        px = blockEnd;
    }
}

namespace {

// One premultiplied channel of a pixel mixed towards its block's: the float kernel's step, which
// the table of the 8-bit twin is made of.
float MixChannel(float own, float block, float degree) {
    return own + (block - own) * degree;
}
D2D1_VECTOR_4F MixPixel(const D2D1_VECTOR_4F& own, const D2D1_VECTOR_4F& block, float degree) {
    return {MixChannel(own.x, block.x, degree), MixChannel(own.y, block.y, degree),
            MixChannel(own.z, block.z, degree), MixChannel(own.w, block.w, degree)};
}

// The 8-bit twin's mix: every channel pair (block, own) loaded, mixed and stored exactly as the
// float path does it, kept per thread for the degree last asked.
class ChannelMixTable {
public:
    static const ChannelMixTable& For(float degree) {
        thread_local ChannelMixTable kept;
        if (!kept.made_ || !(kept.degree_ == degree) ||
            std::signbit(kept.degree_) != std::signbit(degree))
            kept.Make(degree);
        return kept;
    }
    // The mixes of every value towards one block value.
    const BYTE* Towards(std::uint32_t block) const { return values_.data() + (block << 8); }
    // Whether every channel of a block pixel mixes every value into the block's own value (a
    // full mix) or leaves every value as it is (none).
    bool Fills(std::uint32_t block) const { return Every(fills_, block); }
    bool Keeps(std::uint32_t block) const { return Every(keeps_, block); }
    std::uint32_t Mix(std::uint32_t own, std::uint32_t block) const {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= std::uint32_t(values_[(block >> shift & 0xFF) << 8 | (own >> shift & 0xFF)])
                   << shift;
        return out;
    }

private:
    void Make(float degree) {
        std::vector<BYTE> ramp(256 * 4);
        for (int v = 0; v < 256; ++v)
            std::fill_n(ramp.begin() + 4 * v, 4, BYTE(v));
        std::vector<float> own(256 * 4), mixed(256 * 4);
        rfd2d::LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, ramp.data(), 256,
                       own.data());
        std::vector<BYTE> stored(256 * 4);
        for (int block = 0; block < 256; ++block) {
            const float b = own[4 * std::size_t(block)];
            for (std::size_t i = 0; i < own.size(); ++i)
                mixed[i] = MixChannel(own[i], b, degree);
            rfd2d::ClampToUnit(mixed.data(), mixed.size());
            rfd2d::StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, mixed.data(), 256, stored.data());
            fills_[std::size_t(block)] = keeps_[std::size_t(block)] = true;
            for (int v = 0; v < 256; ++v) {
                const BYTE mix = stored[4 * std::size_t(v)];
                values_[std::size_t(block) << 8 | std::size_t(v)] = mix;
                fills_[std::size_t(block)] = fills_[std::size_t(block)] && mix == block;
                keeps_[std::size_t(block)] = keeps_[std::size_t(block)] && mix == v;
            }
        }
        degree_ = degree;
        made_ = true;
    }
    static bool Every(const std::vector<bool>& rows, std::uint32_t pixel) {
        return rows[pixel & 0xFF] && rows[pixel >> 8 & 0xFF] && rows[pixel >> 16 & 0xFF] &&
               rows[pixel >> 24];
    }
    std::vector<BYTE> values_ = std::vector<BYTE>(256 * 256);
    std::vector<bool> fills_ = std::vector<bool>(256), keeps_ = std::vector<bool>(256);
    float degree_ = 0.f;
    bool made_ = false;
};

D2D1_VECTOR_4F MixBlock(const D2D1_VECTOR_4F& own, const D2D1_VECTOR_4F& block, float degree,
                        const void*) {
    return MixPixel(own, block, degree);
}
std::uint32_t MixBlock(std::uint32_t own, std::uint32_t block, float,
                       const ChannelMixTable* table) {
    return table->Mix(own, block);
}

} // namespace

// PartialMosaic: blocks of bw = floor(Width × W / 5) by bh = floor(Height × H / 5) pixels
// (at least 1) on a grid from the picture's top left, each the colour of its centre pixel
// (kept inside the picture), mixed over the picture by Degree (p + (m − p) Degree, premultiplied).
template <class Image, class Value>
void PartialMosaicRow(const D2D1ShaderArgs& args, const Image& input, LONG y, Value* row) {
    const PictureOf<Image> pic(input);
    const std::int64_t bw =
        std::max<std::int64_t>(1, std::int64_t(double(Constant(args, 0)) * double(pic.w) / 5.0));
    const std::int64_t bh =
        std::max<std::int64_t>(1, std::int64_t(double(Constant(args, 1)) * double(pic.h) / 5.0));
    const float degree = Constant(args, 2);
    const ChannelMixTable* table = nullptr;
    if constexpr (std::is_same_v<Image, D2D1ShaderWords>)
        table = &ChannelMixTable::For(degree);
    const std::int64_t qy = pic.Qy(y);
    const std::int64_t sy = std::min(qy / bh * bh + bh / 2, pic.h - 1);
    const std::int64_t first = args.output.left - pic.l, end = args.output.right - pic.l;
    if constexpr (std::is_same_v<Image, D2D1ShaderWords>) {
        // Rows inside the picture: per block, the four channels' tables towards its pixel.
        const std::uint32_t* const own = pic.Row(qy);
        const std::uint32_t* const blocks = pic.Row(sy);
        if (own && blocks && first >= 0 && end <= pic.w) {
            for (std::int64_t px = first; px < end;) {
                const std::int64_t blockEnd = std::min(end, (px / bw + 1) * bw);
                const std::uint32_t m = blocks[std::min(px / bw * bw + bw / 2, pic.w - 1)];
                if (table->Fills(m) || table->Keeps(m)) {
                    const std::int64_t n = blockEnd - px;
                    if (table->Fills(m))
                        std::fill_n(row, n, m);
                    else
                        std::copy_n(own + px, n, row);
                    row += n;
                    px = blockEnd;
                    continue;
                }
                const BYTE* const t0 = table->Towards(m & 0xFF);
                const BYTE* const t1 = table->Towards(m >> 8 & 0xFF);
                const BYTE* const t2 = table->Towards(m >> 16 & 0xFF);
                const BYTE* const t3 = table->Towards(m >> 24);
                for (; px < blockEnd; ++px) {
                    const std::uint32_t o = own[px];
                    *row++ = std::uint32_t(t0[o & 0xFF]) | std::uint32_t(t1[o >> 8 & 0xFF]) << 8 |
                             std::uint32_t(t2[o >> 16 & 0xFF]) << 16 |
                             std::uint32_t(t3[o >> 24]) << 24;
                }
            }
            return;
        }
    }
    // Pixels left of the picture go by the formula itself; then block by block.
    std::int64_t px = first;
    for (; px < std::min<std::int64_t>(end, 0); ++px)
        Put(row, MixBlock(pic.At(px, qy), pic.At(std::min(px / bw * bw + bw / 2, pic.w - 1), sy),
                          degree, table));
    while (px < end) {
        const std::int64_t blockEnd = std::min(end, (px / bw + 1) * bw);
        const auto block = pic.At(std::min(px / bw * bw + bw / 2, pic.w - 1), sy);
        for (; px < blockEnd; ++px)
            Put(row, MixBlock(pic.At(px, qy), block, degree, table));
    }
}

// Reflection: the top s = max(1, floor(Height × H)) rows of the picture stay; every row qy
// below them shows row 2s − 1 − qy (the row as far above the line, at least row 0).
template <class Image, class Value>
void ReflectionRow(const D2D1ShaderArgs& args, const Image& input, LONG y, Value* row) {
    const PictureOf<Image> pic(input);
    const std::int64_t s =
        std::max<std::int64_t>(1, std::int64_t(std::floor(double(Constant(args, 0)) * pic.h)));
    const std::int64_t qy = pic.Qy(y);
    const std::int64_t first = args.output.left - pic.l, end = args.output.right - pic.l;
    CopyPictureSpan(pic, qy < s ? qy : std::max<std::int64_t>(2 * s - 1 - qy, 0), first,
                    end - first, 1, row);
}

// TVWall: n = floor(Number) + 1 screens a side, each the whole picture: the pixel centre
// (px + 0.5) n taken modulo W (and so for rows) names the source pixel.
template <class Image, class Value>
void TVWallRow(const D2D1ShaderArgs& args, const Image& input, LONG y, Value* row) {
    const std::int64_t n = std::int64_t(std::floor(Constant(args, 0))) + 1;
    const PictureOf<Image> pic(input);
    const std::int64_t first = args.output.left - pic.l, end = args.output.right - pic.l;
    if (pic.w <= 0 || pic.h <= 0)
        return (void)FillPixels(row, end - first, typename PictureOf<Image>::Pixel{});
    const std::int64_t qy = pic.Qy(y);
    const std::int64_t sy = (2 * qy + 1) * n % (2 * pic.h) / 2;
    std::int64_t px = first;
    // Columns left of the picture, and a tiling backwards, place by the formula itself.
    for (; px < (n >= 1 ? std::min<std::int64_t>(end, 0) : end); ++px)
        Put(row, pic.At((2 * px + 1) * n % (2 * pic.w) / 2, sy));
    if (px >= end)
        return;
    CentreModulo column(px, n, pic.w);
    if (const auto* source = pic.Row(sy))
        for (; px < end; ++px)
            Put(row, PixelOf(source, column.Next() / 2));
    else
        FillPixels(row, end - px, typename PictureOf<Image>::Pixel{});
}

// VerticalDivide: k = floor(Number) + 1 vertical strips, each the whole picture squeezed to
// its width: the column centre (px + 0.5) k modulo W names the source column.
template <class Image, class Value>
void VerticalDivideRow(const D2D1ShaderArgs& args, const Image& input, LONG y, Value* row) {
    const std::int64_t k = std::int64_t(std::floor(Constant(args, 0))) + 1;
    const PictureOf<Image> pic(input);
    const std::int64_t first = args.output.left - pic.l, end = args.output.right - pic.l;
    if (pic.w <= 0)
        return (void)FillPixels(row, end - first, typename PictureOf<Image>::Pixel{});
    const std::int64_t qy = pic.Qy(y);
    std::int64_t px = first;
    // Columns left of the picture, and a division backwards, place by the formula itself.
    for (; px < (k >= 1 ? std::min<std::int64_t>(end, 0) : end); ++px)
        Put(row, pic.At((2 * px + 1) * k % (2 * pic.w) / 2, qy));
    if (px >= end)
        return;
    CentreModulo column(px, k, pic.w);
    if (const auto* source = pic.Row(qy))
        for (; px < end; ++px)
            Put(row, PixelOf(source, column.Next() / 2));
    else
        FillPixels(row, end - px, typename PictureOf<Image>::Pixel{});
}

// Mirror: the axis lies at T / 2 pixels, T = floor((1 + Axis) W + 0.5) (the centre for
// Axis 0); every pixel beyond it (2 px + 1 > T) shows pixel T − 1 − px, the one as far before
// it (transparent past the edge). Horizontal 0 does the same with rows, the top half shown on
// the bottom.
template <class Image, class Value>
void MirrorRow(const D2D1ShaderArgs& args, const Image& input, LONG y, Value* row) {
    const double axis = Constant(args, 0);
    const bool horizontal = IntConstant(args, 1) != 0;
    const PictureOf<Image> pic(input);
    const std::int64_t t =
        std::int64_t(std::floor((1.0 + axis) * double(horizontal ? pic.w : pic.h) + 0.5));
    std::int64_t qy = pic.Qy(y);
    const std::int64_t first = args.output.left - pic.l;
    const std::int64_t end = args.output.right - pic.l;
    if (!horizontal) {
        // The whole row comes from one picture row.
        if (2 * qy + 1 > t)
            qy = t - 1 - qy;
        CopyPictureSpan(pic, qy, first, end - first, 1, row);
        return;
    }
    // Columns before the axis are copied as they are, the rest from their mirror image, which
    // runs backwards: two spans of the row.
    const std::int64_t split = std::clamp(FloorDiv(t - 1, 2) + 1, first, end);
    CopyPictureSpan(pic, qy, first, split - first, 1, row);
    CopyPictureSpan(pic, qy, t - 1 - split, end - split, -1,
                    row + ValuesPerPixel(input) * std::size_t(split - first));
}

// Shake: the picture moved by dx = round(A sin 2πp), dy = round(A sin 4πp) (a figure-eight
// path over one cycle of Progress p), A = Degree × min(W, H) / 200; uncovered pixels are
// transparent.
template <class Image, class Value>
void ShakeRow(const D2D1ShaderArgs& args, const Image& input, LONG y, Value* row) {
    const double p = Constant(args, 0);
    const PictureOf<Image> pic(input);
    const double amplitude = double(Constant(args, 1)) * double(std::min(pic.w, pic.h)) / 200.0;
    const std::int64_t dx = std::llround(amplitude * std::sin(2.0 * std::numbers::pi * p));
    const std::int64_t dy = std::llround(amplitude * std::sin(4.0 * std::numbers::pi * p));
    const std::int64_t first = args.output.left - pic.l, end = args.output.right - pic.l;
    CopyPictureSpan(pic, pic.Qy(y) - dy, first - dx, end - first, 1, row);
}

// Pane: a window Width × W wide slides across the picture as Progress runs from 0 to 1, its
// left edge at Progress (W + w) − w; pixels whose centre lies in it show the picture, the others
// are transparent.
template <class Image, class Value>
void PaneRow(const D2D1ShaderArgs& args, const Image& input, LONG y, Value* row) {
    const PictureOf<Image> pic(input);
    const double w = double(Constant(args, 1)) * double(pic.w);
    const double x0 = double(Constant(args, 0)) * (double(pic.w) + w) - w;
    const auto pane = [&](const auto& p, std::int64_t px, std::int64_t qy) {
        const double cx = double(px) + 0.5;
        return cx >= x0 && cx < x0 + w ? p.At(px, qy) : typename PictureOf<Image>::Pixel{};
    };
    if (!ColumnEdge(x0) || !ColumnEdge(x0 + w))
        return PlaceRowOf(args, input, y, row, pane);
    // Transparent, the picture through the window, transparent.
    const std::int64_t first = args.output.left - pic.l, end = args.output.right - pic.l;
    const std::int64_t a = std::clamp(FirstCentreAtOrAfter(x0), first, end);
    const std::int64_t b = std::clamp(FirstCentreAtOrAfter(x0 + w), a, end);
    const typename PictureOf<Image>::Pixel clear{};
    Value* out = FillPixels(row, a - first, clear);
    CopyPictureSpan(pic, pic.Qy(y), a, b - a, 1, out);
    FillPixels(out + ValuesPerPixel(input) * std::size_t(b - a), end - b, clear);
}

// The placing kernels and their twins over 8-bit pixels.
#define RF_D2D_PLACING_KERNEL(Name)                                                                \
    void D2DEffect##Name##Kernel(const D2D1ShaderArgs& args, LONG y, float* row) {                 \
        Name##Row(args, args.inputs[0], y, row);                                                   \
    }                                                                                              \
    void D2DEffect##Name##Words(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,  \
                                std::uint32_t* row) {                                              \
        Name##Row(args, input, y, row);                                                            \
    }
RF_D2D_PLACING_PIXEL_SHADERS(RF_D2D_PLACING_KERNEL)
#undef RF_D2D_PLACING_KERNEL
