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
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
// GCC 12 warns about the deliberately undefined registers inside its AVX-512 headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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

// HSL with hue, saturation and lightness in [0, 1]; greys have hue 0.
void RgbToHsl(const float c[3], float& h, float& s, float& l) {
    const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    l = (mx + mn) * 0.5f;
    const float d = mx - mn;
    if (d <= 0.f) {
        h = s = 0.f;
        return;
    }
    s = l > 0.5f ? d / (2.f - mx - mn) : d / (mx + mn);
    if (mx == c[0])
        h = (c[1] - c[2]) / d + (c[1] < c[2] ? 6.f : 0.f);
    else if (mx == c[1])
        h = (c[2] - c[0]) / d + 2.f;
    else
        h = (c[0] - c[1]) / d + 4.f;
    h /= 6.f;
}
float HueToChannel(float p, float q, float t) {
    if (t < 0.f)
        t += 1.f;
    if (t > 1.f)
        t -= 1.f;
    if (t < 1.f / 6.f)
        return p + (q - p) * 6.f * t;
    if (t < 0.5f)
        return q;
    if (t < 2.f / 3.f)
        return p + (q - p) * (2.f / 3.f - t) * 6.f;
    return p;
}
void HslToRgb(float h, float s, float l, float c[3]) {
    if (s <= 0.f) {
        c[0] = c[1] = c[2] = Clamp01(l);
        return;
    }
    const float q = l < 0.5f ? l * (1.f + s) : l + s - l * s;
    const float p = 2.f * l - q;
    c[0] = Clamp01(HueToChannel(p, q, h + 1.f / 3.f));
    c[1] = Clamp01(HueToChannel(p, q, h));
    c[2] = Clamp01(HueToChannel(p, q, h - 1.f / 3.f));
}
float Fraction(float v) {
    return v - std::floor(v);
}
// Raises toward 1 for a positive amount, lowers toward 0 for a negative one.
float Toward(float v, float amount) {
    return amount >= 0.f ? v + (1.f - v) * amount : v * (1.f + amount);
}

// The hue turned by turn6 sextants (0 to 6) with the lightness and the saturation kept: in HSL
// those keep the largest and the smallest channel, so the colour is the two of them and a
// middle value placed by the new hue, without the way through HSL. Greys stay as they are.
void TurnHue(float c[3], float turn6) {
    const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    const float d = mx - mn;
    if (d <= 0.f)
        return;
    const float rise = mx == c[0] ? c[1] - c[2] : mx == c[1] ? c[2] - c[0] : c[0] - c[1];
    const float base = mx == c[0] ? (c[1] < c[2] ? 6.f : 0.f) : mx == c[1] ? 2.f : 4.f;
    float h = rise / d + base + turn6;
    h = h >= 12.f ? h - 12.f : h >= 6.f ? h - 6.f : h;
    const float k = std::floor(h);
    const float f = h - k;
    const float up = mn + f * d, down = mx - f * d;
    const int sextant = std::min(int(k), 5);
    const float table[6][3] = {{mx, up, mn},   {down, mx, mn}, {mn, mx, up},
                               {mn, down, mx}, {up, mn, mx},   {mx, mn, down}};
    c[0] = table[sextant][0];
    c[1] = table[sextant][1];
    c[2] = table[sextant][2];
}

#if defined(__x86_64__)
#define RF_COLOUR_AVX512 __attribute__((target("avx512f")))
#define RF_COLOUR_INLINE inline __attribute__((always_inline))

// The colour kernels sixteen pixels a vector, channel by channel: ColourRow, RgbToHsl, HslToRgb
// and the looks lane for lane, every branch a selection between the values the scalar code
// computes the same way, so that each lane's result has the scalar result's bits (the file is
// built without contraction).
namespace colour16 {

using V = __m512;
using M = __mmask16;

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
RF_COLOUR_AVX512 inline V Clamp01(V v) {
    return Pick(Lt(v, Set(0.f)), Set(0.f), Pick(Gt(v, Set(1.f)), Set(1.f), v));
}
RF_COLOUR_AVX512 inline V Fraction(V v) {
    // Masked with every lane set: the unmasked form trips a false uninitialised warning.
    return _mm512_sub_ps(
        v, _mm512_mask_roundscale_ps(v, M(0xFFFF), v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}
// std::max and std::min of three, first largest or smallest kept, as max_element does.
RF_COLOUR_AVX512 inline V Max3(V a, V b, V c) {
    const V m = Pick(Lt(a, b), b, a);
    return Pick(Lt(m, c), c, m);
}
RF_COLOUR_AVX512 inline V Min3(V a, V b, V c) {
    const V m = Pick(Lt(b, a), b, a);
    return Pick(Lt(c, m), c, m);
}

struct Colour {
    V r, g, b;
};

RF_COLOUR_AVX512 inline void RgbToHsl(const Colour& c, V& h, V& s, V& l) {
    const V mx = Max3(c.r, c.g, c.b), mn = Min3(c.r, c.g, c.b);
    l = _mm512_mul_ps(_mm512_add_ps(mx, mn), Set(0.5f));
    const V d = _mm512_sub_ps(mx, mn);
    const M grey = Le(d, Set(0.f));
    s = Pick(Gt(l, Set(0.5f)), _mm512_div_ps(d, _mm512_sub_ps(_mm512_sub_ps(Set(2.f), mx), mn)),
             _mm512_div_ps(d, _mm512_add_ps(mx, mn)));
    const V hr = _mm512_add_ps(_mm512_div_ps(_mm512_sub_ps(c.g, c.b), d),
                               Pick(Lt(c.g, c.b), Set(6.f), Set(0.f)));
    const V hg = _mm512_add_ps(_mm512_div_ps(_mm512_sub_ps(c.b, c.r), d), Set(2.f));
    const V hb = _mm512_add_ps(_mm512_div_ps(_mm512_sub_ps(c.r, c.g), d), Set(4.f));
    h = _mm512_div_ps(Pick(Eq(mx, c.r), hr, Pick(Eq(mx, c.g), hg, hb)), Set(6.f));
    h = Pick(grey, Set(0.f), h);
    s = Pick(grey, Set(0.f), s);
}

RF_COLOUR_AVX512 inline V HueToChannel(V p, V q, V t) {
    t = Pick(Lt(t, Set(0.f)), _mm512_add_ps(t, Set(1.f)), t);
    t = Pick(Gt(t, Set(1.f)), _mm512_sub_ps(t, Set(1.f)), t);
    const V qp = _mm512_sub_ps(q, p);
    const V rising = _mm512_add_ps(p, _mm512_mul_ps(_mm512_mul_ps(qp, Set(6.f)), t));
    const V falling = _mm512_add_ps(
        p, _mm512_mul_ps(_mm512_mul_ps(qp, _mm512_sub_ps(Set(2.f / 3.f), t)), Set(6.f)));
    return Pick(Lt(t, Set(1.f / 6.f)), rising,
                Pick(Lt(t, Set(0.5f)), q, Pick(Lt(t, Set(2.f / 3.f)), falling, p)));
}

RF_COLOUR_AVX512 inline Colour HslToRgb(V h, V s, V l) {
    const V q = Pick(Lt(l, Set(0.5f)), _mm512_mul_ps(l, _mm512_add_ps(Set(1.f), s)),
                     _mm512_sub_ps(_mm512_add_ps(l, s), _mm512_mul_ps(l, s)));
    const V p = _mm512_sub_ps(_mm512_mul_ps(Set(2.f), l), q);
    const M grey = Le(s, Set(0.f));
    const V flat = Clamp01(l);
    return {Pick(grey, flat, Clamp01(HueToChannel(p, q, _mm512_add_ps(h, Set(1.f / 3.f))))),
            Pick(grey, flat, Clamp01(HueToChannel(p, q, h))),
            Pick(grey, flat, Clamp01(HueToChannel(p, q, _mm512_sub_ps(h, Set(1.f / 3.f)))))};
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

// Sixteen 8-bit BGRA pixels (32-bit words) split into their channels as LoadRow loads them
// (each byte times 1/255), and channels stored back as StoreRow stores them (clamped to [0, 1],
// NaN as 0, scaled and rounded half up): the 8-bit rows without the float rows between.
// ChannelOf is the channel at bit `shift`.
RF_COLOUR_AVX512 RF_COLOUR_INLINE V ChannelOf(__m512i words, unsigned shift) {
    const __m512i byte = _mm512_and_si512(_mm512_srli_epi32(words, shift), _mm512_set1_epi32(0xFF));
    return _mm512_mul_ps(_mm512_cvtepi32_ps(byte), Set(1.f / 255.f));
}
RF_COLOUR_AVX512 RF_COLOUR_INLINE void SplitWords(const std::uint32_t* words, V (&channel)[4]) {
    const __m512i w = _mm512_loadu_si512(words);
    channel[0] = ChannelOf(w, 16);
    channel[1] = ChannelOf(w, 8);
    channel[2] = ChannelOf(w, 0);
    channel[3] = ChannelOf(w, 24);
}
RF_COLOUR_AVX512 RF_COLOUR_INLINE __m512i Quantise(V v) {
    // max(v, 0) answers 0 for NaN, as StoreRow does.
    v = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), Set(1.f));
    return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(v, Set(255.f)), Set(0.5f)));
}
RF_COLOUR_AVX512 RF_COLOUR_INLINE void JoinWords(const V (&channel)[4], std::uint32_t* words) {
    const __m512i w = _mm512_or_si512(
        _mm512_or_si512(_mm512_slli_epi32(Quantise(channel[0]), 16),
                        _mm512_slli_epi32(Quantise(channel[1]), 8)),
        _mm512_or_si512(Quantise(channel[2]), _mm512_slli_epi32(Quantise(channel[3]), 24)));
    _mm512_storeu_si512(words, w);
}

// A look's view of the alpha: looks that change it take it as Alpha&, the others as const.
struct Alpha {
    V v;
};
template <class Look>
constexpr bool kLookKeepsAlpha = std::is_invocable_v<Look&, Colour&, const Alpha&, LONG>;

// ColourRow's work on sixteen premultiplied pixels in place: a look takes the colour, the alpha
// and the index of the first pixel in the row.
template <bool kUnitColour, class Look>
RF_COLOUR_AVX512 RF_COLOUR_INLINE void ColourSixteen(V (&px)[4], Look& look, LONG index) {
    Alpha a{px[3]};
    // Opaque pixels, a video frame's, need no division (1 / 1 is 1), no multiplication by 1 and
    // no selection; the colour of 8-bit pixels (kUnitColour) lies in [0, 1] already.
    if (Eq(a.v, Set(1.f)) == M(0xFFFF)) {
        Colour c = kUnitColour ? Colour{px[0], px[1], px[2]}
                               : Colour{Clamp01(px[0]), Clamp01(px[1]), Clamp01(px[2])};
        look(c, a, index);
        if constexpr (kLookKeepsAlpha<Look>) {
            px[0] = c.r, px[1] = c.g, px[2] = c.b;
        } else {
            px[0] = _mm512_mul_ps(c.r, a.v);
            px[1] = _mm512_mul_ps(c.g, a.v);
            px[2] = _mm512_mul_ps(c.b, a.v);
            px[3] = a.v;
        }
        return;
    }
    const M alive = Gt(a.v, Set(0.f));
    a.v = Pick(Lt(Set(1.f), a.v), Set(1.f), a.v);
    const V inv = _mm512_div_ps(Set(1.f), a.v);
    Colour c{Clamp01(_mm512_mul_ps(px[0], inv)), Clamp01(_mm512_mul_ps(px[1], inv)),
             Clamp01(_mm512_mul_ps(px[2], inv))};
    look(c, a, index);
    const V zero = _mm512_setzero_ps();
    px[0] = Pick(alive, _mm512_mul_ps(c.r, a.v), zero);
    px[1] = Pick(alive, _mm512_mul_ps(c.g, a.v), zero);
    px[2] = Pick(alive, _mm512_mul_ps(c.b, a.v), zero);
    px[3] = Pick(alive, a.v, zero);
}

// The same for sixteen 8-bit pixels, stored back as 8-bit pixels. Where all sixteen are opaque
// and the look keeps alpha, alpha is 1 throughout and stored as 255.
template <class Look>
RF_COLOUR_AVX512 RF_COLOUR_INLINE void WordsSixteen(const std::uint32_t* in, std::uint32_t* out,
                                                    Look& look, LONG index) {
    const __m512i w = _mm512_loadu_si512(in);
    const __m512i opaque = _mm512_set1_epi32(int(0xFF000000u));
    if constexpr (kLookKeepsAlpha<Look>) {
        if (_mm512_cmpge_epu32_mask(w, opaque) == M(0xFFFF)) {
            Colour c{ChannelOf(w, 16), ChannelOf(w, 8), ChannelOf(w, 0)};
            const Alpha a{Set(1.f)};
            look(c, a, index);
            _mm512_storeu_si512(
                out, _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(Quantise(c.r), 16),
                                                     _mm512_slli_epi32(Quantise(c.g), 8)),
                                     _mm512_or_si512(Quantise(c.b), opaque)));
            return;
        }
    }
    V px[4];
    SplitWords(in, px);
    ColourSixteen<true>(px, look, index);
    JoinWords(px, out);
}

// ColourRow over the first whole sixteens of a span that the input holds; the pixels done.
template <class Look>
RF_COLOUR_AVX512 LONG ColourRow(const float* span, LONG count, float* row, Look&& look) {
    LONG x = 0;
    for (; x + 16 <= count; x += 16) {
        V px[4];
        Deinterleave(span + 4 * x, px);
        ColourSixteen<false>(px, look, x);
        Interleave(px, row + 4 * x);
    }
    return x;
}

// The same over 8-bit pixels, into the 8-bit pixels its float row is stored as: every pixel,
// the last sixteen padded (look's index runs from `first`).
template <class Look>
RF_COLOUR_AVX512 void ColourWords(const std::uint32_t* span, LONG count, std::uint32_t* row,
                                  Look&& look, LONG first = 0) {
    LONG x = 0;
    for (; x + 16 <= count; x += 16)
        WordsSixteen(span + x, row + x, look, first + x);
    if (x < count) {
        std::uint32_t in[16] = {}, out[16];
        std::memcpy(in, span + x, std::size_t(count - x) * 4);
        WordsSixteen(in, out, look, first + x);
        std::memcpy(row + x, out, std::size_t(count - x) * 4);
    }
}

// TurnHue's new hue of sixteen colours from their largest and smallest channels: the sextant k
// (0 to 5; NaN for greys, which d = 0 marks), the rising and the falling middle value.
struct TurnedHue {
    V d, k, up, down;
};
RF_COLOUR_AVX512 RF_COLOUR_INLINE TurnedHue TurnOf(const Colour& c, V mx, V mn, float turn6) {
    const V d = _mm512_sub_ps(mx, mn);
    const M redTop = Eq(mx, c.r), greenTop = Eq(mx, c.g);
    const V rise = Pick(redTop, _mm512_sub_ps(c.g, c.b),
                        Pick(greenTop, _mm512_sub_ps(c.b, c.r), _mm512_sub_ps(c.r, c.g)));
    const V base =
        Pick(redTop, Pick(Lt(c.g, c.b), Set(6.f), Set(0.f)), Pick(greenTop, Set(2.f), Set(4.f)));
    V h = _mm512_add_ps(_mm512_add_ps(_mm512_div_ps(rise, d), base), Set(turn6));
    h = Pick(Le(Set(12.f), h), _mm512_sub_ps(h, Set(12.f)),
             Pick(Le(Set(6.f), h), _mm512_sub_ps(h, Set(6.f)), h));
    const V k =
        _mm512_mask_roundscale_ps(h, M(0xFFFF), h, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const V fd = _mm512_mul_ps(_mm512_sub_ps(h, k), d);
    return {d, k, _mm512_add_ps(mn, fd), _mm512_sub_ps(mx, fd)};
}

// The hue shift's look: TurnHue lane for lane.
inline auto HueTurn(float turn6) {
    return [turn6](Colour& c, const Alpha&, LONG) RF_COLOUR_AVX512 {
        const V mx = Max3(c.r, c.g, c.b), mn = Min3(c.r, c.g, c.b);
        const TurnedHue t = TurnOf(c, mx, mn, turn6);
        const M coloured = Gt(t.d, Set(0.f));
        // Sextants 0 to 5 (a 6 from rounding counts as 5, as in the scalar code).
        const V k = t.k;
        const M s1 = Eq(k, Set(1.f)), s2 = Eq(k, Set(2.f)), s3 = Eq(k, Set(3.f)),
                s4 = Eq(k, Set(4.f)), s5 = Le(Set(5.f), k);
        const auto sextants = [&](V v0, V v1, V v2, V v3, V v4, V v5) RF_COLOUR_AVX512 {
            V v = Pick(s1, v1, v0);
            v = Pick(s2, v2, v);
            v = Pick(s3, v3, v);
            v = Pick(s4, v4, v);
            return Pick(s5, v5, v);
        };
        const V up = t.up, down = t.down;
        c = {Pick(coloured, sextants(mx, down, mn, mn, up, mx), c.r),
             Pick(coloured, sextants(up, mx, mx, down, mn, mn), c.g),
             Pick(coloured, sextants(mn, mn, up, mx, mx, down), c.b)};
    };
}

// The hue shift of sixteen opaque 8-bit pixels, to the bytes HueTurn's colours are stored as.
// The largest and the smallest channel keep their bytes (a byte loaded and stored is itself),
// and the middle value, which lies within them, needs no clamp: only it is worked out as a
// float; each sextant places the three bytes by its shifts.
RF_COLOUR_AVX512 RF_COLOUR_INLINE __m512i TurnOpaqueWords(__m512i w, float turn6) {
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i ri = _mm512_and_si512(_mm512_srli_epi32(w, 16), byte);
    const __m512i gi = _mm512_and_si512(_mm512_srli_epi32(w, 8), byte);
    const __m512i bi = _mm512_and_si512(w, byte);
    const Colour c{ChannelOf(w, 16), ChannelOf(w, 8), ChannelOf(w, 0)};
    // Without NaN or negative zero, max and min give Max3's and Min3's bits.
    const V mx = _mm512_max_ps(_mm512_max_ps(c.r, c.g), c.b);
    const V mn = _mm512_min_ps(_mm512_min_ps(c.r, c.g), c.b);
    const TurnedHue t = TurnOf(c, mx, mn, turn6);
    const __m512i k = _mm512_min_epi32(_mm512_cvttps_epi32(t.k), _mm512_set1_epi32(5));
    const V middle = Pick(_mm512_test_epi32_mask(k, _mm512_set1_epi32(1)), t.down, t.up);
    const __m512i mid =
        _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(middle, Set(255.f)), Set(0.5f)));
    const __m512i top = _mm512_max_epu32(_mm512_max_epu32(ri, gi), bi);
    const __m512i low = _mm512_min_epu32(_mm512_min_epu32(ri, gi), bi);
    // Where each sextant puts the largest, the smallest and the middle byte (red 16, green 8,
    // blue 0): sextant 0 is (largest, middle, smallest), 1 (middle, largest, smallest) and so on.
    const __m512i topShift = _mm512_permutexvar_epi32(
        k, _mm512_setr_epi32(16, 8, 8, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i lowShift = _mm512_permutexvar_epi32(
        k, _mm512_setr_epi32(0, 0, 16, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i midShift = _mm512_permutexvar_epi32(
        k, _mm512_setr_epi32(8, 16, 0, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i turned = _mm512_or_si512(
        _mm512_or_si512(_mm512_sllv_epi32(top, topShift), _mm512_sllv_epi32(low, lowShift)),
        _mm512_or_si512(_mm512_sllv_epi32(mid, midShift), _mm512_set1_epi32(int(0xFF000000u))));
    // Greys stay as they are.
    return _mm512_mask_blend_epi32(Gt(t.d, Set(0.f)), w, turned);
}

// HueTurn over 8-bit pixels (ColourWords), opaque sixteens by TurnOpaqueWords.
RF_COLOUR_AVX512 void HueShiftWords(const std::uint32_t* span, LONG count, std::uint32_t* row,
                                    float turn6) {
    auto look = HueTurn(turn6);
    const __m512i opaque = _mm512_set1_epi32(int(0xFF000000u));
    LONG x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i w = _mm512_loadu_si512(span + x);
        if (_mm512_cmpge_epu32_mask(w, opaque) == M(0xFFFF))
            _mm512_storeu_si512(row + x, TurnOpaqueWords(w, turn6));
        else
            WordsSixteen(span + x, row + x, look, x);
    }
    ColourWords(span + x, count - x, row + x, look, x);
}
RF_COLOUR_AVX512 LONG HueShiftRow(const float* span, LONG count, float* row, float turn6) {
    return ColourRow(span, count, row, HueTurn(turn6));
}

// The remove-colour look: the pixel keeps k of its alpha, as the scalar kernel computes it.
struct ColourKey {
    float key[3], tolerance, softness;
    bool invert;
};
inline auto KeyOut(const ColourKey& k) {
    return [k](Colour& c, Alpha& a, LONG) RF_COLOUR_AVX512 {
        const V dr = _mm512_sub_ps(c.r, Set(k.key[0]));
        const V dg = _mm512_sub_ps(c.g, Set(k.key[1]));
        const V db = _mm512_sub_ps(c.b, Set(k.key[2]));
        const V sum = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(dr, dr), _mm512_mul_ps(dg, dg)),
                                    _mm512_mul_ps(db, db));
        const V d = _mm512_sqrt_ps(_mm512_div_ps(sum, Set(3.f)));
        V keep = k.softness > 0.f
                     ? Clamp01(_mm512_div_ps(_mm512_sub_ps(d, Set(k.tolerance)), Set(k.softness)))
                     : Pick(Gt(d, Set(k.tolerance)), Set(1.f), Set(0.f));
        if (k.invert)
            keep = _mm512_sub_ps(Set(1.f), keep);
        a.v = _mm512_mul_ps(a.v, keep);
    };
}
RF_COLOUR_AVX512 LONG RemoveColorRow(const float* span, LONG count, float* row,
                                     const ColourKey& k) {
    return ColourRow(span, count, row, KeyOut(k));
}

// The vignette's look: each pixel's colour moved by its factor (one float a column of the row,
// from the look's first column), as the scalar kernel moves it.
inline auto Vignetted(const float* factors, float strength) {
    return [factors, strength](Colour& c, const Alpha&, LONG i) RF_COLOUR_AVX512 {
        const V f = _mm512_loadu_ps(factors + i);
        const auto move = [&](V v) RF_COLOUR_AVX512 {
            return strength >= 0.f
                       ? _mm512_mul_ps(v, _mm512_sub_ps(Set(1.f), _mm512_mul_ps(Set(strength), f)))
                       : _mm512_add_ps(
                             v, _mm512_mul_ps(
                                    _mm512_mul_ps(_mm512_sub_ps(Set(1.f), v), Set(-strength)), f));
        };
        c = {move(c.r), move(c.g), move(c.b)};
    };
}
RF_COLOUR_AVX512 LONG VignetteRow(const float* span, LONG count, float* row, const float* factors,
                                  float strength) {
    return ColourRow(span, count, row, Vignetted(factors, strength));
}

// Toward of the scalar kernels with the amount the same for every lane.
RF_COLOUR_AVX512 inline V Toward(V v, float amount) {
    return amount >= 0.f ? _mm512_add_ps(v, _mm512_mul_ps(_mm512_sub_ps(Set(1.f), v), Set(amount)))
                         : _mm512_mul_ps(v, Set(1.f + amount));
}

RF_COLOUR_AVX512 LONG VibranceRow(const float* span, LONG count, float* row, float hue, float sat,
                                  float light, float vib) {
    return ColourRow(span, count, row, [&](Colour& c, const Alpha&, LONG) RF_COLOUR_AVX512 {
        V h, s, l;
        RgbToHsl(c, h, s, l);
        h = Fraction(_mm512_add_ps(h, Set(hue)));
        s = Clamp01(Toward(s, sat));
        s = Clamp01(_mm512_mul_ps(
            s, _mm512_add_ps(Set(1.f), _mm512_mul_ps(Set(vib), _mm512_sub_ps(Set(1.f), s)))));
        l = Clamp01(Toward(l, light));
        c = HslToRgb(h, s, l);
    });
}

RF_COLOUR_AVX512 LONG RgbRow(const float* span, LONG count, float* row, const float (&v)[3]) {
    return ColourRow(span, count, row, [&](Colour& c, const Alpha&, LONG) RF_COLOUR_AVX512 {
        c = {Clamp01(Toward(c.r, v[0])), Clamp01(Toward(c.g, v[1])), Clamp01(Toward(c.b, v[2]))};
    });
}

RF_COLOUR_AVX512 LONG ExposureRow(const float* span, LONG count, float* row, float gain,
                                  float contrast) {
    return ColourRow(span, count, row, [&](Colour& c, const Alpha&, LONG) RF_COLOUR_AVX512 {
        const auto expose = [&](V v) RF_COLOUR_AVX512 {
            return Clamp01(_mm512_add_ps(
                _mm512_mul_ps(_mm512_sub_ps(_mm512_mul_ps(v, Set(gain)), Set(0.5f)), Set(contrast)),
                Set(0.5f)));
        };
        c = {expose(c.r), expose(c.g), expose(c.b)};
    });
}

RF_COLOUR_AVX512 LONG BlackAndWhiteRow(const float* span, LONG count, float* row,
                                       const float (&w)[3], float brightness, float mix) {
    return ColourRow(span, count, row, [&](Colour& c, const Alpha&, LONG) RF_COLOUR_AVX512 {
        const V weighted = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(Set(w[0]), c.r),
                                                                     _mm512_mul_ps(Set(w[1]), c.g)),
                                                       _mm512_mul_ps(Set(w[2]), c.b)),
                                         Set(brightness));
        const V g = Clamp01(weighted);
        const auto toward = [&](V v) RF_COLOUR_AVX512 {
            return Clamp01(_mm512_add_ps(v, _mm512_mul_ps(_mm512_sub_ps(g, v), Set(mix))));
        };
        c = {toward(c.r), toward(c.g), toward(c.b)};
    });
}

} // namespace colour16
#else
// Without the vector rows every column goes the scalar way.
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
struct ColourKey {
    float key[3], tolerance, softness;
    bool invert;
};
inline LONG RemoveColorRow(const float*, LONG, float*, const ColourKey&) {
    return 0;
}
inline LONG VignetteRow(const float*, LONG, float*, const float*, float) {
    return 0;
}
inline auto KeyOut(const ColourKey&) {
    return [](auto&&...) {};
}
inline auto Vignetted(const float*, float) {
    return [](auto&&...) {};
}
} // namespace colour16
#endif

// ColourRow with the row's first columns done by vector(span, count, out) (which returns how
// many it did) where the input holds the row's span and the vector rows may run.
template <class Vector, class Look>
void ColourRowVectorFirst(const D2D1ShaderArgs& args, LONG y, float* row, Vector&& vector,
                          Look&& look) {
    LONG done = 0;
    if (rfd2d::FastRowsActive() && rfcpu::HasAvx512F())
        if (const float* span = InputSpan(args.inputs[0], y, args.output.left, args.output.right))
            done = vector(span, args.output.right - args.output.left, row);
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

#if defined(__x86_64__)
// x^p for x > 0 (other lanes give anything) as 2^(p log2 x), within a few float steps: log2 of
// the mantissa m in [sqrt(1/2), sqrt(2)) from the series in u = (m - 1) / (m + 1), 2^f for
// |f| <= 1/2 from its Taylor series to the seventh power.
RF_COLOUR_AVX512 inline __m512 Power(__m512 x, float p) {
    using colour16::Set;
    __m512 m = _mm512_getmant_ps(x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
    __m512 k = _mm512_getexp_ps(x);
    const __mmask16 high = colour16::Gt(m, Set(1.41421356f));
    m = colour16::Pick(high, _mm512_mul_ps(m, Set(0.5f)), m);
    k = colour16::Pick(high, _mm512_add_ps(k, Set(1.f)), k);
    const __m512 u = _mm512_div_ps(_mm512_sub_ps(m, Set(1.f)), _mm512_add_ps(m, Set(1.f)));
    const __m512 u2 = _mm512_mul_ps(u, u);
    const float c[] = {2.885390082e+00f, 9.617966939e-01f, 5.770780164e-01f, 4.121985831e-01f,
                       3.205988980e-01f};
    __m512 series = Set(c[4]);
    for (int j = 3; j >= 0; --j)
        series = _mm512_add_ps(_mm512_mul_ps(series, u2), Set(c[j]));
    const __m512 t = _mm512_mul_ps(_mm512_add_ps(k, _mm512_mul_ps(u, series)), Set(p));
    const __m512 n = _mm512_roundscale_ps(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512 f = _mm512_sub_ps(t, n);
    const float e[] = {1.000000000e+00f, 6.931471806e-01f, 2.402265070e-01f, 5.550410866e-02f,
                       9.618129108e-03f, 1.333355815e-03f, 1.540353039e-04f, 1.525273380e-05f};
    __m512 power = Set(e[7]);
    for (int j = 6; j >= 0; --j)
        power = _mm512_add_ps(_mm512_mul_ps(power, f), Set(e[j]));
    return _mm512_scalef_ps(power, n);
}

// VignetteFactors' loop, sixteen at a time over whole sixteens: r is the sum (e 1), its root
// (e 2, rounded as the scalar one) or Power.
RF_COLOUR_AVX512 void VignetteFactors16(const float* ue, LONG count, float ve, float e, float r0,
                                        float inner, float outer, float* out) {
    using colour16::Set;
    for (LONG i = 0; i < count; i += 16) {
        const __m512 sum = _mm512_add_ps(_mm512_loadu_ps(ue + i), Set(ve));
        __m512 r = e == 1.f ? sum : e == 2.f ? _mm512_sqrt_ps(sum) : Power(sum, 1.f / e);
        r = colour16::Pick(colour16::Gt(sum, Set(outer)), Set(1.5f), r);
        __m512 f = colour16::Clamp01(
            _mm512_div_ps(_mm512_sub_ps(r, Set(r0)), _mm512_sub_ps(Set(1.5f), Set(r0))));
        f = _mm512_mul_ps(_mm512_mul_ps(f, f), _mm512_sub_ps(Set(3.f), _mm512_mul_ps(Set(2.f), f)));
        _mm512_storeu_ps(out + i, colour16::Pick(colour16::Lt(sum, Set(inner)), Set(0.f), f));
    }
}
#endif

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
#if defined(__x86_64__)
    // Every column the vector way, so that every path of the kernel gets the same factors.
    if (rfcpu::HasAvx512F()) {
        VignetteFactors16(ue.data(), LONG(factors.size()), ve, e, r0, inner, outer, factors.data());
        return factors.data();
    }
#endif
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

// RGB: each channel raised toward 1 by a positive amount v (c + v(1 − c)) or lowered toward 0
// by a negative one (c(1 + v)); amounts Red, Green, Blue in [−1, 1].
void D2DEffectRGBKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float v[3] = {Constant(args, 0), Constant(args, 1), Constant(args, 2)};
    ColourRowVectorFirst(
        args, y, row,
        [&](const float* span, LONG n, float* out) { return colour16::RgbRow(span, n, out, v); },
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
        [&](const float* span, LONG n, float* out) {
            return colour16::BlackAndWhiteRow(span, n, out, w, brightness, mix);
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
        [&](const float* span, LONG n, float* out) {
            return colour16::ExposureRow(span, n, out, gain, contrast);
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
    ColourRowVectorFirst(
        args, y, row,
        [&](const float* span, LONG n, float* out) {
            return colour16::VibranceRow(span, n, out, hue, sat, light, vib);
        },
        [&](float c[3], float&) {
            float h, s, l;
            RgbToHsl(c, h, s, l);
            h = Fraction(h + hue);
            s = Clamp01(Toward(s, sat));
            s = Clamp01(s * (1.f + vib * (1.f - s)));
            l = Clamp01(Toward(l, light));
            HslToRgb(h, s, l, c);
        });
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
        [&](const float* span, LONG n, float* out) {
            return colour16::VignetteRow(span, n, out, f, s);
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
colour16::ColourKey KeyOf(const D2D1ShaderArgs& args) {
    return {{Constant(args, 0), Constant(args, 1), Constant(args, 2)},
            Constant(args, 3),
            Constant(args, 4),
            Constant(args, 5) >= 0.5f};
}
} // namespace

void D2DEffectRemoveColorKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const colour16::ColourKey k = KeyOf(args);
    ColourRowVectorFirst(
        args, y, row,
        [&](const float* span, LONG n, float* out) {
            return colour16::RemoveColorRow(span, n, out, k);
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
        [&](const float* span, LONG n, float* out) {
            return colour16::HueShiftRow(span, n, out, turn6);
        },
        [&](float c[3], float&) { TurnHue(c, turn6); });
}

// The colour kernels' twins over 8-bit pixels: the bytes their float rows are stored as, without
// the float rows (used only where the output is stored as it is, and only with the vector rows).
namespace {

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

template <class Look>
void ColourWordsRow(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                    std::uint32_t* row, Look&& look) {
#if defined(__x86_64__)
    const LONG x0 = args.output.left, x1 = args.output.right;
    colour16::ColourWords(WordsRow(input, y, x0, x1), x1 - x0, row, look);
#else
    (void)args, (void)input, (void)y, (void)row, (void)look;
#endif
}

} // namespace

void D2DEffectHueShiftWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                            std::uint32_t* row) {
#if defined(__x86_64__)
    const LONG x0 = args.output.left, x1 = args.output.right;
    colour16::HueShiftWords(WordsRow(input, y, x0, x1), x1 - x0, row,
                            Fraction(Constant(args, 0)) * 6.f);
#else
    (void)args, (void)input, (void)y, (void)row;
#endif
}

void D2DEffectRemoveColorWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                               std::uint32_t* row) {
    ColourWordsRow(args, input, y, row, colour16::KeyOut(KeyOf(args)));
}

void D2DEffectVignetteWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                            std::uint32_t* row) {
    const VignetteLook look(args);
    const PictureOf<D2D1ShaderWords> pic(input);
    const LONG x0 = args.output.left, x1 = args.output.right;
    if (pic.w <= 0 || pic.h <= 0)
        return (void)std::fill(row, row + (x1 - x0), 0u);
    ColourWordsRow(
        args, input, y, row,
        colour16::Vignetted(VignetteFactors(pic, pic.Qy(y), x0, x1, look), look.strength));
}

// Season: four looks, spring, summer, autumn and winter, each clamp(c × gain + lift) per
// channel (winter first halves the saturation, c = (c + Y) / 2 with the luma Y of 0.299,
// 0.587, 0.114); t = 3 Vertical picks the pair floor(t), floor(t) + 1 (at most 2, 3) and mixes
// them by t − floor(t).
void D2DEffectSeasonKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    static constexpr float kGain[4][3] = {
        {0.95f, 1.08f, 0.95f}, {1.10f, 1.05f, 0.90f}, {1.15f, 0.90f, 0.70f}, {0.90f, 0.95f, 1.15f}};
    static constexpr float kLift[4][3] = {
        {0.02f, 0.04f, 0.f}, {0.03f, 0.02f, 0.f}, {0.04f, 0.01f, 0.f}, {0.f, 0.02f, 0.05f}};
    const float t = 3.f * Clamp01(Constant(args, 0));
    const int first = std::min(int(t), 2);
    const float mix = t - float(first);
    auto look = [](int i, const float c[3], float out[3]) {
        float s[3] = {c[0], c[1], c[2]};
        if (i == 3) {
            const float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
            for (float& v : s)
                v = (v + luma) * 0.5f;
        }
        for (int k = 0; k < 3; ++k)
            out[k] = Clamp01(s[k] * kGain[i][k] + kLift[i][k]);
    };
    ColourRow(args, y, row, [&](float c[3], float&) {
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

// The luma rows of one pass kept per thread: a thread draws consecutive rows, and each row of
// lumas serves three of them. Finds or makes the rows of `rows`, never dropping one of them.
// make(yy, lumas) makes the lumas of input row yy; the rows keep 16 zeros past the end.
template <class Make>
void EmbossLumas(const D2D1ShaderArgs& args, const LONG (&rows)[3], LONG x0, LONG n,
                 const float* (&out)[3], Make&& make) {
    constexpr int kSlots = 4;
    thread_local struct {
        std::uint64_t pass = 0;
        LONG x0 = 0, n = 0;
        LONG rows[kSlots] = {};
        bool made[kSlots] = {};
        std::vector<float> lumas[kSlots];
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
            kept.lumas[slot].assign(std::size_t(n) + 16, 0.f);
            make(rows[r], kept.lumas[slot].data());
            kept.rows[slot] = rows[r];
            kept.made[slot] = args.pass != 0;
            held[slot] = true;
            // A later row that is this one (edges repeat rows) takes it too.
            for (int later = r; later < 3; ++later)
                if (found[later] < 0 && rows[later] == rows[r])
                    found[later] = slot;
        }
        out[r] = kept.lumas[found[r]].data();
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
    EmbossLumas(args, rows, x0, n, lumas,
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

namespace {

#if defined(__x86_64__)
// EmbossLuma of sixteen 8-bit pixels as LoadRow loads them.
RF_COLOUR_AVX512 __m512 EmbossLuma16(const std::uint32_t* words) {
    using namespace colour16;
    V px[4];
    SplitWords(words, px);
    const V a = Pick(Lt(Set(1.f), px[3]), Set(1.f), px[3]);
    const M opaque = Eq(a, Set(1.f));
    const V inv =
        opaque == M(0xFFFF)
            ? Set(1.f)
            : Pick(opaque, Set(1.f), Pick(Gt(a, Set(0.f)), _mm512_div_ps(Set(1.f), a), Set(0.f)));
    return _mm512_add_ps(
        _mm512_add_ps(_mm512_mul_ps(Set(0.299f), Clamp01(_mm512_mul_ps(px[0], inv))),
                      _mm512_mul_ps(Set(0.587f), Clamp01(_mm512_mul_ps(px[1], inv)))),
        _mm512_mul_ps(Set(0.114f), Clamp01(_mm512_mul_ps(px[2], inv))));
}

// EmbossLumaRow over 8-bit pixels: the lumas of row yy over the columns x0 - 1 to x0 + n - 2.
RF_COLOUR_AVX512 void EmbossLumaWords(const D2D1ShaderWords& in, LONG yy, LONG x0, LONG n,
                                      float* out) {
    const LONG last = in.rect.right - 1;
    const LONG lo = std::clamp(in.rect.left - (x0 - 1), LONG(0), n);
    const LONG hi = std::clamp(last + 1 - (x0 - 1), lo, n);
    const auto one = [&](LONG x) RF_COLOUR_AVX512 {
        std::uint32_t w[16] = {in.Load(x, yy)};
        float l[16];
        _mm512_storeu_ps(l, EmbossLuma16(w));
        return l[0];
    };
    if (lo > 0)
        std::fill(out, out + lo, one(in.rect.left));
    const std::uint32_t* p = WordsRow(in, yy, x0 - 1 + lo, x0 - 1 + hi);
    LONG i = lo;
    for (; i + 16 <= hi; i += 16)
        _mm512_storeu_ps(out + i, EmbossLuma16(p + (i - lo)));
    if (i < hi) {
        std::uint32_t w[16] = {};
        std::memcpy(w, p + (i - lo), std::size_t(hi - i) * 4);
        float l[16];
        _mm512_storeu_ps(l, EmbossLuma16(w));
        std::memcpy(out + i, l, std::size_t(hi - i) * 4);
    }
    if (hi < n)
        std::fill(out + hi, out + n, one(last));
}

// The emboss's output row over 8-bit pixels from the three luma rows.
RF_COLOUR_AVX512 void EmbossWords(const std::uint32_t* own, const float* (&lumas)[3], LONG count,
                                  float lx, float ly, std::uint32_t* row) {
    using namespace colour16;
    for (LONG x = 0; x < count; x += 16) {
        const LONG left = std::min<LONG>(16, count - x);
        std::uint32_t words[16] = {};
        std::memcpy(words, own + x, std::size_t(left) * 4);
        V px[4];
        SplitWords(words, px);
        const V a = Pick(Lt(Set(1.f), px[3]), Set(1.f), px[3]);
        const M alive = Gt(a, Set(0.f));
        const LONG i = x + 1;
        const V gx =
            _mm512_sub_ps(_mm512_loadu_ps(lumas[1] + i + 1), _mm512_loadu_ps(lumas[1] + i - 1));
        const V gy = _mm512_sub_ps(_mm512_loadu_ps(lumas[0] + i), _mm512_loadu_ps(lumas[2] + i));
        const V g = Clamp01(_mm512_add_ps(_mm512_add_ps(Set(0.5f), _mm512_mul_ps(gx, Set(lx))),
                                          _mm512_mul_ps(gy, Set(ly))));
        const V grey = Pick(alive, _mm512_mul_ps(g, a), _mm512_setzero_ps());
        const V out[4] = {grey, grey, grey, Pick(alive, a, _mm512_setzero_ps())};
        JoinWords(out, words);
        std::memcpy(row + x, words, std::size_t(left) * 4);
    }
}
#endif

} // namespace

void D2DEffectEmbossWords(const D2D1ShaderArgs& args, const D2D1ShaderWords& input, LONG y,
                          std::uint32_t* row) {
    const LONG x0 = args.output.left, x1 = args.output.right, n = x1 - x0 + 2;
    if (!input.pixels || input.rect.left >= input.rect.right ||
        input.rect.top >= input.rect.bottom) {
        std::fill(row, row + (x1 - x0), 0u);
        return;
    }
#if defined(__x86_64__)
    float lx, ly;
    EmbossLight(args, lx, ly);
    const LONG rows[3] = {std::clamp(y - 1, input.rect.top, input.rect.bottom - 1),
                          std::clamp(y, input.rect.top, input.rect.bottom - 1),
                          std::clamp(y + 1, input.rect.top, input.rect.bottom - 1)};
    const float* lumas[3];
    EmbossLumas(args, rows, x0, n, lumas,
                [&](LONG yy, float* out) { EmbossLumaWords(input, yy, x0, n, out); });
    EmbossWords(WordsRow(input, y, x0, x1), lumas, x1 - x0, lx, ly, row);
#endif
}

// ColorFence: each channel of the un-premultiplied colour posterised to m = floor(degree)
// steps, q(c) = floor(c m + 511/1024) / m (a hair below one half, so that no colour of an
// 8-bit picture lies on a step and float noise cannot flip it); a pixel whose posterised colour
// differs from that of one of its four neighbours inside the picture is a border and drawn black;
// alpha is kept.
void D2DEffectColorFenceKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1ShaderImage& in = args.inputs[0];
    constexpr float kHalf = 511.f / 1024.f;
    const float steps = std::max(1.f, std::floor(Constant(args, 0)));
    // The posterised colours (one byte a channel) of the rows below, at and above y over the
    // row's columns and one more each side; -1 outside the picture.
    const LONG x0 = args.output.left, x1 = args.output.right, n = x1 - x0 + 2;
    std::vector<std::int32_t> levels(3 * std::size_t(n), -1);
    for (int r = 0; r < 3; ++r) {
        const LONG yy = y - 1 + r;
        if (yy < in.rect.top || yy >= in.rect.bottom)
            continue;
        for (LONG i = 0; i < n; ++i) {
            const LONG x = x0 - 1 + i;
            if (x < in.rect.left || x >= in.rect.right)
                continue;
            const D2D1_VECTOR_4F p = in.Load(x, yy);
            const float a = std::min(p.w, 1.f), inv = a > 0.f ? 1.f / a : 0.f;
            const float c[3] = {p.x, p.y, p.z};
            std::int32_t packed = 0;
            for (int k = 0; k < 3; ++k)
                packed |= std::int32_t(std::floor(Clamp01(c[k] * inv) * steps + kHalf)) << (8 * k);
            levels[std::size_t(r * n + i)] = packed;
        }
    }
    const std::int32_t* own = levels.data() + n;
    for (LONG x = x0; x < x1; ++x, row += 4) {
        const float a = std::min(in.Load(x, y).w, 1.f);
        if (!(a > 0.f)) {
            row[0] = row[1] = row[2] = row[3] = 0.f;
            continue;
        }
        const LONG i = x - x0 + 1;
        const std::int32_t q = own[i];
        bool border = false;
        for (const std::int32_t other : {own[i - 1], own[i + 1], own[i - n], own[i + n]})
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
