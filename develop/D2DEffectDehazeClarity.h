// The multi-scale detail effect of dehaze: at each level a draw transform adds the detail of
// its source against a Gaussian blur of it, weighed by an amount mask ("AmountMask", input 1),
// each level working on the previous level's result at 2.5 times its radius.
#pragma once

#include "effects/D2DGraphEffectBase.h"

#include <vector>

// One level's draw transform: input 0 the image, 1 its blur, 2 the amount mask; the 8-byte
// constant buffer holds the radius, then the amount.
class CD2DTransformDehazeClarity final : public ID2D1DrawTransform {
public:
    static constexpr GUID kShaderId = MakeGuid("07D8EE1C-D91A-4CD2-8CC8-EE39108CC5F1");
    static constexpr const wchar_t* kShaderFile = L"D2DTransformDehazeClarity.cso";
    struct Constants {
        float radius;
        float amount;
    };

    // Loads the shader into the context; a failure is reported and construction goes on. The
    // count starts at 0: the creator adds the first reference.
    explicit CD2DTransformDehazeClarity(ID2D1EffectContext* context);

    // Stores max(r, 1).
    HRESULT SetRadius(float r);
    HRESULT SetAmount(float a);
    float GetRadius() const { return m_radius; }
    float GetAmount() const { return m_amount; }
    const Constants& GetConstants() const { return m_constants; }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override;

    UINT32 GetInputCount() const override { return 3; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

private:
    ~CD2DTransformDehazeClarity() = default;
    // Hands the current radius and amount to the shader when a draw info is kept.
    void UpdateConstants();

    Constants m_constants{8.f, 0.f};
    float m_amount = 0.f;
    float m_radius = 8.f;
    ULONG m_refCount = 0;
    D2D1_RECT_L m_inputRect{0, 0, 0, 0};
    ComPtr<ID2D1DrawInfo> m_drawInfo;
};

class CD2DEffectDehazeClarity final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("D5C698CE-CADB-4B66-90C7-5A8031DA67D0");
    static const wchar_t* const kXml;
    enum : UINT32 { PropAmount = 0, PropRadius, PropMultiscaleLevels };

    // Registers the class with its three bindings; the HRESULT (a failure reported).
    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    // Only the effect face: the level transforms are objects of their own.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph* graph) override;
    HRESULT SetDrawInfo(ID2D1DrawInfo*) override { return E_NOTIMPL; }

    static HRESULT SetAmount(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetAmount(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                             UINT32* actualSize);
    static HRESULT SetRadius(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetRadius(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                             UINT32* actualSize);
    static HRESULT SetMultiscaleLevels(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetMultiscaleLevels(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                       UINT32* actualSize);

    // The levels of the last build, finest first: the blur effects and the transforms.
    const std::vector<ComPtr<ID2D1Effect>>& GetBlurEffects() const { return m_blurEffects; }
    const std::vector<ComPtr<CD2DTransformDehazeClarity>>& GetTransforms() const {
        return m_transforms;
    }

private:
    friend HRESULT CreateGraphEffectInstance<CD2DEffectDehazeClarity>(IUnknown**);
    CD2DEffectDehazeClarity() = default;

    std::vector<ComPtr<ID2D1Effect>> m_blurEffects;
    std::vector<ComPtr<CD2DTransformDehazeClarity>> m_transforms;
    float m_amount = 0.f;
    float m_radius = 8.f;
    UINT32 m_multiscaleLevels = 4;
};
