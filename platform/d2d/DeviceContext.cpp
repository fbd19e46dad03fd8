#include "platform/d2d/DeviceContext.h"

#include "platform/d2d/Bitmap.h"
#include "platform/d2d/Brushes.h"
#include "platform/d2d/Compositing.h"
#include "platform/d2d/ContextOptions.h"
#include "platform/d2d/Coverage.h"
#include "platform/d2d/DrawingInputs.h"
#include "platform/d2d/Dxgi.h"
#include "platform/d2d/Factory.h"
#include "platform/d2d/FailureHooks.h"
#include "platform/d2d/FastRows.h"
#include "platform/d2d/Geometry.h"
#include "platform/d2d/ScratchRow.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

namespace {
std::atomic<D2DTextCoverageRenderer> g_textRenderer{nullptr};
}

void SetD2DTextCoverageRenderer(D2DTextCoverageRenderer renderer) {
    g_textRenderer = renderer;
}

namespace rfd2d {

CDevice::CDevice(CFactory* factory, bool precision16)
    : factory_(factory), precision16_(precision16) {}

void CDevice::GetFactory(ID2D1Factory1** factory) const {
    ComPtr<ID2D1Factory1>(factory_.Get()).CopyTo(factory);
}

HRESULT CDevice::CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS, ID2D1DeviceContext** context) {
    if (!context)
        return E_POINTER;
    auto made = MakeCom<CDeviceContext>(factory_.Get(), this);
    made->SetPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM, precision16_);
    *context = made.Detach();
    return S_OK;
}

namespace {

class BitmapSurface final : public Surface {
public:
    explicit BitmapSurface(CBitmap* bitmap) : bitmap_(bitmap) {}
    RectL Bounds() const override { return bitmap_->Bounds(); }
    void Load(LONG y, LONG x0, LONG count, float* out) override {
        const D2D1_PIXEL_FORMAT f = bitmap_->GetPixelFormat();
        LoadRow(f.format, f.alphaMode, Row(y, x0), count, out);
    }
    void Store(LONG y, LONG x0, LONG count, const float* in) override {
        StoreRow(bitmap_->GetPixelFormat().format, in, count, Row(y, x0));
    }
    bool IsBgra8() const override {
        const D2D1_PIXEL_FORMAT f = bitmap_->GetPixelFormat();
        return f.format == DXGI_FORMAT_B8G8R8A8_UNORM &&
               f.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED;
    }
    BYTE* Bgra8Row(LONG y) override { return IsBgra8() ? Row(y, 0) : nullptr; }
    bool KnownTransparent() const override { return bitmap_->KnownTransparent(); }
    void MarkTransparent() override { bitmap_->MarkTransparent(); }
    void ClearLater() override { bitmap_->ClearLater(); }
    bool FillLater(UINT32 pixel) override { return bitmap_->FillLater(pixel); }
    bool OwedFill(UINT32* pixel) const override { return bitmap_->OwedFill(pixel); }
    void WillOverwrite() override { bitmap_->PixelsToOverwrite(); }
    bool KeepFillOutside(const RectL& area) override {
        return IsBgra8() && bitmap_->KeepOwedFillOutside(area);
    }
    BYTE* Bgra8RowInside(LONG y) override { return bitmap_->StoreRow(y); }
    bool Holds(const IRfBitmap* bitmap) const override {
        return bitmap == static_cast<const IRfBitmap*>(bitmap_);
    }
    bool OweRows(IRfBitmap& source, OwedRows drawing) override {
        auto* const from = dynamic_cast<CBitmap*>(&source);
        return IsBgra8() && from && bitmap_->OweRows(*from, std::move(drawing));
    }
    void WriteOwedRows() override { bitmap_->WriteOwedRows(); }
    bool OweWhole(const std::vector<IRfBitmap*>& sources, OwedRows drawing) override {
        std::vector<CBitmap*> from;
        for (IRfBitmap* source : sources) {
            auto* const bitmap = dynamic_cast<CBitmap*>(source);
            if (!bitmap)
                return false;
            from.push_back(bitmap);
        }
        return IsBgra8() && bitmap_->OweWhole(from, std::move(drawing));
    }
    void NoteCopyOutside(const IRfBitmap& below, const RectL& inside) override {
        if (!IsBgra8() || below.Pitch() != bitmap_->Pitch())
            return;
        // Below may itself show shared pixels outside a rectangle: then so does this surface,
        // outside both.
        const BYTE* shared = below.SharedPixels();
        RectL around = inside, earlier;
        if (!shared && below.CopiesSharedPixelsOutside(&shared, &earlier))
            around = around.Union(earlier);
        if (shared)
            bitmap_->NoteSharedCopyOutside(shared, around);
    }

private:
    BYTE* Row(LONG y, LONG x0) {
        return bitmap_->Pixels() + std::size_t(y) * bitmap_->Pitch() +
               std::size_t(x0) * BytesPerPixel(bitmap_->GetPixelFormat().format);
    }
    CBitmap* bitmap_;
};

class FloatSurface final : public Surface {
public:
    explicit FloatSurface(FloatImage* image) : image_(image) {}
    RectL Bounds() const override { return image_->Rect(); }
    void Load(LONG y, LONG x0, LONG count, float* out) override {
        std::memcpy(out, image_->At(x0, y), std::size_t(count) * 16);
    }
    void Store(LONG y, LONG x0, LONG count, const float* in) override {
        std::memcpy(image_->At(x0, y), in, std::size_t(count) * 16);
    }

private:
    FloatImage* image_;
};

class CLayer final : public ComImpl<ID2D1Layer> {
public:
    explicit CLayer(ID2D1Factory1* f) : factory_(f) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1Layer, ID2D1Resource>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** f) const override { factory_.CopyTo(f); }

private:
    ComPtr<ID2D1Factory1> factory_;
};

bool IsAxisAligned(const D2D1_MATRIX_3X2_F& m) {
    return m._12 == 0.f && m._21 == 0.f;
}

bool IsTranslation(const D2D1_MATRIX_3X2_F& m) {
    return IsAxisAligned(m) && m._11 == 1.f && m._22 == 1.f;
}

// A translation by whole pixels.
bool IsWholePixelShift(const Projective& p) {
    const auto& m = p.m;
    return m[0][0] == 1 && m[0][1] == 0 && m[0][2] == 0 && m[1][0] == 0 && m[1][1] == 1 &&
           m[1][2] == 0 && m[2][2] == 1 && m[2][0] == std::floor(m[2][0]) &&
           m[2][1] == std::floor(m[2][1]);
}

D2D1_RECT_F MapRect(const D2D1_MATRIX_3X2_F& m, const D2D1_RECT_F& r) {
    const float xs[2] = {r.left, r.right}, ys[2] = {r.top, r.bottom};
    D2D1_RECT_F o{1e30f, 1e30f, -1e30f, -1e30f};
    for (float x : xs)
        for (float y : ys) {
            const float X = x * m._11 + y * m._21 + m._31, Y = x * m._12 + y * m._22 + m._32;
            o.left = std::min(o.left, X), o.right = std::max(o.right, X);
            o.top = std::min(o.top, Y), o.bottom = std::max(o.bottom, Y);
        }
    return o;
}

// Per-thread scratch rows for the painter.
struct Scratch {
    std::vector<float> src, dst, cov;
    void Fit(LONG n) {
        const std::size_t px = std::size_t(n);
        if (src.size() < px * 4) {
            src.resize(px * 4);
            dst.resize(px * 4);
        }
        if (cov.size() < px)
            cov.resize(px);
    }
};
Scratch& ThreadScratch() {
    thread_local Scratch s;
    return s;
}

ComPtr<IRfImageSource> SourceOf(ID2D1Image* image) {
    ComPtr<IRfImageSource> src;
    if (image)
        image->QueryInterface(rf_uuidof<IRfImageSource>(), reinterpret_cast<void**>(&src));
    return src;
}

} // namespace

struct CDeviceContext::Layer {
    FloatImage pixels;
    FLOAT opacity = 1.f;
    ComPtr<ID2D1Brush> opacityBrush;
    D2D1_MATRIX_3X2_F world{};
    std::vector<float> mask; // geometric mask coverage over pixels.Rect(), empty = none
    std::size_t clipDepth = 0;
};

CDeviceContext::CDeviceContext(CFactory* factory, ID2D1Device* device)
    : factory_(factory), device_(device) {}

CDeviceContext::~CDeviceContext() = default;

void CDeviceContext::GetFactory(ID2D1Factory1** factory) const {
    ComPtr<ID2D1Factory1>(factory_.Get()).CopyTo(factory);
}

HRESULT CDeviceContext::CreateBitmap(D2D1_SIZE_U size, const void* sourceData, UINT32 pitch,
                                     const D2D1_BITMAP_PROPERTIES1* properties,
                                     ID2D1Bitmap1** bitmap) {
    if (!bitmap)
        return E_POINTER;
    *bitmap = nullptr;
    if (!properties)
        return E_INVALIDARG;
    if (size.width > kMaximumBitmapSize || size.height > kMaximumBitmapSize)
        return E_INVALIDARG;
    const HRESULT injected = TakeD2DFailure(D2DFailurePoint::CreateBitmap);
    if (FAILED(injected))
        return injected;
    return CBitmap::Create(factory_.Get(), size, sourceData, pitch, *properties, bitmap);
}

HRESULT CDeviceContext::CreateSharedBitmap(REFIID riid, void* data,
                                           const D2D1_BITMAP_PROPERTIES* properties,
                                           ID2D1Bitmap** bitmap) {
    if (!bitmap)
        return E_POINTER;
    *bitmap = nullptr;
    if (!properties || !data || !IsEqualGUID(riid, rf_uuidof<IWICBitmapLock>()))
        return E_INVALIDARG;
    const HRESULT injected = TakeD2DFailure(D2DFailurePoint::CreateBitmap);
    if (FAILED(injected))
        return injected;
    const D2D1_BITMAP_PROPERTIES1 full{properties->pixelFormat, properties->dpiX, properties->dpiY,
                                       D2D1_BITMAP_OPTIONS_TARGET, nullptr};
    ID2D1Bitmap1* made = nullptr;
    const HRESULT hr =
        CBitmap::CreateShared(factory_.Get(), static_cast<IWICBitmapLock*>(data), full, &made);
    *bitmap = made;
    return hr;
}

HRESULT CDeviceContext::CreateBitmapFromDxgiSurface(IDXGISurface* surface,
                                                    const D2D1_BITMAP_PROPERTIES1* properties,
                                                    ID2D1Bitmap1** bitmap) {
    if (!bitmap)
        return E_POINTER;
    *bitmap = nullptr;
    ComPtr<IRfSwapSurface> back;
    if (!surface || FAILED(surface->QueryInterface(rf_uuidof<IRfSwapSurface>(),
                                                   reinterpret_cast<void**>(&back))))
        return E_INVALIDARG;
    // The surface's pixels are B8G8R8A8; other formats cannot view them.
    if (properties && properties->pixelFormat.format != DXGI_FORMAT_UNKNOWN &&
        properties->pixelFormat.format != DXGI_FORMAT_B8G8R8A8_UNORM)
        return E_INVALIDARG;
    ComPtr<ID2D1Bitmap1>(back->Bitmap()).CopyTo(bitmap);
    return S_OK;
}

HRESULT CDeviceContext::CreateEffect(REFCLSID effectId, ID2D1Effect** effect) {
    return factory_->CreateEffect(effectId, this, effect);
}

HRESULT CDeviceContext::CreateSolidColorBrush(const D2D1_COLOR_F& color,
                                              ID2D1SolidColorBrush** brush) {
    if (!brush)
        return E_POINTER;
    *brush = MakeCom<CSolidColorBrush>(factory_.Get(), color).Detach();
    return S_OK;
}

HRESULT CDeviceContext::CreateBitmapBrush(ID2D1Bitmap* bitmap,
                                          const D2D1_BITMAP_BRUSH_PROPERTIES1* bbp,
                                          const D2D1_BRUSH_PROPERTIES* bp,
                                          ID2D1BitmapBrush** brush) {
    if (!brush)
        return E_POINTER;
    auto b = MakeCom<CBitmapBrush>(factory_.Get(), bitmap);
    if (bbp) {
        b->SetExtendModeX(bbp->extendModeX);
        b->SetExtendModeY(bbp->extendModeY);
        b->SetInterpolationMode1(bbp->interpolationMode);
    }
    if (bp) {
        b->SetOpacity(bp->opacity);
        b->SetTransform(&bp->transform);
    }
    *brush = b.Detach();
    return S_OK;
}

HRESULT CDeviceContext::CreateImageBrush(ID2D1Image* image, const D2D1_IMAGE_BRUSH_PROPERTIES* ibp,
                                         const D2D1_BRUSH_PROPERTIES* bp, ID2D1ImageBrush** brush) {
    if (!brush)
        return E_POINTER;
    *brush = nullptr;
    if (!ibp)
        return E_INVALIDARG;
    auto b = MakeCom<CImageBrush>(factory_.Get(), image, *ibp);
    if (bp) {
        b->SetOpacity(bp->opacity);
        b->SetTransform(&bp->transform);
    }
    *brush = b.Detach();
    return S_OK;
}

HRESULT CDeviceContext::CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT32 count,
                                                     D2D1_EXTEND_MODE extendMode,
                                                     ID2D1GradientStopCollection** collection) {
    if (!collection)
        return E_POINTER;
    *collection = nullptr;
    if (!stops || count == 0)
        return E_INVALIDARG;
    *collection =
        MakeCom<CGradientStopCollection>(factory_.Get(), stops, count, extendMode).Detach();
    return S_OK;
}

HRESULT
CDeviceContext::CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& properties,
                                          ID2D1GradientStopCollection* stops,
                                          ID2D1LinearGradientBrush** brush) {
    if (!brush)
        return E_POINTER;
    *brush = nullptr;
    auto* collection = dynamic_cast<CGradientStopCollection*>(stops);
    if (!collection)
        return E_INVALIDARG;
    *brush = MakeCom<CLinearGradientBrush>(factory_.Get(), properties, collection).Detach();
    return S_OK;
}

HRESULT CDeviceContext::CreateLayer(const D2D1_SIZE_F*, ID2D1Layer** layer) {
    if (!layer)
        return E_POINTER;
    *layer = MakeCom<CLayer>(factory_.Get()).Detach();
    return S_OK;
}

void CDeviceContext::SetTarget(ID2D1Image* target) {
    target_ = target;
    targetSurface_.reset();
    ComPtr<IRfBitmap> rows;
    if (target &&
        SUCCEEDED(target->QueryInterface(rf_uuidof<IRfBitmap>(), reinterpret_cast<void**>(&rows))))
        targetSurface_ = std::make_unique<BitmapSurface>(static_cast<CBitmap*>(rows.Get()));
}

void CDeviceContext::GetTarget(ID2D1Image** target) const {
    if (target)
        target_.CopyTo(target);
}

void CDeviceContext::SetTransform(const D2D1_MATRIX_3X2_F* transform) {
    if (transform)
        world_ = *transform;
}

void CDeviceContext::GetTransform(D2D1_MATRIX_3X2_F* transform) const {
    if (transform)
        *transform = world_;
}

BOOL CDeviceContext::IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION precision) const {
    switch (precision) {
    case D2D1_BUFFER_PRECISION_8BPC_UNORM:
    case D2D1_BUFFER_PRECISION_32BPC_FLOAT:
        return TRUE;
    case D2D1_BUFFER_PRECISION_16BPC_UNORM:
        return precision16_ ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

void CDeviceContext::SetPrecisionSupported(D2D1_BUFFER_PRECISION precision, bool supported) {
    if (precision == D2D1_BUFFER_PRECISION_16BPC_UNORM)
        precision16_ = supported;
}

void CDeviceContext::BeginDraw() {
    drawing_ = true;
    error_ = S_OK;
}

HRESULT CDeviceContext::EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    if (tag1)
        *tag1 = 0;
    if (tag2)
        *tag2 = 0;
    if (!drawing_)
        return D2DERR_WRONG_STATE;
    drawing_ = false;
    // Layers and clips left open are closed, and the drawing reported as faulty.
    if (!layers_.empty() || !clips_.empty())
        RecordError(D2DERR_WRONG_STATE);
    while (!layers_.empty())
        PopLayer();
    clips_.clear();
    // What the target owes is made by the end of the drawing, as the drawing would have been.
    if (targetSurface_)
        targetSurface_->WriteOwedRows();
    const HRESULT injected = TakeD2DFailure(D2DFailurePoint::EndDraw);
    if (FAILED(injected))
        return injected;
    return std::exchange(error_, S_OK);
}

HRESULT CDeviceContext::Flush(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    if (tag1)
        *tag1 = 0;
    if (tag2)
        *tag2 = 0;
    return error_;
}

RectL CDeviceContext::ClipArea() {
    RectL area = layers_.empty() ? (targetSurface_ ? targetSurface_->Bounds() : RectL{})
                                 : layers_.back()->pixels.Rect();
    for (const RectL& c : clips_)
        area = area.Intersect(c);
    return area;
}

void CDeviceContext::Paint(const RectL& wanted, const RowFn& shade, const RowFn* coverage,
                           D2D1_COMPOSITE_MODE mode) {
    if (!targetSurface_)
        return;
    std::unique_ptr<FloatSurface> layerSurface;
    Surface* surface = targetSurface_.get();
    if (!layers_.empty()) {
        layerSurface = std::make_unique<FloatSurface>(&layers_.back()->pixels);
        surface = layerSurface.get();
    }
    const RectL area = wanted.Intersect(ClipArea());
    if (area.Empty())
        return;
    const LONG n = area.Width();
    Surface* const fast = layers_.empty() ? FastTarget() : nullptr;
    // Over transparent black, source-over stores the source as it is.
    const bool overNothing = fast && fast->KnownTransparent();
    if (layers_.empty())
        targetSurface_->WriteOwedRows();
    ForRows(area.t, area.b, [&](LONG y) {
        Scratch& s = ThreadScratch();
        s.Fit(n);
        shade(y, area.l, area.r, s.src.data());
        if (coverage)
            (*coverage)(y, area.l, area.r, s.cov.data());
        if (mode == D2D1_COMPOSITE_MODE_SOURCE_COPY && !coverage) {
            surface->Store(y, area.l, n, s.src.data());
            return;
        }
        if (mode == D2D1_COMPOSITE_MODE_SOURCE_OVER && !coverage && fast) {
            BYTE* row = fast->Bgra8Row(y) + 4 * std::size_t(area.l);
            if (overNothing)
                StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, s.src.data(), n, row);
            else
                OverStoreBgra8(s.src.data(), row, n);
            return;
        }
        surface->Load(y, area.l, n, s.dst.data());
        CompositeRow(mode, s.src.data(), s.dst.data(), n, coverage ? s.cov.data() : nullptr);
        surface->Store(y, area.l, n, s.dst.data());
    });
}

Surface* CDeviceContext::FastTarget() {
    if (!layers_.empty() || !targetSurface_ || !FastPathsEnabled() || !targetSurface_->IsBgra8())
        return nullptr;
    return targetSurface_.get();
}

void CDeviceContext::PaintWithBrush(const RectL& area, ID2D1Brush* brush, const RowFn* coverage) {
    ComPtr<IRfBrushShader> shader;
    if (!brush || FAILED(brush->QueryInterface(rf_uuidof<IRfBrushShader>(),
                                               reinterpret_cast<void**>(&shader))))
        return;
    const RectL clipped = area.Intersect(ClipArea());
    if (clipped.Empty())
        return;
    shader->Prepare(world_, clipped);
    Paint(
        clipped, [&](LONG y, LONG x0, LONG x1, float* out) { shader->ShadeRow(y, x0, x1, out); },
        coverage);
}

void CDeviceContext::Clear(const D2D1_COLOR_F* color) {
    const D2D1_COLOR_F c = color ? *color : D2D1_COLOR_F{0, 0, 0, 0};
    float px[4];
    PremultipliedColor(c, 1.f, px);
    // Clear ignores the transform but honours the clip.
    if (Surface* fast = FastTarget()) {
        const UINT32 pixel = PackBgra8(px);
        const RectL area = ClipArea();
        const bool whole = area == fast->Bounds();
        if (whole && pixel == 0) {
            fast->ClearLater();
            return;
        }
        // A drawing that covers the whole target next fills each row just before it draws
        // over it, while the row is in the cache, instead of a pass of its own.
        if (whole && fast->FillLater(pixel))
            return;
        if (whole)
            fast->WillOverwrite();
        fast->WriteOwedRows();
        ForRows(area.t, area.b, [&](LONG y) {
            FillBgra8(fast->Bgra8Row(y) + 4 * std::size_t(area.l), area.Width(), pixel);
        });
        return;
    }
    Paint(
        kInfiniteRect,
        [&](LONG, LONG x0, LONG x1, float* out) {
            for (LONG i = 0; i < x1 - x0; ++i)
                std::memcpy(out + 4 * i, px, sizeof px);
        },
        nullptr, D2D1_COMPOSITE_MODE_SOURCE_COPY);
}

void CDeviceContext::FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) {
    if (!IsAxisAligned(world_)) {
        CShapeGeometry<ID2D1RectangleGeometry> shape(nullptr, RectangleFigures(rect));
        FillFigures(shape, brush, nullptr);
        return;
    }
    const D2D1_RECT_F d = MapRect(world_, rect);
    const bool aliased = antialias_ == D2D1_ANTIALIAS_MODE_ALIASED;
    // Coverage of a pixel is the overlap of its square with the rectangle (or, aliased, whether
    // its centre lies inside).
    auto span = [aliased](float lo, float hi, LONG i) {
        if (aliased)
            return (i + 0.5f >= lo && i + 0.5f < hi) ? 1.f : 0.f;
        return std::clamp(std::min(hi, float(i + 1)) - std::max(lo, float(i)), 0.f, 1.f);
    };
    const RowFn coverage = [&](LONG y, LONG x0, LONG x1, float* out) {
        const float cy = span(d.top, d.bottom, y);
        for (LONG x = x0; x < x1; ++x)
            out[x - x0] = cy * span(d.left, d.right, x);
    };
    PaintWithBrush(OuterPixels(d), brush, &coverage);
}

void CDeviceContext::DrawRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush, FLOAT strokeWidth,
                                   ID2D1StrokeStyle* strokeStyle) {
    CShapeGeometry<ID2D1RectangleGeometry> shape(nullptr, RectangleFigures(rect));
    StrokeFigures(shape, brush, strokeWidth, strokeStyle);
}

void CDeviceContext::DrawLine(D2D1_POINT_2F p0, D2D1_POINT_2F p1, ID2D1Brush* brush,
                              FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle) {
    Figure f;
    f.start = p0;
    f.segments.push_back({false, {p1}});
    f.filled = false;
    CShapeGeometry<ID2D1Geometry> shape(nullptr, {f});
    StrokeFigures(shape, brush, strokeWidth, strokeStyle);
}

void CDeviceContext::FillEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush) {
    CShapeGeometry<ID2D1EllipseGeometry> shape(nullptr, EllipseFigures(ellipse));
    FillFigures(shape, brush, nullptr);
}

void CDeviceContext::DrawEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                                 ID2D1StrokeStyle* strokeStyle) {
    CShapeGeometry<ID2D1EllipseGeometry> shape(nullptr, EllipseFigures(ellipse));
    StrokeFigures(shape, brush, strokeWidth, strokeStyle);
}

void CDeviceContext::FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush,
                                  ID2D1Brush* opacityBrush) {
    ComPtr<IRfGeometry> g;
    if (!geometry ||
        FAILED(geometry->QueryInterface(rf_uuidof<IRfGeometry>(), reinterpret_cast<void**>(&g))))
        return;
    FillFigures(*g.Get(), brush, opacityBrush);
}

void CDeviceContext::DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                                  ID2D1StrokeStyle* strokeStyle) {
    ComPtr<IRfGeometry> g;
    if (!geometry ||
        FAILED(geometry->QueryInterface(rf_uuidof<IRfGeometry>(), reinterpret_cast<void**>(&g))))
        return;
    StrokeFigures(*g.Get(), brush, strokeWidth, strokeStyle);
}

void CDeviceContext::FillFigures(IRfGeometry& geometry, ID2D1Brush* brush,
                                 ID2D1Brush* opacityBrush) {
    const RectL area =
        OuterPixels(FiguresBounds(geometry, world_, 0.f)).Inflate(1, 1).Intersect(ClipArea());
    if (area.Empty())
        return;
    std::vector<float> mask =
        RasterizeFill(geometry, world_, area, antialias_ != D2D1_ANTIALIAS_MODE_ALIASED);
    ComPtr<IRfBrushShader> opacityShader;
    if (opacityBrush && SUCCEEDED(opacityBrush->QueryInterface(
                            rf_uuidof<IRfBrushShader>(), reinterpret_cast<void**>(&opacityShader))))
        opacityShader->Prepare(world_, area);
    const RowFn coverage = [&](LONG y, LONG x0, LONG x1, float* out) {
        const float* m = mask.data() + std::size_t(y - area.t) * area.Width() + (x0 - area.l);
        std::memcpy(out, m, std::size_t(x1 - x0) * sizeof(float));
        if (opacityShader) {
            // Kept per thread: this runs for every row of the fill.
            thread_local std::vector<float> alpha;
            alpha.resize(std::size_t(x1 - x0) * 4);
            opacityShader->ShadeRow(y, x0, x1, alpha.data());
            for (LONG i = 0; i < x1 - x0; ++i)
                out[i] *= alpha[4 * std::size_t(i) + 3];
        }
    };
    PaintWithBrush(area, brush, &coverage);
}

void CDeviceContext::StrokeFigures(IRfGeometry& geometry, ID2D1Brush* brush, FLOAT width,
                                   ID2D1StrokeStyle* style) {
    ComPtr<IRfStrokeStyle> st;
    if (style)
        style->QueryInterface(rf_uuidof<IRfStrokeStyle>(), reinterpret_cast<void**>(&st));
    // The stroke's reach grows with the transform's scale.
    const float scale =
        std::max(std::hypot(world_._11, world_._12), std::hypot(world_._21, world_._22));
    const float reach = width * scale * (st ? std::max(1.f, st->Properties().miterLimit) : 4.f);
    const RectL area =
        OuterPixels(FiguresBounds(geometry, world_, reach)).Inflate(1, 1).Intersect(ClipArea());
    if (area.Empty())
        return;
    std::vector<float> mask = RasterizeStroke(geometry, world_, width, st.Get(), area,
                                              antialias_ != D2D1_ANTIALIAS_MODE_ALIASED);
    const RowFn coverage = [&](LONG y, LONG x0, LONG x1, float* out) {
        std::memcpy(out, mask.data() + std::size_t(y - area.t) * area.Width() + (x0 - area.l),
                    std::size_t(x1 - x0) * sizeof(float));
    };
    PaintWithBrush(area, brush, &coverage);
}

void CDeviceContext::PaintProjected(IRfImageSource& src, const D2D1_RECT_F& srcRect,
                                    const Projective& toDevice, FLOAT opacity,
                                    D2D1_INTERPOLATION_MODE mode,
                                    D2D1_COMPOSITE_MODE compositeMode) {
    Projective toSource;
    if (!toDevice.Invert(&toSource))
        return;
    const RectL clip = ClipArea();
    // Device area: the mapped corners when all lie in front of the eye, else everything.
    RectL area = clip;
    if (double box[4];
        toDevice.MapCorners(srcRect.left, srcRect.top, srcRect.right, srcRect.bottom, box))
        area = area.Intersect(
            OuterPixels(D2D1_RECT_F{float(box[0]), float(box[1]), float(box[2]), float(box[3])}));
    if (area.Empty())
        return;
    // Source pixels the taps may read (and are clamped into): the source rectangle's.
    const RectL reach = OuterPixels(srcRect).Intersect(src.Bounds());
    if (reach.Empty())
        return;
    const float k = std::clamp(opacity, 0.f, 1.f);
    const bool bilinear = SamplerFor(mode) == &SampleBilinear;
    // 8-bit BGRA bitmaps are sampled in place: converting the whole source to float first costs
    // more than the sampling itself. A bitmap drawn into itself is sampled from a copy of its
    // rows, so that it reads its pixels as they were before the draw.
    ComPtr<ID2D1Bitmap> asBitmap;
    ComPtr<ID2D1Image> asImage;
    ComPtr<IRfBitmap> rows;
    const bool direct8 =
        bilinear &&
        SUCCEEDED(
            src.QueryInterface(rf_uuidof<ID2D1Bitmap>(), reinterpret_cast<void**>(&asBitmap))) &&
        asBitmap->GetPixelFormat().format == DXGI_FORMAT_B8G8R8A8_UNORM &&
        SUCCEEDED(asBitmap.As(&asImage)) &&
        SUCCEEDED(src.QueryInterface(rf_uuidof<IRfBitmap>(), reinterpret_cast<void**>(&rows)));
    const bool opaque8 = direct8 && asBitmap->GetPixelFormat().alphaMode == D2D1_ALPHA_MODE_IGNORE;
    const BYTE* base8 = direct8 ? rows->ReadPixels() : nullptr;
    const std::size_t pitch8 = direct8 ? rows->Pitch() : 0;
    std::vector<BYTE> before;
    if (direct8 && asImage.Get() == target_.Get()) {
        before.assign(base8, base8 + std::size_t(reach.b) * pitch8);
        base8 = before.data();
    }
    FloatImage pixels(direct8 ? RectL{0, 0, 1, 1} : reach);
    if (!direct8)
        src.Render(pixels);
    const SampleFn sample = SamplerFor(mode);
    const auto& t = toSource.m;
    const bool affine = t[0][2] == 0 && t[1][2] == 0;
    AffineSample8 fused;
    if (direct8 && affine) {
        fused.base = base8;
        fused.pitch = pitch8;
        fused.opaque = opaque8;
        fused.reach = reach;
        fused.srcRect = srcRect;
        std::memcpy(fused.t, t, sizeof fused.t);
        fused.opacity = k;
        fused.over = compositeMode == D2D1_COMPOSITE_MODE_SOURCE_OVER;
        fused.overNothing = FastTarget() && FastTarget()->KnownTransparent();
    }
    // The 8-bit source sampled straight into an 8-bit target, a row at a time. The byte offsets
    // of the taps must fit the gathers' 32 bits.
    Surface* fast = FastTarget();
    if (direct8 && affine && fast && t[2][2] > 0 &&
        (compositeMode == D2D1_COMPOSITE_MODE_SOURCE_OVER ||
         compositeMode == D2D1_COMPOSITE_MODE_SOURCE_COPY) &&
        std::size_t(reach.b) * pitch8 < (std::size_t(1) << 31)) {
        // Over nothing, the drawing is owed until its pixels are wanted: a combination takes
        // its rows as they are made, and a clear makes it moot.
        if (fused.overNothing) {
            OwedRows sampled;
            sampled.area = area;
            sampled.rows = [fused, area](LONG y, BYTE* out) {
                SampleAffineBgra8(fused, y, area.l, area.r, out);
            };
            sampled.rowsOver = [fused](LONG y, LONG x0, LONG x1, const BYTE* below, BYTE* out) {
                SampleAffineOverBgra8(fused, y, x0, x1, below, out);
            };
            if (fast->OweRows(*rows.Get(), std::move(sampled)))
                return;
        }
        // Over a fill still owed, a drawing of part of the target leaves the rest owed.
        const bool inside = fast->KeepFillOutside(area);
        fast->WriteOwedRows();
        ForRows(area.t, area.b, [&](LONG y) {
            BYTE* const row = inside ? fast->Bgra8RowInside(y) : fast->Bgra8Row(y);
            SampleAffineBgra8(fused, y, area.l, area.r, row + 4 * std::size_t(area.l));
        });
        return;
    }
    auto insideSource = [&](float sx, float sy) {
        return sx >= srcRect.left && sx < srcRect.right && sy >= srcRect.top && sy < srcRect.bottom;
    };
    // One source position of the float path, transparent outside the source rectangle.
    auto sampleFloat = [&](float sx, float sy, float* o) {
        if (!insideSource(sx, sy)) {
            o[0] = o[1] = o[2] = o[3] = 0.f;
            return;
        }
        if (bilinear)
            BilinearAt(pixels, reach, sx, sy, o);
        else
            sample(pixels, reach, sx, sy, o);
        for (int c = 0; c < 4; ++c)
            o[c] *= k;
    };
    auto shade = [&](LONG y, LONG x0, LONG x1, float* out) {
        // Affine maps place every pixel centre directly (the fused rows place them the same way).
        if (affine) {
            for (LONG x = x0; x < x1; ++x) {
                float* o = out + 4 * (x - x0);
                if (t[2][2] <= 0) {
                    o[0] = o[1] = o[2] = o[3] = 0.f;
                    continue;
                }
                if (direct8) {
                    AffineSamplePixel(fused, x, y, o);
                    continue;
                }
                float sx, sy;
                AffinePosition(t, x, y, &sx, &sy);
                sampleFloat(sx, sy, o);
            }
            return;
        }
        // A perspective is affine along a row: step it instead of transforming every pixel.
        double u = (x0 + 0.5) * t[0][0] + (y + 0.5) * t[1][0] + t[2][0];
        double v = (x0 + 0.5) * t[0][1] + (y + 0.5) * t[1][1] + t[2][1];
        double w = (x0 + 0.5) * t[0][2] + (y + 0.5) * t[1][2] + t[2][2];
        for (LONG x = x0; x < x1; ++x, u += t[0][0], v += t[0][1], w += t[0][2]) {
            float* o = out + 4 * (x - x0);
            if (w <= 0) {
                o[0] = o[1] = o[2] = o[3] = 0.f;
                continue;
            }
            const double iw = 1.0 / w;
            const float sx = float(u * iw), sy = float(v * iw);
            if (direct8 && insideSource(sx, sy))
                BilinearAt8(base8, pitch8, opaque8, reach, sx, sy, k, o);
            else
                sampleFloat(sx, sy, o);
        }
    };
    Paint(area, shade, nullptr, compositeMode);
}

void CDeviceContext::DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle,
                                FLOAT opacity, D2D1_INTERPOLATION_MODE mode,
                                const D2D1_RECT_F* sourceRectangle,
                                const D2D1_MATRIX_4X4_F* perspectiveTransform) {
    ComPtr<IRfImageSource> src = SourceOf(bitmap);
    if (!src)
        return;
    const D2D1_SIZE_F size = bitmap->GetSize();
    const D2D1_RECT_F s =
        sourceRectangle ? *sourceRectangle : D2D1_RECT_F{0, 0, size.width, size.height};
    const D2D1_RECT_F d = destinationRectangle
                              ? *destinationRectangle
                              : D2D1_RECT_F{0, 0, s.right - s.left, s.bottom - s.top};
    if (s.right <= s.left || s.bottom <= s.top || d.right == d.left || d.bottom == d.top)
        return;
    // Source rectangle -> destination rectangle, then the perspective, then the world.
    Projective toDest;
    const double kx = double(d.right - d.left) / (s.right - s.left);
    const double ky = double(d.bottom - d.top) / (s.bottom - s.top);
    toDest.m[0][0] = kx;
    toDest.m[1][1] = ky;
    toDest.m[2][0] = d.left - s.left * kx;
    toDest.m[2][1] = d.top - s.top * ky;
    Projective m = toDest;
    if (perspectiveTransform)
        m = m.Then(Projective::From4x4(*perspectiveTransform));
    m = m.Then(Projective::From3x2(world_));
    // A plain copy at whole-pixel offsets reads the bitmap's rows directly, however the
    // transforms compose to it: bilinear taps at pixel centres read one pixel each.
    const double ox = m.m[2][0], oy = m.m[2][1];
    ComPtr<IRfBitmap> rows;
    if (IsWholePixelShift(m) && s.left == std::floor(s.left) && s.top == std::floor(s.top) &&
        s.right == std::floor(s.right) && s.bottom == std::floor(s.bottom) &&
        SUCCEEDED(
            bitmap->QueryInterface(rf_uuidof<IRfBitmap>(), reinterpret_cast<void**>(&rows)))) {
        const LONG ix = LONG(ox), iy = LONG(oy);
        const RectL area =
            OuterPixels(s).Intersect(src->Bounds()).Offset(ix, iy).Intersect(ClipArea());
        const D2D1_PIXEL_FORMAT f = bitmap->GetPixelFormat();
        const UINT32 bpp = BytesPerPixel(f.format);
        const float k = std::clamp(opacity, 0.f, 1.f);
        Surface* fast = FastTarget();
        // Read before any access to the rows, which forgets it.
        const bool overNothing = fast && fast->KnownTransparent();
        if (fast && f.format == DXGI_FORMAT_B8G8R8A8_UNORM && !fast->Holds(rows.Get())) {
            if (area.Empty())
                return;
            const bool opaque = f.alphaMode == D2D1_ALPHA_MODE_IGNORE;
            // Over nothing, the drawing is owed until its pixels are wanted (as in
            // PaintProjected): a combination makes its rows as it reads them, and a half-opaque
            // layer is never stored whole.
            if (overNothing) {
                const BYTE* const base = rows->ReadPixels();
                const std::size_t pitch = rows->Pitch();
                OwedRows over;
                over.area = area;
                over.rows = [base, pitch, ix, iy, area, opaque, k](LONG y, BYTE* out) {
                    OverBgra8(base + std::size_t(y - iy) * pitch + std::size_t(area.l - ix) * 4,
                              opaque, k, out, area.Width(), true);
                };
                // Combined as it is made: the scaled row is never stored. The frame's rows are
                // made in order, so the next source row is fetched meanwhile.
                over.rowsCombined = [base, pitch, ix, iy, opaque, k](Combine8 op, LONG y, LONG x0,
                                                                     LONG x1, const BYTE* below,
                                                                     BYTE* out) {
                    OverCombineBgra8(op,
                                     base + std::size_t(y - iy) * pitch + std::size_t(x0 - ix) * 4,
                                     opaque, k, below, out, x1 - x0, std::ptrdiff_t(pitch));
                };
                // Over nothing, every pixel of a row is stored.
                over.writesEveryPixel = true;
                if (fast->OweRows(*rows.Get(), std::move(over)))
                    return;
            }
            // Over nothing, a drawing of the whole target stores every pixel without reading
            // any: the zeros a transparent clear left owed are not written first. Over a colour
            // a clear left owed, each row is filled just before it is drawn over.
            UINT32 owed = 0;
            const bool fillFirst = !overNothing && area == fast->Bounds() && fast->OwedFill(&owed);
            if ((overNothing || fillFirst) && area == fast->Bounds())
                fast->WillOverwrite();
            const bool knownOpaque = opaque || rows->KnownOpaque();
            fast->WriteOwedRows();
            ForRows(area.t, area.b, [&](LONG y) {
                const BYTE* from = rows->ReadPixels() + std::size_t(y - iy) * rows->Pitch() +
                                   std::size_t(area.l - ix) * 4;
                // A row of opaque pixels at full opacity hides the colour: no need to fill it.
                if (fillFirst && !(k >= 1.f && (knownOpaque || OpaqueBgra8(from, area.Width()))))
                    FillBgra8(fast->Bgra8Row(y) + std::size_t(area.l) * 4, area.Width(), owed);
                OverBgra8(from, opaque, k, fast->Bgra8Row(y) + std::size_t(area.l) * 4,
                          area.Width(), overNothing);
            });
            return;
        }
        Paint(
            area,
            [&](LONG y, LONG x0, LONG x1, float* out) {
                LoadRow(f.format, f.alphaMode,
                        rows->ReadPixels() + std::size_t(y - iy) * rows->Pitch() +
                            std::size_t(x0 - ix) * bpp,
                        x1 - x0, out);
                if (k < 1.f)
                    for (LONG i = 0; i < (x1 - x0) * 4; ++i)
                        out[i] *= k;
            },
            nullptr);
        return;
    }
    PaintProjected(*src.Get(), s, m, opacity, mode, D2D1_COMPOSITE_MODE_SOURCE_OVER);
}

void CDeviceContext::DrawImage(ID2D1Image* image, const D2D1_POINT_2F* targetOffset,
                               const D2D1_RECT_F* imageRectangle, D2D1_INTERPOLATION_MODE mode,
                               D2D1_COMPOSITE_MODE compositeMode) {
    ComPtr<IRfImageSource> src = SourceOf(image);
    if (!src)
        return;
    const D2D1_POINT_2F offset = targetOffset ? *targetOffset : D2D1_POINT_2F{0, 0};
    RectL region = src->Bounds();
    D2D1_POINT_2F origin{0, 0};
    if (imageRectangle) {
        region = region.Intersect(OuterPixels(*imageRectangle));
        origin = {imageRectangle->left, imageRectangle->top};
    }
    if (region.Empty())
        return;
    // Image space -> device: the image rectangle's corner lands on the offset, then the world.
    const float dx = offset.x - origin.x, dy = offset.y - origin.y;
    const D2D1_MATRIX_3X2_F& w = world_;
    const float tx = w._31 + dx, ty = w._32 + dy;
    if (IsTranslation(w) && tx == std::floor(tx) && ty == std::floor(ty)) {
        const LONG ix = LONG(tx), iy = LONG(ty);
        const RectL area = region.Offset(ix, iy).Intersect(ClipArea());
        if (area.Empty())
            return;
        if (DrawCombined8(*src.Get(), area, ix, iy, compositeMode))
            return;
        std::vector<RectL> rest;
        if (!DrawRows(*src.Get(), area, ix, iy, compositeMode, &rest))
            rest = {area};
        // Bands of rows: each evaluates the image for its own rows only, so that a graph's
        // intermediates stay small enough for the caches, and the bands share the threads.
        constexpr LONG kBand = 64;
        std::vector<RectL> bands;
        for (const RectL& whole : rest)
            for (LONG t = whole.t; t < whole.b; t += kBand)
                bands.push_back({whole.l, t, whole.r, std::min(whole.b, t + kBand)});
        if (bands.empty())
            return;
        DrawingInputs drawing;
        auto band = [&](int i) {
            const DrawingInputs::Use use(&drawing);
            const RectL& part = bands[std::size_t(i)];
            FloatImage pixels(part.Offset(-ix, -iy));
            src->Render(pixels);
            PaintImageRows(part, pixels, ix, iy, compositeMode);
        };
        // The first band goes alone, so that the whole inputs it renders for all of them are
        // rendered with every thread; the others then share the threads.
        band(0);
        rfpar::ForEachPart(int(bands.size()) - 1, [&](int i) { band(i + 1); });
        return;
    }
    Projective toDevice = Projective::From3x2({1, 0, 0, 1, dx, dy}).Then(Projective::From3x2(w));
    // Bound images without edges by what the clip can show.
    Projective toImage;
    if (region == kInfiniteRect && toDevice.Invert(&toImage)) {
        const RectL clip = ClipArea();
        double box[4];
        toImage.MapCorners(clip.l, clip.t, clip.r, clip.b, box);
        region = region.Intersect(
            OuterPixels(D2D1_RECT_F{float(box[0]), float(box[1]), float(box[2]), float(box[3])})
                .Inflate(2, 2));
    }
    // An image without edges under a map that cannot be inverted has no drawable extent.
    if (region.Width() > LONG(kMaximumBitmapSize) * 4 ||
        region.Height() > LONG(kMaximumBitmapSize) * 4)
        return;
    PaintProjected(*src.Get(),
                   D2D1_RECT_F{float(region.l), float(region.t), float(region.r), float(region.b)},
                   toDevice, 1.f, mode, compositeMode);
}

void CDeviceContext::PaintImageRows(const RectL& part, const FloatImage& pixels, LONG ix, LONG iy,
                                    D2D1_COMPOSITE_MODE mode) {
    Surface* fast = FastTarget();
    if (fast &&
        (mode == D2D1_COMPOSITE_MODE_SOURCE_OVER || mode == D2D1_COMPOSITE_MODE_SOURCE_COPY)) {
        fast->WriteOwedRows();
        ForRows(part.t, part.b, [&](LONG y) {
            const float* row = pixels.At(part.l - ix, y - iy);
            BYTE* out = fast->Bgra8Row(y) + 4 * std::size_t(part.l);
            if (mode == D2D1_COMPOSITE_MODE_SOURCE_COPY)
                StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, row, part.Width(), out);
            else
                OverStoreBgra8(row, out, part.Width());
        });
        return;
    }
    Paint(
        part,
        [&](LONG y, LONG x0, LONG x1, float* out) {
            std::memcpy(out, pixels.At(x0 - ix, y - iy), std::size_t(x1 - x0) * 16);
        },
        nullptr, mode);
}

bool CDeviceContext::DrawRows(IRfImageSource& src, const RectL& area, LONG ix, LONG iy,
                              D2D1_COMPOSITE_MODE mode, std::vector<RectL>* refused) {
    Surface* fast = FastTarget();
    if (!fast ||
        (mode != D2D1_COMPOSITE_MODE_SOURCE_OVER && mode != D2D1_COMPOSITE_MODE_SOURCE_COPY))
        return false;
    // A few chunks per thread: each streams its rows; a row-wise source pays a halo per chunk.
    const LONG threads = rfpar::ThreadCount();
    const LONG chunkRows = std::max<LONG>(32, (area.Height() + 2 * threads - 1) / (2 * threads));
    const LONG chunks = (area.Height() + chunkRows - 1) / chunkRows;
    std::vector<char> streamed(std::size_t(chunks), 0);
    // Over transparent black, source-over stores the source as it is.
    const bool overNothing = fast->KnownTransparent();
    const bool copy = mode == D2D1_COMPOSITE_MODE_SOURCE_COPY || overNothing;
    fast->WriteOwedRows();
    // Stored over the whole target, the rows leave none of the zeros a clear left owed: they are
    // not written first (a refused chunk gets its zeros back below).
    const bool overwrites = copy && area == fast->Bounds();
    if (overwrites)
        fast->WillOverwrite();
    rfpar::ForEachPart(int(chunks), [&](int i) {
        const RectL part{area.l - ix, area.t + i * chunkRows - iy, area.r - ix,
                         std::min(area.b, area.t + (i + 1) * chunkRows) - iy};
        RowSink sink;
        sink.rows = [&](LONG y, const float* row) {
            BYTE* out = fast->Bgra8Row(y + iy) + 4 * std::size_t(area.l);
            if (copy)
                StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, row, area.Width(), out);
            else
                OverStoreBgra8(row, out, area.Width());
        };
        if (copy)
            sink.bytes = [&](LONG y) { return fast->Bgra8Row(y + iy) + 4 * std::size_t(area.l); };
        streamed[std::size_t(i)] = src.RenderRows(part, sink);
    });
    // A source refuses a chunk before producing any of its rows; source-over draws it over the
    // transparent black it owed.
    for (LONG i = 0; i < chunks; ++i) {
        if (streamed[std::size_t(i)])
            continue;
        const RectL part{area.l, area.t + i * chunkRows, area.r,
                         std::min(area.b, area.t + (i + 1) * chunkRows)};
        if (overwrites && mode != D2D1_COMPOSITE_MODE_SOURCE_COPY)
            for (LONG y = part.t; y < part.b; ++y)
                std::memset(fast->Bgra8Row(y) + 4 * std::size_t(part.l), 0,
                            4 * std::size_t(part.Width()));
        refused->push_back(part);
    }
    return true;
}

namespace {

// The drawing a bitmap owes, for a reader that makes its rows as it wants them (once: for a
// reader that makes all of them, see RowsOwedOnce); null when none is owed, or when the drawing
// reads what writer holds (it is made before writer is written).
std::shared_ptr<const OwedRows> DrawingOwed(IRfBitmap& bitmap, const Surface& writer, bool once) {
    std::shared_ptr<const OwedRows> drawn = once ? bitmap.RowsOwedOnce() : bitmap.RowsOwed();
    if (drawn)
        for (const ComPtr<IRfBitmap>& source : drawn->sources)
            if (writer.Holds(source.Get()))
                return nullptr;
    return drawn;
}

// The same, once, for a drawing of every pixel of a bitmap whose pixels are bounds: made row by
// row by each reader, a chain of them would be made again for every other reader.
std::shared_ptr<const OwedRows> WholeDrawingOwed(IRfBitmap& bitmap, const RectL& bounds,
                                                 const Surface& writer) {
    UINT32 owed = 0;
    RectL kept;
    if (!bitmap.OwedFillOutside(&owed, &kept) || owed != 0 || !(kept == bounds))
        return nullptr;
    const std::shared_ptr<const OwedRows> drawn = bitmap.RowsOwed();
    if (!drawn || !drawn->writesEveryPixel || !(drawn->area == bounds))
        return nullptr;
    return DrawingOwed(bitmap, writer, true);
}

// The rows of an 8-bit combination of two bitmaps. Below gives its pixels or the rows of a
// drawing of all of them it owes; above its pixels, or, where it owes zeros outside a rectangle
// it keeps, its pixels or the rows of a drawing it owes inside it and nothing outside.
struct CombinedRows8 {
    Combine8 op = Combine8::SourceOver;
    RectL need; // the input columns combined
    const BYTE* below = nullptr;
    std::size_t belowPitch = 0;
    std::shared_ptr<const OwedRows> belowDrawn; // in place of below
    const BYTE* above = nullptr;                // all of it, or what it keeps
    std::size_t abovePitch = 0;
    bool keptAbove = false;
    RectL kept;
    std::shared_ptr<const OwedRows> aboveDrawn; // in place of above inside kept

    // Pixel need.l of below's row sy: made into out (need.Width() pixels) when below's drawing
    // spans exactly those, so that the combination reads and writes it in place, else into
    // scratch.
    const BYTE* Lower(LONG sy, BYTE* out, std::optional<ScratchRow>& scratch) const {
        if (!belowDrawn)
            return below + std::size_t(sy) * belowPitch + 4 * std::size_t(need.l);
        const RectL& a = belowDrawn->area;
        if (a.l == need.l && a.r == need.r) {
            belowDrawn->Make(sy, out);
            return out;
        }
        scratch.emplace(4 * std::size_t(a.Width()));
        belowDrawn->Make(sy, scratch->Data());
        return scratch->Data() + 4 * std::size_t(need.l - a.l);
    }

    // Input row sy, columns need.l to need.r, into out.
    void Row(LONG sy, BYTE* out) const {
        std::optional<ScratchRow> scratch;
        const BYTE* const lower = Lower(sy, out, scratch);
        const auto from = [&](LONG x) { return lower + 4 * std::size_t(x - need.l); };
        const auto at = [&](LONG x) { return out + 4 * std::size_t(x - need.l); };
        const auto in = [](const BYTE* rowIn, LONG x) { return rowIn + 4 * std::size_t(x); };
        if (!keptAbove) {
            CombineBgra8(op, lower, in(above + std::size_t(sy) * abovePitch, need.l), out,
                         need.Width(), std::ptrdiff_t(abovePitch));
            return;
        }
        const bool rowKept = sy >= kept.t && sy < kept.b;
        const LONG l = rowKept ? std::clamp(kept.l, need.l, need.r) : need.r;
        const LONG r = rowKept ? std::clamp(kept.r, l, need.r) : need.r;
        if (lower != out) {
            std::memcpy(at(need.l), from(need.l), 4 * std::size_t(l - need.l));
            std::memcpy(at(r), from(r), 4 * std::size_t(need.r - r));
        }
        if (r > l && aboveDrawn) {
            aboveDrawn->MakeCombined(op, sy, l, r, from(l), at(l));
        } else if (r > l) {
            CombineBgra8(op, from(l), in(above + std::size_t(sy) * abovePitch, l), at(l), r - l,
                         std::ptrdiff_t(abovePitch));
        }
    }
};

// The inputs of c as they are now, for a combination of the columns need written into target
// (not one of them); what they read is added to sources when it is asked for.
CombinedRows8 CombinedInputs8(const Combined8& c, const RectL& need, const Surface& target,
                              std::vector<IRfBitmap*>* sources) {
    CombinedRows8 rows;
    rows.op = c.op;
    rows.need = need;
    const auto reads = [&](IRfBitmap* bitmap) {
        if (sources && std::find(sources->begin(), sources->end(), bitmap) == sources->end())
            sources->push_back(bitmap);
    };
    const auto readsWhat = [&](const OwedRows& drawn) {
        for (const ComPtr<IRfBitmap>& source : drawn.sources)
            reads(source.Get());
    };
    rows.belowDrawn = WholeDrawingOwed(*c.below, c.belowBounds, target);
    if (rows.belowDrawn) {
        readsWhat(*rows.belowDrawn);
    } else {
        rows.below = c.below->ReadPixels();
        rows.belowPitch = c.below->Pitch();
        reads(c.below);
    }
    // Every mode leaves below as it is under transparent black, which an upper layer drawn
    // over part of its bitmap still owes everywhere else: there below is copied, and the
    // owed zeros are never written. Inside, a drawing it owes gives its rows as they are made.
    UINT32 owed = 0;
    rows.keptAbove = c.above->OwedFillOutside(&owed, &rows.kept) && owed == 0;
    rows.aboveDrawn = rows.keptAbove ? DrawingOwed(*c.above, target, sources != nullptr) : nullptr;
    if (rows.aboveDrawn) {
        readsWhat(*rows.aboveDrawn);
    } else {
        rows.above = rows.keptAbove ? c.above->KeptPixels() : c.above->ReadPixels();
        reads(c.above);
    }
    rows.abovePitch = c.above->Pitch();
    return rows;
}

} // namespace

bool CDeviceContext::DrawCombined8(IRfImageSource& src, const RectL& area, LONG ix, LONG iy,
                                   D2D1_COMPOSITE_MODE mode) {
    Surface* fast = FastTarget();
    Combined8 c;
    // Over transparent black, source-over stores the source as it is.
    if (!fast ||
        (mode != D2D1_COMPOSITE_MODE_SOURCE_COPY &&
         !(mode == D2D1_COMPOSITE_MODE_SOURCE_OVER && fast->KnownTransparent())) ||
        !src.CombinedBitmaps8(&c))
        return false;
    if (!c.above)
        return DrawCombinedStreamed8(c, *fast, area, ix, iy);
    // Both inputs must cover what is drawn; a target that is also an input is read and written
    // pixel by pixel in place, which only holds when nothing moves.
    const RectL need = area.Offset(-ix, -iy);
    const bool inPlace = fast->Holds(c.below) || fast->Holds(c.above);
    if (!(need.Intersect(c.belowBounds) == need) || !(need.Intersect(c.aboveBounds) == need) ||
        (inPlace && (ix != 0 || iy != 0)))
        return false;
    // Over the whole target, the combination is owed until its pixels are wanted: the next
    // combination reading it makes its rows as it makes its own, in one pass over the frame.
    // Not over a lower input that shows shared pixels, which the target is to say it copies,
    // nor with an upper one that does, which a drawing owed may not hold: the inputs' own
    // drawings, given to one reader, would be taken for nothing.
    const BYTE* sharedBelow = nullptr;
    RectL sharedInside;
    if (!inPlace && ix == 0 && iy == 0 && area == fast->Bounds() && !c.below->SharedPixels() &&
        !c.above->SharedPixels() &&
        !c.below->CopiesSharedPixelsOutside(&sharedBelow, &sharedInside)) {
        std::vector<IRfBitmap*> sources;
        OwedRows combined;
        combined.area = area;
        combined.writesEveryPixel = true;
        combined.rows = [rows = CombinedInputs8(c, need, *fast, &sources)](LONG y, BYTE* out) {
            rows.Row(y, out);
        };
        if (fast->OweWhole(sources, std::move(combined)))
            return true;
    }
    if (!inPlace && area == fast->Bounds())
        fast->WillOverwrite();
    fast->WriteOwedRows();
    // The target's store made ready (and what its pixels were lent to made from them) before
    // the inputs are taken: an input may be a drawing that reads the target.
    fast->Bgra8Row(area.t);
    const CombinedRows8 rows = CombinedInputs8(c, need, *fast, nullptr);
    ForRows(area.t, area.b,
            [&](LONG y) { rows.Row(y - iy, fast->Bgra8Row(y) + 4 * std::size_t(area.l)); });
    if (rows.keptAbove && ix == 0 && iy == 0 && area == fast->Bounds() && c.belowBounds == area)
        fast->NoteCopyOutside(*c.below, rows.kept.Intersect(need));
    return true;
}

bool CDeviceContext::DrawCombinedStreamed8(const Combined8& c, Surface& fast, const RectL& area,
                                           LONG ix, LONG iy) {
    // As DrawCombined8: both inputs cover what is drawn, and a target that is the lower input is
    // combined in place only where nothing moves.
    const RectL need = area.Offset(-ix, -iy);
    const bool inPlace = fast.Holds(c.below);
    if (!(need.Intersect(c.belowBounds) == need) || !(need.Intersect(c.aboveBounds) == need) ||
        (inPlace && (ix != 0 || iy != 0)))
        return false;
    // Every pixel of the area is stored, over the transparent black source-over is drawn over.
    if (!inPlace && area == fast.Bounds())
        fast.WillOverwrite();
    fast.WriteOwedRows();
    // A lower bitmap that owes a drawing of all its pixels makes each row as it is combined.
    CombinedRows8 lower;
    lower.need = need;
    lower.belowDrawn = inPlace ? nullptr : WholeDrawingOwed(*c.below, c.belowBounds, fast);
    if (!lower.belowDrawn) {
        lower.below = c.below->ReadPixels();
        lower.belowPitch = c.below->Pitch();
    }
    const std::size_t rowBytes = 4 * std::size_t(area.Width());
    // A few chunks per thread, as DrawRows streams them; each combines the upper image's rows
    // with the lower bitmap's as they are made, so that the upper one is never stored whole.
    const LONG threads = rfpar::ThreadCount();
    const LONG chunkRows = std::max<LONG>(32, (area.Height() + 2 * threads - 1) / (2 * threads));
    const LONG chunks = (area.Height() + chunkRows - 1) / chunkRows;
    DrawingInputs drawing;
    rfpar::ForEachPart(int(chunks), [&](int i) {
        const RectL part{need.l, need.t + i * chunkRows, need.r,
                         std::min(need.b, need.t + (i + 1) * chunkRows)};
        // Producers ask for the places of a few rows before they write any.
        constexpr LONG kRing = 8;
        thread_local std::vector<BYTE> ring;
        ring.resize(kRing * rowBytes);
        const auto slot = [&](LONG y) {
            return ring.data() + std::size_t((y - part.t) % kRing) * rowBytes;
        };
        const auto target = [&](LONG y) { return fast.Bgra8Row(y + iy) + 4 * std::size_t(area.l); };
        const auto combine = [&](LONG y) {
            BYTE* const out = target(y);
            std::optional<ScratchRow> scratch;
            CombineBgra8(c.op, lower.Lower(y, out, scratch), slot(y), out, area.Width());
        };
        // Rows given as floats are combined in floats, as the general path combines them.
        const auto store = [&](LONG y, const float* row) {
            BYTE* const out = target(y);
            std::optional<ScratchRow> scratch;
            CombineOverFloats(c.op, lower.Lower(y, out, scratch), row, out, area.Width());
        };
        RowSink sink;
        sink.bytes = slot;
        sink.written = combine;
        sink.rows = store;
        if (c.aboveRows->RenderRows(part, sink))
            return;
        // A source refuses a chunk before producing any of its rows: the chunk is made whole.
        FloatImage pixels(part);
        const DrawingInputs::Use use(&drawing);
        c.aboveRows->Render(pixels);
        for (LONG y = part.t; y < part.b; ++y)
            store(y, pixels.At(part.l, y));
    });
    return true;
}

void CDeviceContext::FillOpacityMask(ID2D1Bitmap* opacityMask, ID2D1Brush* brush,
                                     const D2D1_RECT_F* destinationRectangle,
                                     const D2D1_RECT_F* sourceRectangle) {
    ComPtr<IRfImageSource> mask = SourceOf(opacityMask);
    if (!mask)
        return;
    // Opacity masks need aliased drawing.
    if (antialias_ != D2D1_ANTIALIAS_MODE_ALIASED) {
        RecordError(D2DERR_WRONG_STATE);
        return;
    }
    const D2D1_SIZE_F size = opacityMask->GetSize();
    const D2D1_RECT_F s =
        sourceRectangle ? *sourceRectangle : D2D1_RECT_F{0, 0, size.width, size.height};
    const D2D1_RECT_F d = destinationRectangle ? *destinationRectangle : s;
    if (s.right <= s.left || s.bottom <= s.top || d.right <= d.left || d.bottom <= d.top)
        return;
    Projective toDevice;
    const double kx = double(d.right - d.left) / (s.right - s.left);
    const double ky = double(d.bottom - d.top) / (s.bottom - s.top);
    toDevice.m[0][0] = kx;
    toDevice.m[1][1] = ky;
    toDevice.m[2][0] = d.left - s.left * kx;
    toDevice.m[2][1] = d.top - s.top * ky;
    toDevice = toDevice.Then(Projective::From3x2(world_));
    Projective toMask;
    if (!toDevice.Invert(&toMask))
        return;
    const RectL need = OuterPixels(s).Intersect(mask->Bounds());
    if (need.Empty())
        return;
    FloatImage maskPixels(need);
    mask->Render(maskPixels);
    const RectL area = OuterPixels(MapRect(world_, d));
    const RowFn coverage = [&](LONG y, LONG x0, LONG x1, float* out) {
        for (LONG x = x0; x < x1; ++x) {
            double u, v, w;
            toMask.Map(x + 0.5, y + 0.5, &u, &v, &w);
            const float mx = float(u / w), my = float(v / w);
            float px[4] = {0, 0, 0, 0};
            if (mx >= s.left && mx < s.right && my >= s.top && my < s.bottom)
                SampleBilinear(maskPixels, need, mx, my, px);
            out[x - x0] = px[3];
        }
    };
    PaintWithBrush(area, brush, &coverage);
}

void CDeviceContext::PushLayer(const D2D1_LAYER_PARAMETERS1& p, ID2D1Layer*) {
    auto layer = std::make_unique<Layer>();
    RectL area = ClipArea();
    const bool infinite = p.contentBounds.left <= -1e30f || p.contentBounds.right >= 1e30f;
    if (!infinite)
        area = area.Intersect(OuterPixels(MapRect(world_, p.contentBounds)));
    if (area.Empty())
        area = RectL{0, 0, 0, 0};
    layer->pixels = FloatImage(area);
    if (!area.Empty()) {
        if (p.layerOptions & D2D1_LAYER_OPTIONS1_INITIALIZE_FROM_BACKGROUND) {
            Surface* s = layers_.empty() ? targetSurface_.get() : nullptr;
            for (LONG y = area.t; y < area.b; ++y) {
                if (s)
                    s->Load(y, area.l, area.Width(), layer->pixels.At(area.l, y));
                else
                    std::memcpy(layer->pixels.At(area.l, y), layers_.back()->pixels.At(area.l, y),
                                std::size_t(area.Width()) * 16);
            }
        } else {
            layer->pixels.Clear();
        }
    }
    layer->opacity = std::clamp(p.opacity, 0.f, 1.f);
    layer->opacityBrush = p.opacityBrush;
    layer->world = world_;
    ComPtr<IRfGeometry> g;
    if (p.geometricMask && !area.Empty() &&
        SUCCEEDED(p.geometricMask->QueryInterface(rf_uuidof<IRfGeometry>(),
                                                  reinterpret_cast<void**>(&g)))) {
        const Projective maskToDevice =
            Projective::From3x2(p.maskTransform).Then(Projective::From3x2(world_));
        const D2D1_MATRIX_3X2_F m{float(maskToDevice.m[0][0]), float(maskToDevice.m[0][1]),
                                  float(maskToDevice.m[1][0]), float(maskToDevice.m[1][1]),
                                  float(maskToDevice.m[2][0]), float(maskToDevice.m[2][1])};
        layer->mask =
            RasterizeFill(*g.Get(), m, area, p.maskAntialiasMode != D2D1_ANTIALIAS_MODE_ALIASED);
    }
    layer->clipDepth = clips_.size();
    layers_.push_back(std::move(layer));
}

void CDeviceContext::PopLayer() {
    if (layers_.empty()) {
        RecordError(D2DERR_WRONG_STATE);
        return;
    }
    std::unique_ptr<Layer> layer = std::move(layers_.back());
    layers_.pop_back();
    const RectL area = layer->pixels.Rect();
    if (area.Empty())
        return;
    // Clips pushed inside the layer end with it.
    clips_.resize(std::min(clips_.size(), layer->clipDepth));
    ComPtr<IRfBrushShader> opacityShader;
    if (layer->opacityBrush &&
        SUCCEEDED(layer->opacityBrush->QueryInterface(rf_uuidof<IRfBrushShader>(),
                                                      reinterpret_cast<void**>(&opacityShader))))
        opacityShader->Prepare(layer->world, area);
    const FLOAT k = layer->opacity;
    const RowFn shade = [&](LONG y, LONG x0, LONG x1, float* out) {
        const std::size_t n = std::size_t(x1 - x0);
        const float* p = layer->pixels.At(x0, y);
        if (opacityShader) {
            std::vector<float> brush(n * 4);
            opacityShader->ShadeRow(y, x0, x1, brush.data());
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < 4; ++c)
                    out[4 * i + c] = p[4 * i + c] * k * brush[4 * i + 3];
        } else {
            for (std::size_t i = 0; i < n * 4; ++i)
                out[i] = p[i] * k;
        }
    };
    const RowFn coverage = [&](LONG y, LONG x0, LONG x1, float* out) {
        std::memcpy(out,
                    layer->mask.data() + std::size_t(y - area.t) * area.Width() + (x0 - area.l),
                    std::size_t(x1 - x0) * sizeof(float));
    };
    Paint(area, shade, layer->mask.empty() ? nullptr : &coverage);
}

void CDeviceContext::PushAxisAlignedClip(const D2D1_RECT_F& clipRect, D2D1_ANTIALIAS_MODE) {
    const D2D1_RECT_F d = MapRect(world_, clipRect);
    // Pixels whose centres lie inside belong to the clip.
    clips_.push_back({LONG(std::floor(d.left + 0.5f)), LONG(std::floor(d.top + 0.5f)),
                      LONG(std::floor(d.right + 0.5f)), LONG(std::floor(d.bottom + 0.5f))});
}

void CDeviceContext::PopAxisAlignedClip() {
    if (clips_.empty()) {
        RecordError(D2DERR_WRONG_STATE);
        return;
    }
    clips_.pop_back();
}

void CDeviceContext::DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* layout,
                                    ID2D1Brush* brush) {
    const D2DTextCoverageRenderer renderer = g_textRenderer.load();
    if (!renderer || !layout || !targetSurface_)
        return;
    const RectL full = targetSurface_->Bounds();
    std::vector<BYTE> mask(std::size_t(full.Width()) * std::size_t(full.Height()), 0);
    if (!renderer(layout, origin, world_, UINT32(full.Width()), UINT32(full.Height()), mask.data()))
        return;
    const RowFn coverage = [&](LONG y, LONG x0, LONG x1, float* out) {
        const BYTE* m = mask.data() + std::size_t(y) * full.Width();
        for (LONG x = x0; x < x1; ++x)
            out[x - x0] = m[x] * (1.f / 255.f);
    };
    PaintWithBrush(full, brush, &coverage);
}

} // namespace rfd2d

HRESULT SetD2DBufferPrecisionSupport(ID2D1DeviceContext* context, D2D1_BUFFER_PRECISION precision,
                                     BOOL supported) {
    auto* ctx = dynamic_cast<rfd2d::CDeviceContext*>(context);
    if (!ctx || precision != D2D1_BUFFER_PRECISION_16BPC_UNORM)
        return E_INVALIDARG;
    ctx->SetPrecisionSupported(precision, supported != FALSE);
    return S_OK;
}

void SetD2DFastPaths(BOOL enabled) {
    rfd2d::SetFastPathsEnabled(enabled != FALSE);
}
