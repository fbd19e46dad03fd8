// The kernels of the transitions that keep every pixel in place and only cut or recolour it.
// Each writes one row of premultiplied pixels; the engine shares the rows out over its threads.
//
// Coordinates are those of the picture (the input's whole extent, W by H pixels), the pixel
// (x, y) sampled at its centre (x + 0.5, y + 0.5). p is "Progress", clamped to [0, 1]. A wipe
// hides a part h in [0, 1] of each pixel and writes source × (1 − h); h rises from 0 to 1 over
// one pixel across the wipe's edge, and every wipe leaves the source unchanged at p = 0 and
// nothing at p = 1. The outgoing clip runs these from 0 to 1 over the incoming one.
#include "effects/D2DTransitionEffects.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Picture {
    LONG left, top, width, height;
};

Picture PictureOf(const D2D1ShaderImage& in) {
    const D2D1_RECT_L& b =
        in.bounds.right > in.bounds.left && in.bounds.bottom > in.bounds.top ? in.bounds : in.rect;
    return {b.left, b.top, std::max<LONG>(1, b.right - b.left),
            std::max<LONG>(1, b.bottom - b.top)};
}

float Constant(const D2D1ShaderArgs& args, UINT32 slot) {
    if (args.constantSize < (slot + 1) * 4)
        return 0.f;
    float v;
    std::memcpy(&v, args.constants + 4 * slot, 4);
    return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
}

float Clamp01(float v) {
    return v < 0.f ? 0.f : v > 1.f ? 1.f : v;
}

// Every pixel of the row through f(source pixel, x, y in picture pixels, out).
template <class Fn>
void EachPixel(const D2D1ShaderArgs& args, LONG y, float* row, Fn&& f) {
    const D2D1ShaderImage& in = args.inputs[0];
    const Picture pic = PictureOf(in);
    const LONG yy = y - pic.top;
    // The input's row read directly where it was rendered, transparent elsewhere (as Load).
    const bool inside = in.pixels && y >= in.rect.top && y < in.rect.bottom;
    const float* source = inside ? in.pixels + std::size_t(y - in.rect.top) * in.stride : nullptr;
    for (LONG x = args.output.left; x < args.output.right; ++x, row += 4) {
        D2D1_VECTOR_4F s{0, 0, 0, 0};
        if (source && x >= in.rect.left && x < in.rect.right) {
            const float* p = source + std::size_t(x - in.rect.left) * 4;
            s = {p[0], p[1], p[2], p[3]};
        }
        f(s, x - pic.left, yy, pic, row);
    }
}

// A wipe: hidden(xx, yy, picture) gives h for the pixel (xx, yy) of the picture.
template <class Hidden>
void WipeRow(const D2D1ShaderArgs& args, LONG y, float* row, Hidden&& hidden) {
    EachPixel(args, y, row, [&](D2D1_VECTOR_4F s, LONG xx, LONG yy, const Picture& pic, float* o) {
        const float keep = 1.f - hidden(xx, yy, pic);
        o[0] = s.x * keep;
        o[1] = s.y * keep;
        o[2] = s.z * keep;
        o[3] = s.w * keep;
    });
}

// The part of a pixel hidden by an angular sector [0, a) of a period: the distance to the
// nearer side of the sector measured as an arc at the pixel's radius.
float SectorHidden(float theta, float a, float period, float radius) {
    const float d = theta < a ? radius * std::min(a - theta, theta)
                              : -radius * std::min(theta - a, period - theta);
    return Clamp01(d + 0.5f);
}

// The clockwise angle from twelve o'clock of the pixel centre about the picture's centre, in
// [0, 2π), and its distance from the centre.
void Polar(LONG xx, LONG yy, const Picture& pic, float* theta, float* radius) {
    const float dx = float(xx) + 0.5f - float(pic.width) * 0.5f;
    const float dy = float(yy) + 0.5f - float(pic.height) * 0.5f;
    float t = std::atan2(dx, -dy);
    if (t < 0.f)
        t += 2.f * std::numbers::pi_v<float>;
    *theta = t;
    *radius = std::sqrt(dx * dx + dy * dy);
}

} // namespace

// Fade: the picture fades out: source × (1 − p).
void D2DEffectFadeKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float keep = 1.f - Constant(args, 0);
    EachPixel(args, y, row, [&](D2D1_VECTOR_4F s, LONG, LONG, const Picture&, float* o) {
        o[0] = s.x * keep;
        o[1] = s.y * keep;
        o[2] = s.z * keep;
        o[3] = s.w * keep;
    });
}

// FadeThroughBlack: the colour goes to black, alpha kept: colour × (1 − p).
void D2DEffectFadeThroughBlackKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float keep = 1.f - Constant(args, 0);
    EachPixel(args, y, row, [&](D2D1_VECTOR_4F s, LONG, LONG, const Picture&, float* o) {
        o[0] = s.x * keep;
        o[1] = s.y * keep;
        o[2] = s.z * keep;
        o[3] = s.w;
    });
}

// FadeThroughWhite: the colour goes to white, alpha kept: colour + (alpha − colour) × p
// (white of the pixel's own alpha, premultiplied).
void D2DEffectFadeThroughWhiteKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    EachPixel(args, y, row, [&](D2D1_VECTOR_4F s, LONG, LONG, const Picture&, float* o) {
        o[0] = s.x + (s.w - s.x) * p;
        o[1] = s.y + (s.w - s.y) * p;
        o[2] = s.z + (s.w - s.z) * p;
        o[3] = s.w;
    });
}

// Barn: an opening from the vertical centre line grows to the full width:
// h = clamp(p × (W/2 + 1) − |x − W/2|).
void D2DEffectBarnKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    WipeRow(args, y, row, [&](LONG xx, LONG, const Picture& pic) {
        const float half = float(pic.width) * 0.5f;
        return Clamp01(p * (half + 1.f) - std::fabs(float(xx) + 0.5f - half));
    });
}

// Blinds: horizontal slats S = max(1, H div 10) rows high from the top, each closing from its
// top: with v the pixel centre's height inside its slat, h = clamp(p × (S + 1) − v).
void D2DEffectBlindsKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    WipeRow(args, y, row, [&](LONG, LONG yy, const Picture& pic) {
        const LONG slat = std::max<LONG>(1, pic.height / 10);
        const float v = float(yy % slat) + 0.5f;
        return Clamp01(p * float(slat + 1) - v);
    });
}

// Checkerboard: squares of Q = max(1, min(W, H) div 6), every odd row of squares moved right by
// Q div 2, each wiped across from its left: with u the pixel centre's distance from its square's
// left side, h = clamp(p × (Q + 1) − u).
void D2DEffectCheckerboardKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    WipeRow(args, y, row, [&](LONG xx, LONG yy, const Picture& pic) {
        const LONG q = std::max<LONG>(1, std::min(pic.width, pic.height) / 6);
        const LONG shift = (yy / q) % 2 ? q / 2 : 0;
        const float u = float((xx + q - shift) % q) + 0.5f;
        return Clamp01(p * float(q + 1) - u);
    });
}

// Strips: diagonal strips D = max(1, (W + H) div 10) wide across x + y, numbered k = 0 .. N − 1
// from the top-left corner, wiped in turn: strip k runs its own progress
// pk = clamp(2p − k / N) and is wiped along its length from its lower-left end:
// with t = x − y + H − 1 (pixel centres) and T = W + H − 1, h = clamp(pk × (T + 1) − t).
void D2DEffectStripsKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    WipeRow(args, y, row, [&](LONG xx, LONG yy, const Picture& pic) {
        const LONG width = std::max<LONG>(1, (pic.width + pic.height) / 10);
        const LONG strips = (pic.width + pic.height - 2) / width + 1;
        const LONG k = (xx + yy) / width;
        const float pk = Clamp01(2.f * p - float(k) / float(strips));
        const float t = float(xx - yy + pic.height - 1) + 0.5f;
        return Clamp01(pk * float(pic.width + pic.height) - t);
    });
}

// Iris: a circle grows from the centre until it covers the corners: with r the pixel centre's
// distance from the picture's centre and R = half the diagonal, h = clamp(p × (R + 1) − r).
void D2DEffectIrisKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    WipeRow(args, y, row, [&](LONG xx, LONG yy, const Picture& pic) {
        const float dx = float(xx) + 0.5f - float(pic.width) * 0.5f;
        const float dy = float(yy) + 0.5f - float(pic.height) * 0.5f;
        const float reach = 0.5f * std::sqrt(float(pic.width) * float(pic.width) +
                                             float(pic.height) * float(pic.height));
        return Clamp01(p * (reach + 1.f) - std::sqrt(dx * dx + dy * dy));
    });
}

// RadialWipe: a clock hand sweeps from twelve, clockwise about the centre: the sector
// [0, 2πp) of the clockwise angle from twelve is hidden; h = clamp(d + 0.5) with d the arc
// distance at the pixel's radius to the nearer side of the sector (positive inside). At p = 0
// nothing is hidden, at p = 1 everything.
void D2DEffectRadialWipeKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    constexpr float kTurn = 2.f * std::numbers::pi_v<float>;
    WipeRow(args, y, row, [&](LONG xx, LONG yy, const Picture& pic) {
        if (p <= 0.f || p >= 1.f)
            return p;
        float theta, radius;
        Polar(xx, yy, pic, &theta, &radius);
        return SectorHidden(theta, kTurn * p, kTurn, radius);
    });
}

// Wheel: four spokes (at twelve, three, six and nine) sweep at once, clockwise: in each quarter
// turn the sector [0, p × π/2) after its spoke is hidden, as for RadialWipe.
void D2DEffectWheelKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    constexpr float kQuarter = 0.5f * std::numbers::pi_v<float>;
    WipeRow(args, y, row, [&](LONG xx, LONG yy, const Picture& pic) {
        if (p <= 0.f || p >= 1.f)
            return p;
        float theta, radius;
        Polar(xx, yy, pic, &theta, &radius);
        return SectorHidden(std::fmod(theta, kQuarter), kQuarter * p, kQuarter, radius);
    });
}

// The place of tile (i, j) of a C × R grid in the spiral that runs clockwise from the top-left
// tile along the outer ring, then ring by ring inward.
LONG SpiralOrder(LONG i, LONG j, LONG columns, LONG rows) {
    const LONG ring = std::min({i, j, columns - 1 - i, rows - 1 - j});
    const LONG before = columns * rows - (columns - 2 * ring) * (rows - 2 * ring);
    const LONG w = columns - 2 * ring - 1, h = rows - 2 * ring - 1;
    if (j == ring)
        return before + (i - ring);
    if (i == columns - 1 - ring)
        return before + w + (j - ring);
    if (j == rows - 1 - ring)
        return before + w + h + (columns - 1 - ring - i);
    return before + 2 * w + h + (rows - 1 - ring - j);
}

// Spiral: tiles of T = max(1, min(W, H) div 8) pixels, C = ceil(W / T) by R = ceil(H / T),
// removed in the spiral order k (SpiralOrder) from the edge inward, each fading out in its
// turn: h = clamp(p × C × R − k).
void D2DEffectSpiralKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    WipeRow(args, y, row, [&](LONG xx, LONG yy, const Picture& pic) {
        const LONG tile = std::max<LONG>(1, std::min(pic.width, pic.height) / 8);
        const LONG columns = (pic.width + tile - 1) / tile, rows = (pic.height + tile - 1) / tile;
        const LONG k = SpiralOrder(xx / tile, yy / tile, columns, rows);
        return Clamp01(p * float(columns * rows) - float(k));
    });
}

// GradientWipe: a soft edge B = max(1, W / 4) pixels wide crosses the picture, from the left
// edge when "Left" is 0 and from the right edge when it is 1: with s the pixel centre's
// distance from that edge, h = clamp((p × (W + B) − s) / B).
void D2DEffectGradientWipeKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    const bool fromRight = Constant(args, 1) > 0.5f;
    WipeRow(args, y, row, [&](LONG xx, LONG, const Picture& pic) {
        const float band = std::max(1.f, float(pic.width) * 0.25f);
        const float cx = float(xx) + 0.5f;
        const float s = fromRight ? float(pic.width) - cx : cx;
        return Clamp01((p * (float(pic.width) + band) - s) / band);
    });
}

// ZigZag: a wipe down the picture whose edge is a zigzag of teeth P = max(2, W div 10) wide and
// A = max(1, H div 20) deep: zig(x) = A × |2 × (x mod P) / P − 1|, h = clamp(p × (H + A + 1) −
// zig(x) − y).
void D2DEffectZigZagKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float p = Constant(args, 0);
    WipeRow(args, y, row, [&](LONG xx, LONG yy, const Picture& pic) {
        const LONG tooth = std::max<LONG>(2, pic.width / 10);
        const LONG depth = std::max<LONG>(1, pic.height / 20);
        const float phase = std::fmod(float(xx) + 0.5f, float(tooth)) / float(tooth);
        const float zig = float(depth) * std::fabs(2.f * phase - 1.f);
        return Clamp01(p * float(pic.height + depth + 1) - zig - (float(yy) + 0.5f));
    });
}

LONG PixelateBlockSize(float width, LONG pictureWidth, LONG pictureHeight) {
    const double w = std::isnan(width) ? 0.0 : std::clamp(double(width), 0.0, 1.0);
    return 1 + LONG(std::floor(w * double(std::min(pictureWidth, pictureHeight)) / 10.0));
}

// Pixelate: squares of 1 + floor(Width × min(W, H) / 10) pixels from the top-left corner, each
// filled with the average of the source pixels it covers (the last ones cut by the edges).
void D2DEffectPixelateKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1ShaderImage& in = args.inputs[0];
    const Picture pic = PictureOf(in);
    const LONG size = PixelateBlockSize(Constant(args, 0), pic.width, pic.height);
    const LONG y0 = pic.top + (y - pic.top) / size * size;
    const LONG y1 = std::min(y0 + size, pic.top + pic.height);
    LONG x = args.output.left;
    while (x < args.output.right) {
        const LONG x0 = pic.left + (x - pic.left) / size * size;
        const LONG x1 = std::min(x0 + size, pic.left + pic.width);
        // Pixels outside what was rendered count as transparent, as Load has them.
        const LONG u0 = std::max(x0, in.rect.left), u1 = std::min(x1, in.rect.right);
        const LONG v0 = std::max(y0, in.rect.top), v1 = std::min(y1, in.rect.bottom);
        double sum[4] = {0, 0, 0, 0};
        for (LONG v = v0; v < v1 && in.pixels; ++v) {
            const float* p = in.pixels + std::size_t(v - in.rect.top) * in.stride +
                             std::size_t(u0 - in.rect.left) * 4;
            float rowSum[4] = {0, 0, 0, 0};
            for (LONG u = u0; u < u1; ++u, p += 4)
                for (int c = 0; c < 4; ++c)
                    rowSum[c] += p[c];
            for (int c = 0; c < 4; ++c)
                sum[c] += rowSum[c];
        }
        const double n = double((y1 - y0) * (x1 - x0));
        const LONG end = std::min(x1, args.output.right);
        for (; x < end; ++x, row += 4)
            for (int c = 0; c < 4; ++c)
                row[c] = float(sum[c] / n);
    }
}

HRESULT CD2DEffectPixelate::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                      D2D1_RECT_L* inputRects,
                                                      UINT32 inputRectsCount) const {
    if (inputRectsCount != 1)
        return E_INVALIDARG;
    D2D1_RECT_L r = *outputRect;
    const LONG w = m_picture.right - m_picture.left, h = m_picture.bottom - m_picture.top;
    if (w > 0 && h > 0) {
        const LONG size = PixelateBlockSize(GetConstants()[0], w, h);
        auto down = [&](LONG v, LONG origin) {
            return origin +
                   (v - origin >= 0 ? (v - origin) / size : -((origin - v + size - 1) / size)) *
                       size;
        };
        r.left = std::max(m_picture.left, down(r.left, m_picture.left));
        r.top = std::max(m_picture.top, down(r.top, m_picture.top));
        r.right = std::min(m_picture.right, down(r.right + size - 1, m_picture.left));
        r.bottom = std::min(m_picture.bottom, down(r.bottom + size - 1, m_picture.top));
        if (r.right <= r.left || r.bottom <= r.top)
            r = *outputRect;
    }
    inputRects[0] = r;
    return S_OK;
}

HRESULT CD2DEffectPixelate::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                                      const D2D1_RECT_L* opaque,
                                                      UINT32 inputRectCount,
                                                      D2D1_RECT_L* outputRect,
                                                      D2D1_RECT_L* outputOpaqueSubRect) {
    const HRESULT hr = CD2DCustomEffect::MapInputRectsToOutputRect(
        inputRects, opaque, inputRectCount, outputRect, outputOpaqueSubRect);
    if (SUCCEEDED(hr))
        m_picture = inputRects[0];
    return hr;
}
