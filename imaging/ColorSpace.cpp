/*
 * Converts pixels between RGB and HSL in floating point, and between RGB and YCbCr in integers
 * scaled by 16384. One template per HSL direction serves both depths, with the channel range as a
 * parameter. The 8-bit YCbCr paths add up entries of tables filled by the constructors, while the
 * 16-bit ones compute each sample and leave a leading run of four-sample pixels to the rfrows
 * functions. The weights of each forward formula are balanced so that greys get neutral chroma.
 */
#include "imaging/ColorSpace.h"

#include "imaging/VectorRows.h"

#include <algorithm>

namespace {

// Span is twice the largest channel value, so that (mx + mn) / Span lies in 0 .. 1.
template <int Span>
void RGBToHSL(int r, int g, int b, float& hue, float& saturation, float& lightness) {
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const float sum = static_cast<float>(mx + mn);
    lightness = sum * (1.0f / static_cast<float>(Span));
    if (mx == mn) {
        hue = -1.0f;
        saturation = 0.0f;
        return;
    }
    const float delta = static_cast<float>(mx - mn);
    saturation = lightness <= 0.5f ? delta / sum : delta / (static_cast<float>(Span) - sum);
    const float six = 6.0f * delta;
    const float m = static_cast<float>(mx);
    // The largest and smallest channels select a sixth of the colour circle, and the middle one
    // sets the place within it. Pure green gives 0.1667 + 255 / 1530 = 0.3333. Pure red takes the
    // g == mn branch and comes out at about 1, not 0.
    if (r != mx) {
        if (g == mx)
            hue = b == mn ? 0.16666667f + (m - r) / six : 0.5f - (m - b) / six;
        else
            hue = r == mn ? 0.5f + (m - g) / six : 0.8333333f - (m - r) / six;
    } else {
        hue = g == mn ? 0.8333333f + (m - b) / six : 0.16666667f - (m - g) / six;
    }
}

template <typename T, int Max>
void HSLToRGB(float hue, float saturation, float lightness, T& red, T& green, T& blue) {
    // m2 is the level of the strongest channel and m1 that of the weakest; lightness 0.5 with
    // saturation 1 gives 1 and 0.
    const float m2 = lightness <= 0.5f ? lightness * (1.0f + saturation)
                                       : lightness + saturation - lightness * saturation;
    const float m1 = 2.0f * lightness - m2;
    auto out = [](float v) { return static_cast<T>(static_cast<int>(v * Max + 0.5f)); };
    if (saturation == 0.0f || hue == -1.0f) {
        red = green = blue = out(lightness);
        return;
    }
    const float h = hue * 6.0f;
    // k is the sixth and fd the rise within it. The default case takes sixth 0 and also hue 1,
    // where h = 6 and fd = 0 give red again.
    const int k = static_cast<int>(h);
    const float fd = (h - static_cast<float>(k)) * (m2 - m1);
    float r, g, b;
    switch (k) {
    case 1:
        r = m2 - fd, g = m2, b = m1;
        break;
    case 2:
        r = m1, g = m2, b = m1 + fd;
        break;
    case 3:
        r = m1, g = m2 - fd, b = m2;
        break;
    case 4:
        r = m1 + fd, g = m1, b = m2;
        break;
    case 5:
        r = m2, g = m1, b = m2 - fd;
        break;
    default:
        r = m2, g = m1 + fd, b = m1;
        break;
    }
    red = out(r);
    green = out(g);
    blue = out(b);
}

std::vector<int> Linear(int count, int factor, int offset) {
    std::vector<int> table(count);
    for (int i = 0; i < count; ++i)
        table[i] = factor * i + offset;
    return table;
}

} // namespace

void RGBToHSL8(int red, int green, int blue, float& hue, float& saturation, float& lightness) {
    RGBToHSL<510>(red, green, blue, hue, saturation, lightness);
}

void RGBToHSL16(int red, int green, int blue, float& hue, float& saturation, float& lightness) {
    RGBToHSL<131070>(red, green, blue, hue, saturation, lightness);
}

void RGBToHSL8Row(const BYTE* pixels, int count, int step, HSLTriple* out) {
    for (int x = 0; x < count; ++x, pixels += step)
        RGBToHSL<510>(pixels[2], pixels[1], pixels[0], out[x].hue, out[x].saturation,
                      out[x].lightness);
}

void RGBToHSL16Row(const WORD* samples, int count, int step, HSLTriple* out) {
    for (int x = 0; x < count; ++x, samples += step)
        RGBToHSL<131070>(samples[0], samples[1], samples[2], out[x].hue, out[x].saturation,
                         out[x].lightness);
}

void HSLToRGB8(float hue, float saturation, float lightness, BYTE& red, BYTE& green, BYTE& blue) {
    HSLToRGB<BYTE, 255>(hue, saturation, lightness, red, green, blue);
}

void HSLToRGB16(float hue, float saturation, float lightness, WORD& red, WORD& green, WORD& blue) {
    HSLToRGB<WORD, 65535>(hue, saturation, lightness, red, green, blue);
}

// Each sum of three entries needs its rounding term once, so only m_yB and m_half carry an offset.
// 2105343 is 128 x 16384 + 8191. With 8192 in place of 8191, pure blue would reach 256 and wrap to
// 0 in a BYTE; as it is, 8192 x 255 + 2105343 = 4194303 shifts down to 255.
CYCbCrTables::CYCbCrTables()
    : m_yR(Linear(256, 4899, 0)), m_yG(Linear(256, 9617, 0)), m_yB(Linear(256, 1868, 8192)),
      m_cbR(Linear(256, -2765, 0)), m_cbG(Linear(256, -5427, 0)), m_crG(Linear(256, -6860, 0)),
      m_crB(Linear(256, -1332, 0)), m_half(Linear(256, 8192, 2105343)) {}

// The same offset for 16 bits, 32768 x 16384 + 8191. The largest entry is 1073741823, which still
// fits an int.
CYCbCrTables::CYCbCrTables(Only16Bit) : m_half(Linear(65536, 8192, 536879103)) {}

CYCbCrTables CYCbCrTables::InitFor16Bit() {
    return CYCbCrTables(Only16Bit{});
}

void CYCbCrTables::RGBToYCbCr8(const BYTE* source, BYTE* y, BYTE* cb, BYTE* cr, int count,
                               int pixelStep) const {
    // A 16-bit object has no 8-bit tables; the outputs are then left untouched.
    if (m_yR.empty())
        return;
    for (int i = 0; i < count; ++i, source += pixelStep) {
        const int b = source[0], g = source[1], r = source[2];
        y[i] = static_cast<BYTE>((m_yR[r] + m_yG[g] + m_yB[b]) >> 14);
        cb[i] = static_cast<BYTE>((m_cbR[r] + m_cbG[g] + m_half[b]) >> 14);
        cr[i] = static_cast<BYTE>((m_half[r] + m_crG[g] + m_crB[b]) >> 14);
    }
}

CYCbCrInverseTables::CYCbCrInverseTables() {
    for (int i = 0; i < 256; ++i) {
        const int x = i - 128;
        m_rFromCr[i] = (22970 * x + 8192) >> 14;
        m_bFromCb[i] = (29032 * x + 8192) >> 14;
        // The two green parts stay scaled and are added before the shift, so green is rounded
        // once, by the 8192 in m_gFromCb.
        m_gFromCr[i] = -11700 * x;
        m_gFromCb[i] = -5638 * x + 8192;
    }
    // Covers sums from -256 to 511. Blue swings widest, from 0 - 227 to 255 + 225 = 480, so no
    // lookup leaves the table.
    for (int i = 0; i < 768; ++i)
        m_clamp[i] = static_cast<BYTE>(std::clamp(i - 256, 0, 255));
}

void CYCbCrInverseTables::YCbCrToRGB8(const BYTE* y, const BYTE* cb, const BYTE* cr, BYTE* target,
                                      int count, int pixelStep) const {
    const BYTE* clamp = m_clamp + 256;
    for (int i = 0; i < count; ++i, target += pixelStep) {
        const int luma = y[i];
        target[2] = clamp[luma + m_rFromCr[cr[i]]];
        target[1] = clamp[luma + ((m_gFromCr[cr[i]] + m_gFromCb[cb[i]]) >> 14)];
        target[0] = clamp[luma + m_bFromCb[cb[i]]];
    }
}

void RGBToYCbCr16(const WORD* source, WORD* y, WORD* cb, WORD* cr, int count, int pixelStep) {
    // The result is used as the number of pixels already converted; the loop goes on from there,
    // or from 0 for other pixel steps.
    int i = pixelStep == 4 ? rfrows::RgbaToYCbCr16Lanes(source, y, cb, cr, count) : 0;
    for (source += std::size_t(i) * pixelStep; i < count; ++i, source += pixelStep) {
        const long long r = source[0], g = source[1], b = source[2];
        y[i] = static_cast<WORD>((4899 * r + 9617 * g + 1868 * b + 8192) >> 14);
        cb[i] = static_cast<WORD>((8192 * b - 5427 * g - 2765 * r + 536879103) >> 14);
        cr[i] = static_cast<WORD>((8192 * r - 6860 * g - 1332 * b + 536879103) >> 14);
    }
}

// A is written whatever pixelStep is, so target needs room for four samples at the last pixel too.
void YCbCrToRGB16(const WORD* y, const WORD* cb, const WORD* cr, WORD* target, int count,
                  int pixelStep) {
    auto clamp16 = [](long long v) {
        return static_cast<WORD>(std::clamp<long long>(v, 0, 65535));
    };
    int i = pixelStep == 4 ? rfrows::YCbCrToRgba16Lanes(y, cb, cr, target, count) : 0;
    for (target += std::size_t(i) * pixelStep; i < count; ++i, target += pixelStep) {
        const long long luma = y[i], xb = cb[i] - 32768LL, xr = cr[i] - 32768LL;
        target[0] = clamp16(luma + ((22970 * xr + 8192) >> 14));
        target[1] = clamp16(luma + ((-5638 * xb - 11700 * xr + 8192) >> 14));
        target[2] = clamp16(luma + ((29032 * xb + 8192) >> 14));
        // An alpha of 0 would make every image built this way invisible.
        target[3] = 65535;
    }
}
