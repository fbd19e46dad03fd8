// The unsharp mask: the source and a Gaussian-blurred copy of it, made by an inner blur node,
// go to one kernel that adds back the detail the blur took away.
#pragma once

#include "effects/D2DGraphEffectBase.h"

// This class has two inputs, so it replaces the rectangle mappings of the base class, which answer
// E_INVALIDARG for any count but one.
class CD2DEffectUnsharpMask final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("23D79E58-83AB-427A-427A-8031651874E2");
    static constexpr GUID kShaderId = MakeGuid("1ACEC710-6B51-492F-9F31-57590F9AC54A");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectUnsharpMask.cso";
    static const wchar_t* const kXml;
    // These indices start at 0 and run in the same order as the fields of Constants, so a new
    // property has to be added to both at the same position.
    enum : UINT32 { PropStrength = 0, PropRadius, PropThreshold, PropDetail };

    // The constant block of the kernel.
    struct Constants {
        // Four floats fill 16 bytes, which is one whole shader constant register, so the block
        // needs no padding.
        float strength = 0.f;
        float radius = 0.f;
        float threshold = 0.f;
        float detail = 0.f;
    };

    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    // The input count is fixed at two, so there is no later graph change to take in; the graph
    // arrives through Initialize.
    HRESULT SetGraph(ID2D1TransformGraph*) override { return E_NOTIMPL; }

    UINT32 GetInputCount() const override { return 2; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

    // The index is a template argument because a property binding holds a plain function pointer
    // with no room for an index; each index gives its own function.
    template <UINT32 Index>
    static HRESULT SetProperty(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    template <UINT32 Index>
    static HRESULT GetProperty(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                               UINT32* actualSize);

    const Constants& GetConstants() const { return m_constants; }
    // The inner blur, for tests.
    ID2D1Effect* GetBlurEffect() const { return m_blurEffect.Get(); }

private:
    // The constructor is private, so objects come from this function, on the heap and with a count
    // of 1, as Release with its delete requires.
    friend HRESULT CreateGraphEffectInstance<CD2DEffectUnsharpMask>(IUnknown**);
    CD2DEffectUnsharpMask() = default;
    float* Field(UINT32 index);

    Constants m_constants;
    // GetBlurEffect hands out this pointer without adding a reference, so it is good only while
    // this object holds it, and null until it is set.
    ComPtr<ID2D1Effect> m_blurEffect;
    ComPtr<ID2D1TransformNode> m_blurNode;
};
