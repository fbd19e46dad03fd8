/*
 * Colours a picture through a three-dimensional table that reaches the kernel as an ordinary
 * bitmap, its blue slices laid out as tiles. The bitmap makers and D2DEffect3DLUTKernel share that
 * layout, so a change to the tile order on one side has to be made on the other as well. The
 * picture is input 0 and the table input 1; Dims tells the kernel how many tiles lie across, and
 * from that it works out the points per axis. Initialize only keeps the graph, and
 * PrepareForRender connects it.
 */
#include "effects/D2DEffect3DLUT.h"

#include "effects/Direct2DContextWrapper.h"
#include "effects/PixelShaders.h"
#include "platform/win/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr char kFile[] = "D2DEffect3DLUT";

// The line is a parameter because __LINE__ written in here would name this function and not the
// call that failed.
void Report(HRESULT hr, int line, const char* operation) {
    ReportD2DFailure(hr, kFile, line, operation);
}

// Fills the bitmap rows top first: tile row, green, tile column, red; blue from the tile.
template <class TexelOf>
ComPtr<ID2D1Bitmap1> CreateLUTBitmap(CDirect2DContextWrapper& wrapper, UINT32 n, LUTTileGrid grid,
                                     TexelOf texelOf) {
    const auto [across, down] = grid;
    const UINT32 width = n * across, height = n * down;
    // Widened before multiplying, so that the count of floats is not worked out in 32 bits.
    std::vector<float> pixels(std::size_t(width) * height * 4);
    float* p = pixels.data();
    for (UINT32 t = 0; t < down; ++t)
        for (UINT32 g = 0; g < n; ++g)
            for (UINT32 k = 0; k < across; ++k)
                for (UINT32 r = 0; r < n; ++r) {
                    // Blue counts the tiles row by row. With n = 32 and a grid of 8 by 4, blue 10
                    // has t = 1 and k = 2, so its tile starts at column 64, row 32.
                    const UINT32 b = t * across + k;
                    texelOf(r, g, b, p);
                    p[3] = 1.f;
                    p += 4;
                }
    ComPtr<ID2D1Bitmap1> bitmap;
    ComPtr<ID2D1DeviceContext> context = wrapper.GetDeviceContext();
    const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE,
        D2D1::PixelFormat(DXGI_FORMAT_R32G32B32A32_FLOAT, D2D1_ALPHA_MODE_IGNORE), 0.f, 0.f);
    // The pitch is in bytes: four floats of 4 bytes make 16 per texel.
    const HRESULT hr =
        context ? context->CreateBitmap({width, height}, pixels.data(), 16 * width, &props, &bitmap)
                : E_POINTER;
    if (FAILED(hr)) {
        DebugPrint(L"HRESULT: %d\n", int(hr));
        return {};
    }
    return bitmap;
}

} // namespace

LUTTileGrid ComputeLUTTileGrid(UINT32 n) {
    // The search starts at the square root and moves outwards, so the first divisor found gives a
    // nearly square grid. For n = 32, s is 5; 5 and 6 do not divide, 4 does, and the grid is 8
    // across and 4 down. A prime such as 17 ends as 17 by 1.
    const UINT32 s = UINT32(std::floor(std::sqrt(double(n))));
    for (UINT32 i = 0; i < s; ++i) {
        if (n % (s + i) == 0)
            return {s + i, n / (s + i)};
        // s - i stays at 1 or more inside the loop, and 1 divides everything, so the grid after
        // the loop is reached only for n = 0.
        if (n % (s - i) == 0)
            return {n / (s - i), s - i};
    }
    return {8, 4};
}

ComPtr<ID2D1Bitmap1> CreateIdentityLUTBitmap(CDirect2DContextWrapper& wrapper, UINT32 n,
                                             LUTTileGrid grid) {
    // Dividing by n - 1 puts the last point exactly at 1: with n = 33, index 16 becomes 0.5 and
    // index 32 becomes 1. This is why n has to be at least 2.
    const float scale = 1.f / float(n - 1);
    return CreateLUTBitmap(wrapper, n, grid, [scale](UINT32 r, UINT32 g, UINT32 b, float* p) {
        p[0] = float(r) * scale;
        p[1] = float(g) * scale;
        p[2] = float(b) * scale;
    });
}

ComPtr<ID2D1Bitmap1> CreateLUTBitmapFromTable(CDirect2DContextWrapper& wrapper, const float* table,
                                              UINT32 n, LUTTileGrid grid) {
    if (!table)
        return {};
    return CreateLUTBitmap(wrapper, n, grid, [table, n](UINT32 r, UINT32 g, UINT32 b, float* p) {
        // Red is the slowest index here but the fastest in the bitmap, so the entries are
        // reordered on the way. With n = 33, (r, g, b) = (0, 1, 2) is entry 35, at float 105. The
        // grid must not hold more than n tiles, or blue would run past the table.
        const float* e = table + 3 * ((std::size_t(r) * n + g) * n + b);
        p[0] = e[0];
        p[1] = e[1];
        p[2] = e[2];
    });
}

// The two inputs have to agree with GetInputCount, and the name Dims with the binding in Register,
// because Direct2D matches bindings by name.
const wchar_t* const CD2DEffect3DLUT::kXml =
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "
    L"type = 'string' value = 'Color Filter'/> <Property name = 'Author' type = 'string' value = "
    L"'Qor Systems'/> <Property name = 'Category' type = 'string' value = 'Photo'/> <Property "
    L"name = 'Description' type = 'string' value = 'Changes the look and feel of a photograph "
    L"by applying a color filter'/> <Inputs> <Input name = 'Source'/> <Input name = "
    L"'LUTTexture'/> </Inputs> <!--Custom Properties go here--> <Property name = 'Dims' type = "
    L"'vector2'> <Property name = 'DisplayName' type = 'string' value = 'LUT Texture "
    L"Dimensions'/> <Property name = 'Min' type = 'vector2' value = '(0.0, 0.0)'/> <Property "
    L"name = 'Default' type = 'vector2' value = '(8.0, 8.0)'/> </Property> </Effect>";

HRESULT CD2DEffect3DLUT::Register(ID2D1Factory1* factory) {
    if (!factory)
        return E_POINTER;
    const D2D1_PROPERTY_BINDING bindings[] = {{L"Dims", &SetDims, &GetDims}};
    const HRESULT hr =
        factory->RegisterEffectFromString(kClassId, kXml, bindings, 1, &CreateInstance);
    if (FAILED(hr))
        Report(hr, __LINE__, "CD2DEffect3DLUT::Register");
    return hr;
}

HRESULT CD2DEffect3DLUT::CreateInstance(IUnknown** out) {
    return CreateGraphEffectInstance<CD2DEffect3DLUT>(out);
}

HRESULT CD2DEffect3DLUT::Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) {
    // Both are kept because the graph is not built here: PrepareForRender hands the stored one to
    // SetGraph.
    m_effectContext = ComPtr<ID2D1EffectContext>(context);
    m_transformGraph = ComPtr<ID2D1TransformGraph>(graph);
    if (!context)
        return S_OK;
    // A shader that does not load leaves the instance usable; its drawing fails later.
    const HRESULT hr = LoadPixelShaderFromCustomEffectsFolder(context, kShaderId, kShaderFile);
    if (FAILED(hr))
        Report(hr, __LINE__, "CD2DEffect3DLUT::Initialize");
    return S_OK;
}

HRESULT CD2DEffect3DLUT::PrepareForRender(D2D1_CHANGE_TYPE) {
    // Direct2D calls SetGraph by itself only for effects with a variable number of inputs, so this
    // one connects its graph from here.
    SetGraph(m_transformGraph.Get());
    return S_OK;
}

HRESULT CD2DEffect3DLUT::SetGraph(ID2D1TransformGraph* graph) {
    if (!graph)
        return E_POINTER;
    // The node is already there from the renders before.
    graph->AddNode(TransformFace());
    graph->ConnectToEffectInput(0, TransformFace(), 0);
    graph->ConnectToEffectInput(1, TransformFace(), 1);
    return graph->SetOutputNode(TransformFace());
}

HRESULT CD2DEffect3DLUT::MapOutputRectToInputRects(const D2D1_RECT_L* outputRect,
                                                   D2D1_RECT_L* inputRects,
                                                   UINT32 inputRectsCount) const {
    if (inputRectsCount != 2)
        return E_INVALIDARG;
    inputRects[0] = *outputRect;
    // Any output pixel may look up any colour, so the whole table is asked for. The rectangle is
    // empty until MapInputRectsToOutputRect has recorded it.
    inputRects[1] = m_lastLUTRect;
    return S_OK;
}

HRESULT CD2DEffect3DLUT::MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects,
                                                   const D2D1_RECT_L*, UINT32 inputRectCount,
                                                   D2D1_RECT_L* outputRect,
                                                   D2D1_RECT_L* outputOpaqueSubRect) {
    if (inputRectCount != 2)
        return E_INVALIDARG;
    // The output takes the picture's rectangle alone; the size of the table bitmap must not affect
    // it.
    m_lastInputRect = inputRects[0];
    m_lastLUTRect = inputRects[1];
    *outputRect = inputRects[0];
    *outputOpaqueSubRect = {0, 0, 0, 0};
    return S_OK;
}

HRESULT CD2DEffect3DLUT::MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const {
    *invalidOutputRect = m_lastInputRect;
    return S_OK;
}

HRESULT CD2DEffect3DLUT::SetDrawInfo(ID2D1DrawInfo* drawInfo) {
    if (!drawInfo)
        return E_POINTER;
    // The draw info is stored only once the shader is set, so a failure leaves the earlier
    // m_drawInfo in place.
    const HRESULT hr = drawInfo->SetPixelShader(kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    if (FAILED(hr)) {
        Report(hr, __LINE__, "CD2DEffect3DLUT::SetDrawInfo");
        return hr;
    }
    m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
    drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(&m_dims), sizeof m_dims);
    return S_OK;
}

HRESULT CD2DEffect3DLUT::SetDims(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
    if (!effect)
        return E_INVALIDARG;
    // The 8 bytes are the two floats of m_dims. No range is applied here; the kernel copes with a
    // zero or negative tile count itself.
    return SetBytes(&From<CD2DEffect3DLUT>(effect)->m_dims, data, dataSize, 8);
}

HRESULT CD2DEffect3DLUT::GetDims(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                 UINT32* actualSize) {
    if (!effect)
        return E_INVALIDARG;
    return GetBytes(&From<CD2DEffect3DLUT>(effect)->m_dims, data, dataSize, actualSize, 8);
}

// The colour, un-premultiplied, looked up trilinearly in the tiled table; alpha is kept.
void D2DEffect3DLUTKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    // With a constant block that is too short, dims stays 0, n becomes 0 and the pixels are copied
    // unchanged.
    D2D1_VECTOR_2F dims{0.f, 0.f};
    if (args.constantSize >= sizeof dims)
        std::memcpy(&dims, args.constants, sizeof dims);
    const LONG width = args.output.right - args.output.left;
    const D2D1ShaderImage& lut = args.inputs[1];
    const LONG across = LONG(dims.x);
    // The points per axis follow from the bitmap's width: 256 texels over 8 tiles give 32.
    const LONG n = across > 0 ? (lut.rect.right - lut.rect.left) / across : 0;
    for (LONG i = 0; i < width; ++i) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(args.output.left + i, y);
        float* o = row + 4 * i;
        // Interpolation needs two points per axis, and a pixel without alpha cannot be divided by
        // it.
        if (n < 2 || p.w <= 0.f) {
            o[0] = p.x, o[1] = p.y, o[2] = p.z, o[3] = p.w;
            continue;
        }
        const float c[3] = {p.x / p.w, p.y / p.w, p.z / p.w};
        LONG lo[3], hi[3];
        float f[3];
        for (int k = 0; k < 3; ++k) {
            const float pos = std::clamp(c[k], 0.f, 1.f) * float(n - 1);
            // Stopping at n - 2 keeps the upper neighbour inside the table. With n = 33, a channel
            // of 1 gives pos 32, lo 31, hi 32 and f 1, which is the last point exactly.
            lo[k] = std::min(LONG(pos), n - 2);
            hi[k] = lo[k] + 1;
            f[k] = pos - float(lo[k]);
        }
        auto texel = [&](LONG r, LONG g, LONG b) {
            return lut.Load(lut.rect.left + (b % across) * n + r,
                            lut.rect.top + (b / across) * n + g);
        };
        float out[3] = {};
        // The three bits of corner choose the lower or upper neighbour in red, green and blue. The
        // eight weights add up to 1.
        for (int corner = 0; corner < 8; ++corner) {
            const LONG r = corner & 1 ? hi[0] : lo[0];
            const LONG g = corner & 2 ? hi[1] : lo[1];
            const LONG b = corner & 4 ? hi[2] : lo[2];
            const float w = (corner & 1 ? f[0] : 1.f - f[0]) * (corner & 2 ? f[1] : 1.f - f[1]) *
                            (corner & 4 ? f[2] : 1.f - f[2]);
            const D2D1_VECTOR_4F t = texel(r, g, b);
            out[0] += w * t.x;
            out[1] += w * t.y;
            out[2] += w * t.z;
        }
        o[0] = out[0] * p.w, o[1] = out[1] * p.w, o[2] = out[2] * p.w, o[3] = p.w;
    }
}
