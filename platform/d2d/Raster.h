// Internal raster basics of the drawing engine: integer rectangles, premultiplied float RGBA
// images with pooled storage, pixel-format row conversion and samplers.
#pragma once

#include "platform/d2d/D2DTypes.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace rfd2d {

struct RectL {
    LONG l = 0, t = 0, r = 0, b = 0;
    LONG Width() const { return r > l ? r - l : 0; }
    LONG Height() const { return b > t ? b - t : 0; }
    bool Empty() const { return r <= l || b <= t; }
    RectL Intersect(const RectL& o) const {
        return {std::max(l, o.l), std::max(t, o.t), std::min(r, o.r), std::min(b, o.b)};
    }
    RectL Union(const RectL& o) const {
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return {std::min(l, o.l), std::min(t, o.t), std::max(r, o.r), std::max(b, o.b)};
    }
    RectL Inflate(LONG dx, LONG dy) const { return {l - dx, t - dy, r + dx, b + dy}; }
    RectL Offset(LONG dx, LONG dy) const { return {l + dx, t + dy, r + dx, b + dy}; }
    bool operator==(const RectL&) const = default;
};
// The extent of images without edges (a flood); large enough for any bitmap, small enough that
// arithmetic on it does not overflow.
constexpr LONG kInfiniteExtent = 1 << 26;
constexpr RectL kInfiniteRect{-kInfiniteExtent, -kInfiniteExtent, kInfiniteExtent, kInfiniteExtent};
inline D2D1_RECT_L ToRectL(const RectL& r) {
    return {r.l, r.t, r.r, r.b};
}
inline RectL FromRectL(const D2D1_RECT_L& r) {
    return {r.left, r.top, r.right, r.bottom};
}
// The pixels a float rectangle touches.
RectL OuterPixels(const D2D1_RECT_F& r);

// A straight colour as a premultiplied pixel, its channels and opacity clamped into [0, 1].
inline void PremultipliedColor(const D2D1_COLOR_F& c, float opacity, float* out) {
    const float a = std::clamp(c.a, 0.f, 1.f) * std::clamp(opacity, 0.f, 1.f);
    out[0] = std::clamp(c.r, 0.f, 1.f) * a;
    out[1] = std::clamp(c.g, 0.f, 1.f) * a;
    out[2] = std::clamp(c.b, 0.f, 1.f) * a;
    out[3] = a;
}

// Premultiplied RGBA float pixels over rect. Storage comes from a process-wide pool so that the
// intermediate images of effect graphs are reused from frame to frame.
class FloatImage {
public:
    FloatImage() = default;
    explicit FloatImage(const RectL& rect);
    FloatImage(FloatImage&&) noexcept = default;
    // The storage held before goes back to the pool, as at destruction.
    FloatImage& operator=(FloatImage&& other) noexcept;
    ~FloatImage();

    const RectL& Rect() const { return rect_; }
    std::size_t Stride() const { return stride_; }
    // The pixel at column x of row y (absolute coordinates inside Rect()).
    float* At(LONG x, LONG y) { return data_.get() + (y - rect_.t) * stride_ + (x - rect_.l) * 4; }
    const float* At(LONG x, LONG y) const {
        return data_.get() + (y - rect_.t) * stride_ + (x - rect_.l) * 4;
    }
    float* Data() { return data_.get(); }
    const float* Data() const { return data_.get(); }
    void Clear();
    // Moves the image to rect, keeping its storage when it is large enough (contents undefined).
    void Reshape(const RectL& rect);
    // Transparent everywhere outside inner.
    void ClearOutside(const RectL& inner);

private:
    RectL rect_;
    std::size_t stride_ = 0;
    std::size_t capacity_ = 0;
    std::unique_ptr<float[]> data_;
};

// Row conversion between a bitmap's storage and premultiplied float RGBA. Alpha-ignore formats
// load as opaque; A8 loads as black with that alpha.
UINT32 BytesPerPixel(DXGI_FORMAT format);
bool IsSupportedFormat(DXGI_FORMAT format);
void LoadRow(DXGI_FORMAT format, D2D1_ALPHA_MODE alpha, const BYTE* src, LONG count, float* dst);
void StoreRow(DXGI_FORMAT format, const float* src, LONG count, BYTE* dst);

// Samplers over a float image at continuous positions (pixel centres at +0.5); taps are clamped
// into clampRect (a sub-rectangle of the image), so edges repeat their outermost pixel.
void SampleNearest(const FloatImage& img, const RectL& clampRect, float x, float y, float* out);
void SampleBilinear(const FloatImage& img, const RectL& clampRect, float x, float y, float* out);
void SampleCubic(const FloatImage& img, const RectL& clampRect, float x, float y, float* out);
using SampleFn = void (*)(const FloatImage&, const RectL&, float, float, float*);

inline LONG ClampL(LONG v, LONG lo, LONG hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
// The four taps of bilinear sampling at (x, y), clamped into cr, and the fractions between them.
struct BilinearTaps {
    LONG xa, xb, ya, yb;
    float ax, ay;
    BilinearTaps(const RectL& cr, float x, float y) {
        const float fx = x - 0.5f, fy = y - 0.5f;
        const float x0f = fx < 0.f ? float(LONG(fx) - (float(LONG(fx)) != fx)) : float(LONG(fx));
        const float y0f = fy < 0.f ? float(LONG(fy) - (float(LONG(fy)) != fy)) : float(LONG(fy));
        ax = fx - x0f, ay = fy - y0f;
        const LONG x0 = LONG(x0f), y0 = LONG(y0f);
        xa = ClampL(x0, cr.l, cr.r - 1), xb = ClampL(x0 + 1, cr.l, cr.r - 1);
        ya = ClampL(y0, cr.t, cr.b - 1), yb = ClampL(y0 + 1, cr.t, cr.b - 1);
    }
};
// The bilinear sampler for inner loops (SampleBilinear is this, out of line).
inline void BilinearAt(const FloatImage& img, const RectL& cr, float x, float y, float* out) {
    const BilinearTaps q(cr, x, y);
    const float* p00 = img.At(q.xa, q.ya);
    const float* p10 = img.At(q.xb, q.ya);
    const float* p01 = img.At(q.xa, q.yb);
    const float* p11 = img.At(q.xb, q.yb);
    for (int c = 0; c < 4; ++c) {
        const float top = p00[c] + (p10[c] - p00[c]) * q.ax;
        const float bottom = p01[c] + (p11[c] - p01[c]) * q.ax;
        out[c] = top + (bottom - top) * q.ay;
    }
}
// Bilinear sampling of 8-bit pixels in 16-bit integers, as the vector rows do it (pmulhrsw), so
// that every path gives the same bytes: the taps carry 7 bits of fraction, each lerp adds the
// difference times a Q15 weight rounded, and the sample is rounded to a byte at the end. Each
// rounding is worth at most a 256th of a step and the weights a 65536th, so the byte lies within
// one step of the exact bilinear value's rounding.
inline int BilinearWeight(float fraction) {
    return std::min(int(fraction * 32768.f), 32767);
}
inline int LerpQ7(int a, int b, int w) {
    return a + (((((b - a) * w) >> 14) + 1) >> 1);
}
inline int BilinearByte(int p00, int p10, int p01, int p11, int wx, int wy) {
    const int top = LerpQ7(p00 << 7, p10 << 7, wx), bottom = LerpQ7(p01 << 7, p11 << 7, wx);
    return (LerpQ7(top, bottom, wy) + 64) >> 7;
}
// Bilinear sampling over 8-bit BGRA rows (row 0 at base) read in place, times opacity k: the
// sampled bytes (BilinearByte) scaled once by k / 255. An opaque source's alpha is k.
inline void BilinearAt8(const BYTE* base, std::size_t pitch, bool opaque, const RectL& cr, float x,
                        float y, float k, float* out) {
    const BilinearTaps q(cr, x, y);
    const int wx = BilinearWeight(q.ax), wy = BilinearWeight(q.ay);
    const BYTE* ra = base + std::size_t(q.ya) * pitch;
    const BYTE* rb = base + std::size_t(q.yb) * pitch;
    const BYTE* p00 = ra + std::size_t(q.xa) * 4;
    const BYTE* p10 = ra + std::size_t(q.xb) * 4;
    const BYTE* p01 = rb + std::size_t(q.xa) * 4;
    const BYTE* p11 = rb + std::size_t(q.xb) * 4;
    const float scale = (1.f / 255.f) * k;
    constexpr int kFrom[4] = {2, 1, 0, 3};
    for (int c = 0; c < 4; ++c) {
        const int i = kFrom[c];
        out[c] = float(BilinearByte(p00[i], p10[i], p01[i], p11[i], wx, wy)) * scale;
    }
    if (opaque)
        out[3] = k;
}
SampleFn SamplerFor(D2D1_INTERPOLATION_MODE mode);

// A projective 3x3 map in row-vector form: (x, y, 1) * M = (X, Y, W).
struct Projective {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static Projective From3x2(const D2D1_MATRIX_3X2_F& a);
    // The plane z = 0 of a 4x4 transform: rows 1, 2, 4 and columns 1, 2, 4.
    static Projective From4x4(const D2D1_MATRIX_4X4_F& a);
    Projective Then(const Projective& next) const;
    bool Invert(Projective* out) const;
    void Map(double x, double y, double* ox, double* oy, double* ow) const;
    // box := {min x, min y, max x, max y} of the rectangle's mapped corners; false when a corner
    // lies on or behind the eye (w <= 1e-9), where the box means nothing.
    bool MapCorners(double l, double t, double r, double b, double* box) const;
};

} // namespace rfd2d
