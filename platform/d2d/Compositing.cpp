/*
 * Combines rows of premultiplied RGBA float pixels, by compositing modes that weigh them with
 * their alphas or by blend modes that mix their colours. CompositeRow works in place on the
 * destination and can limit its effect by a coverage value per pixel. BlendRow writes to an output
 * pointer, computes five modes directly on premultiplied values and hands the rest to BlendPixel,
 * which divides the alphas out, mixes the straight colours through the helpers and weights the mix
 * by both alphas. No state is kept between calls.
 */
#include "platform/d2d/Compositing.h"

#include <algorithm>
#include <cmath>

namespace rfd2d {

namespace {

inline void CompositePixel(D2D1_COMPOSITE_MODE mode, const float* s, const float* d, float* o) {
    const float sa = s[3], da = d[3];
    switch (mode) {
    case D2D1_COMPOSITE_MODE_SOURCE_OVER:
        for (int c = 0; c < 4; ++c)
            o[c] = s[c] + d[c] * (1.f - sa);
        break;
    case D2D1_COMPOSITE_MODE_DESTINATION_OVER:
        for (int c = 0; c < 4; ++c)
            o[c] = d[c] + s[c] * (1.f - da);
        break;
    case D2D1_COMPOSITE_MODE_SOURCE_IN:
        for (int c = 0; c < 4; ++c)
            o[c] = s[c] * da;
        break;
    case D2D1_COMPOSITE_MODE_DESTINATION_IN:
        for (int c = 0; c < 4; ++c)
            o[c] = d[c] * sa;
        break;
    case D2D1_COMPOSITE_MODE_SOURCE_OUT:
        for (int c = 0; c < 4; ++c)
            o[c] = s[c] * (1.f - da);
        break;
    case D2D1_COMPOSITE_MODE_DESTINATION_OUT:
        for (int c = 0; c < 4; ++c)
            o[c] = d[c] * (1.f - sa);
        break;
    case D2D1_COMPOSITE_MODE_SOURCE_ATOP:
        for (int c = 0; c < 4; ++c)
            o[c] = s[c] * da + d[c] * (1.f - sa);
        break;
    case D2D1_COMPOSITE_MODE_DESTINATION_ATOP:
        for (int c = 0; c < 4; ++c)
            o[c] = d[c] * sa + s[c] * (1.f - da);
        break;
    case D2D1_COMPOSITE_MODE_XOR:
        for (int c = 0; c < 4; ++c)
            o[c] = s[c] * (1.f - da) + d[c] * (1.f - sa);
        break;
    case D2D1_COMPOSITE_MODE_PLUS:
        for (int c = 0; c < 4; ++c)
            o[c] = std::min(1.f, s[c] + d[c]);
        break;
    case D2D1_COMPOSITE_MODE_MASK_INVERT:
        // da - d[c] is the inverted colour in premultiplied form. With d = 0.2, da = 0.8 and sa =
        // 0.5 the result is 0.6 * 0.5 + 0.2 * 0.5 = 0.4.
        for (int c = 0; c < 3; ++c)
            o[c] = (da - d[c]) * sa + d[c] * (1.f - sa);
        o[3] = da;
        break;
    case D2D1_COMPOSITE_MODE_SOURCE_COPY:
    case D2D1_COMPOSITE_MODE_BOUNDED_SOURCE_COPY:
    default:
        for (int c = 0; c < 4; ++c)
            o[c] = s[c];
        break;
    }
}

} // namespace

void CompositeRow(D2D1_COMPOSITE_MODE mode, const float* src, float* dst, LONG count,
                  const float* coverage) {
    if (mode == D2D1_COMPOSITE_MODE_SOURCE_OVER) {
        // The hot path of every layer: kept as a plain loop for the vectoriser.
        if (!coverage) {
            for (LONG i = 0; i < count; ++i) {
                const float k = 1.f - src[4 * i + 3];
                for (int c = 0; c < 4; ++c)
                    dst[4 * i + c] = src[4 * i + c] + dst[4 * i + c] * k;
            }
        } else {
            for (LONG i = 0; i < count; ++i) {
                const float cv = coverage[i];
                // Scaling source and alpha by the coverage equals going that share of the way to
                // the full result: s = 0.2, sa = 0.5, d = 0.8 and cv = 0.5 give 0.1 + 0.8 * 0.75 =
                // 0.7, as the general path below would.
                const float k = 1.f - src[4 * i + 3] * cv;
                for (int c = 0; c < 4; ++c)
                    dst[4 * i + c] = src[4 * i + c] * cv + dst[4 * i + c] * k;
            }
        }
        return;
    }
    for (LONG i = 0; i < count; ++i) {
        // The result goes to a local because the old dst is still needed for the coverage step.
        // Coverage 0 leaves the pixel as it was, even in the copy modes.
        float o[4];
        CompositePixel(mode, src + 4 * i, dst + 4 * i, o);
        const float cv = coverage ? coverage[i] : 1.f;
        for (int c = 0; c < 4; ++c)
            dst[4 * i + c] += (o[c] - dst[4 * i + c]) * cv;
    }
}

namespace {

// The weights sum to 1, so adding one amount to all three channels shifts the result by that
// amount, which SetLum relies on.
inline float Lum(const float* c) {
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}
// Pulls the channels toward their luminosity, which stays the same, until they fit 0 to 1. (1.2,
// 0.6, 0.6) has luminosity 0.78: red becomes 1 and the others about 0.686.
inline void ClipColor(float* c) {
    const float l = Lum(c);
    const float n = std::min({c[0], c[1], c[2]});
    const float x = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i) {
        if (n < 0.f)
            c[i] = l + (c[i] - l) * l / (l - n);
        if (x > 1.f)
            c[i] = l + (c[i] - l) * (1.f - l) / (x - l);
    }
}
inline void SetLum(const float* c, float l, float* o) {
    const float d = l - Lum(c);
    for (int i = 0; i < 3; ++i)
        o[i] = c[i] + d;
    ClipColor(o);
}
inline float Sat(const float* c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}
// Stretches the colour so that its smallest channel is 0 and its largest s, the middle one in
// proportion: (0.2, 0.8, 0.5) with s = 0.3 becomes (0, 0.3, 0.15).
inline void SetSat(const float* c, float s, float* o) {
    int imax = 0, imin = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] > c[imax])
            imax = i;
        if (c[i] < c[imin])
            imin = i;
    }
    // The indices coincide only when all three channels are equal. Returning here keeps range from
    // being zero below.
    if (imax == imin) {
        o[0] = o[1] = o[2] = 0.f;
        return;
    }
    // The three indices add up to 3, so this is the one left over.
    const int imid = 3 - imax - imin;
    const float range = c[imax] - c[imin];
    o[imid] = (c[imid] - c[imin]) * s / range;
    o[imax] = s;
    o[imin] = 0.f;
}

// The order of the tests makes b = 0 with s = 1 give 0, and the second keeps the divisor above
// zero.
inline float ColorDodge(float b, float s) {
    if (b <= 0.f)
        return 0.f;
    if (s >= 1.f)
        return 1.f;
    return std::min(1.f, b / (1.f - s));
}
// Here a full backdrop wins: b = 1 with s = 0 gives 1, and other zero sources stop before the
// division.
inline float ColorBurn(float b, float s) {
    if (b >= 1.f)
        return 1.f;
    if (s <= 0.f)
        return 0.f;
    return 1.f - std::min(1.f, (1.f - b) / s);
}
// Multiplies by 2s in the lower half and screens with 2s - 1 in the upper; at s = 0.5 both give b.
// b = 0.4 and s = 0.75 give 0.4 + 0.5 - 0.2 = 0.7.
inline float HardLight(float b, float s) {
    return s <= 0.5f ? b * 2.f * s : b + (2.f * s - 1.f) - b * (2.f * s - 1.f);
}
inline float SoftLight(float b, float s) {
    if (s <= 0.5f)
        return b - (1.f - 2.f * s) * b * (1.f - b);
    // The polynomial meets the square root at b = 0.25, where both are 0.5, so tones do not jump
    // there.
    const float d = b <= 0.25f ? ((16.f * b - 12.f) * b + 4.f) * b : std::sqrt(b);
    return b + (2.f * s - 1.f) * (d - b);
}

// b is the backdrop and s the source, both as straight colour. A mode without a case of its own
// returns the source.
inline float Separable(D2D1_BLEND_MODE mode, float b, float s) {
    switch (mode) {
    case D2D1_BLEND_MODE_MULTIPLY:
        return b * s;
    case D2D1_BLEND_MODE_SCREEN:
        return b + s - b * s;
    case D2D1_BLEND_MODE_DARKEN:
        return std::min(b, s);
    case D2D1_BLEND_MODE_LIGHTEN:
        return std::max(b, s);
    case D2D1_BLEND_MODE_COLOR_BURN:
        return ColorBurn(b, s);
    case D2D1_BLEND_MODE_LINEAR_BURN:
        return std::max(0.f, b + s - 1.f);
    case D2D1_BLEND_MODE_COLOR_DODGE:
        return ColorDodge(b, s);
    case D2D1_BLEND_MODE_LINEAR_DODGE:
        return std::min(1.f, b + s);
    case D2D1_BLEND_MODE_OVERLAY:
        return HardLight(s, b);
    case D2D1_BLEND_MODE_SOFT_LIGHT:
        return SoftLight(b, s);
    case D2D1_BLEND_MODE_HARD_LIGHT:
        return HardLight(b, s);
    case D2D1_BLEND_MODE_VIVID_LIGHT:
        // Each half of s is stretched to the full range first: s = 0.75 dodges with 0.5, so b =
        // 0.4 gives 0.8.
        return s <= 0.5f ? ColorBurn(b, 2.f * s) : ColorDodge(b, 2.f * (s - 0.5f));
    case D2D1_BLEND_MODE_LINEAR_LIGHT:
        return std::clamp(b + 2.f * s - 1.f, 0.f, 1.f);
    case D2D1_BLEND_MODE_PIN_LIGHT:
        return s <= 0.5f ? std::min(b, 2.f * s) : std::max(b, 2.f * s - 1.f);
    case D2D1_BLEND_MODE_HARD_MIX:
        return b + s >= 1.f ? 1.f : 0.f;
    case D2D1_BLEND_MODE_DIFFERENCE:
        return std::fabs(b - s);
    case D2D1_BLEND_MODE_EXCLUSION:
        return b + s - 2.f * b * s;
    case D2D1_BLEND_MODE_SUBTRACT:
        return std::max(0.f, b - s);
    case D2D1_BLEND_MODE_DIVISION:
        return s <= 0.f ? (b > 0.f ? 1.f : 0.f) : std::min(1.f, b / s);
    default:
        return s;
    }
}

// A repeatable pattern for dissolve: the same pixel dissolves the same way on every frame and
// whatever the thread count.
inline float DissolveThreshold(LONG x, LONG y) {
    UINT32 h = UINT32(x) * 0x9E3779B1u ^ UINT32(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // 24 bits fit a float exactly and the quotient stays below 1, so a source of alpha 1 passes
    // BlendPixel's test at every position.
    return float(h & 0xFFFFFF) / float(0x1000000);
}

} // namespace

void BlendPixel(D2D1_BLEND_MODE mode, const float* s, const float* d, float* o, LONG x, LONG y) {
    const float sa = s[3], da = d[3];
    if (mode == D2D1_BLEND_MODE_DISSOLVE) {
        // Alpha acts as the share of pixels where the source shows, stored there at full opacity.
        // Testing for zero first keeps it out of the division.
        if (sa > 0.f && DissolveThreshold(x, y) < sa) {
            for (int c = 0; c < 3; ++c)
                o[c] = s[c] / sa;
            o[3] = 1.f;
        } else {
            for (int c = 0; c < 4; ++c)
                o[c] = d[c];
        }
        return;
    }
    float cs[3], cb[3], bl[3];
    for (int c = 0; c < 3; ++c) {
        // Alpha 0 gives black here, which does no harm because the mix is later multiplied by both
        // alphas.
        cs[c] = sa > 0.f ? std::min(1.f, s[c] / sa) : 0.f;
        cb[c] = da > 0.f ? std::min(1.f, d[c] / da) : 0.f;
    }
    switch (mode) {
    case D2D1_BLEND_MODE_HUE: {
        float t[3];
        // Saturation is set before luminosity because SetSat changes the luminosity, which SetLum
        // then restores to the backdrop's.
        SetSat(cs, Sat(cb), t);
        SetLum(t, Lum(cb), bl);
        break;
    }
    case D2D1_BLEND_MODE_SATURATION: {
        float t[3];
        SetSat(cb, Sat(cs), t);
        SetLum(t, Lum(cb), bl);
        break;
    }
    case D2D1_BLEND_MODE_COLOR:
        SetLum(cs, Lum(cb), bl);
        break;
    case D2D1_BLEND_MODE_LUMINOSITY:
        SetLum(cb, Lum(cs), bl);
        break;
    case D2D1_BLEND_MODE_DARKER_COLOR:
        // One whole colour is taken rather than a choice per channel; at equal luminosity the
        // backdrop stays.
        for (int c = 0; c < 3; ++c)
            bl[c] = Lum(cs) < Lum(cb) ? cs[c] : cb[c];
        break;
    case D2D1_BLEND_MODE_LIGHTER_COLOR:
        for (int c = 0; c < 3; ++c)
            bl[c] = Lum(cs) > Lum(cb) ? cs[c] : cb[c];
        break;
    default:
        for (int c = 0; c < 3; ++c)
            bl[c] = Separable(mode, cb[c], cs[c]);
        break;
    }
    // The mix counts where both cover, and each colour alone where the other does not. Multiply
    // with s = 0.4, sa = 0.5, d = 0.5 and da = 1 mixes 0.8 * 0.5 = 0.4 and gives 0 + 0.25 + 0.5 *
    // 0.4 = 0.45.
    const float both = sa * da;
    for (int c = 0; c < 3; ++c)
        o[c] = s[c] * (1.f - da) + d[c] * (1.f - sa) + both * bl[c];
    o[3] = sa + da - both;
}

void BlendRow(D2D1_BLEND_MODE mode, const float* src, const float* dst, float* out, LONG count,
              LONG x0, LONG y) {
    // Modes whose premultiplied form needs no division run as plain loops.
    auto premultiplied = [&](auto&& colour) {
        for (LONG i = 0; i < count; ++i) {
            const float* s = src + 4 * i;
            const float* d = dst + 4 * i;
            float* o = out + 4 * i;
            const float sa = s[3], da = d[3];
            for (int c = 0; c < 3; ++c)
                o[c] = colour(s[c], d[c], sa, da);
            o[3] = sa + da - sa * da;
        }
    };
    switch (mode) {
    case D2D1_BLEND_MODE_SCREEN:
        // BlendPixel's formula reduces to this for screen: the terms holding the other side's
        // alpha cancel out.
        return premultiplied([](float s, float d, float, float) { return s + d - s * d; });
    case D2D1_BLEND_MODE_MULTIPLY:
        return premultiplied([](float s, float d, float sa, float da) {
            return s * d + s * (1.f - da) + d * (1.f - sa);
        });
    case D2D1_BLEND_MODE_DARKEN:
        return premultiplied([](float s, float d, float sa, float da) {
            // Multiplying each colour by the other's alpha gives both the common factor sa * da,
            // so they can be compared without dividing.
            return std::min(s * da, d * sa) + s * (1.f - da) + d * (1.f - sa);
        });
    case D2D1_BLEND_MODE_LIGHTEN:
        return premultiplied([](float s, float d, float sa, float da) {
            return std::max(s * da, d * sa) + s * (1.f - da) + d * (1.f - sa);
        });
    case D2D1_BLEND_MODE_EXCLUSION:
        return premultiplied([](float s, float d, float, float) { return s + d - 2.f * s * d; });
    default:
        break;
    }
    // Dissolve needs the pixel's own column, so a row cut into pieces with matching x0 keeps one
    // pattern.
    for (LONG i = 0; i < count; ++i)
        BlendPixel(mode, src + 4 * i, dst + 4 * i, out + 4 * i, x0 + i, y);
}

} // namespace rfd2d
