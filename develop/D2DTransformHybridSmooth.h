// One level of the edge-preserving smooth: a draw transform over the image to smooth (input 0)
// and a blurred copy of it that guides the smoothing (input 1), with the radius as constant.
#pragma once

#include "platform/d2d/D2DInterfaces.h"

class CD2DTransformHybridSmooth final : public ID2D1DrawTransform {
public:
    static constexpr GUID kShaderId = MakeGuid("12729A9F-9AB3-4C61-BB48-36B36E7C6D8D");
    static constexpr GUID kShaderIdRGB = MakeGuid("A0C580A8-7E1A-433A-88DD-8DB4024AB20E");
    static constexpr const wchar_t* kShaderFile = L"D2DTransformHybridSmooth.cso";
    static constexpr const wchar_t* kShaderFileRGB = L"D2DTransformHybridSmoothRGB.cso";

    // Loads both shaders into the context; a failure is reported and construction goes on.
    // The count starts at 0: the creator adds the first reference.
    explicit CD2DTransformHybridSmooth(ID2D1EffectContext* context);

    void SetRadius(float radius);
    void SetLuminanceMode(int mode) { m_luminanceMode = mode; }
    // Asks the drawing to keep the level's whole output once made (for a reader that reaches
    // over all of it); takes effect at the next SetDrawInfo.
    void SetCached(bool cached) { m_cached = cached; }
    float GetRadius() const { return m_radius; }
    int GetLuminanceMode() const { return m_luminanceMode; }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override;

    UINT32 GetInputCount() const override { return 2; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

private:
    ~CD2DTransformHybridSmooth() = default;

    float m_radius = 40.f;
    int m_luminanceMode = 1;
    bool m_cached = false;
    ULONG m_refCount = 0;
    D2D1_RECT_L m_inputRect{0, 0, 0, 0};
    ComPtr<ID2D1DrawInfo> m_drawInfo;
};
