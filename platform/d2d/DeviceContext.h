// The device and its drawing contexts.
#pragma once

#include "platform/d2d/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace rfd2d {

class CFactory;

class CDevice final : public ComImpl<ID2D1Device> {
public:
    // precision16: whether its contexts start with 16-bit unorm buffer precision.
    CDevice(CFactory* factory, bool precision16);
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1Device, ID2D1Resource>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** factory) const override;
    HRESULT CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS options,
                                ID2D1DeviceContext** context) override;

private:
    ComPtr<CFactory> factory_;
    bool precision16_;
};

// Where drawing lands: the target bitmap or the pixels of a pushed layer.
class Surface {
public:
    virtual ~Surface() = default;
    virtual RectL Bounds() const = 0;
    virtual void Load(LONG y, LONG x0, LONG count, float* out) = 0;
    virtual void Store(LONG y, LONG x0, LONG count, const float* in) = 0;
    // Pixel 0 of row y when the surface is 8-bit premultiplied BGRA, for the fused row paths.
    virtual bool IsBgra8() const { return false; }
    virtual BYTE* Bgra8Row(LONG) { return nullptr; }
    // Whether every pixel is known to be transparent black (see IRfBitmap::KnownTransparent).
    virtual bool KnownTransparent() const { return false; }
    virtual void MarkTransparent() {}
    // A transparent clear of the whole surface, written when the pixels are next wanted.
    virtual void ClearLater() {}
    // A clear of the whole surface to an 8-bit pixel, written when the pixels are next wanted
    // (see IRfBitmap::FillLater); false where the surface cannot owe it.
    virtual bool FillLater(UINT32) { return false; }
    virtual bool OwedFill(UINT32*) const { return false; }
    // Before a drawing that stores every pixel of the surface without reading any.
    virtual void WillOverwrite() {}
    // Before a drawing that reads and writes inside area alone: a fill the surface owes is
    // written there only and stays owed elsewhere; the drawing then takes its rows from
    // Bgra8RowInside. False (nothing done) where the surface cannot do so.
    virtual bool KeepFillOutside(const RectL&) { return false; }
    virtual BYTE* Bgra8RowInside(LONG y) { return Bgra8Row(y); }
    // Whether the surface's pixels are those of the bitmap.
    virtual bool Holds(const IRfBitmap*) const { return false; }
    // After a drawing that left every pixel outside inside a copy of below's: noted where below
    // still reads shared pixels in place, or shows them outside a rectangle of its own, at the
    // surface's size and pitch.
    virtual void NoteCopyOutside(const IRfBitmap&, const RectL&) {}
    // Makes a drawing the surface owes, before a loop over its rows draws there: made inside the
    // loop, it would be made by one thread while the others wait.
    virtual void WriteOwedRows() {}
    // While the surface is known transparent: a drawing of area from source is owed instead of
    // made (see CBitmap::OweRows). False where the surface cannot owe it.
    virtual bool OweRows(IRfBitmap&, OwedRows) { return false; }
    // A drawing of every pixel from the pixels of sources alone, owed instead of made whatever
    // the surface held (see CBitmap::OweWhole). False where the surface cannot owe it.
    virtual bool OweWhole(const std::vector<IRfBitmap*>&, OwedRows) { return false; }
};

// Threads: a context is used by one thread at a time (the thread drawing between BeginDraw and
// EndDraw); inside a call the rows are spread over OpenMP threads (ForRows), and the call
// returns when every row is done. A brush is prepared for each drawing it takes part in, so
// two contexts drawing at the same time use brushes of their own.
//
// Two paths lead to the pixels. The general one composes premultiplied float rows (Paint:
// shade, coverage, load, composite, store) into the current surface. The fused 8-bit paths
// (FastRows.h) work on the target's 8-bit BGRA rows directly and are taken only where
// FastTarget() answers a surface: no layer pushed, fast paths enabled, an 8-bit target. Then
// Clear, source-over fills without coverage, 8-bit bitmaps drawn unscaled at whole pixels
// (DrawBitmap),
// projected draws (PaintProjected), image rows copied or composited over (PaintImageRows) and
// the streamed image rows (DrawRows, DrawCombined8) go fused; everything inside a pushed layer,
// fills through a coverage mask and the other composite modes go through the float rows. Both
// paths give the same pixels.
class CDeviceContext final : public ComImpl<ID2D1DeviceContext> {
public:
    CDeviceContext(CFactory* factory, ID2D1Device* device);
    ~CDeviceContext() override;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1DeviceContext, ID2D1Resource>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** factory) const override;

    HRESULT CreateBitmap(D2D1_SIZE_U size, const void* sourceData, UINT32 pitch,
                         const D2D1_BITMAP_PROPERTIES1* properties, ID2D1Bitmap1** bitmap) override;
    HRESULT CreateSharedBitmap(REFIID riid, void* data, const D2D1_BITMAP_PROPERTIES* properties,
                               ID2D1Bitmap** bitmap) override;
    HRESULT CreateBitmapFromDxgiSurface(IDXGISurface* surface,
                                        const D2D1_BITMAP_PROPERTIES1* properties,
                                        ID2D1Bitmap1** bitmap) override;
    HRESULT CreateEffect(REFCLSID effectId, ID2D1Effect** effect) override;
    HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color, ID2D1SolidColorBrush** brush) override;
    HRESULT CreateBitmapBrush(ID2D1Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES1* bbp,
                              const D2D1_BRUSH_PROPERTIES* bp, ID2D1BitmapBrush** brush) override;
    HRESULT CreateImageBrush(ID2D1Image* image, const D2D1_IMAGE_BRUSH_PROPERTIES* ibp,
                             const D2D1_BRUSH_PROPERTIES* bp, ID2D1ImageBrush** brush) override;
    HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT32 count,
                                         D2D1_EXTEND_MODE extendMode,
                                         ID2D1GradientStopCollection** collection) override;
    HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& properties,
                                      ID2D1GradientStopCollection* stops,
                                      ID2D1LinearGradientBrush** brush) override;
    HRESULT CreateLayer(const D2D1_SIZE_F* size, ID2D1Layer** layer) override;

    void SetTarget(ID2D1Image* target) override;
    void GetTarget(ID2D1Image** target) const override;
    void SetTransform(const D2D1_MATRIX_3X2_F* transform) override;
    void GetTransform(D2D1_MATRIX_3X2_F* transform) const override;
    void SetAntialiasMode(D2D1_ANTIALIAS_MODE mode) override { antialias_ = mode; }
    D2D1_ANTIALIAS_MODE GetAntialiasMode() const override { return antialias_; }
    void SetUnitMode(D2D1_UNIT_MODE mode) override { unitMode_ = mode; }
    D2D1_UNIT_MODE GetUnitMode() const override { return unitMode_; }
    UINT32 GetMaximumBitmapSize() const override { return kMaximumBitmapSize; }
    BOOL IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION precision) const override;
    void SetPrecisionSupported(D2D1_BUFFER_PRECISION precision, bool supported);

    void BeginDraw() override;
    HRESULT EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) override;
    HRESULT Flush(D2D1_TAG* tag1, D2D1_TAG* tag2) override;
    using ID2D1DeviceContext::Clear;
    void Clear(const D2D1_COLOR_F* color) override;
    void FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) override;
    void DrawRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush, FLOAT strokeWidth,
                       ID2D1StrokeStyle* strokeStyle) override;
    void DrawLine(D2D1_POINT_2F p0, D2D1_POINT_2F p1, ID2D1Brush* brush, FLOAT strokeWidth,
                  ID2D1StrokeStyle* strokeStyle) override;
    void FillEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush) override;
    void DrawEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                     ID2D1StrokeStyle* strokeStyle) override;
    void FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush,
                      ID2D1Brush* opacityBrush) override;
    void DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                      ID2D1StrokeStyle* strokeStyle) override;
    void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle, FLOAT opacity,
                    D2D1_INTERPOLATION_MODE mode, const D2D1_RECT_F* sourceRectangle,
                    const D2D1_MATRIX_4X4_F* perspectiveTransform) override;
    void DrawImage(ID2D1Image* image, const D2D1_POINT_2F* targetOffset,
                   const D2D1_RECT_F* imageRectangle, D2D1_INTERPOLATION_MODE mode,
                   D2D1_COMPOSITE_MODE compositeMode) override;
    void FillOpacityMask(ID2D1Bitmap* opacityMask, ID2D1Brush* brush,
                         const D2D1_RECT_F* destinationRectangle,
                         const D2D1_RECT_F* sourceRectangle) override;
    void PushLayer(const D2D1_LAYER_PARAMETERS1& parameters, ID2D1Layer* layer) override;
    void PopLayer() override;
    void PushAxisAlignedClip(const D2D1_RECT_F& clipRect, D2D1_ANTIALIAS_MODE mode) override;
    void PopAxisAlignedClip() override;
    void DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* layout,
                        ID2D1Brush* brush) override;

    static constexpr UINT32 kMaximumBitmapSize = 16384;

private:
    using RowFn = std::function<void(LONG y, LONG x0, LONG x1, float* out)>;
    struct Layer;

    RectL ClipArea();
    // Composites shade (premultiplied colours) through coverage (null = 1) into the current
    // surface over area, clipped.
    void Paint(const RectL& area, const RowFn& shade, const RowFn* coverage,
               D2D1_COMPOSITE_MODE mode = D2D1_COMPOSITE_MODE_SOURCE_OVER);
    void PaintWithBrush(const RectL& area, ID2D1Brush* brush, const RowFn* coverage);
    void FillFigures(IRfGeometry& geometry, ID2D1Brush* brush, ID2D1Brush* opacityBrush);
    void StrokeFigures(IRfGeometry& geometry, ID2D1Brush* brush, FLOAT width,
                       ID2D1StrokeStyle* style);
    // Draws src (in its own pixel space) through the projective map toDevice, cut to srcRect.
    void PaintProjected(IRfImageSource& src, const D2D1_RECT_F& srcRect, const Projective& toDevice,
                        FLOAT opacity, D2D1_INTERPOLATION_MODE mode,
                        D2D1_COMPOSITE_MODE compositeMode);
    // The target's 8-bit rows when the fused 8-bit paths may draw into them (no layer open).
    // Finding it does not touch the pixels, so KnownTransparent() can be asked afterwards.
    Surface* FastTarget();
    // Rows of pixels (placed at offset ix, iy) drawn into part of the current surface.
    void PaintImageRows(const RectL& part, const FloatImage& pixels, LONG ix, LONG iy,
                        D2D1_COMPOSITE_MODE mode);
    // Streams a source's rows straight into the 8-bit target; the parts it could not stream are
    // added to refused. False when the target or mode has no streamed path.
    bool DrawRows(IRfImageSource& src, const RectL& area, LONG ix, LONG iy,
                  D2D1_COMPOSITE_MODE mode, std::vector<RectL>* refused);
    bool DrawCombined8(IRfImageSource& src, const RectL& area, LONG ix, LONG iy,
                       D2D1_COMPOSITE_MODE mode);
    // DrawCombined8 where the upper image is no bitmap: its rows are combined as it makes them
    // and stored (copied, or drawn over transparent black).
    bool DrawCombinedStreamed8(const Combined8& c, Surface& fast, const RectL& area, LONG ix,
                               LONG iy);
    void RecordError(HRESULT hr) {
        if (SUCCEEDED(error_))
            error_ = hr;
    }

    ComPtr<CFactory> factory_;
    ComPtr<ID2D1Device> device_;
    ComPtr<ID2D1Image> target_;
    std::unique_ptr<Surface> targetSurface_;
    D2D1_MATRIX_3X2_F world_ = D2D1::IdentityMatrix();
    D2D1_ANTIALIAS_MODE antialias_ = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
    D2D1_UNIT_MODE unitMode_ = D2D1_UNIT_MODE_DIPS;
    bool drawing_ = false;
    HRESULT error_ = S_OK;
    bool precision16_ = true;
    std::vector<RectL> clips_;
    std::vector<std::unique_ptr<Layer>> layers_;
};

} // namespace rfd2d
