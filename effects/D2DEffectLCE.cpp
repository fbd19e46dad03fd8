/*
 * Brightens and darkens a picture by a tone curve that depends on the luminance of each pixel and
 * on that of its surroundings. SetGraph puts a CD2DEffectLocalToneMap node in front of the
 * effect's own draw transform, which so receives the source as input 0 and the smoothed copy as
 * input 1. PrepareForRender rebuilds this graph and tabulates ToneCurve from the current
 * properties into a resource texture. D2DEffectLCEKernel reads that texture, eight pixels at a
 * time where it can and through LCEPixels for the rest; both paths carry the same formula and have
 * to be changed together.
 */
#include "effects/D2DEffectLCE.h"

#include "develop/D2DEffectLocalToneMap.h"
#include "develop/DehazeRows.h"
#include "develop/HybridSmoothRows.h"
#include "develop/PixelPlanes8.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
// GCC warns about the AVX arguments of the inline helpers, all inside the AVX2 rows.
#pragma GCC diagnostic ignored "-Wpsabi"
#include <immintrin.h>
#endif

namespace {

constexpr char kFile[] = "D2DEffectLCE";

void Report(HRESULT hr, int line, const char* operation) {
    ReportD2DFailure(hr, kFile, line, operation);
}

} // namespace

// The names have to match the bindings in Register. Only one input is declared, although the draw
// transform has two, because the second is made inside the graph.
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

// u is the pixel's luminance and v that of its surroundings, both in [0, 1]. Brightening fades as
// v rises and darkening grows with v, so dark areas are lifted and bright ones lowered.
float CD2DEffectLCE::ToneCurve(float u, float v, float brightening, float darkening,
                               const float (&equalizer)[5]) {
    // The last factor equals u * (1 - u), so black and white stay fixed and the middle moves most.
    // With u = 0.5, v = 0.25 and brightening 0.5 the lift is 4 * 0.5 * 0.5 * 0.25 = 0.25, which
    // gives 0.75.
    const float x1 =
        u + 4.f * brightening * (1.f - std::sqrt(v)) * (1.f - (1.f - u) * (1.f - u) - u);
    // Darkening works on the brightened value x1, so the two steps cannot be swapped. The last
    // factor is zero or negative for x1 in [0, 1]: x1 = 0.5, v = 0.5 and darkening 1 give 0.5 -
    // 0.1875 = 0.3125.
    float x2 = x1 + 3.f * darkening * v * v * (x1 * x1 - x1);
    // Each band lifts or lowers the luminances around its centre by up to a quarter.
    for (int k = 0; k < 5; ++k)
        if (equalizer[k] != 0.f)
            x2 += equalizer[k] * 0.25f * std::max(0.f, 1.f - std::fabs(u - 0.25f * float(k)) * 4.f);
    // The steps can leave the range: u = 0.5 with v = 1, darkening 1 and no brightening comes to
    // -0.25 and is stored as 0.
    return std::clamp(x2, 0.f, 1.f);
}

// A twentieth of the diagonal, so the smoothing keeps its proportion to the picture: 3000 by 4000
// has a diagonal of 5000 and gives 250.
float CD2DEffectLCE::SmoothingRadius(D2D1_VECTOR_2F size) {
    return std::sqrt(size.x * size.x + size.y * size.y) * 0.5f * 0.1f;
}

// One body serves all eight bindings, and the branch is chosen at compile time. An Index that is
// none of the three named ones counts as an equalizer band, whose place in the array is its
// distance from PropEqualizerValue0. The limits repeat the Min and Max of the description.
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

// A null effect is refused before actualSize is touched, so even a query for the size alone needs
// an instance.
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
    // The smoothing effect has to be registered on the same factory, because SetGraph creates it
    // by its class id.
    const HRESULT hr = CD2DEffectLocalToneMap::Register(factory);
    if (FAILED(hr)) {
        Report(hr, __LINE__, "CD2DEffectLCE::Register");
        return hr;
    }
    // The literal indices have to agree with the Prop constants that SetProperty and GetProperty
    // compare against, and the count passed below with the number of rows.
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
    // Both are kept for later: SetGraph creates the smoothing effect through the context, and
    // PrepareForRender passes the graph on.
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
    // Read at each build, so a new ImageSize takes effect when the next rendering rebuilds the
    // graph.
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
    // The 4 bytes are the one float of the radius.
    m_smoothingEffect->SetValue(CD2DEffectLocalToneMap::PropRadius, D2D1_PROPERTY_TYPE_UNKNOWN,
                                reinterpret_cast<const BYTE*>(&radius), 4);
    hr = m_effectContext->CreateTransformNodeFromEffect(m_smoothingEffect.Get(), &m_smoothingNode);
    if (FAILED(hr)) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    // Nodes have to be in the graph before they can be connected. The effect's single input feeds
    // both the smoothing node and input 0 of the transform, and the smoothing result goes to input
    // 1. The chain stops at the first failure, with its code in hr.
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
    // The draw info comes from SetDrawInfo; without it there is nothing to set the shader or the
    // curve on.
    if (!m_drawInfo)
        return E_POINTER;
    HRESULT hr = m_drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr)) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    // Local copies let the lambda below capture plain values instead of the object's pointer.
    const float b = m_brightening, k = m_darkening;
    float eq[5];
    std::copy(std::begin(m_equalizer), std::end(m_equalizer), eq);
    // The columns of the table run over u and the rows over v, the same order in which the kernel
    // samples it. It is filled again for every rendering, so changed properties need no flag.
    hr = CreateOrUpdateResourceTextureLUT2D1(
        m_effectContext.Get(), kCurveColumns, kCurveRows,
        [=](float u, float v) { return ToneCurve(u, v, b, k, eq); }, m_toneCurve);
    if (FAILED(hr)) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    // Slots 0 and 1 belong to the two inputs, so the curve takes slot 2, where the kernel looks
    // for it.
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
    // The kernel reads only the pixel at the same place in either input, so neither rectangle is
    // widened here.
    inputRects[0] = inputRects[1] = *outputRect;
    return S_OK;
}

HRESULT CD2DEffectLCE::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                                 UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                                 D2D1_RECT_L* outputOpaqueSubRect) {
    if (inputRectCount != 2)
        return E_INVALIDARG;
    // The source alone decides the output; the rectangle of the smoothed copy is not looked at.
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
    // The shader is not set here but in PrepareForRender. A null draw info is accepted and makes
    // the next PrepareForRender fail.
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    return S_OK;
}

namespace {

float Luma(float r, float g, float b) {
    // The weights add up to 1, so a grey pixel's luminance equals its channels and the added shift
    // takes it exactly to the curve's value.
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// Pixels [from, to) of row y by the general rows.
void LCEPixels(const D2D1ShaderArgs& args, LONG y, LONG from, LONG to, float* row) {
    const D2D1ShaderTexture* curve = args.textures[2];
    for (LONG x = from; x < to; ++x) {
        const D2D1_VECTOR_4F s = args.inputs[0].Load(x, y);
        const D2D1_VECTOR_4F b = args.inputs[1].Load(x, y);
        // row starts at the left edge of the output, not at from, so a partial span still lands in
        // its place.
        float* o = row + 4 * (x - args.output.left);
        // Without alpha there is no colour to recover, and without a curve there is nothing to
        // apply: the pixel is copied.
        if (s.w <= 0.f || !curve) {
            o[0] = s.x, o[1] = s.y, o[2] = s.z, o[3] = s.w;
            continue;
        }
        const float r = s.x / s.w, g = s.y / s.w, bl = s.z / s.w;
        const float u = std::clamp(Luma(r, g, bl), 0.f, 1.f);
        // Where the smoothed copy is transparent, the pixel's own luminance stands in for that of
        // its surroundings.
        const float v = b.w > 0.f ? std::clamp(Luma(b.x / b.w, b.y / b.w, b.z / b.w), 0.f, 1.f) : u;
        const float columns = float(CD2DEffectLCE::kCurveColumns);
        const float rows = float(CD2DEffectLCE::kCurveRows);
        // The half texel aims at texel centres, so 0 and 1 meet the first and last entries
        // exactly. With 5 columns, u = 0.5 gives 2.5 / 5, the centre of the third.
        const float mapped =
            curve->Sample((u * (columns - 1.f) + 0.5f) / columns, (v * (rows - 1.f) + 0.5f) / rows)
                .x;
        // One shift for all three channels keeps their differences until a channel is clamped.
        // Clamping comes before the multiplication by alpha, so no channel ends above its alpha.
        const float shift = mapped - u;
        o[0] = std::clamp(r + shift, 0.f, 1.f) * s.w;
        o[1] = std::clamp(g + shift, 0.f, 1.f) * s.w;
        o[2] = std::clamp(bl + shift, 0.f, 1.f) * s.w;
        o[3] = s.w;
    }
}

#if defined(__x86_64__)

// Compiles only the marked functions for AVX2 and FMA, while the rest of the file keeps the
// general instruction set. They may run only on a processor that has both, which is why the kernel
// asks HybridSmoothVectorRows first.
#define RF_LCE_AVX2 __attribute__((target("avx2,fma")))

// std::clamp(x, 0, 1), signed zeros and NaN included.
RF_LCE_AVX2 inline __m256 Clamp01(__m256 x) {
    // x has to be the second operand: these instructions return the second one when either is NaN
    // or both are zeros, which is how NaN and -0 pass through.
    return _mm256_min_ps(_mm256_set1_ps(1.f), _mm256_max_ps(_mm256_setzero_ps(), x));
}
// Channel 0 of texels (x, y) of a texture w texels wide with c channels.
RF_LCE_AVX2 inline __m256 Texel(const D2D1ShaderTexture& t, __m256i w, __m256i c, __m256i x,
                                __m256i y) {
    // The texture is stored row by row with its channels interleaved, and the gather's scale of 4
    // turns the float index into bytes. No bounds are checked, so x and y must already lie inside.
    const __m256i i = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(y, w), x), c);
    return _mm256_i32gather_ps(t.values, i, 4);
}
// The texture's Sample at (u, v), channel 0.
RF_LCE_AVX2 inline __m256 SampleFirst(const D2D1ShaderTexture& t, __m256 u, __m256 v) {
    const __m256 half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    // Turns the coordinate back into a texel position and holds it at the edges: with a width of
    // 5, u = 0.5 becomes 2, the third texel with no fraction.
    const __m256 fx = _mm256_min_ps(
        _mm256_set1_ps(float(t.width - 1)),
        _mm256_max_ps(zero, _mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(float(t.width))), half)));
    const __m256 fy = _mm256_min_ps(
        _mm256_set1_ps(float(t.height - 1)),
        _mm256_max_ps(zero,
                      _mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(float(t.height))), half)));
    // A NaN lane (a transparent pixel, whose result is not used) converts to the lowest
    // integer: kept inside the texture.
    const __m256i zeroi = _mm256_setzero_si256();
    const __m256i x0 = _mm256_max_epi32(zeroi, _mm256_cvttps_epi32(fx)),
                  y0 = _mm256_max_epi32(zeroi, _mm256_cvttps_epi32(fy));
    const __m256i one = _mm256_set1_epi32(1);
    // In the last column or row the neighbour is the texel itself, so nothing past the edge is
    // read.
    const __m256i x1 =
        _mm256_min_epi32(_mm256_add_epi32(x0, one), _mm256_set1_epi32(int(t.width - 1)));
    const __m256i y1 =
        _mm256_min_epi32(_mm256_add_epi32(y0, one), _mm256_set1_epi32(int(t.height - 1)));
    const __m256 ax = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0));
    const __m256 ay = _mm256_sub_ps(fy, _mm256_cvtepi32_ps(y0));
    const __m256i w = _mm256_set1_epi32(int(t.width)), c = _mm256_set1_epi32(int(t.channels));

    const __m256 a00 = Texel(t, w, c, x0, y0), a10 = Texel(t, w, c, x1, y0),
                 a01 = Texel(t, w, c, x0, y1), a11 = Texel(t, w, c, x1, y1);
    // Blends along x in the upper and lower row first, then between the two along y.
    const __m256 top = _mm256_add_ps(a00, _mm256_mul_ps(_mm256_sub_ps(a10, a00), ax));
    const __m256 bottom = _mm256_add_ps(a01, _mm256_mul_ps(_mm256_sub_ps(a11, a01), ax));
    return _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay));
}

// The general rows' sums, eight pixels at a time; returns the pixels done.
RF_LCE_AVX2 long LCERowAvx2(const float* source, const float* smooth, const D2D1ShaderTexture& t,
                            long count, float* out) {
    const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
    const float columns = float(CD2DEffectLCE::kCurveColumns);
    const float rows = float(CD2DEffectLCE::kCurveRows);
    long i = 0;
    // Only full groups of eight are taken; up to seven pixels are left to the caller, which learns
    // from the result where to go on.
    for (; i + 8 <= count; i += 8) {
        const planes8::Pixels8 s = planes8::Load(source + 4 * i), b = planes8::Load(smooth + 4 * i);
        // Lanes with zero alpha are still divided below and may hold NaN or infinity. This mask
        // puts the source values back in their place at the end.
        const __m256 opaque = _mm256_cmp_ps(s.a, zero, _CMP_GT_OQ);
        const __m256 r = _mm256_div_ps(s.r, s.a), g = _mm256_div_ps(s.g, s.a),
                     bl = _mm256_div_ps(s.b, s.a);
        const __m256 u = Clamp01(planes8::Luma(r, g, bl));
        // Picks u in the lanes where the smoothed copy has no alpha, as LCEPixels does.
        const __m256 seen = _mm256_cmp_ps(b.a, zero, _CMP_GT_OQ);
        const __m256 v =
            _mm256_blendv_ps(u,
                             Clamp01(planes8::Luma(_mm256_div_ps(b.r, b.a), _mm256_div_ps(b.g, b.a),
                                                   _mm256_div_ps(b.b, b.a))),
                             seen);
        const __m256 uc =
            _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(u, _mm256_set1_ps(columns - 1.f)), half),
                          _mm256_set1_ps(columns));
        const __m256 vc =
            _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(rows - 1.f)), half),
                          _mm256_set1_ps(rows));
        const __m256 shift = _mm256_sub_ps(SampleFirst(t, uc, vc), u);
        // blendv takes its second argument where the mask is set, so transparent lanes keep their
        // source channels. Alpha is passed on as it came.
        const planes8::Pixels8 o{
            _mm256_blendv_ps(s.r, _mm256_mul_ps(Clamp01(_mm256_add_ps(r, shift)), s.a), opaque),
            _mm256_blendv_ps(s.g, _mm256_mul_ps(Clamp01(_mm256_add_ps(g, shift)), s.a), opaque),
            _mm256_blendv_ps(s.b, _mm256_mul_ps(Clamp01(_mm256_add_ps(bl, shift)), s.a), opaque),
            s.a};
        planes8::Store(o, out + 4 * i);
    }
    return i;
}

#endif

} // namespace

// The pixel's luminance mapped through the curve row of its neighbourhood's luminance (the
// smoothed copy); the change is added to every channel. Vector rows take the span both inputs
// rendered.
void D2DEffectLCEKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    LONG x = args.output.left;
    const LONG end = args.output.right;
#if defined(__x86_64__)
    const D2D1ShaderTexture* curve = args.textures[2];
    const D2D1ShaderImage &in = args.inputs[0], &smooth = args.inputs[1];
    // The gathers read the curve's values directly, so an absent or empty texture has to be ruled
    // out here; LCEPixels then takes the whole row.
    if (HybridSmoothVectorRows() && curve && curve->values && curve->width > 0 &&
        curve->height > 0 && curve->channels > 0) {
        // Both calls narrow the same pair, which leaves the pixels that the two inputs have in
        // common.
        LONG from = x, to = end;
        RenderedSpan(in, y, 0, &from, &to);
        RenderedSpan(smooth, y, 0, &from, &to);
        if (from < to) {
            // Points straight into the image's floats, which is valid only inside the rendered
            // span; strides count floats, four to a pixel.
            const auto at = [y](const D2D1ShaderImage& image, LONG px) {
                return image.pixels + std::size_t(y - image.rect.top) * image.stride +
                       std::size_t(px - image.rect.left) * 4;
            };
            // For an output of 0 to 100 and a shared span of 3 to 90, this call does pixels 0 to
            // 2, the vector rows do 80 pixels from 3 on, and x becomes 83.
            LCEPixels(args, y, x, from, row);
            x = from + LONG(LCERowAvx2(at(in, from), at(smooth, from), *curve, to - from,
                                       row + 4 * (from - args.output.left)));
        }
    }
#endif
    // Finishes the row from wherever x stands: the remainder after the vector rows, or the whole
    // row when they were not used.
    LCEPixels(args, y, x, end, row);
}
