/*
 * Registers a Direct2D denoising effect and builds its transform graph. Property setters store
 * values in the effect object, and PrepareForRender turns them into nodes: SetGraph picks a
 * transform class by quality level and BuildGraph wires it into a pyramid. The input is halved
 * twice, the detail lost at each halving is set aside, and the quarter-size image is cleaned,
 * enlarged, given its detail back and cleaned again, up to full size. Initialize must run first,
 * since building needs the context and graph it keeps. A build's nodes are recorded in m_nodes
 * only when every step succeeded.
 */
#include "develop/D2DEffectDenoise.h"

#include "effects/Direct2DUtils.h"

#include <cmath>
#include <new>

namespace {

constexpr char kSource[] = "D2DEffectDenoise";

} // namespace

// The property names here must match the binding table in Register, or Direct2D refuses the
// registration. The single Source input is the one the graph reads as effect input 0.
const wchar_t* const CD2DEffectDenoise::kXml =
    L"<?xml version='1.0'?>"
    L"<Effect>"
    L"<!--System Properties-->"
    L"<Property name='DisplayName' type='string' value='Denoise'/>"
    L"<Property name='Author' type='string' value='Qor Systems'/>"
    L"<Property name='Category' type='string' value='Photo'/>"
    L"<Property name='Description' type='string' value='Removes digital sensor noise from a "
    L"photo'/>"
    L"<Inputs><Input name='Source'/></Inputs>"
    L"<!--Custom Properties go here-->"
    L"<Property name='LumaAmount' type='float'>"
    L"<Property name='DisplayName' type='string' value='Luma Amount'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.5'/>"
    L"</Property>"
    L"<Property name='ColorAmount' type='float'>"
    L"<Property name='DisplayName' type='string' value='Color Amount'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.5'/>"
    L"</Property>"
    L"<Property name='ImageSize' type='vector2'>"
    L"<Property name='DisplayName' type='string' value='Image Size'/>"
    L"<Property name='Min' type='vector2' value='(1.0, 1.0)'/>"
    L"<Property name='Default' type='vector2' value='(1000.0, 1000.0)'/>"
    L"</Property>"
    L"<Property name='Scale' type='float'>"
    L"<Property name='DisplayName' type='string' value='Scale'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='1.0'/>"
    L"</Property>"
    L"<Property name='QualityLevel' type='uint32'>"
    L"<Property name='DisplayName' type='string' value='Quality Level'/>"
    L"<Property name='Min' type='uint32' value='0'/>"
    L"<Property name='Max' type='uint32' value='1'/>"
    L"<Property name='Default' type='uint32' value='1'/>"
    L"</Property>"
    L"</Effect>";

// A null factory gives E_POINTER without a report. Any success code is returned as plain S_OK,
// while a failure is reported and handed back unchanged.
HRESULT CD2DEffectDenoise::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const D2D1_PROPERTY_BINDING bindings[] = {
        {L"LumaAmount", &SetLumaAmount, &GetLumaAmount},
        {L"ColorAmount", &SetColorAmount, &GetColorAmount},
        {L"ImageSize", &SetImageSize, &GetImageSize},
        {L"Scale", &SetScale, &GetScale},
        {L"QualityLevel", &SetQualityLevel, &GetQualityLevel}};
    const HRESULT hr = factory->RegisterEffectFromString(
        kClassId, kXml, bindings, UINT32(std::size(bindings)), &CreateInstance);
    if (hr >= 0)
        return S_OK;
    ReportD2DFailure(hr, kSource, __LINE__, "CD2DEffectDenoise::Register");
    return hr;
}

HRESULT CD2DEffectDenoise::CreateInstance(IUnknown** out) {
    return CreateGraphEffectInstance<CD2DEffectDenoise>(out);
}

// IUnknown and ID2D1EffectImpl both yield the same pointer, with a reference added that the caller
// must release. For any other interface the out pointer is cleared before E_NOINTERFACE is
// returned, so the caller isn't left with a stale value.
HRESULT CD2DEffectDenoise::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1EffectImpl>()) {
        *out = static_cast<ID2D1EffectImpl*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Keeps references to the context and graph for later builds; no node is made here, as the
// properties may still change before rendering.
HRESULT CD2DEffectDenoise::Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) {
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    return S_OK;
}

// The change type is not consulted. Setters are given only the field to write, so a property
// change reaches the nodes through the rebuild started here.
HRESULT CD2DEffectDenoise::PrepareForRender(D2D1_CHANGE_TYPE) {
    SetGraph(m_transformGraph.Get());
    return S_OK;
}

// Only the value 1 selects the NLM transform; any other value falls to SWA.
HRESULT CD2DEffectDenoise::SetGraph(ID2D1TransformGraph* graph) {
    return m_qualityLevel == 1 ? SetGraphNLM(graph) : SetGraphSWA(graph);
}

// The strength factor falls more slowly than the scale: at scale 0.25 it is about 0.44, and at
// scale 1 it is 1, leaving the amounts as set.
HRESULT CD2DEffectDenoise::SetGraphNLM(ID2D1TransformGraph* graph) {
    return BuildGraph<CD2DTransformDenoiseNLM>(graph, std::pow(m_scale, 0.6f),
                                               "CD2DEffectDenoise::SetGraphNLM");
}

// The square root damps slightly less than the NLM exponent at reduced scales: at scale 0.25 the
// factor is 0.5.
HRESULT CD2DEffectDenoise::SetGraphSWA(ID2D1TransformGraph* graph) {
    return BuildGraph<CD2DTransformDenoiseSWA>(graph, std::sqrt(m_scale),
                                               "CD2DEffectDenoise::SetGraphSWA");
}

// Builds the whole pyramid for one transform class, which must be constructible from the effect
// context and offer the setters used in addTransform. The factor k multiplies both amounts, and
// function is the name put in failure reports. A null graph, or a call before Initialize, gives
// E_POINTER and leaves the existing graph untouched.
template <class Transform>
HRESULT CD2DEffectDenoise::BuildGraph(ID2D1TransformGraph* graph, float k, const char* function) {
    if (!graph || !m_effectContext)
        return E_POINTER;
    // A rebuild starts from an empty graph, so that one rendering runs one pyramid.
    graph->Clear();
    m_nodes.clear();
    // New nodes gather in a local list, so a build that stops halfway leaves m_nodes empty rather
    // than partly filled.
    std::vector<Node> made;
    const auto fail = [&](HRESULT hr, int line) {
        ReportD2DFailure(hr, kSource, line, function);
        return hr;
    };

    // Level sizes round up to whole pixels: a width of 1001 gives 501 and 251. The scale ratios
    // below are taken from these rounded sizes, so enlarging by 1001/501 returns to exactly 1001.
    // They divide by the sizes, so both image dimensions must be above zero.
    const float w = m_imageSize.x, h = m_imageSize.y;
    const float w2 = std::ceil(w / 2.f), h2 = std::ceil(h / 2.f);
    const float w4 = std::ceil(w / 4.f), h4 = std::ceil(h / 4.f);
    const float sl = k * m_lumaAmount, sc = k * m_colorAmount;

    // Each adder returns the new node's transform node, or null after reporting.
    HRESULT hr = S_OK;
    // Creates a built-in effect, wraps it as a transform node and adds it to the graph. The adders
    // and connectors share hr, so after a failure it still holds the code that BuildGraph returns.
    // The raw pointer returned stays valid because the graph holds its own reference to the node.
    const auto addEffect = [&](Node::Kind kind, REFCLSID id, int line) -> ID2D1TransformNode* {
        Node node{kind, {}, {}};
        ComPtr<ID2D1TransformNode> transformNode;
        if (FAILED(hr = m_effectContext->CreateEffect(id, &node.effect)) ||
            FAILED(hr = m_effectContext->CreateTransformNodeFromEffect(node.effect.Get(),
                                                                       &transformNode))) {
            fail(hr, line);
            return nullptr;
        }
        // A hard border keeps edge pixels from being blended with the transparent black outside
        // the image, which would otherwise darken the rim at each resize.
        if (kind == Node::Scale &&
            FAILED(hr = node.effect->SetValue(D2D1_SCALE_PROP_BORDER_MODE,
                                              UINT32(D2D1_BORDER_MODE_HARD)))) {
            fail(hr, line);
            return nullptr;
        }
        if (FAILED(hr = graph->AddNode(transformNode.Get()))) {
            fail(hr, line);
            return nullptr;
        }
        node.transform.Reset();
        made.push_back(std::move(node));
        return transformNode.Get();
    };
    const auto addScale = [&](float sx, float sy, int line) -> ID2D1TransformNode* {
        ID2D1TransformNode* node = addEffect(Node::Scale, CLSID_D2D1Scale, line);
        // made.back() is the effect just created, since addEffect appends it as its last step on
        // success.
        if (node && FAILED(hr = made.back().effect->SetValue(D2D1_SCALE_PROP_SCALE,
                                                             D2D1_VECTOR_2F{sx, sy}))) {
            fail(hr, line);
            return nullptr;
        }
        return node;
    };
    const auto addComposite = [&](D2D1_VECTOR_4F c, int line) -> ID2D1TransformNode* {
        ID2D1TransformNode* node = addEffect(Node::Composite, CLSID_D2D1ArithmeticComposite, line);
        if (node && FAILED(hr = made.back().effect->SetValue(
                               D2D1_ARITHMETICCOMPOSITE_PROP_COEFFICIENTS, c))) {
            fail(hr, line);
            return nullptr;
        }
        return node;
    };
    // Takes the luma strength per level, while the colour strength sc is the same at each level.
    // The picture rectangle is that level's own size; pw and ph are already whole numbers, so the
    // casts to LONG lose nothing.
    const auto addTransform = [&](float luma, float pw, float ph, int line) -> ID2D1TransformNode* {
        Transform* t = new (std::nothrow) Transform(m_effectContext.Get());
        if (!t) {
            // No Direct2D call has failed here, so hr must be set by hand; otherwise BuildGraph
            // would return S_OK for an unfinished graph.
            hr = fail(E_OUTOFMEMORY, line);
            return nullptr;
        }
        // Holds a reference during setup, so that the transform is not left without an owner
        // before the graph and the node list take theirs.
        const ComPtr<Transform> held(t);
        t->SetLumaStrength(luma);
        t->SetColorStrength(sc);
        t->SetParameterA(1.f);
        t->SetParameterB(1.f);
        t->SetPictureRect({0, 0, LONG(pw), LONG(ph)});
        if (FAILED(hr = graph->AddNode(t))) {
            fail(hr, line);
            return nullptr;
        }
        made.push_back({Node::Transform, {}, ComPtr<ID2D1DrawTransform>(t)});
        return t;
    };
    // Connects the effect's only source, input 0, to the given input slot of a node.
    const auto input = [&](ID2D1TransformNode* node, UINT32 index, int line) {
        if (FAILED(hr = graph->ConnectToEffectInput(0, node, index)))
            fail(hr, line);
        return SUCCEEDED(hr);
    };
    const auto connect = [&](ID2D1TransformNode* from, ID2D1TransformNode* to, UINT32 index,
                             int line) {
        if (FAILED(hr = graph->ConnectNode(from, to, index)))
            fail(hr, line);
        return SUCCEEDED(hr);
    };

    // The composite computes x·A·B + y·A + z·B + w, with A on input 0 and B on input 1. kDetail
    // stores (B − A)/2 + 0.5, keeping negative differences within 0 to 1; kRestore undoes it as A
    // + 2B − 1. With a fine value of 0.8 and a blurred one of 0.6 the detail is 0.6, and restoring
    // onto 0.6 gives 0.6 + 1.2 − 1 = 0.8.
    constexpr D2D1_VECTOR_4F kDetail{0.f, -0.5f, 0.5f, 0.5f}, kRestore{0.f, 1.f, 2.f, -1.f};
    ID2D1TransformNode *d1, *u1, *l0, *d2, *u2, *l1, *t2, *u3, *r1, *t1, *u4, *r0, *t0;
    // The && chain stops at the first failure, so no later step sees a null node. Input order
    // matters for the composites: the enlarged coarser image goes to input 0, and the finer image
    // or stored detail to input 1. Luma strength doubles with each finer level: with sl at 0.5, t2
    // gets 0.125, t1 0.25 and t0 0.5.
    const bool built =
        (d1 = addScale(w2 / w, h2 / h, __LINE__)) && input(d1, 0, __LINE__) &&
        (u1 = addScale(w / w2, h / h2, __LINE__)) && connect(d1, u1, 0, __LINE__) &&
        (l0 = addComposite(kDetail, __LINE__)) && connect(u1, l0, 0, __LINE__) &&
        input(l0, 1, __LINE__) && (d2 = addScale(w4 / w2, h4 / h2, __LINE__)) &&
        connect(d1, d2, 0, __LINE__) && (u2 = addScale(w2 / w4, h2 / h4, __LINE__)) &&
        connect(d2, u2, 0, __LINE__) && (l1 = addComposite(kDetail, __LINE__)) &&
        connect(u2, l1, 0, __LINE__) && connect(d1, l1, 1, __LINE__) &&
        (t2 = addTransform(sl / 4.f, w4, h4, __LINE__)) && connect(d2, t2, 0, __LINE__) &&
        (u3 = addScale(w2 / w4, h2 / h4, __LINE__)) && connect(t2, u3, 0, __LINE__) &&
        (r1 = addComposite(kRestore, __LINE__)) && connect(u3, r1, 0, __LINE__) &&
        connect(l1, r1, 1, __LINE__) && (t1 = addTransform(sl / 2.f, w2, h2, __LINE__)) &&
        connect(r1, t1, 0, __LINE__) && (u4 = addScale(w / w2, h / h2, __LINE__)) &&
        connect(t1, u4, 0, __LINE__) && (r0 = addComposite(kRestore, __LINE__)) &&
        connect(u4, r0, 0, __LINE__) && connect(l0, r0, 1, __LINE__) &&
        (t0 = addTransform(sl, std::ceil(w), std::ceil(h), __LINE__)) &&
        connect(r0, t0, 0, __LINE__);
    if (!built)
        return hr;
    // The output is the full-size transform t0; the list is published only after the graph has
    // accepted it.
    if (FAILED(hr = graph->SetOutputNode(t0)))
        return fail(hr, __LINE__);
    m_nodes = std::move(made);
    return S_OK;
}

// --- bindings
template <class T, T CD2DEffectDenoise::*Field>
HRESULT CD2DEffectDenoise::GetField(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                    UINT32* actualSize) {
    return effect ? GetBytes(&(From<CD2DEffectDenoise>(effect)->*Field), data, dataSize, actualSize,
                             UINT32(sizeof(T)))
                  : E_INVALIDARG;
}
// The field is a template argument, so one body serves several properties. The expected size
// follows from its type: 4 bytes for the quality level, 8 for the image size. A null effect gives
// E_INVALIDARG.
template <class T, T CD2DEffectDenoise::*Field>
HRESULT CD2DEffectDenoise::SetField(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    return effect ? SetBytes(&(From<CD2DEffectDenoise>(effect)->*Field), data, dataSize,
                             UINT32(sizeof(T)))
                  : E_INVALIDARG;
}
// For the amounts and the scale, which must stay within 0 to 1: a value of 1.5 is stored as 1.
template <float CD2DEffectDenoise::*Field>
HRESULT CD2DEffectDenoise::SetUnitField(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    return effect ? SetClamped(&(From<CD2DEffectDenoise>(effect)->*Field), data, dataSize, 0.f, 1.f)
                  : E_INVALIDARG;
}

HRESULT CD2DEffectDenoise::SetLumaAmount(IUnknown* e, const BYTE* d, UINT32 n) {
    return SetUnitField<&CD2DEffectDenoise::m_lumaAmount>(e, d, n);
}
HRESULT CD2DEffectDenoise::GetLumaAmount(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return GetField<float, &CD2DEffectDenoise::m_lumaAmount>(e, d, n, size);
}
HRESULT CD2DEffectDenoise::SetColorAmount(IUnknown* e, const BYTE* d, UINT32 n) {
    return SetUnitField<&CD2DEffectDenoise::m_colorAmount>(e, d, n);
}
HRESULT CD2DEffectDenoise::GetColorAmount(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return GetField<float, &CD2DEffectDenoise::m_colorAmount>(e, d, n, size);
}
// Stored without clamping; the level sizes and scale ratios of the next build come from it.
HRESULT CD2DEffectDenoise::SetImageSize(IUnknown* e, const BYTE* d, UINT32 n) {
    return SetField<D2D1_VECTOR_2F, &CD2DEffectDenoise::m_imageSize>(e, d, n);
}
HRESULT CD2DEffectDenoise::GetImageSize(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return GetField<D2D1_VECTOR_2F, &CD2DEffectDenoise::m_imageSize>(e, d, n, size);
}
HRESULT CD2DEffectDenoise::SetScale(IUnknown* e, const BYTE* d, UINT32 n) {
    return SetUnitField<&CD2DEffectDenoise::m_scale>(e, d, n);
}
HRESULT CD2DEffectDenoise::GetScale(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return GetField<float, &CD2DEffectDenoise::m_scale>(e, d, n, size);
}
// Not clamped here; the value matters only through the comparison with 1 in SetGraph.
HRESULT CD2DEffectDenoise::SetQualityLevel(IUnknown* e, const BYTE* d, UINT32 n) {
    return SetField<UINT32, &CD2DEffectDenoise::m_qualityLevel>(e, d, n);
}
HRESULT CD2DEffectDenoise::GetQualityLevel(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return GetField<UINT32, &CD2DEffectDenoise::m_qualityLevel>(e, d, n, size);
}
