// The edge-preserving smooth of an image at several scales, the base image of local contrast:
// a pre-scale, then levels of growing radius that each smooth the previous level's result with
// a blurred, edge-clamped copy of it as guide, then the scale back.
#pragma once

#include "develop/D2DTransformHybridSmooth.h"
#include "platform/d2d/D2DInterfaces.h"

#include <vector>

class CD2DEffectLocalToneMap final : public ID2D1EffectImpl {
public:
    static constexpr CLSID kClassId = MakeGuid("DA149F50-71C1-4DCA-9E14-6D821A5924E4");
    static const wchar_t* const kXml;
    enum : UINT32 { PropRadius = 0, PropLuminanceMode, PropMultiscaleLevels };

    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override;

    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph* graph) override;

    static HRESULT SetRadius(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetRadius(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                             UINT32* actualSize);
    static HRESULT SetLuminanceMode(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetLuminanceMode(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                    UINT32* actualSize);
    static HRESULT SetMultiscaleLevels(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetMultiscaleLevels(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                       UINT32* actualSize);

    // The level transforms in build order, for tests.
    const std::vector<ComPtr<CD2DTransformHybridSmooth>>& GetLevelTransforms() const {
        return m_levels;
    }
    // The pre-scale factor of the last build.
    float GetPreScale() const { return m_preScale; }

private:
    CD2DEffectLocalToneMap() = default;
    ~CD2DEffectLocalToneMap() = default;
    HRESULT Fail(HRESULT hr, int line);
    HRESULT AddEffectNode(REFCLSID id, ComPtr<ID2D1Effect>& effect,
                          ComPtr<ID2D1TransformNode>& node);

    ComPtr<ID2D1EffectContext> m_effectContext;
    ULONG m_refCount = 1;
    std::vector<ComPtr<CD2DTransformHybridSmooth>> m_levels;
    float m_radius = 64.f;
    INT32 m_luminanceMode = 1;
    UINT32 m_multiscaleLevels = 4;
    ComPtr<ID2D1TransformGraph> m_transformGraph;
    float m_preScale = 1.f;
};
