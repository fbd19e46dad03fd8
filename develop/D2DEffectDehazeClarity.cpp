/*
 * Sharpens detail at several scales by adding back the difference between an image and its blur.
 * The effect's SetGraph builds a chain in which each level pairs a Gaussian blur with a draw
 * transform, and each transform's result feeds the next, wider level. The transform holds the
 * radius and amount as shader constants and tells Direct2D how far around a pixel it reads. The
 * kernel computes one row from the same constants, and its reach must stay within the rectangle
 * the transform asks for.
 */
#include "develop/D2DEffectDehazeClarity.h"

#include "develop/DehazeRows.h"
#include "develop/HybridSmoothRows.h"
#include "effects/Direct2DUtils.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kEffectSource[] = "D2DEffectDehazeClarity";
constexpr char kTransformSource[] = "D2DTransformDehazeClarity";
constexpr char kSetGraph[] = "CD2DEffectDehazeClarity::SetGraph";

// Turns NaN and anything below 1 into 1. The kernel makes a whole pixel distance of the radius,
// which has to be a real number of at least one pixel.
float AtLeastOne(float v) {
    return std::isnan(v) ? 1.f : std::max(1.f, v);
}

} // namespace

// --- transform

CD2DTransformDehazeClarity::CD2DTransformDehazeClarity(ID2D1EffectContext* context) {
    // A constructor has no result to return, so a missing context or a shader that fails to load
    // is only reported.
    const HRESULT hr = context
                           ? LoadPixelShaderFromCustomEffectsFolder(context, kShaderId, kShaderFile)
                           : E_POINTER;
    if (FAILED(hr))
        ReportD2DFailure(hr, kTransformSource, 22,
                         "CD2DTransformDehazeClarity::CD2DTransformDehazeClarity");
}

HRESULT CD2DTransformDehazeClarity::SetRadius(float r) {
    m_radius = AtLeastOne(r);
    UpdateConstants();
    return S_OK;
}

HRESULT CD2DTransformDehazeClarity::SetAmount(float a) {
    m_amount = a;
    UpdateConstants();
    return S_OK;
}

// The values may be set before Direct2D has supplied the draw info. They then wait in m_constants,
// and SetDrawInfo calls this again to send them.
void CD2DTransformDehazeClarity::UpdateConstants() {
    m_constants = {m_radius, m_amount};
    if (m_drawInfo)
        m_drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(&m_constants),
                                                 sizeof m_constants);
}

HRESULT CD2DTransformDehazeClarity::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    // All four interfaces lie on one line of inheritance, so a single pointer answers for each of
    // them, and IUnknown always gives the same address as COM requires.
    if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1DrawTransform>() ||
        iid == rf_uuidof<ID2D1Transform>() || iid == rf_uuidof<ID2D1TransformNode>()) {
        *out = static_cast<ID2D1DrawTransform*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CD2DTransformDehazeClarity::Release() {
    if (--m_refCount == 0) {
        delete this;
        // The object is gone after the delete, so the count is returned as a literal and not read
        // from the member.
        return 0;
    }
    return m_refCount;
}

HRESULT CD2DTransformDehazeClarity::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                              D2D1_RECT_L* inputRects,
                                                              UINT32 inputRectsCount) const {
    if (inputRectsCount != 3 || !outputRect || !inputRects)
        return E_INVALIDARG;
    // The blur is also sampled a radius away on each side, so its rectangle grows outwards to
    // whole pixels. With radius 2.5, columns 10 to 20 become 7 to 23, which covers the kernel's
    // reach of 3: from 10 - 3 = 7 to 19 + 3 = 22. The image and the mask are read only at the
    // pixel itself.
    const float r = m_constants.radius;
    const D2D1_RECT_L& o = *outputRect;
    inputRects[0] = o;
    inputRects[1] = {LONG(std::floor(float(o.left) - r)), LONG(std::floor(float(o.top) - r)),
                     LONG(std::ceil(float(o.right) + r)), LONG(std::ceil(float(o.bottom) + r))};
    inputRects[2] = o;
    return S_OK;
}

HRESULT CD2DTransformDehazeClarity::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                                              const D2D1_RECT_L*,
                                                              UINT32 inputRectCount,
                                                              D2D1_RECT_L* outputRect,
                                                              D2D1_RECT_L* outputOpaqueSubRect) {
    if (inputRectCount != 3)
        return E_INVALIDARG;
    // Kept for MapInvalidRect, which has no input rectangles of its own to go by.
    m_inputRect = inputRects[0];
    *outputRect = inputRects[0];
    *outputOpaqueSubRect = {0, 0, 0, 0};
    return S_OK;
}

// A change in any input redraws the whole output, so the reach of the blur samples need not be
// worked out.
HRESULT CD2DTransformDehazeClarity::MapInvalidRect(UINT32, D2D1_RECT_L,
                                                   D2D1_RECT_L* invalidOutputRect) const {
    *invalidOutputRect = m_inputRect;
    return S_OK;
}

HRESULT CD2DTransformDehazeClarity::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    // Stored before the null check, so a null argument also drops the earlier draw info and
    // UpdateConstants stops sending to it.
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    if (!drawInfo)
        return E_POINTER;
    // Sends the radius and amount that SetGraph set before the transform was added to the graph.
    UpdateConstants();
    const HRESULT hr = drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr))
        ReportD2DFailure(hr, kTransformSource, 72, "CD2DTransformDehazeClarity::SetDrawInfo");
    return hr;
}

// --- effect

const wchar_t* const CD2DEffectDehazeClarity::kXml =
    L"<?xml version='1.0'?>"
    L"<Effect>"
    L"<!--System Properties-->"
    L"<Property name='DisplayName' type='string' value='Dehaze Clarity'/>"
    L"<Property name='Author' type='string' value='Qor Systems'/>"
    L"<Property name='Category' type='string' value='Filter'/>"
    L"<Property name='Description' type='string' value='Increases detail after applying the "
    L"tone-mapping portion of the dehaze correction'/>"
    L"<Inputs><Input name='Source'/><Input name='AmountMask'/></Inputs>"
    L"<!--Custom Properties go here-->"
    L"<Property name='Amount' type='float'>"
    L"<Property name='DisplayName' type='string' value='Amount'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.0'/>"
    L"</Property>"
    L"<Property name='Radius' type='float'>"
    L"<Property name='DisplayName' type='string' value='Radius'/>"
    L"<Property name='Min' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='8.0'/>"
    L"</Property>"
    L"<Property name='MultiscaleLevels' type='uint32'>"
    L"<Property name='DisplayName' type='string' value='Multiscale Levels'/>"
    L"<Property name='Min' type='uint32' value='1'/>"
    L"<Property name='Default' type='uint32' value='4'/>"
    L"</Property>"
    L"</Effect>";

HRESULT CD2DEffectDehazeClarity::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    // Direct2D pairs each binding with a declared property by name, so these names must be spelled
    // as in the XML.
    const D2D1_PROPERTY_BINDING bindings[] = {
        {L"Amount", &SetAmount, &GetAmount},
        {L"Radius", &SetRadius, &GetRadius},
        {L"MultiscaleLevels", &SetMultiscaleLevels, &GetMultiscaleLevels}};
    const HRESULT hr = factory->RegisterEffectFromString(
        kClassId, kXml, bindings, UINT32(std::size(bindings)), &CreateInstance);
    if (FAILED(hr))
        ReportD2DFailure(hr, kEffectSource, 98, "CD2DEffectDehazeClarity::Register");
    return hr;
}

HRESULT CD2DEffectDehazeClarity::CreateInstance(IUnknown** out) {
    return CreateGraphEffectInstance<CD2DEffectDehazeClarity>(out);
}

HRESULT CD2DEffectDehazeClarity::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    // The effect offers only its implementation interface; the drawing interfaces belong to the
    // separate transforms.
    if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1EffectImpl>()) {
        *out = static_cast<ID2D1EffectImpl*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// No shader is loaded here, because each transform loads it in its own constructor.
HRESULT CD2DEffectDehazeClarity::Initialize(ID2D1EffectContext* context,
                                            ID2D1TransformGraph* graph) {
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    return S_OK;
}

HRESULT CD2DEffectDehazeClarity::PrepareForRender(D2D1_CHANGE_TYPE) {
    SetGraph(m_transformGraph.Get());
    return S_OK;
}

// Builds the levels from narrow to wide. From level 2 on, both the blur and the transform read the
// previous transform's result, so every level works on detail already raised by the one before.
HRESULT CD2DEffectDehazeClarity::SetGraph(ID2D1TransformGraph* graph) {
    const UINT32 levels = m_multiscaleLevels;
    // Must come before levels - 1 is used below, which would wrap around for an unsigned 0. The
    // existing graph is left as it is.
    if (levels == 0)
        return S_OK;
    if (!graph || !m_effectContext)
        return E_POINTER;
    // A rebuild starts from nothing, so that every rendering runs one set of levels.
    graph->Clear();
    // The lists are emptied with the graph, as back() below must give a transform of this build.
    m_blurEffects.clear();
    m_transforms.clear();
    const auto fail = [](HRESULT hr, int line) {
        ReportD2DFailure(hr, kEffectSource, line, kSetGraph);
        return hr;
    };

    // Starts at the narrowest radius so that the last level lands on m_radius. Radius 5.3 with
    // three levels gives 5.3 / 6.25 = 0.85, then 2.12, then 5.3.
    float b = m_radius / std::pow(2.5f, float(levels - 1));
    // The radius grows in the loop header, so the skipped level 0 still advances it.
    for (UINT32 i = 0; i < levels; ++i, b *= 2.5f) {
        // Level 1 reads "Source" as level 0 does, so level 0 would feed nothing.
        if (i == 0 && levels > 1)
            continue;
        ComPtr<ID2D1Effect> blur;
        HRESULT hr = m_effectContext->CreateEffect(CLSID_D2D1GaussianBlur, &blur);
        if (FAILED(hr))
            return fail(hr, 185);
        m_blurEffects.push_back(blur);
        // Four standard deviations make up the level's radius, so nearly all of the blur's weight
        // lies within it. A radius of 5.3 gives a deviation of about 1.3.
        if (FAILED(hr = blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 0.25f * b)))
            return fail(hr, 187);
        if (FAILED(hr = blur->SetValue(D2D1_GAUSSIANBLUR_PROP_OPTIMIZATION, UINT32(0))))
            return fail(hr, 188);
        // Repeats the edge pixels, so the blur does not fade to transparent along the border.
        if (FAILED(hr = blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE,
                                       UINT32(D2D1_BORDER_MODE_HARD))))
            return fail(hr, 189);
        ComPtr<ID2D1TransformNode> blurNode;
        if (FAILED(hr = m_effectContext->CreateTransformNodeFromEffect(blur.Get(), &blurNode)))
            return fail(hr, 193);
        if (FAILED(hr = graph->AddNode(blurNode.Get())))
            return fail(hr, 196);
        // Levels 0 and 1 have no predecessor and read the effect's input. From level 2 on, the
        // last entry is the transform of the level just below.
        ID2D1TransformNode* const previous = i >= 2 ? m_transforms.back().Get() : nullptr;
        if (previous ? FAILED(hr = graph->ConnectNode(previous, blurNode.Get(), 0))
                     : FAILED(hr = graph->ConnectToEffectInput(0, blurNode.Get(), 0)))
            return fail(hr, previous ? 204 : 209);

        auto* made = new (std::nothrow) CD2DTransformDehazeClarity(m_effectContext.Get());
        if (!made)
            return fail(E_OUTOFMEMORY, 219);
        const ComPtr<CD2DTransformDehazeClarity> transform(made);
        // The list keeps the transform available after this pass, as the next level connects to
        // it.
        m_transforms.push_back(transform);
        // The transform raises a radius below 1 to 1, while the blur above uses the unraised
        // value.
        transform->SetRadius(b);
        transform->SetAmount(m_amount);
        if (FAILED(hr = graph->AddNode(made)))
            return fail(hr, 219);
        if (previous ? FAILED(hr = graph->ConnectNode(previous, made, 0))
                     : FAILED(hr = graph->ConnectToEffectInput(0, made, 0)))
            return fail(hr, previous ? 225 : 230);
        // The transform's inputs are 0 for the unblurred image, 1 for its blur and 2 for the mask,
        // the order in which the kernel reads them.
        if (FAILED(hr = graph->ConnectNode(blurNode.Get(), made, 1)))
            return fail(hr, 234);
        // Every level takes the same mask straight from the effect's second input.
        if (FAILED(hr = graph->ConnectToEffectInput(1, made, 2)))
            return fail(hr, 237);
        // Each level takes over as output, so the widest one holds it when the loop ends.
        if (FAILED(hr = graph->SetOutputNode(made)))
            return fail(hr, 240);
    }
    return S_OK;
}

HRESULT CD2DEffectDehazeClarity::SetAmount(IUnknown* e, const BYTE* d, UINT32 n) {
    return e ? SetBytes(&From<CD2DEffectDehazeClarity>(e)->m_amount, d, n, 4) : E_INVALIDARG;
}
HRESULT CD2DEffectDehazeClarity::GetAmount(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return e ? GetBytes(&From<CD2DEffectDehazeClarity>(e)->m_amount, d, n, size, 4) : E_INVALIDARG;
}
HRESULT CD2DEffectDehazeClarity::SetRadius(IUnknown* e, const BYTE* d, UINT32 n) {
    // The value goes through a local, so a failed read leaves the stored radius untouched and a
    // good one is raised to at least 1.
    float v;
    const HRESULT hr = e ? SetBytes(&v, d, n, 4) : E_INVALIDARG;
    if (SUCCEEDED(hr))
        From<CD2DEffectDehazeClarity>(e)->m_radius = AtLeastOne(v);
    return hr;
}
HRESULT CD2DEffectDehazeClarity::GetRadius(const IUnknown* e, BYTE* d, UINT32 n, UINT32* size) {
    return e ? GetBytes(&From<CD2DEffectDehazeClarity>(e)->m_radius, d, n, size, 4) : E_INVALIDARG;
}
HRESULT CD2DEffectDehazeClarity::SetMultiscaleLevels(IUnknown* e, const BYTE* d, UINT32 n) {
    UINT32 v;
    HRESULT hr = e ? SetBytes(&v, d, n, 4) : E_INVALIDARG;
    // Zero is refused with the stored count unchanged, since SetGraph needs at least one level to
    // set an output.
    if (SUCCEEDED(hr) && v == 0)
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr))
        From<CD2DEffectDehazeClarity>(e)->m_multiscaleLevels = v;
    return hr;
}
HRESULT CD2DEffectDehazeClarity::GetMultiscaleLevels(const IUnknown* e, BYTE* d, UINT32 n,
                                                     UINT32* size) {
    return e ? GetBytes(&From<CD2DEffectDehazeClarity>(e)->m_multiscaleLevels, d, n, size, 4)
             : E_INVALIDARG;
}

// --- kernel
namespace {

struct Rgb {
    float r, g, b;
};

// Gives black for a transparent pixel. The callers below test the alpha first, so this black does
// not enter the result as if it were a colour.
Rgb Unpremultiplied(const D2D1_VECTOR_4F& p) {
    if (p.w <= 0.f)
        return {0.f, 0.f, 0.f};
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

// The weights are those of Rec. 601 and add up to 1, so a grey keeps its own value.
float Luma(const Rgb& c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

} // namespace

// out = s + amount × mask × guard × (s − blur), on the unpremultiplied colour, where the mask
// is the premultiplied luma of the amount mask and the guard, 1 / (1 + (slope / 0.2)²), turns
// the detail down where the blur itself changes across the radius (strong edges, whose detail
// would otherwise overshoot into halos). The pixel's alpha is kept.
void D2DTransformDehazeClarityKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    // Without a full set of constants the amount stays 0, so no detail is added.
    CD2DTransformDehazeClarity::Constants c{1.f, 0.f};
    if (args.constantSize >= sizeof c)
        std::memcpy(&c, args.constants, sizeof c);
    // Rounded up to whole pixels, which stays inside the margin MapOutputRectToInputRects asks
    // for.
    const LONG k = LONG(std::ceil(AtLeastOne(c.radius)));
    const D2D1ShaderImage& source = args.inputs[0];
    const D2D1ShaderImage& blur = args.inputs[1];
    const D2D1ShaderImage& mask = args.inputs[2];
    const LONG left = args.output.left, right = args.output.right;
    const auto general = [&](LONG from, LONG to) {
        for (LONG x = from; x < to; ++x) {
            const D2D1_VECTOR_4F s = source.Load(x, y);
            float* o = row + 4 * (x - left);
            if (s.w <= 0.f) {
                o[0] = o[1] = o[2] = o[3] = 0.f;
                continue;
            }
            const Rgb su = Unpremultiplied(s);
            const D2D1_VECTOR_4F bp = blur.Load(x, y);
            // Where the blur has no pixel the source stands in for it, so the difference is zero
            // and the colour passes through.
            const Rgb bu = bp.w > 0.f ? Unpremultiplied(bp) : su;
            const float centre = Luma(bu);
            // A neighbour without alpha takes the centre's luma, so the border of the blur does
            // not count as a black edge.
            const auto lumaAt = [&](LONG dx, LONG dy) {
                const D2D1_VECTOR_4F p = blur.Load(x + dx, y + dy);
                return p.w > 0.f ? Luma(Unpremultiplied(p)) : centre;
            };
            // Adds the change from left to right and from top to bottom, each measured across
            // twice the radius.
            const float slope =
                std::fabs(lumaAt(k, 0) - lumaAt(-k, 0)) + std::fabs(lumaAt(0, k) - lumaAt(0, -k));
            // A slope of 0.2 halves the gain, and a slope of 0.6 gives q = 3 and leaves a tenth of
            // it.
            const float q = slope / 0.2f;
            const D2D1_VECTOR_4F m = mask.Load(x, y);
            // The mask's alpha is not divided out, so a transparent mask adds nothing. Amount 0.5,
            // mask luma 0.6 and slope 0.2 give 0.5 x 0.6 / 2 = 0.15; a source of 0.7 over a blur
            // of 0.6 then becomes 0.715.
            const float gain =
                c.amount * (0.299f * m.x + 0.587f * m.y + 0.114f * m.z) / (1.f + q * q);
            o[0] = std::clamp(su.r + gain * (su.r - bu.r), 0.f, 1.f) * s.w;
            o[1] = std::clamp(su.g + gain * (su.g - bu.g), 0.f, 1.f) * s.w;
            o[2] = std::clamp(su.b + gain * (su.b - bu.b), 0.f, 1.f) * s.w;
            o[3] = s.w;
        }
    };
    // Vector rows over the span whose pixels, and blur pixels a radius away, were all rendered.
    LONG from = left, to = right;
    if (HybridSmoothVectorRows()) {
        RenderedSpan(source, y, 0, &from, &to);
        // The blur alone is given the margin k, because the vector routine reads its neighbours
        // through plain pointers without the fallback that lumaAt provides.
        RenderedSpan(blur, y, k, &from, &to);
        RenderedSpan(mask, y, 0, &from, &to);
    }
    if (!HybridSmoothVectorRows() || from >= to) {
        general(left, right);
        return;
    }
    general(left, from);
    const auto at = [y](const D2D1ShaderImage& image, LONG x) {
        return image.pixels + std::size_t(y - image.rect.top) * image.stride +
               std::size_t(x - image.rect.left) * 4;
    };
    // The row distance is signed, because the same value is subtracted to reach the row above.
    const std::ptrdiff_t down = std::ptrdiff_t(k) * std::ptrdiff_t(blur.stride);
    // The order is right, left, below, above, all starting at column from.
    const float* const around[4] = {at(blur, from + k), at(blur, from - k), at(blur, from) + down,
                                    at(blur, from) - down};
    const LONG done =
        LONG(DehazeClarityRowAvx2(at(source, from), at(blur, from), around, at(mask, from),
                                  to - from, c.amount, row + 4 * (from - left)));
    // Picks up after the pixels the vector routine reports as written, which covers the rest of
    // its span and the columns to the right of it.
    general(from + done, right);
}
