/*
 * Carries two Direct2D draw transforms that clean noise from a premultiplied image, and the row
 * functions that compute their pixels on the CPU. A setter stores a field, then Set,
 * UpdateConstants and ConstantBuffer turn the fields into the Layout's Buffer for the draw info;
 * the kernels read the same struct back through ReadBuffer, so its field order binds both sides.
 * Values set before SetDrawInfo wait in the fields and are sent by it. The Layout's margin ties
 * the rectangle mapping to the reach of the kernels: widening a window means widening the margin
 * too.
 */
#include "develop/D2DTransformDenoise.h"

#include "effects/Direct2DUtils.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Turns a strength into the multiplier of the patch distance, so a larger strength gives a smaller
// factor and more smoothing. Strength 0 gives t = 0.001 and 5e8, strength 1 gives t = 0.371 and
// about 9.8. The 0.001 keeps the divisor above zero at strength 0.
float NLMFactor(float strength) {
    const float t = 0.37f * strength + 0.001f;
    return 1.f / (2.f * t * t * t);
}
// Gives a variance-like divisor, the reverse sense of NLMFactor: a larger value smooths more. With
// scale 0.1, strength 0 gives 1e-13 and strength 1 about 0.1004.
float SWAFactor(float strength, float scale) {
    const float t = strength + 0.001f;
    return t * t * t * t * scale;
}

} // namespace

template <>
DenoiseNLMLayout::Buffer CD2DTransformDenoiseBase<DenoiseNLMLayout>::ConstantBuffer() const {
    return {m_parameterA, m_parameterB, NLMFactor(m_lumaStrength), NLMFactor(m_colorStrength)};
}

template <>
DenoiseSWALayout::Buffer CD2DTransformDenoiseBase<DenoiseSWALayout>::ConstantBuffer() const {
    // The downcast holds because CD2DTransformDenoiseSWA is the one class built on this
    // instantiation. The base constructor must not call ConstantBuffer, since m_radius is not yet
    // initialised then.
    const float radius = static_cast<const CD2DTransformDenoiseSWA*>(this)->m_radius;
    return {radius,
            m_parameterA,
            m_parameterB,
            SWAFactor(m_lumaStrength, 0.1f),
            SWAFactor(m_colorStrength, 0.03f),
            0.5f};
}

template <class Layout>
CD2DTransformDenoiseBase<Layout>::CD2DTransformDenoiseBase(ID2D1EffectContext* context,
                                                           float parameterA)
    : m_parameterA(parameterA) {
    const HRESULT hr =
        LoadPixelShaderFromCustomEffectsFolder(context, Layout::kShaderId, Layout::kShaderFile);
    if (FAILED(hr))
        ReportD2DFailure(hr, Layout::kSource, __LINE__, Layout::kConstructorName);
}

template <class Layout>
HRESULT CD2DTransformDenoiseBase<Layout>::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1TransformNode>() ||
        iid == rf_uuidof<ID2D1Transform>() || iid == rf_uuidof<ID2D1DrawTransform>()) {
        *out = static_cast<ID2D1DrawTransform*>(this);
        // The caller receives a reference of its own and has to release it.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

template <class Layout>
ULONG CD2DTransformDenoiseBase<Layout>::Release() {
    if (--m_refCount == 0) {
        // The draw info is let go before the object itself.
        m_drawInfo.Reset();
        delete this;
        // A literal zero, because m_refCount no longer exists after the delete.
        return 0;
    }
    return m_refCount;
}

template <class Layout>
HRESULT CD2DTransformDenoiseBase<Layout>::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                                    D2D1_RECT_L* inputRects,
                                                                    UINT32 inputRectsCount) const {
    if (inputRectsCount != 1)
        return E_INVALIDARG;
    // The kernels read this far on all four sides. An output of 0..100 asks for -3..103 with the
    // NLM margin and -4..104 with the SWA margin.
    constexpr LONG m = Layout::kMargin;
    inputRects[0] = {outputRect->left - m, outputRect->top - m, outputRect->right + m,
                     outputRect->bottom + m};
    return S_OK;
}

template <class Layout>
HRESULT CD2DTransformDenoiseBase<Layout>::MapInputRectsToOutputRect(
    const D2D1_RECT_L* inputRects, const D2D1_RECT_L*, UINT32 inputRectCount,
    D2D1_RECT_L* outputRect, D2D1_RECT_L* outputOpaqueSubRect) {
    if (inputRectCount != 1)
        return E_INVALIDARG;
    // The output is not widened by the margin: it covers the input's rectangle, cut to the picture
    // when one is set. The outer max on right and bottom keeps the size from going negative. With
    // an input of 10..50 and a picture of 60..100, left becomes 60 and right max(60, 50) = 60, an
    // empty rectangle.
    D2D1_RECT_L out = inputRects[0];
    if (m_hasPictureRect) {
        out.left = std::max(out.left, m_pictureRect.left);
        out.top = std::max(out.top, m_pictureRect.top);
        out.right = std::max(out.left, std::min(out.right, m_pictureRect.right));
        out.bottom = std::max(out.top, std::min(out.bottom, m_pictureRect.bottom));
    }
    *outputRect = out;
    // Despite its name this keeps the clipped output rectangle, which MapInvalidRect then reports
    // whole for a change of any size. The opaque part is left empty because the result carries the
    // input's alpha.
    m_lastInputRect = out;
    *outputOpaqueSubRect = {0, 0, 0, 0};
    return S_OK;
}

template <class Layout>
HRESULT CD2DTransformDenoiseBase<Layout>::MapInvalidRect(UINT32, D2D1_RECT_L,
                                                         D2D1_RECT_L* invalidOutputRect) const {
    *invalidOutputRect = m_lastInputRect;
    return S_OK;
}

template <class Layout>
HRESULT CD2DTransformDenoiseBase<Layout>::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    // Stored ahead of the null check, so a null argument also drops the earlier draw info and
    // later setters stop writing to it.
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    if (!drawInfo)
        return E_POINTER;
    // Delivers the strengths and parameters that were set while there was no draw info.
    UpdateConstants();
    const HRESULT hr = drawInfo->SetPixelShader(Layout::kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, Layout::kSource, __LINE__, Layout::kSetDrawInfoName);
        return hr;
    }
    return S_OK;
}

template <class Layout>
HRESULT CD2DTransformDenoiseBase<Layout>::UpdateConstants() {
    if (!m_drawInfo)
        return E_FAIL;
    // The whole buffer is rebuilt for a change of one field, as the factors are derived from the
    // strengths and not stored.
    const typename Layout::Buffer buffer = ConstantBuffer();
    return m_drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(&buffer),
                                                    UINT32(sizeof buffer));
}

template <class Layout>
HRESULT CD2DTransformDenoiseBase<Layout>::Set(float* field, float value) {
    *field = value;
    // The result is not passed on: without a draw info UpdateConstants gives E_FAIL, yet the value
    // is kept in the field and SetDrawInfo sends it later.
    UpdateConstants();
    return S_OK;
}

// The member bodies live in this source file and the header declares these instantiations extern,
// so other sources link against the two made here. A new Layout needs its own line here.
template class CD2DTransformDenoiseBase<DenoiseNLMLayout>;
template class CD2DTransformDenoiseBase<DenoiseSWALayout>;

// Parameter A of 0.5 mixes the filtered colour half and half with the pixel.
CD2DTransformDenoiseNLM::CD2DTransformDenoiseNLM(ID2D1EffectContext* context)
    : CD2DTransformDenoiseBase(context, 0.5f) {}

// Parameter A of 1 replaces the pixel's colour with the filtered one.
CD2DTransformDenoiseSWA::CD2DTransformDenoiseSWA(ID2D1EffectContext* context)
    : CD2DTransformDenoiseBase(context, 1.f) {}

// --- kernels
//
// Both clean in a luma and two colour-difference channels of the unpremultiplied colour
// (Y = 0.299 R + 0.587 G + 0.114 B, U = B - Y, V = R - Y), weighting luma and colour apart,
// and keep each pixel's alpha. Transparent pixels (outside the picture) take no part. The
// result is mixed with the pixel by parameter A; parameter B weighs the pixel itself.
namespace {

// The differences u and v are left unscaled, so StoreYuv gets red and blue back by plain addition.
struct Yuv {
    float y, u, v;
};

// Colour differences below this alpha are noise of the pyramid's edge, not picture.
constexpr float kOpaqueEnough = 1.f / 4096.f;

// Divides the alpha out first, so that a half-transparent pixel compares equal to an opaque one of
// the same colour. The negated test also turns away a NaN alpha. Premultiplied (0.25, 0.1, 0.05)
// at alpha 0.5 becomes (0.5, 0.2, 0.1), hence y = 0.2783, u = -0.1783 and v = 0.2217.
inline bool ToYuv(const D2D1_VECTOR_4F& p, Yuv* out) {
    if (!(p.w > kOpaqueEnough)) {
        *out = {0.f, 0.f, 0.f};
        return false;
    }
    const float r = p.x / p.w, g = p.y / p.w, b = p.z / p.w;
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    *out = {y, b - y, r - y};
    return true;
}

inline void StoreYuv(const Yuv& c, float alpha, float* o) {
    const float r = c.y + c.v, b = c.y + c.u;
    // Solves the luma equation for green, so the three channels add up to c.y again. From y =
    // 0.2783, r = 0.5 and b = 0.1 this gives 0.1174 / 0.587 = 0.2. Clamping happens before the
    // multiplication, which keeps premultiplied colour from exceeding alpha.
    const float g = (c.y - 0.299f * r - 0.114f * b) * (1.f / 0.587f);
    o[0] = std::clamp(r, 0.f, 1.f) * alpha;
    o[1] = std::clamp(g, 0.f, 1.f) * alpha;
    o[2] = std::clamp(b, 0.f, 1.f) * alpha;
    o[3] = alpha;
}

template <class Buffer>
Buffer ReadBuffer(const D2D1ShaderArgs& args, const Buffer& fallback) {
    Buffer b = fallback;
    // A buffer shorter than the struct is ignored as a whole; fields are not filled in one by one.
    if (args.constantSize >= sizeof b)
        std::memcpy(&b, args.constants, sizeof b);
    return b;
}

// A weight exp(-x) for x >= 0; NaN and infinity weigh nothing.
inline float Weight(float x) {
    // exp(-80) is about 1.8e-35, still a normal float, so the cut-off avoids denormal results. A
    // NaN fails the comparison and takes the zero branch.
    return x < 80.f ? std::exp(-x) : 0.f;
}

// The planes of the rows a kernel row reads: Yuv and whether the pixel is picture, over the
// output's columns widened by the margin on each side.
struct RowPlanes {
    int width = 0;
    std::vector<Yuv> yuv;
    std::vector<float> valid;
    std::vector<float> alpha;

    // Row 0 and column 0 of the planes stand for (left, top). As the kernels start a margin above
    // and to the left, the output pixel i lies at row m, column i + m.
    void Load(const D2D1ShaderImage& in, LONG left, LONG top, int columns, int rows) {
        width = columns;
        yuv.resize(std::size_t(columns) * rows);
        valid.resize(yuv.size());
        alpha.resize(yuv.size());
        for (int j = 0; j < rows; ++j)
            for (int c = 0; c < columns; ++c) {
                const std::size_t at = std::size_t(j) * columns + c;
                const D2D1_VECTOR_4F p = in.Load(left + c, top + j);
                valid[at] = ToYuv(p, &yuv[at]) ? 1.f : 0.f;
                alpha[at] = p.w;
            }
    }
    std::size_t At(int row, int column) const { return std::size_t(row) * width + column; }
};

// Non-local mean: each pixel of the 5 x 5 search window weighs by how alike the 3 x 3 patches
// around it and around the pixel are (mean squared difference over the taps where both patches
// are picture), exp(-factor x distance), luma and colour each with its own factor.
constexpr int kNLMSearch = 2, kNLMPatch = 1, kNLMReach = kNLMSearch + kNLMPatch;
// The kernel reads 2 + 1 = 3 pixels out; MapOutputRectToInputRects must have asked for them.
static_assert(kNLMReach == DenoiseNLMLayout::kMargin);

void NLMRow(const D2D1ShaderArgs& args, LONG y, float* row) {
    // The fallback factors of 5e8 are what NLMFactor gives for strength 0.
    const auto k = ReadBuffer(args, DenoiseNLMLayout::Buffer{1.f, 1.f, 5e8f, 5e8f});
    const int width = int(args.output.right - args.output.left);
    constexpr int m = kNLMReach, rows = 2 * m + 1;
    const int columns = width + 2 * m;
    thread_local RowPlanes planes;
    // Kept per thread so that successive rows reuse the allocations.
    thread_local std::vector<float> colY, colC, colN, sumWY, sumY, sumWC, sumU, sumV;
    planes.Load(args.inputs[0], args.output.left - m, y - m, columns, rows);
    // These accumulate over the 25 offsets and must start at zero for the row. The column sums
    // below are only resized, because the entries read for an offset were written for that same
    // offset.
    for (auto* v : {&sumWY, &sumY, &sumWC, &sumU, &sumV})
        v->assign(std::size_t(width), 0.f);
    for (auto* v : {&colY, &colC, &colN})
        v->resize(std::size_t(columns));

    // The offset is the outer loop so that neighbouring pixels share work: a column's sum over
    // three patch rows serves up to three pixels, and a patch distance is three column sums
    // instead of nine taps.
    for (int dy = -kNLMSearch; dy <= kNLMSearch; ++dy)
        for (int dx = -kNLMSearch; dx <= kNLMSearch; ++dx) {
            const bool centre = dx == 0 && dy == 0;
            if (!centre) {
                // Column sums of the patch differences for this offset, over the patch rows.
                for (int c = kNLMSearch; c < columns - kNLMSearch; ++c) {
                    // The columns run from 2 to columns - 3, just what the pixel loop reads as c -
                    // 1 to c + 1. Adding dx stays within 0..columns - 1, and the rows m + pr + dy
                    // within 0..6.
                    float sy = 0.f, sc = 0.f, n = 0.f;
                    for (int pr = -kNLMPatch; pr <= kNLMPatch; ++pr) {
                        const std::size_t a = planes.At(m + pr, c);
                        const std::size_t b = planes.At(m + pr + dy, c + dx);
                        // One when both taps are picture, else zero. Transparent taps hold zeros
                        // in the planes and would otherwise count as black.
                        const float both = planes.valid[a] * planes.valid[b];
                        const Yuv& p = planes.yuv[a];
                        const Yuv& q = planes.yuv[b];
                        const float ey = p.y - q.y, eu = p.u - q.u, ev = p.v - q.v;
                        sy += both * ey * ey;
                        sc += both * (eu * eu + ev * ev);
                        n += both;
                    }
                    colY[std::size_t(c)] = sy, colC[std::size_t(c)] = sc, colN[std::size_t(c)] = n;
                }
            }
            for (int i = 0; i < width; ++i) {
                const int c = i + m;
                const std::size_t q = planes.At(m + dy, c + dx);
                if (planes.valid[q] == 0.f)
                    continue;
                // The pixel itself gets parameter B as its weight; at 1 it counts as much as a
                // neighbour with an identical patch.
                float wy = k.parameterB, wc = k.parameterB;
                if (!centre) {
                    const float n =
                        colN[std::size_t(c - 1)] + colN[std::size_t(c)] + colN[std::size_t(c + 1)];
                    // With both patch centres in the picture n is at least 1, so this is met only
                    // for a transparent pixel, whose sums are not used.
                    if (n <= 0.f)
                        continue;
                    const float dY =
                        colY[std::size_t(c - 1)] + colY[std::size_t(c)] + colY[std::size_t(c + 1)];
                    const float dC =
                        colC[std::size_t(c - 1)] + colC[std::size_t(c)] + colC[std::size_t(c + 1)];
                    // Dividing by n makes a mean, so patches cut by the picture's edge compare
                    // fairly. For a mean squared difference of 0.01, strength 1 gives exp(-0.098),
                    // about 0.91, and strength 0 gives zero.
                    wy = Weight(k.lumaFactor * dY / n);
                    wc = Weight(k.colorFactor * dC / n);
                }
                const Yuv& v = planes.yuv[q];
                sumWY[std::size_t(i)] += wy;
                sumY[std::size_t(i)] += wy * v.y;
                sumWC[std::size_t(i)] += wc;
                sumU[std::size_t(i)] += wc * v.u;
                sumV[std::size_t(i)] += wc * v.v;
            }
        }

    for (int i = 0; i < width; ++i) {
        const std::size_t p = planes.At(m, i + m);
        float* o = row + 4 * i;
        if (planes.valid[p] == 0.f) {
            // Loaded again from the input, as the planes hold zeros for the colour of such a
            // pixel.
            const D2D1_VECTOR_4F s = args.inputs[0].Load(args.output.left + i, y);
            o[0] = s.x, o[1] = s.y, o[2] = s.z, o[3] = s.w;
            continue;
        }
        const Yuv& s = planes.yuv[p];
        Yuv c = s;
        // The sum can be zero when parameter B is 0 and no neighbour is alike; the pixel's own
        // value then stays.
        if (sumWY[std::size_t(i)] > 0.f)
            c.y = sumY[std::size_t(i)] / sumWY[std::size_t(i)];
        if (sumWC[std::size_t(i)] > 0.f) {
            c.u = sumU[std::size_t(i)] / sumWC[std::size_t(i)];
            c.v = sumV[std::size_t(i)] / sumWC[std::size_t(i)];
        }
        const Yuv mixed{s.y + (c.y - s.y) * k.parameterA, s.u + (c.u - s.u) * k.parameterA,
                        s.v + (c.v - s.v) * k.parameterA};
        StoreYuv(mixed, planes.alpha[p], o);
    }
}

// Similarity-weighted average over the disc of the radius (at most the margin): each pixel
// weighs by a Gaussian of its distance (deviation radius x falloff) and by how alike its luma
// and its colour are, exp(-d^2 / (2 factor)) each.
void SWARow(const D2D1ShaderArgs& args, LONG y, float* row) {
    const auto k = ReadBuffer(args, DenoiseSWALayout::Buffer{4.f, 1.f, 1.f, 0.f, 0.f, 0.5f});
    const int width = int(args.output.right - args.output.left);
    constexpr int m = DenoiseSWALayout::kMargin, rows = 2 * m + 1;
    // A radius that is not finite takes the full margin; the clamp keeps the table and plane
    // indices in range.
    const int reach = std::isfinite(k.radius) ? std::clamp(int(std::ceil(k.radius)), 0, m) : m;
    // Radius 4 with falloff 0.5 gives a deviation of 2, so a pixel at distance 4 weighs exp(-16 /
    // 8), about 0.135. The lower bound avoids a division by zero.
    const float sigma = std::max(k.radius * k.spatialFalloff, 1e-3f);
    const auto inverse = [](float factor) {
        // The cap keeps the result finite, so a difference of zero still multiplies to zero and
        // weighs 1, where infinity would give NaN.
        return factor > 0.f ? std::min(0.5f / factor, 1e30f) : 1e30f;
    };
    const float iy = inverse(k.lumaFactor), ic = inverse(k.colorFactor);
    float spatial[rows][rows];
    for (int dy = -m; dy <= m; ++dy)
        for (int dx = -m; dx <= m; ++dx)
            spatial[dy + m][dx + m] =
                std::abs(dx) <= reach && std::abs(dy) <= reach && dx * dx + dy * dy <= reach * reach
                    ? std::exp(-float(dx * dx + dy * dy) / (2.f * sigma * sigma))
                    : 0.f;
    // Replaces the Gaussian's 1 at the centre by parameter B.
    spatial[m][m] = k.parameterB;
    const int columns = width + 2 * m;
    thread_local RowPlanes planes;
    planes.Load(args.inputs[0], args.output.left - m, y - m, columns, rows);
    for (int i = 0; i < width; ++i) {
        const std::size_t p = planes.At(m, i + m);
        float* o = row + 4 * i;
        if (planes.valid[p] == 0.f) {
            const D2D1_VECTOR_4F s = args.inputs[0].Load(args.output.left + i, y);
            o[0] = s.x, o[1] = s.y, o[2] = s.z, o[3] = s.w;
            continue;
        }
        const Yuv& s = planes.yuv[p];
        float wy = 0.f, sy = 0.f, wc = 0.f, su = 0.f, sv = 0.f;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const float ws = spatial[dy + m][dx + m];
                const std::size_t q = planes.At(m + dy, i + m + dx);
                // Skips the table's corners outside the disc as well as transparent pixels.
                if (ws == 0.f || planes.valid[q] == 0.f)
                    continue;
                const Yuv& v = planes.yuv[q];
                const float ey = v.y - s.y, eu = v.u - s.u, ev = v.v - s.v;
                const bool centre = dx == 0 && dy == 0;
                // At strength 1 a luma difference of 0.2 weighs exp(-0.04 x 4.98), about 0.82. The
                // same difference in colour gives about 0.51, its factor being smaller.
                const float a = centre ? ws : ws * Weight(ey * ey * iy);
                const float b = centre ? ws : ws * Weight((eu * eu + ev * ev) * ic);
                wy += a, sy += a * v.y;
                wc += b, su += b * v.u, sv += b * v.v;
            }
        Yuv c = s;
        if (wy > 0.f)
            c.y = sy / wy;
        if (wc > 0.f)
            c.u = su / wc, c.v = sv / wc;
        const Yuv mixed{s.y + (c.y - s.y) * k.parameterA, s.u + (c.u - s.u) * k.parameterA,
                        s.v + (c.v - s.v) * k.parameterA};
        StoreYuv(mixed, planes.alpha[p], o);
    }
}

} // namespace

// Writes four floats per pixel to row, starting with the pixel at args.output.left.
void D2DTransformDenoiseNLMKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    NLMRow(args, y, row);
}

void D2DTransformDenoiseSWAKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    SWARow(args, y, row);
}
