#include "platform/d2d/BuiltinEffects.h"

#include "platform/d2d/Compositing.h"
#include "platform/d2d/DrawingInputs.h"
#include "platform/d2d/FastRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rfd2d {

namespace {

constexpr float kPi = 3.14159265358979f;

template <class T, T lo, T hi>
bool InRange(const BYTE* d) {
    T v;
    std::memcpy(&v, d, sizeof v);
    return v >= lo && v <= hi;
}
bool NonNegativeFloat(const BYTE* d) {
    float v;
    std::memcpy(&v, d, sizeof v);
    return v >= 0.f && v <= 250.f;
}
bool PositiveVector2(const BYTE* d) {
    D2D1_VECTOR_2F v;
    std::memcpy(&v, d, sizeof v);
    return v.x > 0.f && v.y > 0.f;
}
bool Kernel1To100(const BYTE* d) {
    UINT32 v;
    std::memcpy(&v, d, sizeof v);
    return v >= 1 && v <= 100;
}

void ClampRow(float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        p[i] = p[i] < 0.f ? 0.f : (p[i] > 1.f ? 1.f : p[i]);
}

RectL UnionOfInputs(CEffect& e) {
    RectL r;
    for (UINT32 i = 0; i < e.GetInputCount(); ++i)
        r = r.Union(e.InputBounds(i));
    return r;
}

// --- composite and blend ----------------------------------------------------------------------

// An 8-bit bitmap below; above, an 8-bit bitmap or an image that may stream its rows.
bool CombinedInputs(CEffect& e, Combined8* c) {
    c->below = e.InputBitmap8(0, &c->belowBounds);
    c->above = e.InputBitmap8(1, &c->aboveBounds);
    if (c->below && !c->above)
        c->aboveRows = e.InputSource(1, &c->aboveBounds);
    return c->below && (c->above || c->aboveRows);
}

class CompositeKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override { return UnionOfInputs(e); }
    void Render(CEffect& e, FloatImage& out) override {
        const auto mode = e.Value<D2D1_COMPOSITE_MODE>(D2D1_COMPOSITE_PROP_MODE);
        e.RenderInput(0, out);
        const RectL area = out.Rect();
        for (UINT32 i = 1; i < e.GetInputCount(); ++i) {
            FloatImage src(area);
            e.RenderInput(i, src);
            ForRows(area.t, area.b, [&](LONG y) {
                CompositeRow(mode, src.At(area.l, y), out.At(area.l, y), area.Width());
            });
        }
    }
    bool Combined(CEffect& e, Combined8* c) override {
        if (e.GetInputCount() != 2 || e.Value<D2D1_COMPOSITE_MODE>(D2D1_COMPOSITE_PROP_MODE) !=
                                          D2D1_COMPOSITE_MODE_SOURCE_OVER)
            return false;
        c->op = Combine8::SourceOver;
        return CombinedInputs(e, c);
    }
};

class BlendKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override { return UnionOfInputs(e); }
    void Render(CEffect& e, FloatImage& out) override {
        const auto mode = e.Value<D2D1_BLEND_MODE>(D2D1_BLEND_PROP_MODE);
        const RectL area = out.Rect();
        FloatImage src(area);
        e.RenderInput(0, out);
        e.RenderInput(1, src);
        ForRows(area.t, area.b, [&](LONG y) {
            float* d = out.At(area.l, y);
            BlendRow(mode, src.At(area.l, y), d, d, area.Width(), area.l, y);
        });
    }
    bool Combined(CEffect& e, Combined8* c) override {
        switch (e.Value<D2D1_BLEND_MODE>(D2D1_BLEND_PROP_MODE)) {
        case D2D1_BLEND_MODE_SCREEN:
            c->op = Combine8::Screen;
            break;
        case D2D1_BLEND_MODE_MULTIPLY:
            c->op = Combine8::Multiply;
            break;
        case D2D1_BLEND_MODE_DARKEN:
            c->op = Combine8::Darken;
            break;
        case D2D1_BLEND_MODE_LIGHTEN:
            c->op = Combine8::Lighten;
            break;
        case D2D1_BLEND_MODE_EXCLUSION:
            c->op = Combine8::Exclusion;
            break;
        default:
            return false;
        }
        return CombinedInputs(e, c);
    }
};

// --- per-pixel kernels
// ----------------------------------------------------------------------------

class PixelKernel : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override { return e.InputBounds(0); }
    void Render(CEffect& e, FloatImage& out) override {
        e.RenderInput(0, out);
        Begin(e);
        const RectL area = out.Rect();
        ForRows(area.t, area.b, [&](LONG y) {
            float* p = out.At(area.l, y);
            for (LONG i = 0; i < area.Width(); ++i)
                Pixel(p + 4 * i);
        });
    }

protected:
    virtual void Begin(CEffect&) {}
    virtual void Pixel(float* p) const = 0;
};

class PremultiplyKernel final : public PixelKernel {
    void Pixel(float* p) const override {
        for (int c = 0; c < 3; ++c)
            p[c] *= p[3];
    }
};

class UnpremultiplyKernel final : public PixelKernel {
    void Pixel(float* p) const override {
        const float k = p[3] > 0.f ? 1.f / p[3] : 0.f;
        for (int c = 0; c < 3; ++c)
            p[c] = std::min(1.f, p[c] * k);
    }
};

class ColorMatrixKernel final : public PixelKernel {
    void Begin(CEffect& e) override {
        m_ = e.Value<D2D1_MATRIX_5X4_F>(D2D1_COLORMATRIX_PROP_COLOR_MATRIX);
        straight_ = e.Value<UINT32>(D2D1_COLORMATRIX_PROP_ALPHA_MODE) ==
                    D2D1_COLORMATRIX_ALPHA_MODE_PREMULTIPLIED;
    }
    void Pixel(float* p) const override {
        // "Premultiplied" alpha mode means the matrix works on straight colour: the effect
        // unpremultiplies first and premultiplies the result.
        float in[4] = {p[0], p[1], p[2], p[3]};
        if (straight_ && in[3] > 0.f)
            for (int c = 0; c < 3; ++c)
                in[c] /= in[3];
        float o[4];
        for (int j = 0; j < 4; ++j)
            o[j] = in[0] * m_.m[0][j] + in[1] * m_.m[1][j] + in[2] * m_.m[2][j] +
                   in[3] * m_.m[3][j] + m_.m[4][j];
        // Intermediate buffers are unsigned normalised, so values end in [0, 1] whether or not
        // the clamp property is set.
        for (float& v : o)
            v = std::clamp(v, 0.f, 1.f);
        if (straight_)
            for (int c = 0; c < 3; ++c)
                o[c] *= o[3];
        for (int c = 0; c < 4; ++c)
            p[c] = o[c];
    }
    D2D1_MATRIX_5X4_F m_{};
    bool straight_ = true;
};

// --- crop, flood, border, arithmetic ------------------------------------------------------------

class CropKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override { return e.InputBounds(0).Intersect(CropRect(e)); }
    void Render(CEffect& e, FloatImage& out) override {
        e.RenderInput(0, out);
        out.ClearOutside(CropRect(e));
    }

private:
    static RectL CropRect(CEffect& e) {
        const auto v = e.Value<D2D1_VECTOR_4F>(D2D1_CROP_PROP_RECT);
        auto rd = [](float f) {
            return LONG(std::clamp(std::lround(f), -long(kInfiniteExtent), long(kInfiniteExtent)));
        };
        return {rd(v.x), rd(v.y), rd(v.z), rd(v.w)};
    }
};

class FloodKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect&) override { return kInfiniteRect; }
    void Render(CEffect& e, FloatImage& out) override {
        const auto c = e.Value<D2D1_VECTOR_4F>(D2D1_FLOOD_PROP_COLOR);
        float px[4];
        PremultipliedColor({c.x, c.y, c.z, c.w}, 1.f, px);
        const RectL area = out.Rect();
        ForRows(area.t, area.b, [&](LONG y) {
            float* p = out.At(area.l, y);
            for (LONG i = 0; i < area.Width(); ++i)
                for (int k = 0; k < 4; ++k)
                    p[4 * i + k] = px[k];
        });
    }
};

class ArithmeticCompositeKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override {
        const auto k = e.Value<D2D1_VECTOR_4F>(D2D1_ARITHMETICCOMPOSITE_PROP_COEFFICIENTS);
        return k.w != 0.f ? kInfiniteRect : UnionOfInputs(e);
    }
    void Render(CEffect& e, FloatImage& out) override {
        const auto k = e.Value<D2D1_VECTOR_4F>(D2D1_ARITHMETICCOMPOSITE_PROP_COEFFICIENTS);
        const RectL area = out.Rect();
        FloatImage b(area);
        e.RenderInput(0, out);
        e.RenderInput(1, b);
        ForRows(area.t, area.b, [&](LONG y) {
            float* pa = out.At(area.l, y);
            const float* pb = b.At(area.l, y);
            const std::size_t n = std::size_t(area.Width()) * 4;
            for (std::size_t i = 0; i < n; ++i)
                pa[i] = k.x * pa[i] * pb[i] + k.y * pa[i] + k.z * pb[i] + k.w;
            ClampRow(pa, n);
        });
    }
};

class BorderKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override {
        const RectL in = e.InputBounds(0);
        return in.Empty() || in == kInfiniteRect ? in : kInfiniteRect;
    }
    void Render(CEffect& e, FloatImage& out) override {
        const RectL in = e.InputBounds(0);
        if (in.Empty() || in == kInfiniteRect) {
            e.RenderInput(0, out);
            return;
        }
        const auto mx = e.Value<UINT32>(D2D1_BORDER_PROP_EDGE_MODE_X);
        const auto my = e.Value<UINT32>(D2D1_BORDER_PROP_EDGE_MODE_Y);
        const RectL area = out.Rect();
        if (area.Intersect(in) == in) {
            // The input is rendered in place and the border folded from it: every pixel outside
            // reads one inside.
            e.RenderInput(0, out);
            ForRows(in.t, in.b, [&](LONG y) {
                float* o = out.At(area.l, y);
                const auto fold = [&](LONG from, LONG to) {
                    for (LONG x = from; x < to; ++x)
                        std::memcpy(o + 4 * (x - area.l), out.At(Fold(x, in.l, in.r, mx), y),
                                    4 * sizeof(float));
                };
                fold(area.l, in.l);
                fold(in.r, area.r);
            });
            const auto copyRows = [&](LONG from, LONG to) {
                ForRows(from, to, [&](LONG y) {
                    std::memcpy(out.At(area.l, y), out.At(area.l, Fold(y, in.t, in.b, my)),
                                std::size_t(area.Width()) * 4 * sizeof(float));
                });
            };
            copyRows(area.t, in.t);
            copyRows(in.b, area.b);
            return;
        }
        FloatImage src(in);
        e.RenderInput(0, src);
        // Inside the input every mode reads the pixel itself: those columns are one copy.
        const LONG inL = std::clamp(in.l, area.l, area.r), inR = std::clamp(in.r, inL, area.r);
        ForRows(area.t, area.b, [&](LONG y) {
            const LONG sy = Fold(y, in.t, in.b, my);
            float* o = out.At(area.l, y);
            const auto fold = [&](LONG from, LONG to) {
                for (LONG x = from; x < to; ++x) {
                    const float* s = src.At(Fold(x, in.l, in.r, mx), sy);
                    for (int c = 0; c < 4; ++c)
                        o[4 * (x - area.l) + c] = s[c];
                }
            };
            fold(area.l, inL);
            if (inL < inR)
                std::memcpy(o + 4 * (inL - area.l), src.At(inL, sy),
                            std::size_t(inR - inL) * 4 * sizeof(float));
            fold(inR, area.r);
        });
    }

private:
    static LONG Fold(LONG v, LONG lo, LONG hi, UINT32 mode) {
        const LONG n = hi - lo;
        LONG t = v - lo;
        if (mode == D2D1_BORDER_EDGE_MODE_WRAP)
            return lo + ((t % n) + n) % n;
        if (mode == D2D1_BORDER_EDGE_MODE_MIRROR) {
            t = ((t % (2 * n)) + 2 * n) % (2 * n);
            return lo + (t < n ? t : 2 * n - 1 - t);
        }
        return std::clamp(v, lo, hi - 1);
    }
};

// --- resampling: scale and affine transform -----------------------------------------------------

// Taps of a 1-D resampler: out index i reads weights[i] at source positions first[i]....
struct Taps {
    std::vector<LONG> first;
    std::vector<int> count;
    std::vector<float> weights; // count[i] per output, laid out contiguously
    std::vector<std::size_t> offset;
};

float FilterWeight(D2D1_INTERPOLATION_MODE mode, float x) {
    x = std::fabs(x);
    switch (mode) {
    case D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR:
        return x < 0.5f ? 1.f : 0.f;
    case D2D1_INTERPOLATION_MODE_CUBIC:
    case D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC:
        // Catmull-Rom.
        if (x < 1.f)
            return 1.5f * x * x * x - 2.5f * x * x + 1.f;
        if (x < 2.f)
            return -0.5f * x * x * x + 2.5f * x * x - 4.f * x + 2.f;
        return 0.f;
    default:
        return x < 1.f ? 1.f - x : 0.f;
    }
}
float FilterSupport(D2D1_INTERPOLATION_MODE mode) {
    switch (mode) {
    case D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR:
        return 0.5f;
    case D2D1_INTERPOLATION_MODE_CUBIC:
    case D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC:
        return 2.f;
    default:
        return 1.f;
    }
}

// Output pixels [o0, o1) of x' = (x - c) * s + c; source taps limited to [lo, hi) (hard) or
// free (soft: the source is transparent outside).
Taps MakeTaps(LONG o0, LONG o1, float s, float c, D2D1_INTERPOLATION_MODE mode, LONG lo, LONG hi,
              bool hard) {
    Taps t;
    // Widen the kernel when shrinking so that every source pixel contributes (no aliasing); the
    // plain modes stay point-like, as their names promise.
    const bool widen = s < 1.f && (mode == D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC ||
                                   mode == D2D1_INTERPOLATION_MODE_MULTI_SAMPLE_LINEAR ||
                                   mode == D2D1_INTERPOLATION_MODE_ANISOTROPIC);
    const float stretch = widen ? 1.f / s : 1.f;
    const float support = FilterSupport(mode) * stretch;
    for (LONG o = o0; o < o1; ++o) {
        const float centre = (o + 0.5f - c) / s + c; // in source coordinates
        LONG a = LONG(std::floor(centre - support));
        LONG b = LONG(std::ceil(centre + support));
        if (hard) {
            a = std::max(a, lo);
            b = std::min(b, hi);
        }
        t.first.push_back(a);
        t.offset.push_back(t.weights.size());
        float sum = 0.f;
        int n = 0;
        for (LONG x = a; x < b; ++x, ++n) {
            const float w = FilterWeight(mode, (x + 0.5f - centre) / stretch);
            t.weights.push_back(w);
            sum += w;
        }
        // Normalise so that a flat image stays flat; with hard borders this also renormalises
        // at the edges instead of fading them.
        if (sum != 0.f)
            for (int i = 0; i < n; ++i)
                t.weights[t.offset.back() + std::size_t(i)] /= sum;
        t.count.push_back(n);
    }
    return t;
}

RectL ScaledRect(const RectL& in, D2D1_VECTOR_2F s, D2D1_VECTOR_2F c) {
    if (in.Empty() || in == kInfiniteRect)
        return in;
    return {LONG(std::floor((in.l - c.x) * s.x + c.x)), LONG(std::floor((in.t - c.y) * s.y + c.y)),
            LONG(std::ceil((in.r - c.x) * s.x + c.x)), LONG(std::ceil((in.b - c.y) * s.y + c.y))};
}

// std::clamp(alpha, 0, 1) and each colour's std::clamp(colour, 0, that), NaN and signed zeros
// included: max(0, x) keeps x when it is NaN or a zero, min(hi, x) likewise.
inline void ClampPremultiplied(const float* in, float* out) {
#if defined(__SSE2__)
    const __m128 v = _mm_loadu_ps(in);
    const __m128 a =
        _mm_min_ps(_mm_set1_ps(1.f), _mm_max_ps(_mm_setzero_ps(), _mm_shuffle_ps(v, v, 0xFF)));
    const __m128 c = _mm_min_ps(a, _mm_max_ps(_mm_setzero_ps(), v));
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(alphaLane, a), _mm_andnot_ps(alphaLane, c)));
#else
    out[3] = std::clamp(in[3], 0.f, 1.f);
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = std::clamp(in[ch], 0.f, out[3]);
#endif
}

class ScaleKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override {
        const auto s = e.Value<D2D1_VECTOR_2F>(D2D1_SCALE_PROP_SCALE);
        const auto c = e.Value<D2D1_VECTOR_2F>(D2D1_SCALE_PROP_CENTER_POINT);
        const RectL r = ScaledRect(e.InputBounds(0), s, c);
        // A soft border lets the filter spill one tap beyond the scaled edge.
        return e.Value<UINT32>(D2D1_SCALE_PROP_BORDER_MODE) == D2D1_BORDER_MODE_HARD
                   ? r
                   : (r.Empty() || r == kInfiniteRect ? r : r.Inflate(2, 2));
    }
    void Render(CEffect& e, FloatImage& out) override {
        // A strong reduction (a coarse copy) reads most of its input for any part of its small
        // output: it is made whole once per drawing and each band cuts its part from it.
        const auto s = e.Value<D2D1_VECTOR_2F>(D2D1_SCALE_PROP_SCALE);
        DrawingInputs* const drawing = DrawingInputs::Current();
        const RectL whole = Bounds(e);
        if (drawing && s.x * s.y <= 1.f / 16.f && !whole.Empty() && !(whole == kInfiniteRect) &&
            !(out.Rect().Intersect(whole) == whole)) {
            CopyKept(
                drawing->Find(&e, ~1u, whole, [&](FloatImage& made) { RenderScaled(e, made); }),
                out);
            return;
        }
        RenderScaled(e, out);
    }

private:
    void RenderScaled(CEffect& e, FloatImage& out) {
        const auto s = e.Value<D2D1_VECTOR_2F>(D2D1_SCALE_PROP_SCALE);
        const auto c = e.Value<D2D1_VECTOR_2F>(D2D1_SCALE_PROP_CENTER_POINT);
        const auto mode = e.Value<D2D1_INTERPOLATION_MODE>(D2D1_SCALE_PROP_INTERPOLATION_MODE);
        const bool hard = e.Value<UINT32>(D2D1_SCALE_PROP_BORDER_MODE) == D2D1_BORDER_MODE_HARD;
        const RectL area = out.Rect();
        const RectL inBounds = e.InputBounds(0);
        const RectL valid = Bounds(e).Intersect(area);
        if (valid.Empty() || inBounds.Empty()) {
            out.Clear();
            return;
        }
        const Taps tx = MakeTaps(valid.l, valid.r, s.x, c.x, mode, inBounds.l, inBounds.r, hard);
        const Taps ty = MakeTaps(valid.t, valid.b, s.y, c.y, mode, inBounds.t, inBounds.b, hard);
        // Source area read by the taps.
        LONG sx0 = tx.first.front(), sx1 = sx0, sy0 = ty.first.front(), sy1 = sy0;
        for (std::size_t i = 0; i < tx.first.size(); ++i) {
            sx0 = std::min(sx0, tx.first[i]);
            sx1 = std::max(sx1, tx.first[i] + tx.count[i]);
        }
        for (std::size_t i = 0; i < ty.first.size(); ++i) {
            sy0 = std::min(sy0, ty.first[i]);
            sy1 = std::max(sy1, ty.first[i] + ty.count[i]);
        }
        RectL srcRect{sx0, sy0, std::max(sx1, sx0 + 1), std::max(sy1, sy0 + 1)};
        // An input the drawing keeps whole is read where it lies instead of copied out.
        const FloatImage* const kept = e.KeptInput(0, srcRect);
        FloatImage own;
        if (!kept) {
            own = FloatImage(srcRect);
            e.RenderInput(0, own);
        }
        const FloatImage& src = kept ? *kept : own;
        // Horizontal pass into the valid columns, every source row.
        FloatImage mid(RectL{valid.l, srcRect.t, valid.r, srcRect.b});
        ForRows(srcRect.t, srcRect.b, [&](LONG y) {
            float* o = mid.At(valid.l, y);
            for (LONG i = 0; i < valid.Width(); ++i) {
                float acc[4] = {0, 0, 0, 0};
                const float* w = tx.weights.data() + tx.offset[std::size_t(i)];
                const float* p = src.At(tx.first[std::size_t(i)], y);
                for (int k = 0; k < tx.count[std::size_t(i)]; ++k)
                    for (int ch = 0; ch < 4; ++ch)
                        acc[ch] += w[k] * p[4 * k + ch];
                for (int ch = 0; ch < 4; ++ch)
                    o[4 * i + ch] = acc[ch];
            }
        });
        if (!(valid == area))
            out.ClearOutside(valid);
        ForRows(valid.t, valid.b, [&](LONG y) {
            const std::size_t j = std::size_t(y - valid.t);
            float* o = out.At(valid.l, y);
            const std::size_t n = std::size_t(valid.Width()) * 4;
            // The taps summed in order from zero by the weighted rows (vector blocks that keep
            // their sums in registers over every tap, the row written once).
            thread_local std::vector<const float*> rows;
            rows.resize(std::size_t(ty.count[j]));
            for (std::size_t k = 0; k < rows.size(); ++k)
                rows[k] = mid.At(valid.l, ty.first[j] + LONG(k));
            WeightedRows(rows.data(), ty.weights.data() + ty.offset[j], rows.size(), o, n);
            // Cubic lobes may overshoot: alpha into [0, 1], colour into [0, alpha].
            for (std::size_t q = 0; q < n; q += 4)
                ClampPremultiplied(o + q, o + q);
        });
    }
};

RectL MapBounds(const Projective& m, const RectL& in) {
    if (in.Empty() || in == kInfiniteRect)
        return in;
    double box[4];
    m.MapCorners(in.l, in.t, in.r, in.b, box);
    auto cl = [](double v) {
        return std::clamp(v, double(-kInfiniteExtent), double(kInfiniteExtent));
    };
    return {LONG(std::floor(cl(box[0]) + 1e-4)), LONG(std::floor(cl(box[1]) + 1e-4)),
            LONG(std::ceil(cl(box[2]) - 1e-4)), LONG(std::ceil(cl(box[3]) - 1e-4))};
}

class AffineKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override {
        const RectL r = MapBounds(Matrix(e), e.InputBounds(0));
        return Soft(e) && !r.Empty() && !(r == kInfiniteRect) ? r.Inflate(1, 1) : r;
    }
    void Render(CEffect& e, FloatImage& out) override {
        const RectL area = out.Rect();
        const RectL in = e.InputBounds(0);
        Projective inv;
        if (in.Empty() || !Matrix(e).Invert(&inv)) {
            out.Clear();
            return;
        }
        const bool soft = Soft(e);
        // The input region the output area reads, with a margin for the filter taps.
        RectL need = MapBounds(inv, area).Inflate(3, 3).Intersect(soft ? in.Inflate(2, 2) : in);
        if (need.Empty()) {
            out.Clear();
            return;
        }
        FloatImage src(need);
        e.RenderInput(0, src);
        const SampleFn sample = SamplerFor(
            e.Value<D2D1_INTERPOLATION_MODE>(D2D1_2DAFFINETRANSFORM_PROP_INTERPOLATION_MODE));
        // Soft edges fade into the transparent margin; hard edges stop at the input's edge.
        const RectL reach = soft ? need : in.Intersect(need);
        const float lo_x = float(soft ? in.l - 1 : in.l), hi_x = float(soft ? in.r + 1 : in.r);
        const float lo_y = float(soft ? in.t - 1 : in.t), hi_y = float(soft ? in.b + 1 : in.b);
        if (MapsCentreOntoCentre(inv) && !IsCubic(e)) {
            // Each sample lands on a source pixel's centre, where the nearest and the bilinear
            // samplers give that pixel as it is: it is copied, without the taps.
            ForRows(area.t, area.b, [&](LONG y) {
                float* o = out.At(area.l, y);
                const float sy = float((y + 0.5) * inv.m[1][1] + inv.m[2][1]);
                const bool row = sy >= lo_y && sy < hi_y;
                const LONG iy = ClampL(LONG(std::floor(sy - 0.5f)), reach.t, reach.b - 1);
                for (LONG x = area.l; x < area.r; ++x) {
                    const float sx = float((x + 0.5) * inv.m[0][0] + inv.m[2][0]);
                    float* px = o + 4 * (x - area.l);
                    if (!row || sx < lo_x || sx >= hi_x) {
                        px[0] = px[1] = px[2] = px[3] = 0.f;
                        continue;
                    }
                    const LONG ix = ClampL(LONG(std::floor(sx - 0.5f)), reach.l, reach.r - 1);
                    std::copy_n(src.At(ix, iy), 4, px);
                }
            });
            return;
        }
        ForRows(area.t, area.b, [&](LONG y) {
            float* o = out.At(area.l, y);
            for (LONG x = area.l; x < area.r; ++x) {
                double u, v, w;
                inv.Map(x + 0.5, y + 0.5, &u, &v, &w);
                const float sx = float(u / w), sy = float(v / w);
                float* px = o + 4 * (x - area.l);
                if (sx < lo_x || sx >= hi_x || sy < lo_y || sy >= hi_y) {
                    px[0] = px[1] = px[2] = px[3] = 0.f;
                    continue;
                }
                sample(src, reach, sx, sy, px);
            }
        });
    }

private:
    static Projective Matrix(CEffect& e) {
        return Projective::From3x2(
            e.Value<D2D1_MATRIX_3X2_F>(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX));
    }
    static bool Soft(CEffect& e) {
        return e.Value<UINT32>(D2D1_2DAFFINETRANSFORM_PROP_BORDER_MODE) == D2D1_BORDER_MODE_SOFT;
    }
    static bool IsCubic(CEffect& e) {
        const auto mode =
            e.Value<D2D1_INTERPOLATION_MODE>(D2D1_2DAFFINETRANSFORM_PROP_INTERPOLATION_MODE);
        return mode == D2D1_INTERPOLATION_MODE_CUBIC ||
               mode == D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC;
    }
    // A shift by whole pixels, mirrored or not on either axis (the view's upright turn).
    static bool MapsCentreOntoCentre(const Projective& m) {
        const auto whole = [](double v) { return std::abs(v) < 1e6 && v == std::floor(v); };
        return std::abs(m.m[0][0]) == 1 && std::abs(m.m[1][1]) == 1 && m.m[0][1] == 0 &&
               m.m[1][0] == 0 && m.m[0][2] == 0 && m.m[1][2] == 0 && m.m[2][2] == 1 &&
               whole(m.m[2][0]) && whole(m.m[2][1]);
    }
};

// --- blurs and morphology ------------------------------------------------------------------------

// Values whose first one starts a cache line, in memory kept from one use to the next.
template <class T>
class LineAlignedValues {
public:
    T* Take(std::size_t count) {
        constexpr std::size_t kSlack = 64 / sizeof(T);
        if (values_.size() < count + kSlack)
            values_.resize(count + kSlack);
        const auto at = reinterpret_cast<std::uintptr_t>(values_.data());
        return values_.data() + ((64 - at % 64) % 64) / sizeof(T);
    }

private:
    std::vector<T> values_;
};

// The fixed-point blur's rows, kept per thread; a blur drawn while another on the same thread
// is making its rows takes buffers of its own.
struct FixedBlurBuffers {
    LineAlignedValues<UINT16> ring, line;
    LineAlignedValues<float> out;
    bool busy = false;
    class Use {
    public:
        explicit Use(FixedBlurBuffers& b) : b_(b) { b_.busy = true; }
        ~Use() { b_.busy = false; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        FixedBlurBuffers& b_;
    };
};

FixedBlurBuffers& ThreadBuffers() {
    thread_local FixedBlurBuffers buffers;
    return buffers;
}

class GaussianBlurKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override {
        const RectL in = e.InputBounds(0);
        if (Hard(e) || in.Empty() || in == kInfiniteRect)
            return in;
        const LONG r = LONG(GaussianWeights(Sigma(e)).size() / 2);
        return in.Inflate(r, r);
    }
    void Render(CEffect& e, FloatImage& out) override {
        const std::vector<float> w = GaussianWeights(Sigma(e));
        const LONG r = LONG(w.size() / 2);
        const RectL area = out.Rect();
        const RectL valid = Bounds(e).Intersect(area);
        if (r == 0 || valid.Empty()) {
            e.RenderInput(0, out);
            if (!valid.Empty() && Hard(e))
                out.ClearOutside(valid);
            return;
        }
        // Taps outside the input read transparent black (the input renders so outside its
        // bounds); a hard border only keeps the output inside the input's rectangle.
        if (Speed(e) && Sigma(e) >= kCoarseFrom) {
            RenderCoarse(e, valid, out);
            return;
        }
        // An input the drawing keeps whole is read where it lies instead of copied out.
        const RectL reach = valid.Inflate(r, r).Intersect(e.InputBounds(0));
        const FloatImage* const kept = reach.Empty() ? nullptr : e.KeptInput(0, reach);
        FloatImage own;
        if (!kept) {
            own = FloatImage(valid.Inflate(r, r));
            e.RenderInput(0, own);
        }
        if (!(valid == area))
            out.ClearOutside(valid);
        BlurStrips(kept ? *kept : own, w, valid, out);
    }

    // Row by row: each row of the input is blurred along x once, into a ring of the rows the
    // vertical taps need, so that the intermediates stay in the cache; four output rows share
    // each pass over the ring. The sums are those of Render. Only over the blurred area and with
    // an input that makes single rows cheaply.
    bool RenderRows(CEffect& e, const RectL& area, const RowSink& sink) override {
        const std::vector<float> w = GaussianWeights(Sigma(e));
        const LONG r = LONG(w.size() / 2);
        // A blur for speed takes the cells of Render.
        if (r == 0 || !(Bounds(e).Intersect(area) == area) || area.Empty() || !e.InputIsBitmap(0) ||
            (Speed(e) && Sigma(e) >= kCoarseFrom))
            return false;
        // 8-bit rows load straight from the bitmap; others render through it.
        RectL bounds8;
        IRfBitmap* const bits8 = e.InputBitmap8(0, &bounds8);
        if (bits8 && FixedBlurActive())
            return RenderRowsFixed(w, area, *bits8, bounds8, sink);
        const std::size_t m = std::size_t(area.Width()) * 4, taps = w.size();
        constexpr LONG kRows = 4;
        const LONG ringRows = LONG(taps) + kRows - 1;
        std::vector<float> ring(std::size_t(ringRows) * m), out(kRows * m);
        const LONG first = area.t - r;
        auto slot = [&](LONG y) { return ring.data() + std::size_t((y - first) % ringRows) * m; };
        const RectL lineRect{area.l - r, first, area.r + r, first + 1};
        FloatImage line(lineRect);
        LONG next = first;
        auto blurRowsUpTo = [&](LONG last) {
            for (; next <= last; ++next) {
                line.Reshape(lineRect.Offset(0, next - first));
                if (bits8) {
                    const RectL in = line.Rect().Intersect(bounds8);
                    line.ClearOutside(in);
                    if (!in.Empty())
                        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED,
                                bits8->ReadPixels() + std::size_t(next) * bits8->Pitch() +
                                    std::size_t(in.l) * 4,
                                in.Width(), line.At(in.l, next));
                } else {
                    e.RenderInput(0, line);
                }
                WeightedTaps(line.At(area.l - r, next), 4, w.data(), taps, slot(next), m);
            }
        };
        std::vector<const float*> rows(static_cast<std::size_t>(ringRows));
        for (LONG y = area.t; y < area.b;) {
            const LONG count = std::min(kRows, area.b - y);
            blurRowsUpTo(y + count - 1 + r);
            for (LONG i = 0; i < LONG(taps) + count - 1; ++i)
                rows[std::size_t(i)] = slot(y - r + i);
            if (count == kRows) {
                float* outs[kRows] = {out.data(), out.data() + m, out.data() + 2 * m,
                                      out.data() + 3 * m};
                WeightedRows4(rows.data(), w.data(), taps, outs, m);
            } else {
                for (LONG j = 0; j < count; ++j)
                    WeightedRows(rows.data() + j, w.data(), taps, out.data() + std::size_t(j) * m,
                                 m);
            }
            for (LONG j = 0; j < count; ++j)
                sink.rows(y + j, out.data() + std::size_t(j) * m);
            y += count;
        }
        return true;
    }

private:
    // The blur of src (transparent outside its rectangle) into valid of out, in column strips of
    // kStrip values: each strip's rows are blurred along x into a ring of the rows its vertical
    // taps need, which four output rows at a time then read while it is in the cache. Going
    // down whole columns of a full-size intermediate instead, every output row read each of
    // its taps' rows from beyond the first-level cache. The sums are those of WeightedTaps
    // along x, then down.
    static void BlurStrips(const FloatImage& src, const std::vector<float>& w, const RectL& valid,
                           FloatImage& out) {
        constexpr std::size_t kStrip = 128;
        constexpr LONG kRows = 4;
        const LONG r = LONG(w.size() / 2);
        const std::size_t m = std::size_t(valid.Width()) * 4, taps = w.size();
        const LONG strips = LONG((m + kStrip - 1) / kStrip);
        const LONG height = valid.Height();
        // Tall areas are cut across as well, for parts enough to share out evenly, each piece
        // blurring its 2r rows of margin along x again: at most a quarter more of that pass.
        const LONG wanted = 8 * rfpar::ThreadCount();
        const LONG runs = std::clamp<LONG>((wanted + strips - 1) / strips, 1,
                                           std::max<LONG>(1, height / std::max<LONG>(64, 8 * r)));
        const LONG runRows = (height + runs - 1) / runs;
        const LONG ringRows = LONG(taps) + kRows - 1;
        // Rows a whole number of cache lines and one more apart: at a power of two, the ring's
        // rows would all fall into a few sets of the first-level cache.
        constexpr std::size_t kRingStride = kStrip + 16;
        rfpar::ForEachPart(int(strips * runs), [&](int part) {
            thread_local LineAlignedValues<float> kept, padded;
            thread_local std::vector<const float*> rows;
            float* const ring = kept.Take(std::size_t(ringRows) * kRingStride);
            rows.resize(std::size_t(ringRows));
            const LONG s = part % strips;
            const LONG y0 = valid.t + (part / strips) * runRows;
            const LONG y1 = std::min(valid.b, y0 + runRows);
            const std::size_t offset = std::size_t(s) * kStrip;
            const std::size_t width = std::min(kStrip, m - offset);
            const LONG first = y0 - r;
            // The pixels the strip's taps along x read on each row.
            const LONG x0 = valid.l - r + LONG(offset / 4);
            const LONG span = LONG(width / 4) + 2 * r;
            const auto slot = [&](LONG y) {
                return ring + std::size_t((y - first) % ringRows) * kRingStride;
            };
            LONG next = first;
            for (LONG y = y0; y < y1;) {
                const LONG count = std::min(kRows, y1 - y);
                for (; next <= y + count - 1 + r; ++next)
                    WeightedTaps(Segment(src, x0, next, span, padded), 4, w.data(), taps,
                                 slot(next), width);
                for (LONG i = 0; i < LONG(taps) + count - 1; ++i)
                    rows[std::size_t(i)] = slot(y - r + i);
                float* outs[kRows] = {};
                for (LONG j = 0; j < count; ++j)
                    outs[j] = out.At(valid.l, y + j) + offset;
                if (count == kRows)
                    WeightedRows4(rows.data(), w.data(), taps, outs, width);
                else
                    for (LONG j = 0; j < count; ++j)
                        WeightedRows(rows.data() + j, w.data(), taps, outs[j], width);
                y += count;
            }
        });
    }

    // Pixels [x0, x0 + span) of row y of src, where they lie when src holds them all, else
    // copied into padded with transparent black around what it holds.
    static const float* Segment(const FloatImage& src, LONG x0, LONG y, LONG span,
                                LineAlignedValues<float>& padded) {
        const RectL& have = src.Rect();
        if (y >= have.t && y < have.b && x0 >= have.l && x0 + span <= have.r)
            return src.At(x0, y);
        float* const line = padded.Take(std::size_t(span) * 4);
        std::fill(line, line + std::size_t(span) * 4, 0.f);
        const LONG from = std::max(x0, have.l), to = std::min(x0 + span, have.r);
        if (y >= have.t && y < have.b && from < to)
            std::copy(src.At(from, y), src.At(to, y), line + std::size_t(from - x0) * 4);
        return line;
    }

    // RenderRows over an 8-bit bitmap in 16-bit fixed point.
    static bool RenderRowsFixed(const std::vector<float>& wf, const RectL& area, IRfBitmap& bits,
                                const RectL& bounds, const RowSink& sink) {
        const std::vector<UINT16> w = FixedWeights(wf);
        const LONG r = LONG(w.size() / 2);
        const std::size_t m = std::size_t(area.Width()) * 4, taps = w.size();
        constexpr LONG kRows = 8;
        const LONG ringRows = LONG(taps) + kRows - 1;
        // The ring's rows start on cache lines (a vector load across two lines costs two), and
        // its memory stays with the thread from chunk to chunk (no fresh pages to clear each
        // time).
        const std::size_t stride = (m + 31) & ~std::size_t(31);
        FixedBlurBuffers own;
        FixedBlurBuffers& kept = ThreadBuffers();
        FixedBlurBuffers& buffers = kept.busy ? own : kept;
        const FixedBlurBuffers::Use use(buffers);
        UINT16* const ring = buffers.ring.Take(std::size_t(ringRows) * stride);
        UINT16* const line = buffers.line.Take(m + 8 * std::size_t(r));
        float* const out = buffers.out.Take(kRows * m);
        const LONG first = area.t - r;
        auto slot = [&](LONG y) { return ring + std::size_t((y - first) % ringRows) * stride; };
        LONG next = first;
        auto blurRowsUpTo = [&](LONG last) {
            for (; next <= last; ++next) {
                const RectL want{area.l - r, next, area.r + r, next + 1};
                const RectL in = want.Intersect(bounds);
                UINT16* const lineEnd = line + m + 8 * std::size_t(r);
                if (in.Empty()) {
                    std::fill(line, lineEnd, UINT16(0));
                } else {
                    std::fill(line, line + 4 * (in.l - want.l), UINT16(0));
                    std::fill(line + 4 * (in.r - want.l), lineEnd, UINT16(0));
                    WidenBgra8(bits.ReadPixels() + std::size_t(next) * bits.Pitch() +
                                   std::size_t(in.l) * 4,
                               in.Width(), line + 4 * (in.l - want.l));
                }
                // The row a batch on is fetched from memory during this one's pass: its loads
                // then find it in the cache instead of waiting on memory row after row.
                const LONG ahead = next + kRows;
                const bool fetch = ahead >= bounds.t && ahead < bounds.b;
                FixedTaps(line, w.data(), taps, slot(next), m,
                          fetch ? bits.ReadPixels() + std::size_t(ahead) * bits.Pitch() +
                                      4 * std::size_t(bounds.l)
                                : nullptr,
                          fetch ? 4 * std::size_t(bounds.Width()) : 0);
            }
        };
        std::vector<const UINT16*> rows(static_cast<std::size_t>(ringRows));
        for (LONG y = area.t; y < area.b;) {
            const LONG count = std::min(kRows, area.b - y);
            blurRowsUpTo(y + count - 1 + r);
            for (LONG i = 0; i < LONG(taps) + count - 1; ++i)
                rows[std::size_t(i)] = slot(y - r + i);
            if (sink.bytes) {
                BYTE* outs[kRows] = {};
                for (LONG j = 0; j < count; ++j)
                    outs[j] = sink.bytes(y + j);
                FixedRowsToBgra8(rows.data(), w.data(), taps, outs, m, int(count));
                if (sink.written)
                    for (LONG j = 0; j < count; ++j)
                        sink.written(y + j);
                y += count;
                continue;
            }
            float* outs[kRows];
            for (LONG j = 0; j < kRows; ++j)
                outs[j] = out + std::size_t(j) * m;
            FixedRowsToFloat(rows.data(), w.data(), taps, outs, m, int(count));
            for (LONG j = 0; j < count; ++j)
                sink.rows(y + j, outs[j]);
            y += count;
        }
        return true;
    }

    static float Sigma(CEffect& e) {
        return e.Value<float>(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION);
    }
    static bool Speed(CEffect& e) {
        return e.Value<UINT32>(D2D1_GAUSSIANBLUR_PROP_OPTIMIZATION) ==
               D2D1_GAUSSIANBLUR_OPTIMIZATION_SPEED;
    }
    // Optimised for speed, a wide blur is made over the means of d x d cells (d an eighth of
    // the deviation) and interpolated back: the cells and the interpolation spread it by about
    // d / 2, taken off the deviation the cells are blurred by. Within about half an 8-bit level
    // of the full blur, at a cost that hardly grows with the deviation. The cells lie at
    // multiples of d in the image's own coordinates and cover the whole output, made once per
    // drawing: every band, and every drawing of any part, reads the same cells.
    static constexpr float kCoarseFrom = 16.f;
    static constexpr LONG kCoarseWholeSide = 16384;
    static LONG FloorDiv(LONG a, LONG d) { return a >= 0 ? a / d : -((d - 1 - a) / d); }
    void RenderCoarse(CEffect& e, const RectL& valid, FloatImage& out) {
        const float sigma = Sigma(e);
        const LONG d = std::max<LONG>(2, LONG(sigma / 8.f));
        const RectL bounds = Bounds(e);
        const bool whole = !(bounds == kInfiniteRect) && bounds.Width() <= kCoarseWholeSide &&
                           bounds.Height() <= kCoarseWholeSide;
        const RectL reach = whole ? bounds : valid;
        // The cells whose centres the bilinear taps of reach's pixel centres fall between.
        const RectL cells{FloorDiv(reach.l, d) - 1, FloorDiv(reach.t, d) - 1,
                          FloorDiv(reach.r - 1, d) + 2, FloorDiv(reach.b - 1, d) + 2};
        const auto make = [&](FloatImage& blurred) { BlurCells(e, sigma, d, blurred); };
        DrawingInputs* const drawing = whole ? DrawingInputs::Current() : nullptr;
        FloatImage own;
        if (!drawing) {
            own = FloatImage(cells);
            make(own);
        }
        const FloatImage& blurred = drawing ? drawing->Find(&e, ~1u, cells, make) : own;
        if (!(valid == out.Rect()))
            out.ClearOutside(valid);
        const float step = 1.f / float(d);
        ForRows(valid.t, valid.b, [&](LONG y) {
            float* o = out.At(valid.l, y);
            const float v = (float(y) + 0.5f) * step;
            for (LONG x = valid.l; x < valid.r; ++x, o += 4)
                SampleBilinear(blurred, cells, (float(x) + 0.5f) * step, v, o);
        });
    }
    // The means of the d x d cells around blurred's rectangle (cell (i, j) holds the pixels
    // [i d, i d + d) x [j d, j d + d) of the input, transparent outside it), blurred.
    static void BlurCells(CEffect& e, float sigma, LONG d, FloatImage& blurred) {
        const std::vector<float> w = GaussianWeights(
            std::sqrt(std::max(sigma * sigma - 0.25f * float(d * d), 1.f)) / float(d));
        const LONG rc = LONG(w.size() / 2);
        const RectL cr = blurred.Rect();
        const RectL mr = cr.Inflate(rc, rc);
        FloatImage means(mr);
        // Cell rows in pieces, each rendering only its own rows of the input, on this thread
        // (which the drawing's kept inputs are found from); the means in parallel.
        const LONG rowsPerPiece = std::max<LONG>(1, 256 / d);
        const float n = float(d * d);
        for (LONG j0 = mr.t; j0 < mr.b; j0 += rowsPerPiece) {
            const LONG j1 = std::min(mr.b, j0 + rowsPerPiece);
            FloatImage src(RectL{mr.l * d, j0 * d, mr.r * d, j1 * d});
            e.RenderInput(0, src);
            rfpar::ForEach(j0, j1, LONG(1), [&](LONG j) {
                float* o = means.At(mr.l, j);
                for (LONG i = mr.l; i < mr.r; ++i, o += 4) {
                    float sum[4] = {0, 0, 0, 0};
                    for (LONG y = j * d; y < j * d + d; ++y) {
                        const float* q = src.At(i * d, y);
                        for (LONG x = 0; x < d; ++x, q += 4)
                            for (int c = 0; c < 4; ++c)
                                sum[c] += q[c];
                    }
                    for (int c = 0; c < 4; ++c)
                        o[c] = sum[c] / n;
                }
            });
        }
        const LONG cw = cr.Width();
        FloatImage mid(RectL{cr.l, mr.t, cr.r, mr.b});
        ForRows(mr.t, mr.b, [&](LONG y) {
            WeightedTaps(means.At(cr.l - rc, y), 4, w.data(), w.size(), mid.At(cr.l, y),
                         std::size_t(cw) * 4);
        });
        ForRows(cr.t, cr.b, [&](LONG y) {
            WeightedTaps(mid.At(cr.l, y - rc), std::ptrdiff_t(mid.Stride()), w.data(), w.size(),
                         blurred.At(cr.l, y), std::size_t(cw) * 4);
        });
    }
    static bool Hard(CEffect& e) {
        return e.Value<UINT32>(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE) == D2D1_BORDER_MODE_HARD;
    }
};

class DirectionalBlurKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override {
        const RectL in = e.InputBounds(0);
        if (Hard(e) || in.Empty() || in == kInfiniteRect)
            return in;
        const LONG r = LONG(GaussianWeights(Sigma(e)).size() / 2) + 1;
        return in.Inflate(r, r);
    }
    void Render(CEffect& e, FloatImage& out) override {
        const std::vector<float> w = GaussianWeights(Sigma(e));
        const LONG r = LONG(w.size() / 2);
        const RectL area = out.Rect();
        const RectL valid = Bounds(e).Intersect(area);
        if (r == 0 || valid.Empty()) {
            e.RenderInput(0, out);
            if (!valid.Empty() && Hard(e))
                out.ClearOutside(valid);
            return;
        }
        const float angle = e.Value<float>(D2D1_DIRECTIONALBLUR_PROP_ANGLE) * kPi / 180.f;
        // Angles turn counter-clockwise on screen, where y grows downwards.
        const float dx = std::cos(angle), dy = -std::sin(angle);
        const RectL srcRect = valid.Inflate(r + 2, r + 2);
        FloatImage src(srcRect);
        e.RenderInput(0, src);
        if (!(valid == area))
            out.ClearOutside(valid);
        ForRows(valid.t, valid.b, [&](LONG y) {
            float* o = out.At(valid.l, y);
            for (LONG x = valid.l; x < valid.r; ++x) {
                float acc[4] = {0, 0, 0, 0};
                for (LONG k = -r; k <= r; ++k) {
                    float s[4];
                    SampleBilinear(src, srcRect, x + 0.5f + k * dx, y + 0.5f + k * dy, s);
                    const float wk = w[std::size_t(k + r)];
                    for (int c = 0; c < 4; ++c)
                        acc[c] += wk * s[c];
                }
                for (int c = 0; c < 4; ++c)
                    o[4 * (x - valid.l) + c] = acc[c];
            }
        });
    }

private:
    static float Sigma(CEffect& e) {
        return e.Value<float>(D2D1_DIRECTIONALBLUR_PROP_STANDARD_DEVIATION);
    }
    static bool Hard(CEffect& e) {
        return e.Value<UINT32>(D2D1_DIRECTIONALBLUR_PROP_BORDER_MODE) == D2D1_BORDER_MODE_HARD;
    }
};

// Erode takes the minimum, dilate the maximum, of each channel over a width x height window
// centred on the pixel (an even size reaches one pixel further right or down).
class MorphologyKernel final : public EffectKernel {
public:
    RectL Bounds(CEffect& e) override {
        const RectL in = e.InputBounds(0);
        if (!Dilate(e) || in.Empty() || in == kInfiniteRect)
            return in;
        const LONG w = LONG(e.Value<UINT32>(D2D1_MORPHOLOGY_PROP_WIDTH));
        const LONG h = LONG(e.Value<UINT32>(D2D1_MORPHOLOGY_PROP_HEIGHT));
        return {in.l - w / 2, in.t - h / 2, in.r + (w - 1) / 2, in.b + (h - 1) / 2};
    }
    void Render(CEffect& e, FloatImage& out) override {
        const LONG w = LONG(e.Value<UINT32>(D2D1_MORPHOLOGY_PROP_WIDTH));
        const LONG h = LONG(e.Value<UINT32>(D2D1_MORPHOLOGY_PROP_HEIGHT));
        const bool dilate = Dilate(e);
        const LONG left = (w - 1) / 2, right = w / 2, up = (h - 1) / 2, down = h / 2;
        const RectL area = out.Rect();
        const RectL srcRect{area.l - left, area.t - up, area.r + right, area.b + down};
        FloatImage src(srcRect);
        e.RenderInput(0, src);
        auto pick = [dilate](float a, float b) { return dilate ? std::max(a, b) : std::min(a, b); };
        FloatImage mid(RectL{area.l, srcRect.t, area.r, srcRect.b});
        ForRows(srcRect.t, srcRect.b, [&](LONG y) {
            float* o = mid.At(area.l, y);
            for (LONG x = area.l; x < area.r; ++x) {
                const float* p = src.At(x - left, y);
                float acc[4] = {p[0], p[1], p[2], p[3]};
                for (LONG k = 1; k < w; ++k)
                    for (int c = 0; c < 4; ++c)
                        acc[c] = pick(acc[c], p[4 * k + c]);
                for (int c = 0; c < 4; ++c)
                    o[4 * (x - area.l) + c] = acc[c];
            }
        });
        ForRows(area.t, area.b, [&](LONG y) {
            float* o = out.At(area.l, y);
            const std::size_t n = std::size_t(area.Width()) * 4;
            const float* first = mid.At(area.l, y - up);
            std::copy(first, first + n, o);
            for (LONG k = 1; k < h; ++k) {
                const float* p = mid.At(area.l, y - up + k);
                for (std::size_t q = 0; q < n; ++q)
                    o[q] = pick(o[q], p[q]);
            }
        });
    }

private:
    static bool Dilate(CEffect& e) {
        return e.Value<UINT32>(D2D1_MORPHOLOGY_PROP_MODE) == D2D1_MORPHOLOGY_MODE_DILATE;
    }
};

// --- the table of built-in effects ---------------------------------------------------------------

struct BuiltinEntry {
    CLSID id;
    UINT32 inputs;
    std::function<std::vector<PropertySlot>()> properties;
    std::function<std::unique_ptr<EffectKernel>()> kernel;
};

template <class K>
std::unique_ptr<EffectKernel> Make() {
    return std::make_unique<K>();
}

const std::vector<BuiltinEntry>& Builtins() {
    static const std::vector<BuiltinEntry> table = [] {
        using T = D2D1_PROPERTY_TYPE;
        const UINT32 linear = D2D1_INTERPOLATION_MODE_LINEAR;
        const UINT32 soft = D2D1_BORDER_MODE_SOFT;
        std::vector<BuiltinEntry> t;
        t.push_back({CLSID_D2D1Composite, 2,
                     [] {
                         return std::vector{MakeSlot(L"Mode", T::D2D1_PROPERTY_TYPE_ENUM,
                                                     UINT32(D2D1_COMPOSITE_MODE_SOURCE_OVER),
                                                     &InRange<UINT32, 0, 12>)};
                     },
                     &Make<CompositeKernel>});
        t.push_back({CLSID_D2D1Blend, 2,
                     [] {
                         return std::vector{MakeSlot(L"Mode", T::D2D1_PROPERTY_TYPE_ENUM,
                                                     UINT32(D2D1_BLEND_MODE_MULTIPLY),
                                                     &InRange<UINT32, 0, 25>)};
                     },
                     &Make<BlendKernel>});
        t.push_back({CLSID_D2D1Premultiply, 1, [] { return std::vector<PropertySlot>{}; },
                     &Make<PremultiplyKernel>});
        t.push_back({CLSID_D2D1UnPremultiply, 1, [] { return std::vector<PropertySlot>{}; },
                     &Make<UnpremultiplyKernel>});
        t.push_back(
            {CLSID_D2D1Scale, 1,
             [=] {
                 return std::vector{
                     MakeSlot(L"Scale", T::D2D1_PROPERTY_TYPE_VECTOR2, D2D1_VECTOR_2F{1, 1},
                              &PositiveVector2),
                     MakeSlot(L"CenterPoint", T::D2D1_PROPERTY_TYPE_VECTOR2, D2D1_VECTOR_2F{0, 0}),
                     MakeSlot(L"InterpolationMode", T::D2D1_PROPERTY_TYPE_ENUM, linear,
                              &InRange<UINT32, 0, 5>),
                     MakeSlot(L"BorderMode", T::D2D1_PROPERTY_TYPE_ENUM, soft,
                              &InRange<UINT32, 0, 1>),
                     MakeSlot(L"Sharpness", T::D2D1_PROPERTY_TYPE_FLOAT, 0.f)};
             },
             &Make<ScaleKernel>});
        t.push_back({CLSID_D2D12DAffineTransform, 1,
                     [=] {
                         return std::vector{
                             MakeSlot(L"InterpolationMode", T::D2D1_PROPERTY_TYPE_ENUM, linear,
                                      &InRange<UINT32, 0, 5>),
                             MakeSlot(L"BorderMode", T::D2D1_PROPERTY_TYPE_ENUM, soft,
                                      &InRange<UINT32, 0, 1>),
                             MakeSlot(L"TransformMatrix", T::D2D1_PROPERTY_TYPE_MATRIX_3X2,
                                      D2D1::IdentityMatrix()),
                             MakeSlot(L"Sharpness", T::D2D1_PROPERTY_TYPE_FLOAT, 0.f)};
                     },
                     &Make<AffineKernel>});
        t.push_back({CLSID_D2D1GaussianBlur, 1,
                     [=] {
                         return std::vector{
                             MakeSlot(L"StandardDeviation", T::D2D1_PROPERTY_TYPE_FLOAT, 3.f,
                                      &NonNegativeFloat),
                             MakeSlot(L"Optimization", T::D2D1_PROPERTY_TYPE_ENUM,
                                      UINT32(D2D1_GAUSSIANBLUR_OPTIMIZATION_BALANCED),
                                      &InRange<UINT32, 0, 2>),
                             MakeSlot(L"BorderMode", T::D2D1_PROPERTY_TYPE_ENUM, soft,
                                      &InRange<UINT32, 0, 1>)};
                     },
                     &Make<GaussianBlurKernel>});
        t.push_back({CLSID_D2D1DirectionalBlur, 1,
                     [=] {
                         return std::vector{
                             MakeSlot(L"StandardDeviation", T::D2D1_PROPERTY_TYPE_FLOAT, 3.f,
                                      &NonNegativeFloat),
                             MakeSlot(L"Angle", T::D2D1_PROPERTY_TYPE_FLOAT, 0.f),
                             MakeSlot(L"Optimization", T::D2D1_PROPERTY_TYPE_ENUM,
                                      UINT32(D2D1_GAUSSIANBLUR_OPTIMIZATION_BALANCED),
                                      &InRange<UINT32, 0, 2>),
                             MakeSlot(L"BorderMode", T::D2D1_PROPERTY_TYPE_ENUM, soft,
                                      &InRange<UINT32, 0, 1>)};
                     },
                     &Make<DirectionalBlurKernel>});
        t.push_back(
            {CLSID_D2D1Morphology, 1,
             [] {
                 return std::vector{
                     MakeSlot(L"Mode", T::D2D1_PROPERTY_TYPE_ENUM,
                              UINT32(D2D1_MORPHOLOGY_MODE_ERODE), &InRange<UINT32, 0, 1>),
                     MakeSlot(L"Width", T::D2D1_PROPERTY_TYPE_UINT32, UINT32(1), &Kernel1To100),
                     MakeSlot(L"Height", T::D2D1_PROPERTY_TYPE_UINT32, UINT32(1), &Kernel1To100)};
             },
             &Make<MorphologyKernel>});
        t.push_back({CLSID_D2D1ColorMatrix, 1,
                     [] {
                         D2D1_MATRIX_5X4_F identity{};
                         for (int i = 0; i < 4; ++i)
                             identity.m[i][i] = 1.f;
                         return std::vector{
                             MakeSlot(L"ColorMatrix", T::D2D1_PROPERTY_TYPE_MATRIX_5X4, identity),
                             MakeSlot(L"AlphaMode", T::D2D1_PROPERTY_TYPE_ENUM,
                                      UINT32(D2D1_COLORMATRIX_ALPHA_MODE_PREMULTIPLIED),
                                      &InRange<UINT32, 1, 2>),
                             MakeSlot(L"ClampOutput", T::D2D1_PROPERTY_TYPE_BOOL, BOOL(FALSE))};
                     },
                     &Make<ColorMatrixKernel>});
        t.push_back({CLSID_D2D1Crop, 1,
                     [] {
                         const float inf = float(kInfiniteExtent);
                         return std::vector{MakeSlot(L"Rect", T::D2D1_PROPERTY_TYPE_VECTOR4,
                                                     D2D1_VECTOR_4F{-inf, -inf, inf, inf}),
                                            MakeSlot(L"BorderMode", T::D2D1_PROPERTY_TYPE_ENUM,
                                                     UINT32(D2D1_BORDER_MODE_SOFT),
                                                     &InRange<UINT32, 0, 1>)};
                     },
                     &Make<CropKernel>});
        t.push_back({CLSID_D2D1Flood, 0,
                     [] {
                         return std::vector{MakeSlot(L"Color", T::D2D1_PROPERTY_TYPE_VECTOR4,
                                                     D2D1_VECTOR_4F{0, 0, 0, 1})};
                     },
                     &Make<FloodKernel>});
        t.push_back({CLSID_D2D1ArithmeticComposite, 2,
                     [] {
                         return std::vector{
                             MakeSlot(L"Coefficients", T::D2D1_PROPERTY_TYPE_VECTOR4,
                                      D2D1_VECTOR_4F{1, 0, 0, 0}),
                             MakeSlot(L"ClampOutput", T::D2D1_PROPERTY_TYPE_BOOL, BOOL(FALSE))};
                     },
                     &Make<ArithmeticCompositeKernel>});
        t.push_back({CLSID_D2D1Border, 1,
                     [] {
                         return std::vector{
                             MakeSlot(L"EdgeModeX", T::D2D1_PROPERTY_TYPE_ENUM,
                                      UINT32(D2D1_BORDER_EDGE_MODE_CLAMP), &InRange<UINT32, 0, 2>),
                             MakeSlot(L"EdgeModeY", T::D2D1_PROPERTY_TYPE_ENUM,
                                      UINT32(D2D1_BORDER_EDGE_MODE_CLAMP), &InRange<UINT32, 0, 2>)};
                     },
                     &Make<BorderKernel>});
        return t;
    }();
    return table;
}

} // namespace

std::vector<float> GaussianWeights(float sigma) {
    if (!(sigma > 0.f))
        return {1.f};
    const LONG r = LONG(std::ceil(3.f * sigma));
    std::vector<float> w(std::size_t(2 * r + 1));
    double sum = 0;
    for (LONG k = -r; k <= r; ++k) {
        const double v = std::exp(-double(k) * k / (2.0 * sigma * sigma));
        w[std::size_t(k + r)] = float(v);
        sum += v;
    }
    for (float& v : w)
        v = float(v / sum);
    return w;
}

bool MakeBuiltinEffect(REFCLSID classId, ID2D1Factory1* factory, CEffect** effect) {
    for (const BuiltinEntry& b : Builtins()) {
        if (b.id == classId) {
            *effect = MakeCom<CEffect>(factory, b.properties(), b.inputs, b.kernel()).Detach();
            return true;
        }
    }
    return false;
}

} // namespace rfd2d
