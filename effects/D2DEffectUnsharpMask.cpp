/*
 * Sharpens an image by adding back its difference from a Gaussian blur of itself. Initialize
 * builds the graph: the source goes both to a built-in blur node and to input 0 of this transform,
 * and the blur's output goes to input 1. The property setters clamp values into m_constants, which
 * PrepareForRender sends whole to the shader; the radius also drives the blur effect directly. The
 * Map methods rely on both inputs covering the same rectangle. The kernel at the end does the
 * per-pixel arithmetic in plain C++ from the same constants.
 */
#include "effects/D2DEffectUnsharpMask.h"

#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct Limits {
    float low, high;
};
// Indexed by property number, like the floats that Field reaches, so the entries must stay in the
// order of both.
constexpr Limits kLimits[] = {{-1.f, 1.f}, {0.f, 1000.f}, {0.f, 1.f}, {0.f, 100.f}};

// The size is fixed at 4 bytes, so value must point to a float or a 32-bit integer.
HRESULT SetBlurValue(ID2D1Effect* blur, UINT32 index, const void* value) {
    return blur->SetValue(index, D2D1_PROPERTY_TYPE_UNKNOWN, static_cast<const BYTE*>(value), 4);
}

} // namespace

// The property names here have to match those bound in Register.
const wchar_t* const CD2DEffectUnsharpMask::kXml =
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "
    L"type = 'string' value = 'UnsharpMask'/> <Property name = 'Author' type = 'string' value = "
    L"'Microsoft Corporation'/> <Property name = 'Category' type = 'string' value = 'Stylize'/> "
    L"<Property name = 'Description' type = 'string' value = 'Adds a ripple effect that can be "
    L"animated'/> <Inputs> <Input name = 'Source'/> <Input name = 'Blurred'/> </Inputs> "
    L"<!--Custom Properties go here--> <Property name = 'Strength' type = 'float'> <Property "
    L"name = 'DisplayName' type = 'string' value = 'Strength'/> </Property> <Property name = "
    L"'Radius' type = 'float'> <Property name = 'DisplayName' type = 'string' value = "
    L"'Radius'/> </Property> <Property name = 'Threshold' type = 'float'> <Property name = "
    L"'DisplayName' type = 'string' value = 'Threshold'/> </Property> <Property name = 'Detail' "
    L"type = 'float'> <Property name = 'DisplayName' type = 'string' value = 'Detail'/> "
    L"</Property> </Effect>";

HRESULT CD2DEffectUnsharpMask::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const D2D1_PROPERTY_BINDING bindings[] = {
        {L"Strength", &SetProperty<PropStrength>, &GetProperty<PropStrength>},
        {L"Radius", &SetProperty<PropRadius>, &GetProperty<PropRadius>},
        {L"Threshold", &SetProperty<PropThreshold>, &GetProperty<PropThreshold>},
        {L"Detail", &SetProperty<PropDetail>, &GetProperty<PropDetail>}};
    // The count has to follow the number of entries in the array above.
    return factory->RegisterEffectFromString(kClassId, kXml, bindings, 4, &CreateInstance);
}

HRESULT CD2DEffectUnsharpMask::CreateInstance(IUnknown** out) {
    return CreateGraphEffectInstance<CD2DEffectUnsharpMask>(out);
}

// Treats the constants as an array of floats starting at strength, so the members must stay
// contiguous floats in property order; reordering them would send values to the wrong setting.
float* CD2DEffectUnsharpMask::Field(UINT32 index) {
    return &m_constants.strength + index;
}

// Reads into a local first, so data that SetBytes rejects leaves the stored value untouched.
template <UINT32 Index>
HRESULT CD2DEffectUnsharpMask::SetProperty(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    if (!effect)
        return E_INVALIDARG;
    CD2DEffectUnsharpMask* self = From<CD2DEffectUnsharpMask>(effect);
    float v;
    const HRESULT hr = SetBytes(&v, data, dataSize, 4);
    if (FAILED(hr))
        return hr;
    *self->Field(Index) = Clamp(v, kLimits[Index].low, kLimits[Index].high);
    // The blur takes a standard deviation, set to half the radius: a radius of 20 gives 10. The
    // blur exists only once Initialize has created it, hence the null test.
    if constexpr (Index == PropRadius) {
        // A negative value would ask the blur for a negative deviation.
        const float deviation = std::isnan(v) ? 0.f : std::max(0.f, v * 0.5f);
        if (self->m_blurEffect)
            SetBlurValue(self->m_blurEffect.Get(), 0, &deviation);
    }
    return S_OK;
}

template <UINT32 Index>
HRESULT CD2DEffectUnsharpMask::GetProperty(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                           UINT32* actualSize) {
    if (!effect)
        return E_INVALIDARG;
    const CD2DEffectUnsharpMask* self = From<CD2DEffectUnsharpMask>(effect);
    // Repeats the arithmetic of Field, which is not const and can't be called through this
    // pointer.
    return GetBytes(&self->m_constants.strength + Index, data, dataSize, actualSize, 4);
}

// Needs both pointers, since it creates effects from the context and wires them into the graph. An
// unreadable shader file ends it before any node is made.
HRESULT CD2DEffectUnsharpMask::Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) {
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    if (!context || !graph)
        return E_POINTER;
    const std::wstring path = CustomEffectFilePath(kShaderFile);
    std::unique_ptr<BYTE[]> bytes;
    DWORD count = 0;
    if (!LoadEffectFromFile(path.c_str(), &bytes, &count))
        return E_FAIL;
    const HRESULT loaded = context->LoadPixelShader(kShaderId, bytes.get(), count);

    // Clears any earlier blur before its pointer is used to receive the new one.
    m_blurEffect.Reset();
    HRESULT hr = context->CreateEffect(CLSID_D2D1GaussianBlur, &m_blurEffect);
    if (FAILED(hr))
        return hr;
    const float deviation = 10.f;
    const UINT32 hard = D2D1_BORDER_MODE_HARD;
    SetBlurValue(m_blurEffect.Get(), 0, &deviation);
    // Property 2 is the border mode. Hard keeps the blurred image the size of its input, which
    // MapInputRectsToOutputRect depends on when it demands equal rectangles.
    SetBlurValue(m_blurEffect.Get(), 2, &hard);

    if (SUCCEEDED(loaded)) {
        m_blurNode.Reset();
        // Nodes have to be in the graph before they can be connected, so both are added ahead of
        // the wiring below.
        if (SUCCEEDED(context->CreateTransformNodeFromEffect(m_blurEffect.Get(), &m_blurNode)) &&
            SUCCEEDED(graph->AddNode(m_blurNode.Get())))
            graph->AddNode(TransformFace());
    }
    // Effect input 0 feeds the blur and this transform alike; the transform then receives the
    // sharp image at input 0 and the blurred one at input 1, the order the kernel reads them in.
    graph->ConnectToEffectInput(0, m_blurNode.Get(), 0);
    hr = graph->ConnectToEffectInput(0, TransformFace(), 0);
    if (SUCCEEDED(hr))
        hr = graph->ConnectNode(m_blurNode.Get(), TransformFace(), 1);
    if (SUCCEEDED(hr))
        hr = graph->SetOutputNode(TransformFace());
    return hr;
}

HRESULT CD2DEffectUnsharpMask::PrepareForRender(D2D1_CHANGE_TYPE) {
    if (!m_drawInfo)
        return E_POINTER;
    // Sends the whole struct before rendering, so setters need only change m_constants. Its layout
    // is shared with the kernel, which copies it back byte for byte.
    return m_drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(&m_constants),
                                                    sizeof m_constants);
}

HRESULT CD2DEffectUnsharpMask::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                         D2D1_RECT_L* inputRects,
                                                         UINT32 inputRectsCount) const {
    if (inputRectsCount != 2)
        return E_INVALIDARG;
    // Each output pixel needs only the pixel at the same place in both inputs; the wider area the
    // blur reads is the blur node's own concern.
    inputRects[0] = inputRects[1] = *outputRect;
    return S_OK;
}

HRESULT CD2DEffectUnsharpMask::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                                         const D2D1_RECT_L*, UINT32 inputRectCount,
                                                         D2D1_RECT_L* outputRect,
                                                         D2D1_RECT_L* outputOpaqueSubRect) {
    if (inputRectCount != 2)
        return E_INVALIDARG;
    const D2D1_RECT_L& a = inputRects[0];
    const D2D1_RECT_L& b = inputRects[1];
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
        return E_INVALIDARG;
    *outputRect = a;
    // Remembered for MapInvalidRect, which isn't given the input rectangles.
    m_lastInputRect = a;
    *outputOpaqueSubRect = {0, 0, 0, 0};
    return S_OK;
}

// Marks the whole last input rectangle as changed, whichever input changed, because the blur
// spreads one altered pixel over its neighbours.
HRESULT CD2DEffectUnsharpMask::MapInvalidRect(UINT32, D2D1_RECT_L,
                                              D2D1_RECT_L* invalidOutputRect) const {
    *invalidOutputRect = m_lastInputRect;
    return S_OK;
}

HRESULT CD2DEffectUnsharpMask::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    if (!drawInfo)
        return E_POINTER;
    HRESULT hr = drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr))
        return hr;
    // Pixels are read one to one with the output, so point sampling returns them without
    // filtering.
    const D2D1_INPUT_DESCRIPTION point{D2D1_FILTER_MIN_MAG_MIP_POINT, 1};
    hr = drawInfo->SetInputDescription(0, point);
    for (UINT32 i = 0; SUCCEEDED(hr) && i < GetInputCount(); ++i)
        hr = drawInfo->SetInputDescription(i, point);
    return hr;
}

// Detail past the threshold, un-premultiplied, added back with the strength; "Detail" raises
// the amount (0 gives the strength as it stands, 100 eleven times it).
void D2DEffectUnsharpMaskKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    CD2DEffectUnsharpMask::Constants k;
    // Copies no more than the smaller of the two sizes, so a short constant buffer isn't read past
    // its end.
    std::memcpy(&k, args.constants, std::min<std::size_t>(args.constantSize, sizeof k));
    // With strength 0.5 and detail 10 the amount is 0.5 * (1 + 1) = 1. A negative strength makes
    // it negative and softens instead.
    const float amount = k.strength * (1.f + k.detail * 0.1f);
    const LONG width = args.output.right - args.output.left;
    for (LONG i = 0; i < width; ++i) {
        const LONG x = args.output.left + i;
        const D2D1_VECTOR_4F s = args.inputs[0].Load(x, y);
        const D2D1_VECTOR_4F b = args.inputs[1].Load(x, y);
        float* o = row + 4 * i;
        // A fully transparent pixel has no colour to recover by division, so it comes out as
        // zeros.
        if (s.w <= 0.f) {
            o[0] = o[1] = o[2] = o[3] = 0.f;
            continue;
        }
        const float sc[3] = {s.x / s.w, s.y / s.w, s.z / s.w};
        // Where the blur has no alpha its colour counts as black, which avoids dividing by zero.
        const float bc[3] = {b.w > 0.f ? b.x / b.w : 0.f, b.w > 0.f ? b.y / b.w : 0.f,
                             b.w > 0.f ? b.z / b.w : 0.f};
        for (int c = 0; c < 3; ++c) {
            const float d = sc[c] - bc[c];
            // For 0.6 against a blurred 0.5 with threshold 0.05 and amount 1, d is 0.1 and the
            // result 0.7. With threshold 0.2 the channel stays at 0.6. Each channel is tested by
            // itself, so one may change while the others don't.
            const float v = std::fabs(d) > k.threshold ? sc[c] + amount * d : sc[c];
            // Clamping before multiplying by alpha keeps the premultiplied colour from exceeding
            // its alpha.
            o[c] = std::clamp(v, 0.f, 1.f) * s.w;
        }
        o[3] = s.w;
    }
}
