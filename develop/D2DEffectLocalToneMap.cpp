/*
 * Registers a Direct2D effect and builds its transform graph from built-in scale, blur and border
 * nodes and one hybrid-smooth transform per level. The property setters just store values in the
 * instance; PrepareForRender turns them into a fresh graph through SetGraph. Initialize has to
 * come first, because SetGraph works with the context and graph stored there. A failed build step
 * is reported through Fail and ends the build with its HRESULT.
 */
#include "develop/D2DEffectLocalToneMap.h"

#include "effects/Direct2DUtils.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr char kFile[] = "D2DEffectLocalToneMap.cpp";

// The cast is unchecked and goes through ID2D1EffectImpl, the same face QueryInterface hands out.
// A pointer to another kind of effect would be undefined behaviour.
CD2DEffectLocalToneMap* From(IUnknown* effect) {
    return static_cast<CD2DEffectLocalToneMap*>(static_cast<ID2D1EffectImpl*>(effect));
}
const CD2DEffectLocalToneMap* From(const IUnknown* effect) {
    return static_cast<const CD2DEffectLocalToneMap*>(static_cast<const ID2D1EffectImpl*>(effect));
}

// Copies a four-byte field out, or just tells its size. With null data or size 0 it succeeds after
// setting actualSize; sizes 1 to 3 fail, but actualSize already holds 4, so the caller can retry.
HRESULT Get4(const void* field, BYTE* data, UINT32 dataSize, UINT32* actualSize) {
    if (actualSize)
        *actualSize = 4;
    if (data && dataSize != 0) {
        if (dataSize < 4)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(data, field, 4);
    }
    return S_OK;
}

} // namespace

// The property names must match the binding names in Register. Radius declares no default here: a
// new instance starts from the member's 64.
const wchar_t* const CD2DEffectLocalToneMap::kXml =
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "
    L"type = 'string' value = 'Local Tone Map'/> <Property name = 'Author' type = 'string' "
    L"value = 'Qor Systems'/> <Property name = 'Category' type = 'string' value = 'Filter'/> "
    L"<Property name = 'Description' type = 'string' value = 'Applies an edge-preserving "
    L"smooth'/> <Inputs> <Input name = 'Source'/> </Inputs> <!--Custom Properties go here--> "
    L"<Property name = 'Radius' type = 'float'> <Property name = 'DisplayName' type = 'string' "
    L"value = 'Radius'/> <Property name = 'Min' type = 'float' value = '1.0'/> </Property> "
    L"<Property name = 'LuminanceMode' type = 'bool'> <Property name = 'DisplayName' type = "
    L"'string' value = 'Luminance Mode'/> <Property name = 'Default' type = 'bool' value = "
    L"'true'/> </Property> <Property name = 'MultiscaleLevels' type = 'uint32'> <Property name = "
    L"'DisplayName' type = 'string' value = 'Multiscale Levels'/> <Property name = 'Min' type = "
    L"'uint32' value = '1'/> <Property name = 'Default' type = 'uint32' value = '4'/> "
    L"</Property> </Effect>";

HRESULT CD2DEffectLocalToneMap::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const D2D1_PROPERTY_BINDING bindings[] = {
        {L"Radius", &SetRadius, &GetRadius},
        {L"LuminanceMode", &SetLuminanceMode, &GetLuminanceMode},
        {L"MultiscaleLevels", &SetMultiscaleLevels, &GetMultiscaleLevels}};
    // The 3 is the length of the bindings table, so a new row needs it raised too.
    const HRESULT hr =
        factory->RegisterEffectFromString(kClassId, kXml, bindings, 3, &CreateInstance);
    if (FAILED(hr))
        ReportD2DFailure(hr, kFile, __LINE__, "CD2DEffectLocalToneMap::Register");
    return hr;
}

// The new object starts with a count of 1, and that reference passes to the caller, so there is no
// AddRef here. If allocation fails, the caller's pointer becomes null.
HRESULT CD2DEffectLocalToneMap::CreateInstance(IUnknown** out) {
    if (!out)
        return E_POINTER;
    // The nothrow form turns a failed allocation into a null to test, so no exception crosses the
    // COM boundary.
    auto* made = new (std::nothrow) CD2DEffectLocalToneMap();
    *out = made;
    return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CD2DEffectLocalToneMap::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    // Both ids answer with the same ID2D1EffectImpl pointer, which keeps COM identity and suits
    // the cast in From.
    if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1EffectImpl>()) {
        *out = static_cast<ID2D1EffectImpl*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CD2DEffectLocalToneMap::Release() {
    if (--m_refCount == 0) {
        delete this;
        // The object is gone after the delete, so the count can't be read from the member any
        // more.
        return 0;
    }
    return m_refCount;
}

// Accepts null pointers without complaint; SetGraph is where they are refused.
HRESULT CD2DEffectLocalToneMap::Initialize(ID2D1EffectContext* context,
                                           ID2D1TransformGraph* graph) {
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    return S_OK;
}

// The setters don't touch the graph, so this is where a changed property takes hold. The kind of
// change is ignored: the graph is rebuilt in full.
HRESULT CD2DEffectLocalToneMap::PrepareForRender(D2D1_CHANGE_TYPE) {
    SetGraph(m_transformGraph.Get());
    return S_OK;
}

// Returns the code it was given, so that a failing step can log and leave in one statement.
HRESULT CD2DEffectLocalToneMap::Fail(HRESULT hr, int line) {
    ReportD2DFailure(hr, kFile, line, "CD2DEffectLocalToneMap::SetGraph");
    return hr;
}

// Makes a built-in effect and a node that wraps it, but doesn't put the node into the graph: the
// caller must call AddNode before connecting it. Failures are already reported here, so callers
// return the code without calling Fail again.
HRESULT CD2DEffectLocalToneMap::AddEffectNode(REFCLSID id, ComPtr<ID2D1Effect>& effect,
                                              ComPtr<ID2D1TransformNode>& node) {
    HRESULT hr = m_effectContext->CreateEffect(id, &effect);
    if (FAILED(hr))
        return Fail(hr, __LINE__);
    hr = m_effectContext->CreateTransformNodeFromEffect(effect.Get(), &node);
    if (FAILED(hr))
        return Fail(hr, __LINE__);
    return S_OK;
}

// Nodes are added before they are connected, since Direct2D connects only nodes that are already
// in the graph. On failure it returns at once, leaving a partial graph that the next build clears.
HRESULT CD2DEffectLocalToneMap::SetGraph(ID2D1TransformGraph* graph) {
    if (!graph || !m_effectContext)
        return E_POINTER;
    // A rebuild starts from an empty graph: nodes of an earlier build would be left unconnected
    // beside the new ones.
    graph->Clear();
    m_levels.clear();

    // The working radius is held to 100 by shrinking the image instead of widening the smooth. A
    // radius of 250 gives e = 0.4 and q = 100; a radius of 64 gives e = 1 and stays 64.
    const float e = m_radius > 100.f ? 100.f / m_radius : 1.f;
    m_preScale = e;
    float q = m_radius * e;

    ComPtr<ID2D1Effect> preScale;
    ComPtr<ID2D1TransformNode> preNode;
    HRESULT hr = AddEffectNode(CLSID_D2D1Scale, preScale, preNode);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = preScale->SetValue(0, D2D1_VECTOR_2F{e, e})))
        return Fail(hr, __LINE__);
    if (FAILED(hr = graph->AddNode(preNode.Get())))
        return Fail(hr, __LINE__);
    if (FAILED(hr = graph->ConnectToEffectInput(0, preNode.Get(), 0)))
        return Fail(hr, __LINE__);

    // Start small enough that the last level reaches the full working radius. With q = 64 and 4
    // levels the divisor is 2.5^3 = 15.625, so the levels get 4.096, 10.24, 25.6 and 64. The count
    // is at least 1, so the unsigned subtraction can't wrap.
    q /= std::pow(2.5f, float(m_multiscaleLevels - 1));
    // A borrowed pointer: preNode lives until the function returns, and later sources are held by
    // m_levels.
    ID2D1TransformNode* source = preNode.Get();
    for (UINT32 i = 0; i < m_multiscaleLevels; ++i) {
        ComPtr<ID2D1Effect> blur, border;
        ComPtr<ID2D1TransformNode> blurNode, borderNode;
        if (FAILED(hr = AddEffectNode(CLSID_D2D1GaussianBlur, blur, blurNode)))
            return hr;
        // By index: 0 is the standard deviation, 2 the border mode, 1 the optimization, where 2
        // asks for quality. The deviation is a quarter of the level's radius, so radius 64 blurs
        // with 16. The hard border keeps the blur at the size of its input.
        if (FAILED(hr = blur->SetValue(0, q * 0.25f)) ||
            FAILED(hr = blur->SetValue(2, UINT32(D2D1_BORDER_MODE_HARD))) ||
            FAILED(hr = blur->SetValue(1, UINT32(2))))
            return Fail(hr, __LINE__);
        if (FAILED(hr = graph->AddNode(blurNode.Get())))
            return Fail(hr, __LINE__);
        if (FAILED(hr = AddEffectNode(CLSID_D2D1Border, border, borderNode)))
            return hr;
        // Properties 0 and 1 are the horizontal and vertical edge modes, and 0 means clamp: beyond
        // the hard-edged blur its edge pixels repeat instead of turning transparent.
        if (FAILED(hr = border->SetValue(0, UINT32(0))) ||
            FAILED(hr = border->SetValue(1, UINT32(0))))
            return Fail(hr, __LINE__);
        if (FAILED(hr = graph->AddNode(borderNode.Get())))
            return Fail(hr, __LINE__);
        if (FAILED(hr = graph->ConnectNode(blurNode.Get(), borderNode.Get(), 0)))
            return Fail(hr, __LINE__);
        if (FAILED(hr = graph->ConnectNode(source, blurNode.Get(), 0)))
            return Fail(hr, __LINE__);

        auto* level = new (std::nothrow) CD2DTransformHybridSmooth(m_effectContext.Get());
        if (!level)
            return Fail(E_OUTOFMEMORY, __LINE__);
        ComPtr<CD2DTransformHybridSmooth> held(level);
        level->SetRadius(q);
        level->SetLuminanceMode(m_luminanceMode);
        // The next level's blur and border read all of this one: made once per drawing.
        level->SetCached(true);
        m_levels.push_back(held);
        if (FAILED(hr = graph->AddNode(level)))
            return Fail(hr, __LINE__);
        // Input 0 is the image to smooth, input 1 the blurred guide made from that same image.
        if (FAILED(hr = graph->ConnectNode(source, level, 0)) ||
            FAILED(hr = graph->ConnectNode(borderNode.Get(), level, 1)))
            return Fail(hr, __LINE__);
        source = level;
        q *= 2.5f;
    }

    ComPtr<ID2D1Effect> postScale;
    ComPtr<ID2D1TransformNode> postNode;
    if (FAILED(hr = AddEffectNode(CLSID_D2D1Scale, postScale, postNode)))
        return hr;
    // The inverse factor restores the size: after e = 0.4 it is 2.5. When e is 1, both scale nodes
    // stay in the graph and change nothing.
    postScale->SetValue(0, D2D1_VECTOR_2F{1.f / e, 1.f / e});
    if (FAILED(hr = graph->AddNode(postNode.Get())))
        return Fail(hr, __LINE__);
    if (FAILED(hr = graph->ConnectNode(source, postNode.Get(), 0)))
        return Fail(hr, __LINE__);
    if (FAILED(hr = graph->SetOutputNode(postNode.Get())))
        return Fail(hr, __LINE__);
    return S_OK;
}

HRESULT CD2DEffectLocalToneMap::SetRadius(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    if (!effect || !data || dataSize != 4)
        return E_INVALIDARG;
    float v;
    std::memcpy(&v, data, 4);
    // NaN and values below 1 become 1, so 0.2 is stored as 1 and the call still succeeds. Large
    // values are kept as they are, because SetGraph deals with them through the pre-scale.
    From(effect)->m_radius = std::isnan(v) ? 1.f : std::max(1.f, v);
    return S_OK;
}
HRESULT CD2DEffectLocalToneMap::GetRadius(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                          UINT32* actualSize) {
    return effect ? Get4(&From(effect)->m_radius, data, dataSize, actualSize) : E_INVALIDARG;
}
HRESULT CD2DEffectLocalToneMap::SetLuminanceMode(IUnknown* effect, const BYTE* data,
                                                 UINT32 dataSize) {
    if (!effect || !data || dataSize != 4)
        return E_INVALIDARG;
    // The bool property travels as four bytes, which is why the member is an INT32 and not a C++
    // bool.
    std::memcpy(&From(effect)->m_luminanceMode, data, 4);
    return S_OK;
}
HRESULT CD2DEffectLocalToneMap::GetLuminanceMode(const IUnknown* effect, BYTE* data,
                                                 UINT32 dataSize, UINT32* actualSize) {
    return effect ? Get4(&From(effect)->m_luminanceMode, data, dataSize, actualSize) : E_INVALIDARG;
}
HRESULT CD2DEffectLocalToneMap::SetMultiscaleLevels(IUnknown* effect, const BYTE* data,
                                                    UINT32 dataSize) {
    if (!effect || !data || dataSize != 4)
        return E_INVALIDARG;
    UINT32 v;
    std::memcpy(&v, data, 4);
    // Zero is refused, not raised to 1, and the earlier value stays. In SetGraph, zero minus one
    // would wrap to 4294967295.
    if (v == 0)
        return E_INVALIDARG;
    From(effect)->m_multiscaleLevels = v;
    return S_OK;
}
HRESULT CD2DEffectLocalToneMap::GetMultiscaleLevels(const IUnknown* effect, BYTE* data,
                                                    UINT32 dataSize, UINT32* actualSize) {
    return effect ? Get4(&From(effect)->m_multiscaleLevels, data, dataSize, actualSize)
                  : E_INVALIDARG;
}
