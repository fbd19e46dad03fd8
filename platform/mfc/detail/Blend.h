// AlphaBlend's arithmetic on one premultiplied 0xAARRGGBB pixel. Every division by 255 rounds to
// the nearest integer, so a constant alpha of 255 over per-pixel alpha leaves an opaque source
// exactly as it is, and a fully transparent source leaves the destination exactly as it is.
#pragma once

#include <cstdint>

namespace rf::mfc::detail {

constexpr std::uint32_t Div255(std::uint32_t x) {
    return (x + 127) / 255;
}

// perPixelAlpha (AC_SRC_ALPHA): source scaled by constantAlpha/255, then "over" the
// destination. Without it: a mix of source and destination by constantAlpha/255.
constexpr std::uint32_t BlendPixel(std::uint32_t dst, std::uint32_t src,
                                   std::uint32_t constantAlpha, bool perPixelAlpha) {
    std::uint32_t out = 0;
    if (perPixelAlpha) {
        const std::uint32_t srcAlpha = Div255((src >> 24) * constantAlpha);
        for (int shift = 0; shift <= 24; shift += 8) {
            const std::uint32_t s = Div255(((src >> shift) & 0xFF) * constantAlpha);
            const std::uint32_t d = (dst >> shift) & 0xFF;
            std::uint32_t v = s + Div255(d * (255 - srcAlpha));
            out |= (v > 255 ? 255 : v) << shift;
        }
    } else {
        for (int shift = 0; shift <= 24; shift += 8) {
            const std::uint32_t s = (src >> shift) & 0xFF;
            const std::uint32_t d = (dst >> shift) & 0xFF;
            out |= Div255(s * constantAlpha + d * (255 - constantAlpha)) << shift;
        }
    }
    return out;
}

} // namespace rf::mfc::detail
