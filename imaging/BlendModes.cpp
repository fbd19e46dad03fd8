/*
 * Blends one source pixel into one destination pixel in place, at 8 or 16 bits per sample, from a
 * single set of templates. The exported functions at the end choose Bits8 or Bits16, which supply
 * the range, the shift and the channel order. For separable modes ChannelResult computes the
 * target of one sample and Weigh moves the destination toward it; modes that need the whole pixel
 * are handled in BlendModeN, with one-channel counterparts in BlendGrayN. BlendNormalN and
 * BlendModeAlphaN add alpha compositing. The only lasting state here is the mode name table, while
 * Dissolve also advances the random sequence.
 */
#include "imaging/BlendModes.h"

#include "imaging/ColorSpace.h"
#include "platform/win/CrtRand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using i64 = long long;

// Full is the divisor that Shift stands for, one more than Max, so shifted products are slightly
// smaller than a division by Max would give.
struct Bits8 {
    using T = BYTE;
    static constexpr i64 Max = 255, Half = 128, Full = 256;
    static constexpr int Shift = 8;
    static constexpr bool Wide = false;
    static constexpr int Red = 2, Blue = 0;
};

struct Bits16 {
    using T = WORD;
    // The constants are 64-bit so that sample products are too: 65535 * 65535 is 4294836225, which
    // does not fit a 32-bit int.
    static constexpr i64 Max = 65535, Half = 32768, Full = 65536;
    static constexpr int Shift = 16;
    static constexpr bool Wide = true;
    static constexpr int Red = 0, Blue = 2;
};

// Dividing by Max rather than shifting keeps the ends exact: with d = 255 the product term is
// exactly s, so the result stays 255 for every s.
template <typename B>
i64 Screen(i64 d, i64 s) {
    return d + s - d * s / B::Max;
}

// The destination picks the half. With 8 bits, d = 200 and s = 100 give a screen of 300 - 78 = 222
// and then 2 * 222 - 255 = 189; d = 100 and s = 200 give 2 * (20000 >> 8) = 156.
template <typename B>
i64 Overlay(i64 d, i64 s) {
    return d >= B::Half ? 2 * Screen<B>(d, s) - B::Max : 2 * ((d * s) >> B::Shift);
}

// The result of a per-channel mode; mean is the destination's colour mean (d itself on one
// channel), sum the sum of its three colour samples (3d on one channel).
template <typename B>
i64 ChannelResult(int mode, i64 d, i64 s, i64 mean, i64 sum, const int* mix) {
    constexpr i64 M = B::Max;
    switch (mode) {
    case BLEND_SCREEN:
        return Screen<B>(d, s);
    case BLEND_MULTIPLY:
        return (d * s) >> B::Shift;
    case BLEND_DODGE:
        // Shifting by one less than Shift doubles the product: at 8 bits s = 64 and mean = 100 add
        // 6400 >> 7 = 50 to each channel.
        return std::min(M, d + ((s * mean) >> (B::Shift - 1)));
    case BLEND_BURN:
        if constexpr (B::Wide) {
            // The sum is used instead of the mean so that the remainder lost in the integer
            // division by 3 does not enter the 16-bit result.
            const double g = 1.0 - sum * (1.0 / (3.0 * 65535.0));
            return std::max<i64>(0, static_cast<i64>(d - (M - s) * g));
        } else {
            return std::max<i64>(0, d - (((M - s) * (M - mean)) >> B::Shift));
        }
    case BLEND_OVERLAY:
        return Overlay<B>(d, s);
    case BLEND_DIFFERENCE:
        return std::llabs(d - s);
    case BLEND_DARKEN:
        return std::min(d, s);
    case BLEND_LIGHTEN:
        return std::max(d, s);
    case BLEND_HARD_LIGHT:
        // Screen and the product are symmetric, so this is Overlay with the source choosing the
        // half.
        return s >= B::Half ? 2 * Screen<B>(d, s) - M : 2 * ((d * s) >> B::Shift);
    case BLEND_SOFT_LIGHT:
        if constexpr (B::Wide) {
            const double m = mean / 65535.0, sf = s / 65535.0, df = d / 65535.0;
            const double lo = std::max(0.0, df - (1 - m) * (1 - sf) * 0.25);
            const double hi = std::min(1.0, m * sf + df * 0.5);
            return static_cast<i64>(static_cast<i64>(lo * 65535) * (1 - sf) +
                                    static_cast<i64>(hi * 65535) * sf);
        } else {
            const double x = s / 255.0;
            // The source fades between a darkened value, lo, and a brightened one, hi. For d =
            // mean = 100, s = 0 gives lo = 100 - 38 = 62, and s = 255 gives hi = (100 + 199) / 2 =
            // 149.
            const i64 lo = std::max<i64>(0, d - (255 - mean) * (255 - s) / 1024);
            const i64 hi = std::min<i64>(255, (d + mean * s / 128) / 2);
            return static_cast<i64>((1 - x) * lo + x * hi);
        }
    case BLEND_EXCLUSION:
        return (d + s - 2 * ((d * s) >> B::Shift)) & M;
    case BLEND_VIVID_LIGHT:
        if constexpr (B::Wide) {
            if (d >= B::Half) {
                if (d == M)
                    return M;
                const float v = s * 65536.0f / static_cast<float>(65535 - 2 * (d - 32768));
                return static_cast<i64>(std::clamp(v, 0.0f, 65535.0f));
            }
            if (d == 0)
                return 0;
            const float v = 65535.0f - (65535 - s) * 65536.0f / static_cast<float>(2 * d);
            return static_cast<i64>(std::clamp(v, 0.0f, 65535.0f));
        } else {
            // The destination sets the divisor and the source is scaled: d = 192 and s = 100 give
            // 25600 / 127 = 201, while d = 64 and s = 200 give 255 - 14080 / 128 = 145. The test
            // for d = 0 prevents a division by zero; the one for d = 255 keeps white even where s
            // is 0.
            if (d >= 128)
                return d == 255 ? 255 : std::min<i64>(255, s * 256 / (511 - 2 * d));
            return d == 0 ? 0 : std::max<i64>(0, 255 - (255 - s) * 256 / (2 * d));
        }
    case BLEND_PIN_LIGHT:
        // Limits d to the range 2s - Max .. 2s. At 8 bits s = 200 lifts d = 100 to 145, and s = 50
        // lowers d = 180 to 100.
        if (d < 2 * s - M)
            return 2 * s - M;
        if (2 * s < d)
            return 2 * s;
        return d;
    case BLEND_LINEAR_LIGHT:
        return s <= B::Half ? std::max<i64>(0, d + 2 * s - M) : std::min(M, d + 2 * s - B::Full);
    case BLEND_HARD_MIX:
        // Equivalent to d + s >= Max, so each channel becomes either 0 or Max.
        return s >= M - d ? M : 0;
    case BLEND_SUBTRACT:
        return std::max<i64>(0, d - s);
    case BLEND_DIVIDE:
        // Past this test d is below s, which keeps the 8-bit quotient under 256: d = 100 and s =
        // 200 give 25600 / 201 = 127.
        if (!(d < s && d != 0))
            return M;
        if constexpr (B::Wide)
            return std::min<i64>(65535,
                                 static_cast<i64>(d * 65791.0f / static_cast<float>(s + 255)));
        else
            return d * 256 / (s + 1);
    case BLEND_LINEAR_BURN:
        return std::max<i64>(0, d + s - M);
    case BLEND_LINEAR_DODGE:
        return std::min(M, d + s);
    case BLEND_SCREEN_OVERLAY: {
        // Without a mix level the mode yields the plain source; BlendGrayN and BlendModeAlphaN
        // always take this path.
        if (!mix)
            return s;
        const i64 sc = Screen<B>(d, s), ov = Overlay<B>(d, s);
        // The level runs to 255 at both depths but is divided by 256, so 255 needs its own case to
        // reach pure screen. With sc = 222, ov = 189 and level 128 the result is 189 + (4224 >> 8)
        // = 205.
        return *mix >= 255 ? sc : ov + ((*mix * (sc - ov)) >> 8);
    }
    case BLEND_NORMAL:
        return s;
    default:
        return d; // 28 and unknown ids have no CPU formula: the pixel stays
    }
}

// Full weight is a separate case because the shift falls short: (255 * 200) >> 8 is 199, not 200.
// The shift rounds down, so a falling sample drops by at least 1 at any positive weight, while a
// rising one may not move. The result must already lie in 0 .. Max, as the cast does not clamp.
template <typename B>
void Weigh(typename B::T& d, i64 result, int weight) {
    if (weight >= B::Max)
        d = static_cast<typename B::T>(result);
    else
        d = static_cast<typename B::T>(d + ((weight * (result - d)) >> B::Shift));
}

template <typename B>
i64 Luma(const typename B::T* p) {
    // The factors add up to 1024, so white keeps its full value after the shift; 512 rounds to
    // nearest.
    return (117 * i64(p[B::Blue]) + 601 * i64(p[1]) + 306 * i64(p[B::Red]) + 512) >> 10;
}

// True means the destination stays. At 8 bits weight 128 gives 50, so draws 50 to 99 keep it;
// weight 0 always keeps it and 255 never does. One number is drawn on every call, whatever the
// outcome, so the pattern depends on the order in which pixels are visited.
template <typename B>
bool DissolveKeeps(int weight) {
    const int r = CrtRand() % 100;
    return weight * 100 / B::Max - 1 < r;
}

// The converters take red, green, blue; the Red and Blue indexes hide the differing storage order,
// here and in RGBOf.
template <typename B>
void HSLOf(const typename B::T* p, float& h, float& s, float& l) {
    if constexpr (B::Wide)
        RGBToHSL16(p[B::Red], p[1], p[B::Blue], h, s, l);
    else
        RGBToHSL8(p[B::Red], p[1], p[B::Blue], h, s, l);
}

template <typename B>
void RGBOf(float h, float s, float l, typename B::T* out) {
    if constexpr (B::Wide)
        HSLToRGB16(h, s, l, out[B::Red], out[1], out[B::Blue]);
    else
        HSLToRGB8(h, s, l, out[B::Red], out[1], out[B::Blue]);
}

// The colour of modes 11 to 13 for three samples in pixel order.
template <typename B>
void HSLModeResult(int mode, const typename B::T* d, const typename B::T* s, typename B::T* out) {
    // Lightness comes from the destination in all three modes; the mode decides whether hue,
    // saturation or both come from the source.
    float hs, ss, ls, hd, sd, ld;
    HSLOf<B>(s, hs, ss, ls);
    HSLOf<B>(d, hd, sd, ld);
    if (mode == BLEND_HUE)
        RGBOf<B>(hs, sd, ld, out);
    else if (mode == BLEND_SATURATION)
        RGBOf<B>(hd, ss, ld, out);
    else
        RGBOf<B>(hs, ss, ld, out);
}

// At least three samples are read in every mode but Dissolve. With four channels, the hue,
// saturation, colour and luminosity modes leave the fourth alone, while the others treat it like a
// colour sample.
template <typename B>
void BlendModeN(typename B::T* d, const typename B::T* s, int weight, int mode, int channels,
                const int* mix) {
    using T = typename B::T;
    switch (mode) {
    case BLEND_DISSOLVE:
        if (!DissolveKeeps<B>(weight))
            std::copy(s, s + channels, d);
        return;
    case BLEND_HUE:
    case BLEND_SATURATION:
    case BLEND_COLOR: {
        T r[3];
        HSLModeResult<B>(mode, d, s, r);
        for (int c = 0; c < 3; ++c)
            Weigh<B>(d[c], r[c], weight);
        return;
    }
    case BLEND_LUMINOSITY: {
        const auto lum = [](const T* p) {
            return 0.3 * p[B::Red] + 0.59 * p[1] + 0.11 * p[B::Blue];
        };
        // One shift is added to all three channels, which keeps their differences except where the
        // clamp cuts in. It has to be computed before the loop, which overwrites d.
        const i64 delta = static_cast<i64>(lum(s) - lum(d));
        for (int c = 0; c < 3; ++c)
            Weigh<B>(d[c], std::clamp<i64>(d[c] + delta, 0, B::Max), weight);
        return;
    }
    case BLEND_DARKER_COLOR:
    case BLEND_LIGHTER_COLOR: {
        // The pixel is taken as a whole, judged by its colour samples, so channels of the two
        // pixels are not mixed by choice; equal luma leaves the destination.
        const bool takeSource =
            mode == BLEND_DARKER_COLOR ? Luma<B>(s) < Luma<B>(d) : Luma<B>(d) < Luma<B>(s);
        if (takeSource)
            for (int c = 0; c < channels; ++c)
                Weigh<B>(d[c], s[c], weight);
        return;
    }
    default: {
        // Taken before the loop changes d, so that every channel sees the same original mean. A
        // fourth channel does not count toward it.
        const i64 sum = i64(d[0]) + d[1] + d[2];
        const i64 mean = sum / 3;
        for (int c = 0; c < channels; ++c)
            Weigh<B>(d[c], ChannelResult<B>(mode, d[c], s[c], mean, sum, mix), weight);
    }
    }
}

template <typename B>
void BlendGrayN(typename B::T* d, const typename B::T* s, int weight, int mode) {
    using T = typename B::T;
    switch (mode) {
    case BLEND_DISSOLVE:
        if (!DissolveKeeps<B>(weight))
            *d = *s;
        return;
    case BLEND_HUE:
    case BLEND_SATURATION:
    case BLEND_COLOR: {
        // Three equal samples have no saturation, so the converted result is grey again and one
        // sample of it is enough.
        const T dd[3] = {*d, *d, *d}, ss[3] = {*s, *s, *s};
        T r[3];
        HSLModeResult<B>(mode, dd, ss, r);
        Weigh<B>(*d, r[B::Blue], weight);
        return;
    }
    // With a single channel, luma is the sample itself: luminosity reduces to the source, and the
    // darker and lighter colour modes to a minimum and a maximum.
    case BLEND_LUMINOSITY:
        Weigh<B>(*d, *s, weight);
        return;
    case BLEND_DARKER_COLOR:
        Weigh<B>(*d, std::min(*d, *s), weight);
        return;
    case BLEND_LIGHTER_COLOR:
        Weigh<B>(*d, std::max(*d, *s), weight);
        return;
    default:
        Weigh<B>(*d, ChannelResult<B>(mode, *d, *s, *d, 3 * i64(*d), nullptr), weight);
    }
}

template <typename B>
void BlendNormalN(typename B::T* d, const typename B::T* s, int weight, int channels,
                  int alphaMode) {
    using T = typename B::T;
    constexpr i64 M = B::Max;
    auto move = [&](int first, int end) {
        for (int c = first; c < end; ++c)
            Weigh<B>(d[c], s[c], weight);
    };
    if (channels != 4) {
        move(0, channels);
        return;
    }
    switch (alphaMode) {
    case ALPHA_ALL_CHANNELS:
        move(0, 4);
        return;
    case ALPHA_ONLY:
        move(3, 4);
        return;
    case ALPHA_SOURCE_OVER:
        break;
    default:
        move(0, 3);
        return;
    }
    // Two opaque pixels stay opaque, so alpha is not written and the float compositing is skipped.
    if (d[3] == M && s[3] == M) {
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<T>(d[c] + ((weight * (i64(s[c]) - d[c])) >> B::Shift));
        return;
    }
    const float maxf = static_cast<float>(M);
    // Both alphas are read here, before d is overwritten. Below, p is the destination colour
    // multiplied by its alpha and q the composite in the same form; a partial weight mixes these
    // multiplied values, so nearly transparent colours count for little.
    const float cs = s[3] / maxf, cd = d[3] / maxf;
    float alpha = cd * (1 - cs) + cs;
    float p[3], q[3];
    for (int c = 0; c < 3; ++c) {
        p[c] = (d[c] / maxf) * cd;
        q[c] = p[c] * (1 - cs) + (s[c] / maxf) * cs;
    }
    if constexpr (B::Wide) {
        alpha = std::min(alpha, 1.0f);
        for (float& v : q)
            v = std::min(v, 1.0f);
        if (weight < M) {
            const float t = weight / maxf;
            alpha = alpha * t + cd * (1 - t);
            for (int c = 0; c < 3; ++c)
                q[c] = p[c] * (1 - t) + q[c] * t;
        }
        const i64 a = static_cast<i64>(std::min(alpha * 65535.0f, 65535.0f));
        d[3] = static_cast<T>(a);
        // The stored alpha is the divisor, so a zero alpha must yield zero colour instead of a
        // division by zero.
        for (int c = 0; c < 3; ++c)
            d[c] = a == 0
                       ? 0
                       : static_cast<T>(std::min(q[c] * 65535.0f * 65535.0f / a + 0.5f, 65535.0f));
    } else {
        i64 a;
        if (weight >= 255) {
            a = static_cast<i64>(std::min(alpha * 255.0f, 255.0f));
        } else {
            const float t = weight / 255.0f;
            a = static_cast<i64>(
                std::min((std::min(alpha, 1.0f) * t + cd * (1 - t)) * 255.0f, 255.0f));
            for (int c = 0; c < 3; ++c)
                q[c] = p[c] * (1 - t) + std::min(q[c], 1.0f) * t;
        }
        d[3] = static_cast<T>(a);
        // Undoes the multiplication by alpha; 65025 is 255 * 255, one factor for the sample scale
        // and one for that of a. Opaque 100 under 200 with alpha 51 has q = 0.4706 and a = 255,
        // giving 120. The cap is needed because a is truncated: a coverage of 127.5 is stored as
        // 127, and white would come out as 256.
        for (int c = 0; c < 3; ++c)
            d[c] = a == 0 ? 0 : static_cast<T>(std::lrint(std::min(q[c] * 65025.0f / a, 255.0f)));
    }
}

template <typename B>
void BlendModeAlphaN(typename B::T* d, const typename B::T* s, int weight, int mode,
                     int alphaMode) {
    using T = typename B::T;
    constexpr i64 M = B::Max;
    if (alphaMode == ALPHA_ALL_CHANNELS) {
        BlendModeN<B>(d, s, weight, mode, 4, nullptr);
        return;
    }
    // Any other alpha mode, ALPHA_ONLY included, blends the three colours and leaves alpha as it
    // was.
    if (alphaMode != ALPHA_SOURCE_OVER) {
        BlendModeN<B>(d, s, weight, mode, 3, nullptr);
        return;
    }
    const double as = s[3] / double(M), ab = d[3] / double(M), t = weight / double(M);
    T layer[4], mixed[4];
    // The source colour is added without scaling by its alpha; only the destination is reduced,
    // and the sum is capped at Max.
    for (int c = 0; c < 3; ++c)
        layer[c] = static_cast<T>(std::min<i64>(M, static_cast<i64>(d[c] * (1 - as)) + s[c]));
    layer[3] = static_cast<T>(std::min<i64>(M, s[3] + static_cast<i64>(d[3] * (1 - as))));
    // The mode works on a copy because the sum below still needs the original d.
    std::copy(d, d + 4, mixed);
    BlendModeN<B>(mixed, layer, weight, mode, 3, nullptr);
    for (int c = 0; c < 3; ++c) {
        // The shares are destination alone, source alone and overlap. With both pixels opaque only
        // mixed counts; over an opaque destination with as = 0.5, d and mixed count half each.
        const double v = d[c] * (1 - as) * ab + layer[c] * as * (1 - ab) + mixed[c] * as * ab;
        d[c] = static_cast<T>(std::min<i64>(M, static_cast<i64>(v)));
    }
    d[3] = static_cast<T>((1 - t) * d[3] + t * layer[3]);
}

// Names and ids must both stay unique: emplace drops a repeated name, and BlendModeName returns
// whichever matching id it meets first in an unordered walk.
struct NamedMode {
    const wchar_t* name;
    BlendMode id;
};

constexpr NamedMode kModeNames[] = {
    {L"Normal", BLEND_NORMAL},
    {L"Screen", BLEND_SCREEN},
    {L"Multiply", BLEND_MULTIPLY},
    {L"Dodge", BLEND_DODGE},
    {L"Burn", BLEND_BURN},
    {L"Overlay", BLEND_OVERLAY},
    {L"Difference", BLEND_DIFFERENCE},
    {L"Darken", BLEND_DARKEN},
    {L"Lighten", BLEND_LIGHTEN},
    {L"HardLight", BLEND_HARD_LIGHT},
    {L"SoftLight", BLEND_SOFT_LIGHT},
    {L"Hue", BLEND_HUE},
    {L"Saturation", BLEND_SATURATION},
    {L"Color", BLEND_COLOR},
    {L"Luminosity", BLEND_LUMINOSITY},
    {L"Dissolve", BLEND_DISSOLVE},
    {L"Exclusion", BLEND_EXCLUSION},
    {L"VividLight", BLEND_VIVID_LIGHT},
    {L"PinLight", BLEND_PIN_LIGHT},
    {L"LinearLight", BLEND_LINEAR_LIGHT},
    {L"HardMix", BLEND_HARD_MIX},
    {L"Subtract", BLEND_SUBTRACT},
    {L"Divide", BLEND_DIVIDE},
    {L"DarkerColor", BLEND_DARKER_COLOR},
    {L"LighterColor", BLEND_LIGHTER_COLOR},
    {L"ScreenOverlay", BLEND_SCREEN_OVERLAY},
    {L"DiffNoMask", BLEND_DIFF_NO_MASK},
};

} // namespace

const std::unordered_map<std::wstring, BlendMode>& BlendModeNameTable() {
    // A local static is initialised exactly once, even when several threads make the first call
    // together.
    static const std::unordered_map<std::wstring, BlendMode> table = [] {
        std::unordered_map<std::wstring, BlendMode> t;
        for (const NamedMode& m : kModeNames)
            t.emplace(m.name, m.id);
        return t;
    }();
    return table;
}

int BlendModeFromName(std::wstring_view name) {
    const auto& table = BlendModeNameTable();
    // The map is searched by its key type, so the view is copied into a string first.
    const auto it = table.find(std::wstring(name));
    return it == table.end() ? -1 : it->second;
}

// The pointer refers to text inside the static table, so callers must not free it. Each call walks
// the table.
const wchar_t* BlendModeName(int mode) {
    for (const auto& [name, id] : BlendModeNameTable())
        if (id == mode)
            return name.c_str();
    return nullptr;
}

void BlendNormal8(BYTE* d, const BYTE* s, int weight, int channels, int alphaMode) {
    BlendNormalN<Bits8>(d, s, weight, channels, alphaMode);
}

void BlendNormal16(WORD* d, const WORD* s, int weight, int channels, int alphaMode) {
    BlendNormalN<Bits16>(d, s, weight, channels, alphaMode);
}

void BlendMode8(BYTE* d, const BYTE* s, int weight, int mode, int channels, const int* mixLevel) {
    BlendModeN<Bits8>(d, s, weight, mode, channels, mixLevel);
}

void BlendMode16(WORD* d, const WORD* s, int weight, int mode, int channels, const int* mixLevel) {
    BlendModeN<Bits16>(d, s, weight, mode, channels, mixLevel);
}

void BlendGray8(BYTE* d, const BYTE* s, int weight, int mode) {
    BlendGrayN<Bits8>(d, s, weight, mode);
}

void BlendGray16(WORD* d, const WORD* s, int weight, int mode) {
    BlendGrayN<Bits16>(d, s, weight, mode);
}

void BlendModeAlpha8(BYTE* d, const BYTE* s, int weight, int mode, int alphaMode) {
    BlendModeAlphaN<Bits8>(d, s, weight, mode, alphaMode);
}

void BlendModeAlpha16(WORD* d, const WORD* s, int weight, int mode, int alphaMode) {
    BlendModeAlphaN<Bits16>(d, s, weight, mode, alphaMode);
}

// Mode 27 gets no mix level here and therefore moves toward the plain source.
void BlendPixelRGB8(BYTE* d, const BYTE* s, int weight, int mode) {
    if (mode == BLEND_NORMAL)
        BlendNormal8(d, s, weight, 3, ALPHA_COLOR_ONLY);
    else
        BlendMode8(d, s, weight, mode, 3, nullptr);
}

void BlendPixelRGBA16(WORD* d, const WORD* s, int weight, int mode, int alphaMode) {
    if (mode == BLEND_NORMAL)
        BlendNormal16(d, s, weight, 4, alphaMode);
    else
        BlendModeAlpha16(d, s, weight, mode, alphaMode);
}
