// The skin-tune effect: its draw transform mixes the image with a hybrid-smoothed copy of it
// (smoothed with a kept Gaussian blur as guide) by a look-up texture that weighs each colour by
// its nearness to the saturated red hues of skin and carries the Smoothing and Glow strengths.
#pragma once

#include "effects/D2DGraphEffectBase.h"

#include <vector>

class CD2DEffectSkinTune final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("7A6B1899-AD1C-46AC-8B01-C2DB29FF02C6");
    static constexpr GUID kShaderId = MakeGuid("45D0075B-5671-414F-93BA-CCEEE91A9181");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectSkinTune.cso";
    static const wchar_t* const kXml;
    enum : UINT32 { PropSmoothing = 0, PropGlow, PropRadius, PropImageSize };
    // The look-up texture: 256 x 16 texels of four floats; texel (16 b + r, g) for the colour
    // indices r, g, b of a 16 x 16 x 16 cube. It is resource texture 2 of the shader.
    static constexpr UINT32 kLutWidth = 256, kLutHeight = 16, kLutSlot = 2;

    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);
    // The texture's texels for these strengths, row by row (for the texture and for tests).
    static std::vector<float> BuildLUT(float smoothing, float glow);

    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph* graph) override;
    // Fills the texture from the current Smoothing and Glow, making it on first use.
    HRESULT UpdateLUTResourceTexture();

    // Input 0 the image, 1 its hybrid-smoothed copy.
    UINT32 GetInputCount() const override { return 2; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

    static HRESULT SetSmoothing(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetSmoothing(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                UINT32* actualSize);
    static HRESULT SetGlow(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetGlow(const IUnknown* effect, BYTE* data, UINT32 dataSize, UINT32* actualSize);
    static HRESULT SetRadius(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetRadius(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                             UINT32* actualSize);
    static HRESULT SetImageSize(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetImageSize(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                UINT32* actualSize);

    // The kept blur, the hybrid-smooth transform of the last build and the texture (for tests).
    ID2D1Effect* GetBlurEffect() const { return m_blurEffect.Get(); }
    ID2D1DrawTransform* GetHybridSmooth() const { return m_hybridSmooth.Get(); }
    ID2D1ResourceTexture* GetLUTTexture() const { return m_lutTexture.Get(); }

private:
    friend HRESULT CreateGraphEffectInstance<CD2DEffectSkinTune>(IUnknown**);
    CD2DEffectSkinTune() = default;
    template <float CD2DEffectSkinTune::*Field>
    static HRESULT SetUnit(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    template <float CD2DEffectSkinTune::*Field>
    static HRESULT GetFloat(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                            UINT32* actualSize);

    float m_smoothing = 0.f;
    float m_glow = 0.f;
    float m_radius = 0.003f;
    D2D1_VECTOR_2F m_imageSize{1000.f, 1000.f};
    // Released in the opposite order.
    ComPtr<ID2D1ResourceTexture> m_lutTexture;
    ComPtr<ID2D1Effect> m_blurEffect;
    ComPtr<ID2D1DrawTransform> m_hybridSmooth;
};
