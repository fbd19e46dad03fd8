/*
 * Evens out and brightens skin colours by blending an image with a smoothed copy, weighed per
 * colour by a look-up texture. Initialize loads the pixel shader, SetGraph wires blur, hybrid
 * smooth and the effect's own draw transform together, and SetDrawInfo attaches shader and
 * texture. Radius and ImageSize shape the graph, while Smoothing and Glow act through the texels
 * made by BuildLUT. The kernel at the end computes one output row from the same two inputs and
 * texture, so its cube addressing must stay in step with BuildLUT.
 */
#include "develop/D2DEffectSkinTune.h"

#include "develop/D2DTransformHybridSmooth.h"
#include "effects/Direct2DUtils.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr char kSource[] = "D2DEffectSkinTune";

// The hexcone hue (0 to 1, -1 for grey) and saturation of a colour.
void HueSaturation(float r, float g, float b, float& hue, float& saturation) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float lightness = (mx + mn) / 2.f;
    // Greys leave early: their channel spread is 0, and the divisions below need it to be
    // positive.
    if (mx == mn) {
        hue = -1.f;
        saturation = 0.f;
        return;
    }
    const float d = mx - mn;
    // The divisor changes at half lightness so that saturation can reach 1 for light colours too:
    // (1, 0.5, 0.5) has lightness 0.75 and gives 0.5 / 0.5 = 1.
    saturation = lightness <= 0.5f ? d / (mx + mn) : d / (2.f - mx - mn);
    // Each value is the channel's distance below the maximum: 0 for the largest channel, 1 for the
    // smallest. The exact comparisons that follow work because mx and mn are copies of channels.
    // Pure red takes the first branch with bb = 1 and gets hue 1, not 0; yellow gets 1/6.
    const float rr = (mx - r) / d, gg = (mx - g) / d, bb = (mx - b) / d;
    if (r == mx)
        hue = g == mn ? (5.f + bb) / 6.f : (1.f - gg) / 6.f;
    else if (g == mx)
        hue = b == mn ? (1.f + rr) / 6.f : (3.f - bb) / 6.f;
    else
        hue = r == mn ? (3.f + gg) / 6.f : (5.f - rr) / 6.f;
}

float Exp(float t) {
    return std::pow(2.7182817f, t);
}

} // namespace

// The names must match the binding table in Register. The 0 to 1 limits of the three float
// properties are the same bounds that SetUnit applies.
const wchar_t* const CD2DEffectSkinTune::kXml =
    L"<?xml version='1.0'?>"
    L"<Effect>"
    L"<!--System Properties-->"
    L"<Property name='DisplayName' type='string' value='Skin Tune'/>"
    L"<Property name='Author' type='string' value='Qor Systems'/>"
    L"<Property name='Category' type='string' value='Photo'/>"
    L"<Property name='Description' type='string' value='Makes skintones smoother and brighter'/>"
    L"<Inputs><Input name='Source'/></Inputs>"
    L"<!--Custom Properties go here-->"
    L"<Property name='Smoothing' type='float'>"
    L"<Property name='DisplayName' type='string' value='Smoothing'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.0'/>"
    L"</Property>"
    L"<Property name='Glow' type='float'>"
    L"<Property name='DisplayName' type='string' value='Glow'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.0'/>"
    L"</Property>"
    L"<Property name='Radius' type='float'>"
    L"<Property name='DisplayName' type='string' value='Radius'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.01'/>"
    L"</Property>"
    L"<Property name='ImageSize' type='vector2'>"
    L"<Property name='DisplayName' type='string' value='Image Size'/>"
    L"<Property name='Min' type='vector2' value='(1.0, 1.0)'/>"
    L"<Property name='Default' type='vector2' value='(1000.0, 1000.0)'/>"
    L"</Property>"
    L"</Effect>";

HRESULT CD2DEffectSkinTune::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const D2D1_PROPERTY_BINDING bindings[] = {{L"Smoothing", &SetSmoothing, &GetSmoothing},
                                              {L"Glow", &SetGlow, &GetGlow},
                                              {L"Radius", &SetRadius, &GetRadius},
                                              {L"ImageSize", &SetImageSize, &GetImageSize}};
    // The count comes from the table itself, so a new binding is counted without a change here.
    const HRESULT hr = factory->RegisterEffectFromString(
        kClassId, kXml, bindings, UINT32(std::size(bindings)), &CreateInstance);
    if (FAILED(hr))
        ReportD2DFailure(hr, kSource, 118, "CD2DEffectSkinTune::Register");
    return hr;
}

HRESULT CD2DEffectSkinTune::CreateInstance(IUnknown** out) {
    // The constructor is private; the header makes this template instance a friend so that it can
    // build the object.
    return CreateGraphEffectInstance<CD2DEffectSkinTune>(out);
}

// Lays the colour cube out as 16 tiles side by side: blue picks the tile, red the column within
// it, green the row. Colour r = 5, g = 3, b = 2 lands at x = 37 in row 3, so its four floats start
// at (3 * 256 + 37) * 4 = 3220.
std::vector<float> CD2DEffectSkinTune::BuildLUT(float smoothing, float glow) {
    std::vector<float> texels(std::size_t(kLutWidth) * kLutHeight * 4);
    // kStep is 1/15 and brings a colour index of 0 to 15 into 0 to 1; kColumn is 1/255 and does
    // the same for a column of 0 to 255.
    constexpr float kStep = 0.06666667f, kColumn = 0.003921569f;
    for (UINT32 g = 0; g < 16; ++g)
        for (UINT32 b = 0; b < 16; ++b)
            for (UINT32 r = 0; r < 16; ++r) {
                const UINT32 x = 16 * b + r;
                float hue, saturation;
                HueSaturation(float(r) * kStep, float(g) * kStep, float(b) * kStep, hue,
                              saturation);
                // Red sits at both ends of the hue range, so one bell is centred near 1 and one at
                // 0, and their sum is capped at 1. The saturation factor fades out pale colours
                // and is exactly 0 for grey, which makes its hue of -1 harmless. Pure red weighs
                // about 1; saturated yellow, hue 1/6, about 0.25.
                const float d = 0.999f - hue;
                const float w = std::min(1.f, Exp(-50.f * d * d) + Exp(-50.f * hue * hue)) *
                                (1.f - Exp(-50.f * saturation * saturation));
                const float c = float(x) * kColumn;
                float* t = texels.data() + (std::size_t(g) * kLutWidth + x) * 4;
                t[0] = w * smoothing;
                // The square root lets the glow reach further from red than the smoothing does: a
                // weight of 0.25 gives 0.25 of the smoothing but 0.5 of the glow.
                t[1] = glow * std::sqrt(w);
                // Depends on the column alone, not on either strength. The kernel below reads just
                // the first two channels.
                t[2] = Exp(-8.f * c * c);
                t[3] = 1.f;
            }
    return texels;
}

HRESULT CD2DEffectSkinTune::Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) {
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    if (!context)
        return E_POINTER;
    std::unique_ptr<BYTE[]> bytes;
    DWORD count = 0;
    const std::wstring path = CustomEffectFilePath(kShaderFile);
    // A shader file that can't be loaded fails the whole initialisation with E_FAIL.
    if (!LoadEffectFromFile(path.c_str(), &bytes, &count))
        return E_FAIL;
    // Registers the shader under the id that SetDrawInfo later selects, so this has to succeed
    // before the transform can draw.
    const HRESULT hr = context->LoadPixelShader(kShaderId, bytes.get(), count);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 290, "CD2DEffectSkinTune::Initialize");
        return hr;
    }
    return S_OK;
}

// Each preparation rebuilds the graph whatever has changed, which is how a new Radius or ImageSize
// reaches the blur and the smooth.
HRESULT CD2DEffectSkinTune::PrepareForRender(D2D1_CHANGE_TYPE) {
    SetGraph(m_transformGraph.Get());
    return S_OK;
}

// The effect's input feeds three nodes: the blur, the smooth as the image to filter, and this
// transform as the original. The blur then guides the smooth, whose result returns here as input
// 1.
HRESULT CD2DEffectSkinTune::SetGraph(ID2D1TransformGraph* graph) {
    if (!graph || !m_effectContext)
        return E_POINTER;
    const auto fail = [](HRESULT hr, int line) {
        ReportD2DFailure(hr, kSource, line, "CD2DEffectSkinTune::SetGraph");
        return hr;
    };
    // The blur deviation is a share of half the image diagonal, so the look holds across image
    // sizes. For 3000 x 4000 the half diagonal is 2500, and a radius of 0.003 gives 7.5.
    const float s =
        std::sqrt(m_imageSize.x * m_imageSize.x + m_imageSize.y * m_imageSize.y) * 0.5f * m_radius;
    graph->Clear();
    HRESULT hr = S_OK;
    // The blur effect is made once and reused by later builds; its node is made anew each time
    // because Clear has emptied the graph.
    if (!m_blurEffect &&
        FAILED(hr = m_effectContext->CreateEffect(CLSID_D2D1GaussianBlur, &m_blurEffect)))
        return fail(hr, 339);
    if (FAILED(hr = m_blurEffect->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, s)))
        return fail(hr, 341);
    // A hard border keeps the blur at the image's own extent, where a soft one would grow it with
    // transparent edges.
    if (FAILED(hr = m_blurEffect->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE,
                                           UINT32(D2D1_BORDER_MODE_HARD))))
        return fail(hr, 342);
    ComPtr<ID2D1TransformNode> blurNode;
    if (FAILED(hr = m_effectContext->CreateTransformNodeFromEffect(m_blurEffect.Get(), &blurNode)))
        return fail(hr, 344);
    graph->AddNode(blurNode.Get());

    auto* smooth = new (std::nothrow) CD2DTransformHybridSmooth(m_effectContext.Get());
    if (!smooth)
        return fail(E_OUTOFMEMORY, 350);
    m_hybridSmooth = ComPtr<ID2D1DrawTransform>(smooth);
    smooth->SetLuminanceMode(0);
    // The smooth's radius is four blur deviations, so a deviation of 7.5 gives 30. The local tone
    // map keeps the same ratio.
    smooth->SetRadius(4.f * s);
    graph->AddNode(smooth);

    // This object is the effect and also the draw transform in its own graph, so it adds itself as
    // a node.
    ID2D1TransformNode* const self = TransformFace();
    if (FAILED(hr = graph->AddNode(self)))
        return fail(hr, 356);
    if (FAILED(hr = graph->ConnectToEffectInput(0, self, 0)))
        return fail(hr, 359);
    if (FAILED(hr = graph->ConnectToEffectInput(0, blurNode.Get(), 0)))
        return fail(hr, 362);
    if (FAILED(hr = graph->ConnectToEffectInput(0, smooth, 0)))
        return fail(hr, 365);
    if (FAILED(hr = graph->ConnectNode(blurNode.Get(), smooth, 1)))
        return fail(hr, 368);
    // Must stay input 1: the kernel takes the original from input 0 and the smoothed colour from
    // input 1.
    if (FAILED(hr = graph->ConnectNode(smooth, self, 1)))
        return fail(hr, 371);
    if (FAILED(hr = graph->SetOutputNode(self)))
        return fail(hr, 374);
    return S_OK;
}

HRESULT CD2DEffectSkinTune::UpdateLUTResourceTexture() {
    // Both strengths are baked into the texels, so a change to either needs the table built again.
    const std::vector<float> texels = BuildLUT(m_smoothing, m_glow);
    const HRESULT hr = CreateOrUpdateResourceTextureLUT2D4(m_effectContext.Get(), kLutWidth,
                                                           kLutHeight, texels.data(), m_lutTexture);
    if (FAILED(hr))
        ReportD2DFailure(hr, kSource, 188, "CD2DEffectSkinTune::UpdateLUTResourceTexture");
    return hr;
}

HRESULT CD2DEffectSkinTune::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                      D2D1_RECT_L* inputRects,
                                                      UINT32 inputRectsCount) const {
    if (inputRectsCount != 2)
        return E_INVALIDARG;
    // The kernel reads both inputs at the output pixel's own position, so neither needs a margin.
    // The wide reads belong to the blur and smooth nodes.
    inputRects[0] = inputRects[1] = *outputRect;
    return S_OK;
}

HRESULT CD2DEffectSkinTune::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                                      const D2D1_RECT_L*, UINT32 inputRectCount,
                                                      D2D1_RECT_L* outputRect,
                                                      D2D1_RECT_L* outputOpaqueSubRect) {
    // The output covers exactly the image's rectangle. The opaque part is given as empty because
    // alpha comes from the image and may be below 1 anywhere.
    if (inputRectCount != 2)
        return E_INVALIDARG;
    m_lastInputRect = inputRects[0];
    *outputRect = inputRects[0];
    *outputOpaqueSubRect = {0, 0, 0, 0};
    return S_OK;
}

HRESULT CD2DEffectSkinTune::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    if (!drawInfo)
        return E_POINTER;
    constexpr char kFunction[] = "CD2DEffectSkinTune::SetDrawInfo";
    HRESULT hr = drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 393, kFunction);
        return hr;
    }
    // The texture has to be filled before it can be bound below.
    if (FAILED(hr = UpdateLUTResourceTexture())) {
        ReportD2DFailure(hr, kSource, 394, kFunction);
        return hr;
    }
    if (m_lutTexture && FAILED(hr = drawInfo->SetResourceTexture(kLutSlot, m_lutTexture.Get()))) {
        ReportD2DFailure(hr, kSource, 398, kFunction);
        return hr;
    }
    // Kept only once shader and texture are in place; an earlier failure leaves the previous
    // pointer untouched.
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    return S_OK;
}

// --- bindings
template <float CD2DEffectSkinTune::*Field>
HRESULT CD2DEffectSkinTune::SetUnit(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    // The field is a template argument, so one body serves Smoothing, Glow and Radius. A null
    // effect is refused before From would cast it.
    return effect
               ? SetClamped(&(From<CD2DEffectSkinTune>(effect)->*Field), data, dataSize, 0.f, 1.f)
               : E_INVALIDARG;
}
template <float CD2DEffectSkinTune::*Field>
HRESULT CD2DEffectSkinTune::GetFloat(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                     UINT32* actualSize) {
    return effect ? GetBytes(&(From<CD2DEffectSkinTune>(effect)->*Field), data, dataSize,
                             actualSize, 4)
                  : E_INVALIDARG;
}

HRESULT CD2DEffectSkinTune::SetSmoothing(IUnknown* e, const BYTE* d, UINT32 n) {
    return SetUnit<&CD2DEffectSkinTune::m_smoothing>(e, d, n);
}
HRESULT CD2DEffectSkinTune::GetSmoothing(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return GetFloat<&CD2DEffectSkinTune::m_smoothing>(e, d, n, size);
}
HRESULT CD2DEffectSkinTune::SetGlow(IUnknown* e, const BYTE* d, UINT32 n) {
    return SetUnit<&CD2DEffectSkinTune::m_glow>(e, d, n);
}
HRESULT CD2DEffectSkinTune::GetGlow(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return GetFloat<&CD2DEffectSkinTune::m_glow>(e, d, n, size);
}
HRESULT CD2DEffectSkinTune::SetRadius(IUnknown* e, const BYTE* d, UINT32 n) {
    return SetUnit<&CD2DEffectSkinTune::m_radius>(e, d, n);
}
HRESULT CD2DEffectSkinTune::GetRadius(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return GetFloat<&CD2DEffectSkinTune::m_radius>(e, d, n, size);
}
HRESULT CD2DEffectSkinTune::SetImageSize(IUnknown* e, const BYTE* d, UINT32 n) {
    // The eight bytes are the two floats of the vector, and no range is passed along with them.
    return e ? SetBytes(&From<CD2DEffectSkinTune>(e)->m_imageSize, d, n, 8) : E_INVALIDARG;
}
HRESULT CD2DEffectSkinTune::GetImageSize(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return e ? GetBytes(&From<CD2DEffectSkinTune>(e)->m_imageSize, d, n, size, 8) : E_INVALIDARG;
}

// --- kernel
namespace {

struct Rgb {
    float r, g, b;
};

// Divides the alpha back out: (0.2, 0.1, 0.1, 0.5) becomes (0.4, 0.2, 0.2). At zero alpha there is
// no colour to recover, so the caller's substitute is returned.
Rgb Unpremultiplied(const D2D1_VECTOR_4F& p, const Rgb& otherwise) {
    if (p.w <= 0.f)
        return otherwise;
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

// The texture looked up by the pixel's colour: linear in red and green inside a blue slice of
// the cube, linear between the two nearest slices.
D2D1_VECTOR_4F SkinTuneLookup(const D2D1ShaderTexture& lut, float r, float g, float b) {
    // Channels can exceed 1 after the division by alpha, and would then address a neighbouring
    // tile.
    r = std::clamp(r, 0.f, 1.f), g = std::clamp(g, 0.f, 1.f), b = std::clamp(b, 0.f, 1.f);
    const float slice = b * 15.f;
    // The cap at 14 keeps lower + 1 inside the cube. Blue 1 gives slice 15, lower 14 and f = 1, so
    // the whole weight falls on the last slice; blue 0.5 mixes slices 7 and 8 equally.
    const float lower = std::min(std::floor(slice), 14.f), f = slice - lower;
    // The half texel aims at texel centres: green 0 samples the middle of row 0, green 1 the
    // middle of row 15.
    const float v = (g * 15.f + 0.5f) / 16.f;
    // Red moves only between the centres of a tile's first and last columns, so linear filtering
    // can't mix in the next blue slice. For s = 2 and r = 1 the position is 47.5 / 256, the centre
    // of column 47.
    const auto at = [&](float s) { return lut.Sample((16.f * s + r * 15.f + 0.5f) / 256.f, v); };
    const D2D1_VECTOR_4F a = at(lower), c = at(lower + 1.f);
    return {a.x + (c.x - a.x) * f, a.y + (c.y - a.y) * f, a.z + (c.z - a.z) * f,
            a.w + (c.w - a.w) * f};
}

} // namespace

// The colour moves toward the smoothed copy by the texture's channel 0, then brightens by a
// half screen of itself, c + (1 - c) c / 2, weighed by channel 1; black and white stay where
// they are.
// Without the texture the image passes through. The alpha is kept.
void D2DEffectSkinTuneKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1ShaderTexture* const lut = args.textures[CD2DEffectSkinTune::kLutSlot];
    const LONG width = args.output.right - args.output.left;
    // x is in output coordinates, while row starts at the rectangle's left edge, hence the
    // separate index i.
    for (LONG i = 0; i < width; ++i) {
        const LONG x = args.output.left + i;
        const D2D1_VECTOR_4F p = args.inputs[0].Load(x, y);
        float* o = row + 4 * i;
        if (p.w <= 0.f) {
            o[0] = o[1] = o[2] = o[3] = 0.f;
            continue;
        }
        const Rgb c = Unpremultiplied(p, {});
        // Where the smoothed copy is transparent, the pixel's own colour stands in, so the mix
        // leaves it unchanged instead of pulling it to black.
        const Rgb s = Unpremultiplied(args.inputs[1].Load(x, y), c);
        float smoothing = 0.f, glow = 0.f;
        if (lut) {
            // The weights are looked up by the original colour, not the smoothed one, so
            // neighbouring pixels don't decide whether this one counts as skin.
            const D2D1_VECTOR_4F t = SkinTuneLookup(*lut, c.r, c.g, c.b);
            smoothing = t.x, glow = t.y;
        }
        const float m[3] = {c.r + (s.r - c.r) * smoothing, c.g + (s.g - c.g) * smoothing,
                            c.b + (s.b - c.b) * smoothing};
        for (int k = 0; k < 3; ++k) {
            // Clamped first because v * (1 - v) would turn negative outside 0 to 1 and darken the
            // pixel.
            const float v = std::clamp(m[k], 0.f, 1.f);
            // At v = 0.5 and glow 1 the result is 0.5 + 0.125 = 0.625. Multiplying by alpha makes
            // the colour premultiplied again.
            o[k] = std::clamp(v + 0.5f * glow * v * (1.f - v), 0.f, 1.f) * p.w;
        }
        o[3] = p.w;
    }
}
