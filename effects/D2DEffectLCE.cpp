#include "effects/D2DEffectLCE.h"

#include "develop/D2DEffectLocalToneMap.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kFile[] = "D2DEffectLCE";

void Report(HRESULT hr, int line, const char* operation) {
    ReportD2DFailure(hr, kFile, line, operation);
}

} // namespace

const wchar_t* const CD2DEffectLCE::kXml =
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "
    L"type = 'string' value = 'LCE'/> <Property name = 'Author' type = 'string' value = 'Qor "
    L"Systems'/> <Property name = 'Category' type = 'string' value = 'Photo'/> <Property name = "
    L"'Description' type = 'string' value = 'Adds a lighting correction'/> <Inputs> <Input name "
    L"= 'Source'/> </Inputs> <!--Custom Properties go here--> <Property name = 'Brightening' "
    L"type = 'float'> <Property name = 'DisplayName' type = 'string' value = 'Brightening'/> "
    L"<Property name = 'Min' type = 'float' value = '0.0'/> <Property name = 'Max' type = "
    L"'float' value = '1.0'/> </Property> <Property name = 'Darkening' type = 'float'> <Property "
    L"name = 'DisplayName' type = 'string' value = 'Darkening'/> <Property name = 'Min' type = "
    L"'float' value = '0.0'/> <Property name = 'Max' type = 'float' value = '1.0'/> </Property> "
    L"<Property name = 'EqualizerValue0' type = 'float'> <Property name = 'DisplayName' type = "
    L"'string' value = 'EQ 1'/> <Property name = 'Min' type = 'float' value = '-1.0'/> "
    L"<Property name = 'Max' type = 'float' value = '1.0'/> </Property> <Property name = "
    L"'EqualizerValue1' type = 'float'> <Property name = 'DisplayName' type = 'string' value = "
    L"'EQ 2'/> <Property name = 'Min' type = 'float' value = '-1.0'/> <Property name = 'Max' "
    L"type = 'float' value = '1.0'/> </Property> <Property name = 'EqualizerValue2' type = "
    L"'float'> <Property name = 'DisplayName' type = 'string' value = 'EQ 3'/> <Property name = "
    L"'Min' type = 'float' value = '-1.0'/> <Property name = 'Max' type = 'float' value = "
    L"'1.0'/> </Property> <Property name = 'EqualizerValue3' type = 'float'> <Property name = "
    L"'DisplayName' type = 'string' value = 'EQ 4'/> <Property name = 'Min' type = 'float' value "
    L"= '-1.0'/> <Property name = 'Max' type = 'float' value = '1.0'/> </Property> <Property "
    L"name = 'EqualizerValue4' type = 'float'> <Property name = 'DisplayName' type = 'string' "
    L"value = 'EQ 5'/> <Property name = 'Min' type = 'float' value = '-1.0'/> <Property name = "
    L"'Max' type = 'float' value = '1.0'/> </Property> <Property name = 'ImageSize' type = "
    L"'vector2'> <Property name = 'DisplayName' type = 'string' value = 'Image Size'/> "
    L"<Property name = 'Min' type = 'vector2' value = '(1.0, 1.0)'/> <Property name = 'Default' "
    L"type = 'vector2' value = '(1000.0, 1000.0)'/> </Property> </Effect>";

float CD2DEffectLCE::ToneCurve(float u, float v, float brightening, float darkening,
                               const float (&equalizer)[5]) {
    const float x1 =
        u + 4.f * brightening * (1.f - std::sqrt(v)) * (1.f - (1.f - u) * (1.f - u) - u);
    float x2 = x1 + 3.f * darkening * v * v * (x1 * x1 - x1);
    // Each band lifts or lowers the luminances around its centre by up to a quarter.
    for (int k = 0; k < 5; ++k)
        if (equalizer[k] != 0.f)
            x2 += equalizer[k] * 0.25f * std::max(0.f, 1.f - std::fabs(u - 0.25f * float(k)) * 4.f);
    return std::clamp(x2, 0.f, 1.f);
}

float CD2DEffectLCE::SmoothingRadius(D2D1_VECTOR_2F size) {
    return std::sqrt(size.x * size.x + size.y * size.y) * 0.5f * 0.1f;
}

template <UINT32 Index>
HRESULT CD2DEffectLCE::SetProperty(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    if (!effect)
        return E_INVALIDARG;
    CD2DEffectLCE* self = From<CD2DEffectLCE>(effect);
    if constexpr (Index == PropImageSize)
        return SetBytes(&self->m_imageSize, data, dataSize, 8);
    else if constexpr (Index == PropBrightening)
        return SetClamped(&self->m_brightening, data, dataSize, 0.f, 1.f);
    else if constexpr (Index == PropDarkening)
        return SetClamped(&self->m_darkening, data, dataSize, 0.f, 1.f);
    else
        return SetClamped(&self->m_equalizer[Index - PropEqualizerValue0], data, dataSize, -1.f,
                          1.f);
}

template <UINT32 Index>
HRESULT CD2DEffectLCE::GetProperty(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                   UINT32* actualSize) {
    if (!effect)
        return E_INVALIDARG;
    const CD2DEffectLCE* self = From<CD2DEffectLCE>(effect);
    if constexpr (Index == PropImageSize)
        return GetBytes(&self->m_imageSize, data, dataSize, actualSize, 8);
    else if constexpr (Index == PropBrightening)
        return GetBytes(&self->m_brightening, data, dataSize, actualSize, 4);
    else if constexpr (Index == PropDarkening)
        return GetBytes(&self->m_darkening, data, dataSize, actualSize, 4);
    else
        return GetBytes(&self->m_equalizer[Index - PropEqualizerValue0], data, dataSize, actualSize,
                        4);
}

HRESULT CD2DEffectLCE::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const HRESULT hr = CD2DEffectLocalToneMap::Register(factory);
    if (FAILED(hr)) {
        Report(hr, __LINE__, "CD2DEffectLCE::Register");
        return hr;
    }
    const D2D1_PROPERTY_BINDING bindings[] = {
        {L"Brightening", &SetProperty<0>, &GetProperty<0>},
        {L"Darkening", &SetProperty<1>, &GetProperty<1>},
        {L"EqualizerValue0", &SetProperty<2>, &GetProperty<2>},
        {L"EqualizerValue1", &SetProperty<3>, &GetProperty<3>},
        {L"EqualizerValue2", &SetProperty<4>, &GetProperty<4>},
        {L"EqualizerValue3", &SetProperty<5>, &GetProperty<5>},
        {L"EqualizerValue4", &SetProperty<6>, &GetProperty<6>},
        {L"ImageSize", &SetProperty<7>, &GetProperty<7>}};
    return factory->RegisterEffectFromString(kClassId, kXml, bindings, 8, &CreateInstance);
}

HRESULT CD2DEffectLCE::CreateInstance(IUnknown** out) {
    return CreateGraphEffectInstance<CD2DEffectLCE>(out);
}

HRESULT CD2DEffectLCE::Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) {
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    if (!context || !graph)
        return E_POINTER;
    const HRESULT hr = LoadPixelShaderFromCustomEffectsFolder(context, kShaderId, kShaderFile);
    if (FAILED(hr))
        Report(hr, __LINE__, "CD2DEffectLCE::Initialize");
    return hr;
}

HRESULT CD2DEffectLCE::SetGraph(ID2D1TransformGraph* graph) {
    if (!graph || !m_effectContext)
        return E_POINTER;
    constexpr const char* kOp = "CD2DEffectLCE::SetGraph";
    const float radius = SmoothingRadius(m_imageSize);
    // Every build starts over: the draw transform of the build before is still in the graph
    // and could not be added again.
    graph->Clear();
    m_smoothingNode.Reset();
    m_smoothingEffect.Reset();
    HRESULT hr =
        m_effectContext->CreateEffect(CD2DEffectLocalToneMap::kClassId, &m_smoothingEffect);
    if (FAILED(hr)) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    m_smoothingEffect->SetValue(CD2DEffectLocalToneMap::PropRadius, D2D1_PROPERTY_TYPE_UNKNOWN,
                                reinterpret_cast<const BYTE*>(&radius), 4);
    hr = m_effectContext->CreateTransformNodeFromEffect(m_smoothingEffect.Get(), &m_smoothingNode);
    if (FAILED(hr)) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    if (FAILED(hr = graph->AddNode(m_smoothingNode.Get())) ||
        FAILED(hr = graph->ConnectToEffectInput(0, m_smoothingNode.Get(), 0)) ||
        FAILED(hr = graph->AddNode(TransformFace())) ||
        FAILED(hr = graph->ConnectToEffectInput(0, TransformFace(), 0)) ||
        FAILED(hr = graph->ConnectNode(m_smoothingNode.Get(), TransformFace(), 1)) ||
        FAILED(hr = graph->SetOutputNode(TransformFace()))) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    return S_OK;
}

HRESULT CD2DEffectLCE::PrepareForRender(D2D1_CHANGE_TYPE) {
    constexpr const char* kOp = "CD2DEffectLCE::PrepareForRender";
    SetGraph(m_transformGraph.Get());
    if (!m_drawInfo)
        return E_POINTER;
    HRESULT hr = m_drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr)) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    const float b = m_brightening, k = m_darkening;
    float eq[5];
    std::copy(std::begin(m_equalizer), std::end(m_equalizer), eq);
    hr = CreateOrUpdateResourceTextureLUT2D1(
        m_effectContext.Get(), kCurveColumns, kCurveRows,
        [=](float u, float v) { return ToneCurve(u, v, b, k, eq); }, m_toneCurve);
    if (FAILED(hr)) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    if (m_toneCurve && FAILED(hr = m_drawInfo->SetResourceTexture(2, m_toneCurve.Get()))) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    return S_OK;
}

HRESULT CD2DEffectLCE::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                 D2D1_RECT_L* inputRects,
                                                 UINT32 inputRectsCount) const {
    if (inputRectsCount != 2)
        return E_INVALIDARG;
    inputRects[0] = inputRects[1] = *outputRect;
    return S_OK;
}

HRESULT CD2DEffectLCE::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                                 UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                                 D2D1_RECT_L* outputOpaqueSubRect) {
    if (inputRectCount != 2)
        return E_INVALIDARG;
    m_lastInputRect = inputRects[0];
    *outputRect = inputRects[0];
    *outputOpaqueSubRect = {0, 0, 0, 0};
    return S_OK;
}

HRESULT CD2DEffectLCE::MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const {
    *invalidOutputRect = m_lastInputRect;
    return S_OK;
}

HRESULT CD2DEffectLCE::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    return S_OK;
}

namespace {

float Luma(float r, float g, float b) {
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

} // namespace

// The pixel's luminance mapped through the curve row of its neighbourhood's luminance (the
// smoothed copy); the change is added to every channel.
void D2DEffectLCEKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1ShaderTexture* curve = args.textures[2];
    const LONG width = args.output.right - args.output.left;
    for (LONG i = 0; i < width; ++i) {
        const LONG x = args.output.left + i;
        const D2D1_VECTOR_4F s = args.inputs[0].Load(x, y);
        const D2D1_VECTOR_4F b = args.inputs[1].Load(x, y);
        float* o = row + 4 * i;
        if (s.w <= 0.f || !curve) {
            o[0] = s.x, o[1] = s.y, o[2] = s.z, o[3] = s.w;
            continue;
        }
        const float r = s.x / s.w, g = s.y / s.w, bl = s.z / s.w;
        const float u = std::clamp(Luma(r, g, bl), 0.f, 1.f);
        const float v = b.w > 0.f ? std::clamp(Luma(b.x / b.w, b.y / b.w, b.z / b.w), 0.f, 1.f) : u;
        const float columns = float(CD2DEffectLCE::kCurveColumns);
        const float rows = float(CD2DEffectLCE::kCurveRows);
        const float mapped =
            curve->Sample((u * (columns - 1.f) + 0.5f) / columns, (v * (rows - 1.f) + 0.5f) / rows)
                .x;
        const float shift = mapped - u;
        o[0] = std::clamp(r + shift, 0.f, 1.f) * s.w;
        o[1] = std::clamp(g + shift, 0.f, 1.f) * s.w;
        o[2] = std::clamp(bl + shift, 0.f, 1.f) * s.w;
        o[3] = s.w;
    }
}
