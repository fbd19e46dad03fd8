/*
 * Recolours an image through a colour cube, as a Direct2D effect with one transform node. Register
 * hands Direct2D the XML and the creator; Initialize then loads the shader and keeps the graph,
 * PrepareForRender makes this object the graph's only node, and SetDrawInfo sets the shader and
 * binds the cube. The cube travels from the resource source through TextureBytes, which reorders
 * it, into m_lutTexture. The kernel at the end does the lookup in plain C++, one row per call,
 * reading the cube from the same texture slot that SetDrawInfo fills.
 */
#include "effects/D2DEffectPhotoEffect.h"

#include "effects/PhotoEffectResourceSource.h"
#include "effects/PixelShaders.h"
#include "imaging/DIB.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kFile[] = "D2DEffectPhotoEffect";

// The line is a parameter because __LINE__ has to expand where the failure is seen; used in here
// it would give one number for every report.
void Report(HRESULT hr, int line, const char* operation) {
    ReportD2DFailure(hr, kFile, line, operation);
}

} // namespace

// The property name has to match the binding in Register, which ties it to its setter and getter.
const wchar_t* const CD2DEffectPhotoEffect::kXml =
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "
    L"type = 'string' value = 'Color Filter'/> <Property name = 'Author' type = 'string' value = "
    L"'Qor Systems'/> <Property name = 'Category' type = 'string' value = 'Photo'/> <Property "
    L"name = 'Description' type = 'string' value = 'Changes the look and feel of a photograph "
    L"by applying a color filter'/> <Inputs> <Input name = 'Source'/> </Inputs> <!--Custom "
    L"Properties go here--> <Property name = 'ColorLUTID' type = 'uint32'> <Property name = "
    L"'DisplayName' type = 'string' value = 'Color LUT ID'/> </Property> </Effect>";

// Starts with the built-in catalogue, which SetResourceSource can replace. The interface's
// destructor is protected, so the shared_ptr has to be made from the concrete type, whose deleter
// it remembers.
CD2DEffectPhotoEffect::CD2DEffectPhotoEffect()
    : m_resourceSource(std::make_shared<CPhotoEffectResourceSource>()) {}

HRESULT CD2DEffectPhotoEffect::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const D2D1_PROPERTY_BINDING bindings[] = {{L"ColorLUTID", &SetColorLUTID, &GetColorLUTID}};
    const HRESULT hr =
        factory->RegisterEffectFromString(kClassId, kXml, bindings, 1, &CreateInstance);
    if (FAILED(hr))
        Report(hr, __LINE__, "CD2DEffectPhotoEffect::Register");
    return hr;
}

HRESULT CD2DEffectPhotoEffect::CreateInstance(IUnknown** out) {
    return CreateGraphEffectInstance<CD2DEffectPhotoEffect>(out);
}

HRESULT CD2DEffectPhotoEffect::Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) {
    // Both pointers are kept for later: the context creates the look-up texture, and the graph is
    // handed to SetGraph before rendering.
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    if (!context)
        return S_OK;
    const HRESULT hr = LoadPixelShaderFromCustomEffectsFolder(context, kShaderId, kShaderFile);
    if (FAILED(hr))
        Report(hr, __LINE__, "CD2DEffectPhotoEffect::Initialize");
    return S_OK;
}

HRESULT CD2DEffectPhotoEffect::SetGraph(ID2D1TransformGraph* graph) {
    if (!graph)
        return E_POINTER;
    // SetSingleTransformNode replaces whatever the graph held, so calling this again before a
    // render doesn't pile up nodes.
    return graph->SetSingleTransformNode(TransformFace());
}

HRESULT CD2DEffectPhotoEffect::PrepareForRender(D2D1_CHANGE_TYPE) {
    SetGraph(m_transformGraph.Get());
    return S_OK;
}

std::unique_ptr<BYTE[]> CD2DEffectPhotoEffect::TextureBytes(const CDIB& picture) {
    const int bits = picture.GetBitCount();
    if (bits != 24 && bits != 32)
        return {};
    const int width = picture.GetWidth(), height = picture.GetHeight();
    const int step = bits / 8;
    // Widening to size_t first keeps the product from overflowing int for large pictures.
    auto bytes = std::make_unique<BYTE[]>(std::size_t(width) * height * 4);
    for (int i = 0; i < height; ++i) {
        const BYTE* in = picture.GetRow(i);
        // The picture stores its bottom row first and the texture its top row first, so with 512
        // rows input row 0 lands in output row 511.
        BYTE* out = bytes.get() + std::size_t(height - 1 - i) * width * 4;
        for (int x = 0; x < width; ++x, in += step, out += 4) {
            // The picture's bytes run B, G, R, so the outer two swap places; a 24-bit picture has
            // no fourth byte and gets alpha 255.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = bits == 32 ? in[3] : 255;
        }
    }
    return bytes;
}

// Fetches the picture for the current id and puts it in m_lutTexture. A missing picture or an
// unsupported bit depth gives E_FAIL, which SetDrawInfo passes on.
HRESULT CD2DEffectPhotoEffect::UpdateLUTResourceTexture() {
    std::unique_ptr<CDIB> picture =
        m_resourceSource ? m_resourceSource->GetLUT(m_colorLUTID) : nullptr;
    if (!picture)
        return E_FAIL;
    const std::unique_ptr<BYTE[]> bytes = TextureBytes(*picture);
    if (!bytes)
        return E_FAIL;
    const HRESULT hr = CreateOrUpdateResourceTextureLUT2D4(
        m_effectContext.Get(), UINT32(picture->GetWidth()), UINT32(picture->GetHeight()),
        bytes.get(), m_lutTexture);
    if (FAILED(hr))
        Report(hr, __LINE__, "CD2DEffectPhotoEffect::UpdateLUTResourceTexture");
    return S_OK;
}

HRESULT CD2DEffectPhotoEffect::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    constexpr const char* kOp = "CD2DEffectPhotoEffect::SetDrawInfo";
    if (!drawInfo)
        return E_POINTER;
    HRESULT hr = drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr)) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    if (FAILED(hr = UpdateLUTResourceTexture())) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    // Index 1 because the source image takes texture slot 0; the kernel reads textures[1] to
    // match.
    if (m_lutTexture && FAILED(hr = drawInfo->SetResourceTexture(1, m_lutTexture.Get()))) {
        Report(hr, __LINE__, kOp);
        return hr;
    }
    // Stored only once every step has succeeded, so an early return leaves the previous draw info
    // in place.
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    return S_OK;
}

HRESULT CD2DEffectPhotoEffect::SetColorLUTID(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    if (!effect)
        return E_INVALIDARG;
    return SetBytes(&From<CD2DEffectPhotoEffect>(effect)->m_colorLUTID, data, dataSize, 4);
}

HRESULT CD2DEffectPhotoEffect::GetColorLUTID(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                             UINT32* actualSize) {
    if (!effect)
        return E_INVALIDARG;
    return GetBytes(&From<CD2DEffectPhotoEffect>(effect)->m_colorLUTID, data, dataSize, actualSize,
                    4);
}

namespace {

// Eight tiles of 64 texels make 512 texels a side, and 8 x 8 tiles give one for each of the 64
// blue levels.
constexpr int kLevels = 64, kTilesAcross = 8;

// Bilinear between the red and green levels inside the tile of one blue level.
void TileLookup(const D2D1ShaderTexture& t, int blue, float r, float g, float out[3]) {
    // Stopping at level 62 keeps the neighbour at +1 inside the tile. At r = 63, x0 is 62 and ax
    // is 1, which yields exactly level 63 instead of a texel from the next tile.
    const int x0 = std::min(int(r), kLevels - 2), y0 = std::min(int(g), kLevels - 2);
    const float ax = r - float(x0), ay = g - float(y0);
    // Blue picks the tile by column and row: level 10 gives column 2, row 1, so its tile starts at
    // texel (128, 64).
    const int left = (blue % kTilesAcross) * kLevels + x0;
    const int top = (blue / kTilesAcross) * kLevels + y0;
    auto at = [&](int x, int y, int c) {
        return t.values[(std::size_t(y) * t.width + x) * t.channels + c];
    };
    for (int c = 0; c < 3; ++c) {
        const float upper = at(left, top, c) + (at(left + 1, top, c) - at(left, top, c)) * ax;
        const float lower =
            at(left, top + 1, c) + (at(left + 1, top + 1, c) - at(left, top + 1, c)) * ax;
        out[c] = upper + (lower - upper) * ay;
    }
}

} // namespace

// The un-premultiplied colour looked up in the picture's cube: bilinear within a tile, linear
// between the two nearest blue tiles; alpha is kept.
void D2DEffectPhotoEffectKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const D2D1ShaderTexture* lut = args.textures[1];
    // Without a four-channel texture of at least 512 x 512, pixels are copied through unchanged,
    // which also keeps TileLookup within the texture.
    const bool usable = lut && lut->channels == 4 && lut->width >= kTilesAcross * kLevels &&
                        lut->height >= kTilesAcross * kLevels;
    const LONG width = args.output.right - args.output.left;
    for (LONG i = 0; i < width; ++i) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(args.output.left + i, y);
        float* o = row + 4 * i;
        if (!usable || p.w <= 0.f) {
            o[0] = p.x, o[1] = p.y, o[2] = p.z, o[3] = p.w;
            continue;
        }
        // Un-premultiplies and scales to levels in one step: red 0.25 at alpha 0.5 gives 0.25 * 63
        // / 0.5 = 31.5. The test above has ruled out a zero alpha.
        const float scale = float(kLevels - 1) / p.w;
        const float r = std::clamp(p.x * scale, 0.f, 63.f);
        const float g = std::clamp(p.y * scale, 0.f, 63.f);
        const float b = std::clamp(p.z * scale, 0.f, 63.f);
        // The same limit as in TileLookup: blue 63 becomes tile 62 with a fraction of 1, so tile
        // b0 + 1 always exists.
        const int b0 = std::min(int(b), kLevels - 2);
        const float fb = b - float(b0);
        float near[3], far[3];
        TileLookup(*lut, b0, r, g, near);
        TileLookup(*lut, b0 + 1, r, g, far);
        // Blends the two tiles by the blue fraction, then multiplies by alpha because the output
        // is premultiplied again.
        for (int c = 0; c < 3; ++c)
            o[c] = (near[c] + (far[c] - near[c]) * fb) * p.w;
        o[3] = p.w;
    }
}
