// Local contrast: the source and an edge-preserving smooth of it (the local tone map inside the
// effect's graph) go to a kernel that maps each pixel through a tone curve of the pixel's
// luminance and of its neighbourhood's, held in a 256 x 16 texture.
#pragma once

#include "effects/D2DGraphEffectBase.h"

class CD2DEffectLCE final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("D94E824E-3608-4B21-AA22-B640A3119DA5");
    static constexpr GUID kShaderId = MakeGuid("1B30E2E3-FEB2-483A-8DC0-09C763B00C9B");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectLCE.cso";
    static const wchar_t* const kXml;
    enum : UINT32 {
        PropBrightening = 0,
        PropDarkening,
        PropEqualizerValue0,
        PropEqualizerValue4 = PropEqualizerValue0 + 4,
        PropImageSize
    };
    static constexpr UINT32 kCurveColumns = 256, kCurveRows = 16;

    // The tone curve at pixel luminance u and neighbourhood luminance v, both in [0, 1]: the
    // brightening and darkening curve, with the five equaliser bands (centred at 0, 0.25, ...,
    // 1) added on the pixel's luminance.
    static float ToneCurve(float u, float v, float brightening, float darkening,
                           const float (&equalizer)[5]);
    // The smoothing radius for an image size: 5 % of the diagonal.
    static float SmoothingRadius(D2D1_VECTOR_2F imageSize);

    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph* graph) override;

    UINT32 GetInputCount() const override { return 2; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

    template <UINT32 Index>
    static HRESULT SetProperty(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    template <UINT32 Index>
    static HRESULT GetProperty(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                               UINT32* actualSize);

    // The smoothing effect of the last graph build, for tests.
    ID2D1Effect* GetSmoothingEffect() const { return m_smoothingEffect.Get(); }

private:
    friend HRESULT CreateGraphEffectInstance<CD2DEffectLCE>(IUnknown**);
    CD2DEffectLCE() = default;

    float m_brightening = 0.f;
    float m_darkening = 0.f;
    float m_equalizer[5] = {};
    D2D1_VECTOR_2F m_imageSize{1000.f, 1000.f};
    ComPtr<ID2D1TransformNode> m_smoothingNode;
    ComPtr<ID2D1Effect> m_smoothingEffect;
    ComPtr<ID2D1ResourceTexture> m_toneCurve;
};
