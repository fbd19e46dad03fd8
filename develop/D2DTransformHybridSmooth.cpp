/*
 * Smooths a picture (input 0) with the help of a guide image (input 1), as a Direct2D draw
 * transform with a luminance and an RGB shader and matching CPU row kernels. SetRadius and
 * SetDrawInfo hand over the radius as a single float constant, which the kernels read back and
 * round up to whole pixels. MapOutputRectToInputRects rounds the same way, so the guide area it
 * asks for covers the taps. A CPU row is split into a left border, a vector span and a remainder,
 * and the scalar and vector code have to agree where they meet.
 */
#include "develop/D2DTransformHybridSmooth.h"

#include "develop/HybridSmoothRows.h"
#include "effects/Direct2DUtils.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr char kFile[] = "D2DTransformHybridSmooth.cpp";

} // namespace

CD2DTransformHybridSmooth::CD2DTransformHybridSmooth(ID2D1EffectContext* context) {
    // Without a context no shader is loaded and nothing is reported.
    if (!context)
        return;
    HRESULT hr = LoadPixelShaderFromCustomEffectsFolder(context, kShaderId, kShaderFile);
    if (FAILED(hr))
        ReportD2DFailure(hr, kFile, 22, "CD2DTransformHybridSmooth::CD2DTransformHybridSmooth");
    // Tried even when the first load failed; the numbers 22 and 23 tell the two reports apart.
    hr = LoadPixelShaderFromCustomEffectsFolder(context, kShaderIdRGB, kShaderFileRGB);
    if (FAILED(hr))
        ReportD2DFailure(hr, kFile, 23, "CD2DTransformHybridSmooth::CD2DTransformHybridSmooth");
}

// NaN and values below 1 become 1, so the outer guide taps lie at least one pixel away. Before
// SetDrawInfo the value is just stored, and is sent from there.
void CD2DTransformHybridSmooth::SetRadius(float radius) {
    m_radius = std::isnan(radius) ? 1.f : std::max(1.f, radius);
    if (m_drawInfo)
        m_drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(&m_radius), 4);
}

HRESULT CD2DTransformHybridSmooth::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1DrawTransform>() ||
        iid == rf_uuidof<ID2D1Transform>() || iid == rf_uuidof<ID2D1TransformNode>()) {
        *out = static_cast<ID2D1DrawTransform*>(this);
        // Adds the reference that the caller must release.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CD2DTransformHybridSmooth::Release() {
    if (--m_refCount == 0) {
        delete this;
        // The count went with the object, hence the literal.
        return 0;
    }
    return m_refCount;
}

HRESULT CD2DTransformHybridSmooth::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                             D2D1_RECT_L* inputRects,
                                                             UINT32 inputRectsCount) const {
    if (inputRectsCount != 2)
        return E_INVALIDARG;
    // The picture is read at the pixel itself, the guide up to k away. A radius of 2.3 gives k =
    // 3, so an output of 0..100 needs the guide over -3..103.
    const LONG k = LONG(std::ceil(m_radius));
    inputRects[0] = *outputRect;
    inputRects[1] = {outputRect->left - k, outputRect->top - k, outputRect->right + k,
                     outputRect->bottom + k};
    return S_OK;
}

HRESULT CD2DTransformHybridSmooth::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                                             const D2D1_RECT_L*,
                                                             UINT32 inputRectCount,
                                                             D2D1_RECT_L* outputRect,
                                                             D2D1_RECT_L* outputOpaqueSubRect) {
    if (inputRectCount != 2)
        return E_INVALIDARG;
    // The guide's rectangle has no say in the output's extent. The picture's is remembered for
    // MapInvalidRect, which reports all of it for a change in either input.
    m_inputRect = inputRects[0];
    *outputRect = inputRects[0];
    *outputOpaqueSubRect = {0, 0, 0, 0};
    return S_OK;
}

HRESULT CD2DTransformHybridSmooth::MapInvalidRect(UINT32, D2D1_RECT_L,
                                                  D2D1_RECT_L* invalidOutputRect) const {
    *invalidOutputRect = m_inputRect;
    return S_OK;
}

HRESULT CD2DTransformHybridSmooth::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    // A null argument clears the kept draw info too, after which SetRadius no longer writes to it.
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    if (!drawInfo)
        return E_POINTER;
    drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(&m_radius), 4);
    drawInfo->SetCached(m_cached ? TRUE : FALSE);
    // The mode is turned into a shader here, when the draw info arrives.
    const HRESULT hr = drawInfo->SetPixelShader(m_luminanceMode ? kShaderId : kShaderIdRGB,
                                                D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr))
        ReportD2DFailure(hr, kFile, 75, "CD2DTransformHybridSmooth::SetDrawInfo");
    return hr;
}

// --- kernels
namespace {

struct Colour {
    float r, g, b;
};

Colour Unpremultiplied(const D2D1_VECTOR_4F& p) {
    // Avoids the division by zero; the callers skip such pixels beforehand.
    if (p.w <= 0.f)
        return {0.f, 0.f, 0.f};
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

// The weights add up to 1, so adding one amount to all three channels moves the luma by that
// amount.
float Luma(const Colour& c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// Differences below this are texture and are smoothed; well above it they are edges and kept.
constexpr float kEdgeScale = 0.08f;

// Pixels [from, to) of row y by the general rows.
template <bool Luminance>
void SmoothPixels(const D2D1ShaderArgs& args, LONG y, LONG k, LONG from, LONG to, float* row) {
    // The pixel's own position comes first, and the strict comparison below lets it win a tie.
    const LONG offsets[5][2] = {{0, 0}, {-k, 0}, {k, 0}, {0, -k}, {0, k}};
    for (LONG x = from; x < to; ++x) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(x, y);
        float* o = row + 4 * (x - args.output.left);
        if (p.w <= 0.f) {
            o[0] = o[1] = o[2] = o[3] = 0.f;
            continue;
        }
        const Colour s = Unpremultiplied(p);
        Colour best{};
        // Negative means that no guide pixel has been accepted yet; real distances are zero or
        // more.
        float bestDistance = -1.f;
        for (const auto& d : offsets) {
            const D2D1_VECTOR_4F gp = args.inputs[1].Load(x + d[0], y + d[1]);
            // A transparent guide pixel would otherwise compete as black.
            if (gp.w <= 0.f)
                continue;
            const Colour g = Unpremultiplied(gp);
            const float distance =
                Luminance
                    ? std::fabs(Luma(g) - Luma(s))
                    : std::max({std::fabs(g.r - s.r), std::fabs(g.g - s.g), std::fabs(g.b - s.b)});
            if (bestDistance < 0.f || distance < bestDistance)
                best = g, bestDistance = distance;
        }
        Colour out = s;
        // When all five guide pixels are transparent, the pixel keeps its colour.
        if (bestDistance >= 0.f) {
            const float q = bestDistance / kEdgeScale;
            // The weight is 1 at distance 0, about 0.61 at 0.08 and 0.011 at 0.24. For a luma of
            // 0.5 and a guide of 0.54, q = 0.5 and w is about 0.88, so the luma moves to about
            // 0.535.
            const float w = std::exp(-0.5f * q * q);
            if (Luminance) {
                const float shift = (Luma(best) - Luma(s)) * w;
                out = {s.r + shift, s.g + shift, s.b + shift};
            } else {
                out = {s.r + (best.r - s.r) * w, s.g + (best.g - s.g) * w,
                       s.b + (best.b - s.b) * w};
            }
        }
        o[0] = std::clamp(out.r, 0.f, 1.f) * p.w;
        o[1] = std::clamp(out.g, 0.f, 1.f) * p.w;
        o[2] = std::clamp(out.b, 0.f, 1.f) * p.w;
        o[3] = p.w;
    }
}

// The address of (x, y) in an input's rendered rectangle.
const float* At(const D2D1ShaderImage& image, LONG x, LONG y) {
    // The stride counts floats, four to a pixel. The point must lie inside image.rect, as nothing
    // is checked here.
    return image.pixels + std::size_t(y - image.rect.top) * image.stride +
           std::size_t(x - image.rect.left) * 4;
}

// Of the guide at the pixel and at the radius across and down, the one closest to the pixel
// (the guide from the pixel's own side of an edge), then the pixel pulled towards it as far as
// it is alike. The luminance form moves the luminance only and keeps the colour differences.
// Vector rows take the span whose pixels and guide pixels were all rendered.
template <bool Luminance>
void HybridSmoothRow(const D2D1ShaderArgs& args, LONG y, float* row) {
    float radius = 1.f;
    if (args.constantSize >= 4)
        std::memcpy(&radius, args.constants, 4);
    // Must round as MapOutputRectToInputRects does, or the taps would leave the requested area. A
    // NaN radius yields 1, since the comparison in max fails.
    const LONG k = LONG(std::ceil(std::max(1.f, radius)));
    LONG x = args.output.left;
    const LONG end = args.output.right;
    const D2D1ShaderImage& in = args.inputs[0];
    const D2D1ShaderImage& guide = args.inputs[1];
    // The rows y - k and y + k of the guide must both be rendered; y itself lies between them.
    if (HybridSmoothVectorRows() && in.pixels && guide.pixels && y >= in.rect.top &&
        y < in.rect.bottom && y - k >= guide.rect.top && y + k < guide.rect.bottom) {
        // Keeps the taps at x - k and x + k inside the guide. With all rectangles 0..100 and k = 3
        // the span is 3..97; pixels 0 to 2 go to the scalar call before it.
        const LONG from = std::max({x, in.rect.left, guide.rect.left + k});
        const LONG to = std::min({end, in.rect.right, guide.rect.right - k});
        if (from < to) {
            SmoothPixels<Luminance>(args, y, k, x, from, row);
            const float* const guides[5] = {At(guide, from, y), At(guide, from - k, y),
                                            At(guide, from + k, y), At(guide, from, y - k),
                                            At(guide, from, y + k)};
            // The return value is taken as the number of pixels done, so x moves to the first one
            // still to be drawn.
            x = from + LONG(HybridSmoothRowAvx2(At(in, from, y), guides, to - from, Luminance,
                                                row + 4 * (from - args.output.left)));
        }
    }
    // Finishes what the vector row left and the right border, or draws the entire row when the
    // vector path was not taken.
    SmoothPixels<Luminance>(args, y, k, x, end, row);
}

} // namespace

// Compares by luma and shifts the three channels equally.
void D2DTransformHybridSmoothKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    HybridSmoothRow<true>(args, y, row);
}

// Compares by the largest channel difference and pulls the channels separately towards the guide.
void D2DTransformHybridSmoothRGBKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    HybridSmoothRow<false>(args, y, row);
}
