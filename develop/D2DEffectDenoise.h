// The Direct2D twin of noise removal: a three-level Laplacian pyramid of the input built from
// the built-in Scale and Arithmetic Composite effects, cleaned from the coarsest level to the
// finest by the non-local-means transform (quality 1) or the weighted-average one (quality 0).
// The graph is rebuilt from the properties before every rendering.
#pragma once

#include "develop/D2DTransformDenoise.h"
#include "effects/D2DGraphEffectBase.h"

#include <vector>

class CD2DEffectDenoise final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("086D72F6-C9E7-4527-8336-01EE891EA530");
    static const wchar_t* const kXml;
    enum : UINT32 {
        PropLumaAmount = 0,
        PropColorAmount,
        PropImageSize,
        PropScale,
        PropQualityLevel
    };

    // Registers the class with its five bindings; S_OK, or the failure (reported).
    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    // Only the effect face: the transforms of the graph are objects of their own.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph* graph) override;
    HRESULT SetDrawInfo(ID2D1DrawInfo*) override { return E_NOTIMPL; }

    // The builders: the same thirteen nodes with the transform and strength of each quality.
    HRESULT SetGraphNLM(ID2D1TransformGraph* graph);
    HRESULT SetGraphSWA(ID2D1TransformGraph* graph);

    static HRESULT SetLumaAmount(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetLumaAmount(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                 UINT32* actualSize);
    static HRESULT SetColorAmount(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetColorAmount(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                  UINT32* actualSize);
    static HRESULT SetImageSize(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetImageSize(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                UINT32* actualSize);
    static HRESULT SetScale(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetScale(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                            UINT32* actualSize);
    static HRESULT SetQualityLevel(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetQualityLevel(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                   UINT32* actualSize);

    // One node of the last build, in build order (D1, U1, L0, D2, U2, L1, T2, U3, R1, T1, U4,
    // R0, T0): the built-in effect of a Scale or composite node, or the transform.
    struct Node {
        enum Kind { Scale, Composite, Transform } kind;
        ComPtr<ID2D1Effect> effect;
        ComPtr<ID2D1DrawTransform> transform;
    };
    const std::vector<Node>& GetNodes() const { return m_nodes; }

private:
    friend HRESULT CreateGraphEffectInstance<CD2DEffectDenoise>(IUnknown**);
    CD2DEffectDenoise() = default;
    // The property rules: 4 or 8 bytes as given, or a float clamped to [0, 1].
    template <class T, T CD2DEffectDenoise::*Field>
    static HRESULT GetField(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                            UINT32* actualSize);
    template <class T, T CD2DEffectDenoise::*Field>
    static HRESULT SetField(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    template <float CD2DEffectDenoise::*Field>
    static HRESULT SetUnitField(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    template <class Transform>
    HRESULT BuildGraph(ID2D1TransformGraph* graph, float k, const char* function);

    float m_lumaAmount = 0.f;
    float m_colorAmount = 0.f;
    float m_scale = 1.f;
    D2D1_VECTOR_2F m_imageSize{1000.f, 1000.f};
    UINT32 m_qualityLevel = 1;
    std::vector<Node> m_nodes;
};
