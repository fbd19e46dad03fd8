// The dehaze effect: its graph holds the local tone map of the image, a 6 x 6 coarse copy of it
// stretched back to full size, its own draw transform over the image and those two, and above
// quality 0 the multi-scale detail effect over that transform's result. The graph is rebuilt
// from the properties at every preparation.
#pragma once

#include "effects/D2DGraphEffectBase.h"

class CD2DEffectDehaze final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("53951A62-D74D-4365-A98D-D71FABD45D3C");
    static constexpr GUID kShaderId = MakeGuid("C28E2D01-4C28-41A6-BDBA-F5EE72A2B3F6");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectDehaze.cso";
    static const wchar_t* const kXml;
    enum : UINT32 { PropAmount = 0, PropImageSize, PropQualityLevel };
    // The side of the coarse copy.
    static constexpr float kCoarseSide = 6.f;

    // Registers this effect, the local tone map and the clarity effect on the factory; S_OK, or
    // the first failure (reported).
    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph* graph) override;

    // Input 0 the image, 1 its local tone map, 2 the coarse copy.
    UINT32 GetInputCount() const override { return 3; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

    static HRESULT SetAmount(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetAmount(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                             UINT32* actualSize);
    static HRESULT SetImageSize(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetImageSize(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                UINT32* actualSize);
    static HRESULT SetQualityLevel(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetQualityLevel(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                   UINT32* actualSize);

    // The inner effects of the current graph (for tests): the local tone map, the two scales of
    // the coarse copy and, above quality 0, the clarity effect.
    ID2D1Effect* GetToneMapEffect() const { return m_toneMapEffect.Get(); }
    ID2D1Effect* GetClarityEffect() const { return m_clarityEffect.Get(); }
    ID2D1Effect* GetScaleEffect(int i) const { return m_scaleEffects[i].Get(); }

private:
    friend HRESULT CreateGraphEffectInstance<CD2DEffectDehaze>(IUnknown**);
    CD2DEffectDehaze() = default;

    float m_amount = 0.f;
    D2D1_VECTOR_2F m_imageSize{1000.f, 1000.f};
    UINT32 m_qualityLevel = 1;
    // Released in the opposite order.
    ComPtr<ID2D1Effect> m_toneMapEffect;
    ComPtr<ID2D1TransformNode> m_toneMapNode;
    ComPtr<ID2D1Effect> m_clarityEffect;
    ComPtr<ID2D1TransformNode> m_clarityNode;
    ComPtr<ID2D1Effect> m_scaleEffects[2];
};
