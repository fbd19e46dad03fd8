// The two cleaning transforms of the denoise effect's pyramid: a non-local mean over small
// patches (quality 1) and a similarity-weighted average over a wider window (quality 0). Each
// hands its kernel a constant buffer made from a luma and a colour strength, and reads its one
// input a fixed margin around every output pixel.
#pragma once

#include "platform/d2d/D2DInterfaces.h"

// The faces both transforms share: the count, the rectangles, the strengths and the draw info.
// Layout supplies the shader's id and file, the margin, the names of the failure reports and
// the constant buffer's type.
template <class Layout>
class CD2DTransformDenoiseBase : public ID2D1DrawTransform {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override;

    UINT32 GetInputCount() const override { return 1; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

    // Each setter also rewrites the buffer once the draw info is there.
    HRESULT SetLumaStrength(float value) { return Set(&m_lumaStrength, value); }
    HRESULT SetColorStrength(float value) { return Set(&m_colorStrength, value); }
    HRESULT SetParameterA(float value) { return Set(&m_parameterA, value); }
    HRESULT SetParameterB(float value) { return Set(&m_parameterB, value); }
    float GetLumaStrength() const { return m_lumaStrength; }
    float GetColorStrength() const { return m_colorStrength; }
    float GetParameterA() const { return m_parameterA; }
    float GetParameterB() const { return m_parameterB; }

    // Limits the output to the picture of the transform's level. The engine's composites have
    // no edges (their constant term fills the plane), and an edgeless input would make the next
    // upscale fade its border where the pyramid's other upscale keeps it.
    void SetPictureRect(const D2D1_RECT_L& rect) {
        m_pictureRect = rect;
        m_hasPictureRect = true;
    }

    // The constant buffer as the current fields give it.
    typename Layout::Buffer ConstantBuffer() const;

protected:
    // Loads the shader; a failure is reported and construction goes on. The count starts at 0:
    // the creator adds the first reference.
    CD2DTransformDenoiseBase(ID2D1EffectContext* context, float parameterA);
    virtual ~CD2DTransformDenoiseBase() = default;

    float m_lumaStrength = 0.f;
    float m_colorStrength = 0.f;
    float m_parameterA;
    float m_parameterB = 1.f;

private:
    // Writes the buffer to the draw info; E_FAIL before SetDrawInfo.
    HRESULT UpdateConstants();
    HRESULT Set(float* field, float value);

    ULONG m_refCount = 0;
    D2D1_RECT_L m_lastInputRect{0, 0, 0, 0};
    D2D1_RECT_L m_pictureRect{0, 0, 0, 0};
    bool m_hasPictureRect = false;
    ComPtr<ID2D1DrawInfo> m_drawInfo;
};

struct DenoiseNLMLayout {
    static constexpr GUID kShaderId = MakeGuid("2EEF6C4B-1B60-4117-850C-22BDDDE5470E");
    static constexpr const wchar_t* kShaderFile = L"D2DTransformDenoiseNLM.cso";
    static constexpr LONG kMargin = 3;
    static constexpr const char* kSource = "D2DTransformDenoiseNLM";
    static constexpr const char* kConstructorName =
        "CD2DTransformDenoiseNLM::CD2DTransformDenoiseNLM";
    static constexpr const char* kSetDrawInfoName = "CD2DTransformDenoiseNLM::SetDrawInfo";
    struct Buffer {
        float parameterA;
        float parameterB;
        float lumaFactor;  // 1 / (2 (0.37 s + 0.001)^3)
        float colorFactor; // the same of the colour strength
    };
};
static_assert(sizeof(DenoiseNLMLayout::Buffer) == 16);

struct DenoiseSWALayout {
    static constexpr GUID kShaderId = MakeGuid("A8DD2DFF-09C4-449E-8A13-C21D7C17601C");
    static constexpr const wchar_t* kShaderFile = L"D2DTransformDenoiseSWA.cso";
    static constexpr float kRadius = 4.f;
    static constexpr LONG kMargin = 4; // the ceiling of the radius
    static constexpr const char* kSource = "D2DTransformDenoiseSWA";
    static constexpr const char* kConstructorName =
        "CD2DTransformDenoiseSWA::CD2DTransformDenoiseSWA";
    static constexpr const char* kSetDrawInfoName = "CD2DTransformDenoiseSWA::SetDrawInfo";
    struct Buffer {
        float radius;
        float parameterA;
        float parameterB;
        float lumaFactor;  // (s + 0.001)^4 x 0.1
        float colorFactor; // (s + 0.001)^4 x 0.03
        float spatialFalloff;
    };
};
static_assert(sizeof(DenoiseSWALayout::Buffer) == 24);

class CD2DTransformDenoiseNLM final : public CD2DTransformDenoiseBase<DenoiseNLMLayout> {
public:
    explicit CD2DTransformDenoiseNLM(ID2D1EffectContext* context);
};

class CD2DTransformDenoiseSWA final : public CD2DTransformDenoiseBase<DenoiseSWALayout> {
public:
    explicit CD2DTransformDenoiseSWA(ID2D1EffectContext* context);
    float GetRadius() const { return m_radius; }

private:
    friend class CD2DTransformDenoiseBase<DenoiseSWALayout>;
    float m_radius = DenoiseSWALayout::kRadius;
};

template <>
DenoiseNLMLayout::Buffer CD2DTransformDenoiseBase<DenoiseNLMLayout>::ConstantBuffer() const;
template <>
DenoiseSWALayout::Buffer CD2DTransformDenoiseBase<DenoiseSWALayout>::ConstantBuffer() const;
extern template class CD2DTransformDenoiseBase<DenoiseNLMLayout>;
extern template class CD2DTransformDenoiseBase<DenoiseSWALayout>;
