/*
 * Corrects a colour cast as a Direct2D custom effect by scaling red, green and blue with one gain
 * each. The property functions store two offsets, clamped to [-1, 1], and PrepareForRender turns
 * them into gains, keeps those in m_gains and sends them as the constant block. Before that,
 * Initialize has to load the shader and make this object the graph's single node, and SetDrawInfo
 * has to supply the draw info. The kernel at the end applies such a block to one row of pixels.
 */
#include "effects/D2DEffectWhiteBalance.h"

#include "effects/PixelShaders.h"
#include "imaging/WhiteBalanceTintTemp.h"

#include <algorithm>

namespace {

constexpr char kFile[] = "D2DEffectWhiteBalance";

} // namespace

// The property names here must equal the names in the binding table of Register, or registration
// fails. The limits of -1 and 1 are repeated in SetProperty, so change both together.
const wchar_t* const CD2DEffectWhiteBalance::kXml =
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "
    L"type = 'string' value = 'White Balance'/> <Property name = 'Author' type = 'string' value "
    L"= 'Qor Systems'/> <Property name = 'Category' type = 'string' value = 'Photo'/> <Property "
    L"name = 'Description' type = 'string' value = 'Adds a color cast correction'/> <Inputs> "
    L"<Input name = 'Source'/> </Inputs> <!--Custom Properties go here--> <Property name = "
    L"'TemperatureOffset' type = 'float'> <Property name = 'DisplayName' type = 'string' value = "
    L"'Temperature Offset'/> <Property name = 'Min' type = 'float' value = '-1.0'/> <Property "
    L"name = 'Max' type = 'float' value = '1.0'/> <Property name = 'Default' type = 'float' "
    L"value = '0.0'/> </Property> <Property name = 'TintOffset' type = 'float'> <Property name = "
    L"'DisplayName' type = 'string' value = 'Tint Offset'/> <Property name = 'Min' type = "
    L"'float' value = '-1.0'/> <Property name = 'Max' type = 'float' value = '1.0'/> <Property "
    L"name = 'Default' type = 'float' value = '0.0'/> </Property> </Effect>";

template <UINT32 Index>
HRESULT CD2DEffectWhiteBalance::SetProperty(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    if (!effect)
        return E_INVALIDARG;
    // The cast is unchecked: it relies on the pointer being the ID2D1EffectImpl face, which is
    // what CreateInstance hands out.
    auto* self = From<CD2DEffectWhiteBalance>(effect);
    // Data that is null or not 4 bytes long is refused and the old offset stays. A value of 1.5 is
    // stored as 1, and NaN as -1.
    return SetClamped(Index == 0 ? &self->m_temperatureOffset : &self->m_tintOffset, data, dataSize,
                      -1.f, 1.f);
}

template <UINT32 Index>
HRESULT CD2DEffectWhiteBalance::GetProperty(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                            UINT32* actualSize) {
    if (!effect)
        return E_INVALIDARG;
    const auto* self = From<CD2DEffectWhiteBalance>(effect);
    // A call with null data or size 0 succeeds and just reports the needed 4 bytes through
    // actualSize; a buffer of 1 to 3 bytes gets ERROR_INSUFFICIENT_BUFFER.
    return GetBytes(Index == 0 ? &self->m_temperatureOffset : &self->m_tintOffset, data, dataSize,
                    actualSize, 4);
}

HRESULT CD2DEffectWhiteBalance::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const D2D1_PROPERTY_BINDING bindings[] = {
        {L"TemperatureOffset", &SetProperty<0>, &GetProperty<0>},
        {L"TintOffset", &SetProperty<1>, &GetProperty<1>}};
    // The 2 is the length of the binding table and has to grow with it.
    return factory->RegisterEffectFromString(kClassId, kXml, bindings, 2, &CreateInstance);
}

HRESULT CD2DEffectWhiteBalance::CreateInstance(IUnknown** out) {
    return CreateGraphEffectInstance<CD2DEffectWhiteBalance>(out);
}

HRESULT CD2DEffectWhiteBalance::Initialize(ID2D1EffectContext* context,
                                           ID2D1TransformGraph* graph) {
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    if (!context || !graph)
        return E_POINTER;
    // The shader is loaded before the node joins the graph, so a failed load leaves the graph
    // without this transform.
    HRESULT hr = LoadPixelShaderFromCustomEffectsFolder(context, kShaderId, kShaderFile);
    if (SUCCEEDED(hr))
        return graph->SetSingleTransformNode(TransformFace());
    ReportD2DFailure(hr, kFile, __LINE__, "CD2DEffectWhiteBalance::Initialize");
    return hr;
}

HRESULT CD2DEffectWhiteBalance::PrepareForRender(D2D1_CHANGE_TYPE) {
    SetGraph(m_transformGraph.Get());
    // The draw info comes from SetDrawInfo; without it there is nothing to bind the shader to.
    if (!m_drawInfo)
        return E_POINTER;
    const HRESULT hr = m_drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, "CD2DEffectWhiteBalance::PrepareForRender");
        return hr;
    }
    {
        // The gains are computed anew for each render, so an offset set since the last one takes
        // effect without any change flag.
        const CWhiteBalanceTintTemp filter;
        const std::array<float, 3> gains =
            filter.ComputeMultipliers(m_temperatureOffset, m_tintOffset);
        std::copy(gains.begin(), gains.end(), m_gains);
    }
    // The block is the three floats alone, 12 bytes, the least the kernel accepts before it reads
    // gains.
    return m_drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(m_gains),
                                                    sizeof m_gains);
}

// Each colour channel times its gain; alpha is kept.
void D2DEffectWhiteBalanceKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    // Gains of 1 remain in force when the constant block is shorter than 12 bytes.
    float gains[3] = {1.f, 1.f, 1.f};
    if (args.constantSize >= sizeof gains)
        std::memcpy(gains, args.constants, sizeof gains);
    const LONG width = args.output.right - args.output.left;
    for (LONG i = 0; i < width; ++i) {
        // The source is read at absolute positions while the row buffer starts at 0: for an output
        // from 10 to 14, i runs from 0 to 3 and reads columns 10 to 13.
        const D2D1_VECTOR_4F p = args.inputs[0].Load(args.output.left + i, y);
        float* o = row + 4 * i;
        // Premultiplied colour may not exceed its alpha, so the product is capped there: 0.4 times
        // a gain of 1.5 is 0.6, which becomes 0.5 at alpha 0.5.
        o[0] = std::min(p.x * gains[0], p.w);
        o[1] = std::min(p.y * gains[1], p.w);
        o[2] = std::min(p.z * gains[2], p.w);
        o[3] = p.w;
    }
}
