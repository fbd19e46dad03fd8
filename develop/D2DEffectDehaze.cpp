/*
 * Assembles the dehaze graph for Direct2D and computes its central step on the CPU, one row at a
 * time. The property setters only store values; PrepareForRender then has SetGraph turn them into
 * radii, level counts and node connections. The transform's three inputs keep one order
 * throughout, from the connections in SetGraph to the reads in the kernel. The kernel runs a
 * vector routine where all inputs have pixels and a scalar loop for the rest of the row.
 */
#include "develop/D2DEffectDehaze.h"

#include "develop/D2DEffectDehazeClarity.h"
#include "develop/D2DEffectLocalToneMap.h"
#include "develop/DehazeRows.h"
#include "develop/HybridSmoothRows.h"
#include "effects/Direct2DUtils.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kSource[] = "D2DEffectDehaze";

} // namespace

// Direct2D numbers the custom properties in the order they are declared, so this order must match
// PropAmount, PropImageSize and PropQualityLevel. The names must match the bindings in Register.
const wchar_t* const CD2DEffectDehaze::kXml =
    L"<?xml version='1.0'?>"
    L"<Effect>"
    L"<!--System Properties-->"
    L"<Property name='DisplayName' type='string' value='Dehaze'/>"
    L"<Property name='Author' type='string' value='Qor Systems'/>"
    L"<Property name='Category' type='string' value='Photo'/>"
    L"<Property name='Description' type='string' value='Compensates for atmospheric haze'/>"
    L"<Inputs><Input name='Source'/></Inputs>"
    L"<!--Custom Properties go here-->"
    L"<Property name='Amount' type='float'>"
    L"<Property name='DisplayName' type='string' value='Amount'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.0'/>"
    L"</Property>"
    L"<Property name='ImageSize' type='vector2'>"
    L"<Property name='DisplayName' type='string' value='Image Size'/>"
    L"<Property name='Min' type='vector2' value='(1.0, 1.0)'/>"
    L"<Property name='Default' type='vector2' value='(1000.0, 1000.0)'/>"
    L"</Property>"
    L"<Property name='QualityLevel' type='uint32'>"
    L"<Property name='DisplayName' type='string' value='Quality Level'/>"
    L"<Property name='Min' type='uint32' value='0'/>"
    L"<Property name='Max' type='uint32' value='2'/>"
    L"<Property name='Default' type='uint32' value='1'/>"
    L"</Property>"
    L"</Effect>";

// SetGraph creates the tone map and clarity effects by class ID, so both have to be registered on
// the same factory. A failure returns at once and leaves the registrations already made in place.
HRESULT CD2DEffectDehaze::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const D2D1_PROPERTY_BINDING bindings[] = {
        {L"Amount", &SetAmount, &GetAmount},
        {L"ImageSize", &SetImageSize, &GetImageSize},
        {L"QualityLevel", &SetQualityLevel, &GetQualityLevel}};
    HRESULT hr = factory->RegisterEffectFromString(kClassId, kXml, bindings,
                                                   UINT32(std::size(bindings)), &CreateInstance);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 114, "CD2DEffectDehaze::Register");
        return hr;
    }
    if (FAILED(hr = CD2DEffectLocalToneMap::Register(factory))) {
        ReportD2DFailure(hr, kSource, 116, "CD2DEffectDehaze::Register");
        return hr;
    }
    if (FAILED(hr = CD2DEffectDehazeClarity::Register(factory))) {
        ReportD2DFailure(hr, kSource, 120, "CD2DEffectDehaze::Register");
        return hr;
    }
    return S_OK;
}

HRESULT CD2DEffectDehaze::CreateInstance(IUnknown** out) {
    return CreateGraphEffectInstance<CD2DEffectDehaze>(out);
}

// The graph is only stored here. Its nodes depend on property values, which may still change
// before PrepareForRender.
HRESULT CD2DEffectDehaze::Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) {
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    const HRESULT hr = LoadPixelShaderFromCustomEffectsFolder(context, kShaderId, kShaderFile);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 192, "CD2DEffectDehaze::Initialize");
        return hr;
    }
    return S_OK;
}

HRESULT CD2DEffectDehaze::PrepareForRender(D2D1_CHANGE_TYPE) {
    SetGraph(m_transformGraph.Get());
    return S_OK;
}

// Adds the nodes in the order of data flow, since a node must be in the graph before it can be
// connected. The first failing checked step ends the build and its result is returned.
HRESULT CD2DEffectDehaze::SetGraph(ID2D1TransformGraph* graph) {
    if (!graph || !m_effectContext)
        return E_POINTER;
    // Quality 0, 1 and 2 give 2, 3 and 4. The value serves both as a factor of the radii and as
    // the number of levels of the two inner effects.
    const float q = float(m_qualityLevel) + 2.f;
    const float w = m_imageSize.x, h = m_imageSize.y;
    // The radii follow the diagonal of the ImageSize property, so the look stays the same when the
    // picture is rendered at another size. The property therefore has to describe the image
    // actually fed in.
    const float diagonal = std::sqrt(w * w + h * h);
    ID2D1EffectContext* const ec = m_effectContext.Get();
    const auto fail = [](HRESULT hr, int line) {
        ReportD2DFailure(hr, kSource, line, "CD2DEffectDehaze::SetGraph");
        return hr;
    };

    // Removes the nodes of the previous build, which would otherwise pile up beside the new ones.
    graph->Clear();
    // The local tone map of the image.
    m_toneMapEffect.Reset();
    HRESULT hr = ec->CreateEffect(CD2DEffectLocalToneMap::kClassId, &m_toneMapEffect);
    if (FAILED(hr))
        return fail(hr, 239);
    // With the default 1000 x 1000 size the diagonal is about 1414, so quality 1 gives 1414 x 0.5
    // x 0.025 x 3, a radius of about 53.
    m_toneMapEffect->SetValue(CD2DEffectLocalToneMap::PropRadius, diagonal * 0.5f * 0.025f * q);
    m_toneMapEffect->SetValue(CD2DEffectLocalToneMap::PropLuminanceMode, INT32(0));
    m_toneMapEffect->SetValue(CD2DEffectLocalToneMap::PropMultiscaleLevels, UINT32(q));
    m_toneMapNode.Reset();
    if (FAILED(hr = ec->CreateTransformNodeFromEffect(m_toneMapEffect.Get(), &m_toneMapNode)))
        return fail(hr, 244);
    if (FAILED(hr = graph->AddNode(m_toneMapNode.Get())))
        return fail(hr, 245);
    if (FAILED(hr = graph->ConnectToEffectInput(0, m_toneMapNode.Get(), 0)))
        return fail(hr, 246);

    // The coarse copy: the image reduced to 6 x 6 pixels and stretched back.
    const D2D1_VECTOR_2F scales[2] = {{kCoarseSide / w, kCoarseSide / h},
                                      {w / kCoarseSide, h / kCoarseSide}};
    // The reduction covers a great many source pixels per result pixel, which linear sampling of a
    // few neighbours would mostly skip. Linear is enough for the enlargement, where it blends
    // smoothly between the 6 x 6 cells.
    const UINT32 modes[2] = {D2D1_INTERPOLATION_MODE_ANISOTROPIC, D2D1_INTERPOLATION_MODE_LINEAR};
    // Local pointers are enough, as the graph holds its own references to the nodes added to it.
    ComPtr<ID2D1TransformNode> scaleNodes[2];
    for (int i = 0; i < 2; ++i) {
        ComPtr<ID2D1Effect>& scale = m_scaleEffects[i];
        scale.Reset();
        ec->CreateEffect(CLSID_D2D1Scale, &scale);
        if (scale) {
            scale->SetValue(D2D1_SCALE_PROP_SCALE, scales[i]);
            // A hard border repeats the edge pixels. A soft one would mix transparency into the
            // outer cells, and the stretch would spread it far into the picture.
            scale->SetValue(D2D1_SCALE_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
            scale->SetValue(D2D1_SCALE_PROP_INTERPOLATION_MODE, modes[i]);
            ec->CreateTransformNodeFromEffect(scale.Get(), &scaleNodes[i]);
        }
        if (FAILED(hr = graph->AddNode(scaleNodes[i].Get())))
            return fail(hr, i == 0 ? 261 : 272);
        // The first scale reads the effect's own input and the second reads the first, so the loop
        // order matters.
        if (i == 0 ? FAILED(hr = graph->ConnectToEffectInput(0, scaleNodes[0].Get(), 0))
                   : FAILED(hr = graph->ConnectNode(scaleNodes[0].Get(), scaleNodes[1].Get(), 0)))
            return fail(hr, i == 0 ? 262 : 273);
    }
    ID2D1TransformNode* const coarse = scaleNodes[1].Get();

    // The effect's own transform over the image, its tone map and the coarse copy.
    ID2D1TransformNode* const self = TransformFace();
    if (FAILED(hr = graph->AddNode(self)))
        return fail(hr, 278);
    // Inputs 0, 1 and 2 connected here are the ones the kernel reads as args.inputs[0], [1] and
    // [2]; changing one side means changing the other.
    if (FAILED(hr = graph->ConnectToEffectInput(0, self, 0)))
        return fail(hr, 279);
    if (FAILED(hr = graph->ConnectNode(m_toneMapNode.Get(), self, 1)))
        return fail(hr, 280);
    if (FAILED(hr = graph->ConnectNode(coarse, self, 2)))
        return fail(hr, 281);
    // The lowest quality ends with the haze removal itself and saves the blurs of the detail
    // effect.
    if (m_qualityLevel == 0) {
        if (FAILED(hr = graph->SetOutputNode(self)))
            return fail(hr, 286);
        return S_OK;
    }

    // The multi-scale detail over the transform's result, masked by the coarse copy.
    m_clarityEffect.Reset();
    if (FAILED(hr = ec->CreateEffect(CD2DEffectDehazeClarity::kClassId, &m_clarityEffect)))
        return fail(hr, 292);
    if (FAILED(hr =
                   m_clarityEffect->SetValue(CD2DEffectDehazeClarity::PropAmount, m_amount * 0.5f)))
        return fail(hr, 293);
    // This is a tenth of the tone map's radius, about 5.3 for the default size at quality 1. A
    // small image can fall below 1: 100 x 100 at quality 0 gives 0.35, which the clarity effect's
    // setter raises to 1.
    if (FAILED(hr = m_clarityEffect->SetValue(CD2DEffectDehazeClarity::PropRadius,
                                              diagonal * 0.5f * 0.0025f * q)))
        return fail(hr, 294);
    if (FAILED(hr = m_clarityEffect->SetValue(CD2DEffectDehazeClarity::PropMultiscaleLevels,
                                              UINT32(q))))
        return fail(hr, 295);
    m_clarityNode.Reset();
    if (FAILED(hr = ec->CreateTransformNodeFromEffect(m_clarityEffect.Get(), &m_clarityNode)))
        return fail(hr, 296);
    if (FAILED(hr = graph->AddNode(m_clarityNode.Get())))
        return fail(hr, 297);
    if (FAILED(hr = graph->ConnectNode(self, m_clarityNode.Get(), 0)))
        return fail(hr, 298);
    // Input 1 is the clarity effect's amount mask, so detail is raised more where the surroundings
    // are bright and hardly at all where they are dark.
    if (FAILED(hr = graph->ConnectNode(coarse, m_clarityNode.Get(), 1)))
        return fail(hr, 299);
    if (FAILED(hr = graph->SetOutputNode(m_clarityNode.Get())))
        return fail(hr, 300);
    return S_OK;
}

// The kernel reads each input only at the output pixel's own position, so no input needs a margin.
HRESULT CD2DEffectDehaze::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                    D2D1_RECT_L* inputRects,
                                                    UINT32 inputRectsCount) const {
    if (inputRectsCount != 3)
        return E_INVALIDARG;
    std::fill(inputRects, inputRects + 3, *outputRect);
    return S_OK;
}

HRESULT CD2DEffectDehaze::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                                    const D2D1_RECT_L*, UINT32 inputRectCount,
                                                    D2D1_RECT_L* outputRect,
                                                    D2D1_RECT_L* outputOpaqueSubRect) {
    if (inputRectCount != 3)
        return E_INVALIDARG;
    // Only the image decides the output's extent; the tone map and the coarse copy cannot enlarge
    // it. The empty opaque rectangle promises no opaque area, as the alpha follows the image.
    m_lastInputRect = inputRects[0];
    *outputRect = inputRects[0];
    *outputOpaqueSubRect = {0, 0, 0, 0};
    return S_OK;
}

HRESULT CD2DEffectDehaze::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    if (!drawInfo)
        return E_POINTER;
    const HRESULT hr = drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 315, "CD2DEffectDehaze::SetDrawInfo");
        return hr;
    }
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    // The constant buffer is the single float m_amount, the same four bytes the kernel copies out
    // of args.constants.
    return drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(&m_amount), 4);
}

// --- bindings
HRESULT CD2DEffectDehaze::SetAmount(IUnknown* e, const BYTE* d, UINT32 n) {
    // The bindings receive the effect as an IUnknown and answer E_INVALIDARG when it is null.
    // Amount is stored within 0 to 1.
    return e ? SetClamped(&From<CD2DEffectDehaze>(e)->m_amount, d, n, 0.f, 1.f) : E_INVALIDARG;
}
HRESULT CD2DEffectDehaze::GetAmount(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return e ? GetBytes(&From<CD2DEffectDehaze>(e)->m_amount, d, n, size, 4) : E_INVALIDARG;
}
HRESULT CD2DEffectDehaze::SetImageSize(IUnknown* e, const BYTE* d, UINT32 n) {
    // The eight bytes are two floats, width first, which SetGraph reads as x and y.
    return e ? SetBytes(&From<CD2DEffectDehaze>(e)->m_imageSize, d, n, 8) : E_INVALIDARG;
}
HRESULT CD2DEffectDehaze::GetImageSize(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return e ? GetBytes(&From<CD2DEffectDehaze>(e)->m_imageSize, d, n, size, 8) : E_INVALIDARG;
}
HRESULT CD2DEffectDehaze::SetQualityLevel(IUnknown* e, const BYTE* d, UINT32 n) {
    return e ? SetBytes(&From<CD2DEffectDehaze>(e)->m_qualityLevel, d, n, 4) : E_INVALIDARG;
}
HRESULT CD2DEffectDehaze::GetQualityLevel(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return e ? GetBytes(&From<CD2DEffectDehaze>(e)->m_qualityLevel, d, n, size, 4) : E_INVALIDARG;
}

// --- kernel
namespace {

// Min is the dark channel, the part of a colour common to all three channels; Max supplies the
// airlight.
struct Rgb {
    float r, g, b;
    float Min() const { return std::min({r, g, b}); }
    float Max() const { return std::max({r, g, b}); }
};

// Divides the alpha out, so (0.2, 0.1, 0.05) at alpha 0.5 becomes (0.4, 0.2, 0.1). A pixel without
// alpha has no colour to recover, so the caller names a replacement.
Rgb Unpremultiplied(const D2D1_VECTOR_4F& p, const Rgb& otherwise) {
    if (p.w <= 0.f)
        return otherwise;
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

} // namespace

// The haze model I = J t + A (1 - t): the veil A (1 - t) is the part of the local level common
// to all three channels, the smaller dark channel of the tone map (the local level) and of the
// coarse copy (haze is wide, so no veil exceeds its region's), times 0.8 Amount; the airlight A
// is the brightest of the two levels, which keeps t = 1 - veil / A at 0.2 or more. The scene
// J = (I - veil) / t then has its contrast raised by 1 / t and the veil taken off; Amount 0
// gives the image back. Premultiplied in and out, the alpha kept.
void D2DEffectDehazeKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    // Missing constants leave the amount at 0, which makes the veil 0 and t 1.
    float amount = 0.f;
    if (args.constantSize >= 4)
        std::memcpy(&amount, args.constants, 4);
    const float strength = 0.8f * std::clamp(amount, 0.f, 1.f);
    const LONG left = args.output.left, right = args.output.right;
    // The scalar path takes any pixel, including those where an input is transparent.
    const auto general = [&](LONG from, LONG to) {
        for (LONG x = from; x < to; ++x) {
            const D2D1_VECTOR_4F p = args.inputs[0].Load(x, y);
            float* o = row + 4 * (x - left);
            if (p.w <= 0.f) {
                o[0] = o[1] = o[2] = o[3] = 0.f;
                continue;
            }
            const Rgb c = Unpremultiplied(p, {});
            // Each missing level falls back on the next best one: the tone map on the pixel's own
            // colour, the coarse copy on the tone map.
            const Rgb level = Unpremultiplied(args.inputs[1].Load(x, y), c);
            const Rgb coarse = Unpremultiplied(args.inputs[2].Load(x, y), level);
            // The floor of 0.001 avoids dividing by zero where both levels are black. The veil is
            // 0 there, so t is 1 and the pixel is not changed by it.
            const float airlight = std::max({level.Max(), coarse.Max(), 1e-3f});
            // At Amount 1, with darkest channels 0.5 and 0.6 and an airlight of 0.9, the veil is
            // 0.8 x 0.5 = 0.4 and t is about 0.556. A channel of 0.7 then becomes 0.54 and one of
            // 0.5 becomes 0.18.
            const float veil =
                strength * std::clamp(std::min(level.Min(), coarse.Min()), 0.f, airlight);
            const float t = 1.f - veil / airlight;
            // The clamp comes before the multiplication by alpha, so no premultiplied channel ends
            // up above its alpha.
            o[0] = std::clamp((c.r - veil) / t, 0.f, 1.f) * p.w;
            o[1] = std::clamp((c.g - veil) / t, 0.f, 1.f) * p.w;
            o[2] = std::clamp((c.b - veil) / t, 0.f, 1.f) * p.w;
            o[3] = p.w;
        }
    };
    // Vector rows over the span all three inputs rendered.
    const bool vector = HybridSmoothVectorRows() && args.inputCount >= 3;
    LONG from = left, to = right;
    for (UINT32 i = 0; vector && i < 3; ++i)
        RenderedSpan(args.inputs[i], y, 0, &from, &to);
    // Without vector rows, or with no column common to the three inputs, the scalar path takes the
    // whole row.
    if (!vector || from >= to) {
        general(left, right);
        return;
    }
    general(left, from);
    // Finds the input's pixel at column from in row y. Each image has its own rectangle, so the
    // offset is taken from that corner: from 10 with a left edge of 4 is 24 floats in.
    const auto at = [&](UINT32 i) {
        const D2D1ShaderImage& image = args.inputs[i];
        return image.pixels + std::size_t(y - image.rect.top) * image.stride +
               std::size_t(from - image.rect.left) * 4;
    };
    // The return value is how many pixels were written, and the scalar loop goes on from there.
    // Both paths must keep to the same formula, or a seam would show where they meet.
    const LONG done =
        LONG(DehazeRowAvx2(at(0), at(1), at(2), to - from, strength, row + 4 * (from - left)));
    general(from + done, right);
}
