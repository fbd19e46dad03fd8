/*
 * Lets the 2-D engine draw onto a GDI device context by way of a temporary 32-bit surface.
 * CreateDCTargetFactory makes a factory, which makes targets once the requested pixel format is
 * accepted. A target is bound to a DC and rectangle, then BeginDraw builds the surface and points
 * the inner device context at a bitmap filled from the DC. Drawing calls go to that inner context,
 * and EndDraw copies the result back and frees the surface. The binding outlasts a drawing pass
 * while the surface does not, so BindDC has to come before BeginDraw, but need not be repeated for
 * each pass.
 */
#include "platform/d2d/DCRenderTarget.h"

#include "platform/d2d/Bitmap.h"
#include "platform/d2d/Brushes.h"
#include "platform/d2d/DeviceContext.h"
#include "platform/d2d/Factory.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/BitmapInfo.h"

#include <cstring>

namespace rfd2d {
namespace {

// The DC's pixels are copied into a bitmap of the engine at BeginDraw and back at EndDraw, so
// drawing composites over what the DC shows, and the alpha written back is always opaque.
class CDCRenderTarget final : public ComImpl<ID2D1DCRenderTarget> {
public:
    // The device is made first because the context is built on it. Both last as long as the
    // target; a drawing pass changes just the bitmap the context draws into.
    explicit CDCRenderTarget(CFactory* factory) : factory_(factory) {
        device_ = ComPtr<ID2D1Device>(MakeCom<CDevice>(factory, true).Get());
        context_ = MakeCom<CDeviceContext>(factory, device_.Get());
    }
    // Covers a target released between BeginDraw and EndDraw, when the GDI objects still exist.
    ~CDCRenderTarget() override { ReleaseSurface(); }

    // A request for the device context interface is answered by the inner context itself. The
    // forwarded calls below use that same context, so drawing through either pointer lands in the
    // same bitmap.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (out && iid == rf_uuidof<ID2D1DeviceContext>())
            return context_->QueryInterface(iid, out);
        return QueryFor<ID2D1DCRenderTarget, ID2D1RenderTarget, ID2D1Resource>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** factory) const override {
        ComPtr<ID2D1Factory1> held(factory_.Get());
        held.CopyTo(factory);
    }

    HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color,
                                  const D2D1_BRUSH_PROPERTIES* properties,
                                  ID2D1SolidColorBrush** brush) override {
        // The context's own method takes no brush properties, so opacity and transform are set
        // afterwards, and just on success, when *brush can be dereferenced. Null properties leave
        // the brush as the context made it.
        const HRESULT hr = context_->CreateSolidColorBrush(color, brush);
        if (SUCCEEDED(hr) && properties) {
            (*brush)->SetOpacity(properties->opacity);
            (*brush)->SetTransform(&properties->transform);
        }
        return hr;
    }
    HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT32 count,
                                         D2D1_GAMMA gamma, D2D1_EXTEND_MODE extendMode,
                                         ID2D1GradientStopCollection** collection) override {
        // The context's method has no gamma parameter, so a request for another gamma is refused
        // here instead of being dropped unnoticed. The out pointer is cleared first, so the caller
        // doesn't keep a stale value.
        if (gamma != D2D1_GAMMA_2_2) {
            if (collection)
                *collection = nullptr;
            return E_INVALIDARG;
        }
        return context_->CreateGradientStopCollection(stops, count, extendMode, collection);
    }
    HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& properties,
                                      ID2D1GradientStopCollection* stops,
                                      ID2D1LinearGradientBrush** brush) override {
        return context_->CreateLinearGradientBrush(properties, stops, brush);
    }
    HRESULT CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES& properties,
                                      ID2D1GradientStopCollection* stops,
                                      ID2D1RadialGradientBrush** brush) override {
        if (!brush)
            return E_POINTER;
        *brush = nullptr;
        // The brush needs the engine's concrete collection class. The cast gives null both for a
        // null argument and for a collection of another class, so one test refuses both.
        auto* collection = dynamic_cast<CGradientStopCollection*>(stops);
        if (!collection)
            return E_INVALIDARG;
        *brush = MakeCom<CRadialGradientBrush>(factory_.Get(), properties, collection).Detach();
        return S_OK;
    }

    // Stores the binding without touching the DC; pixels are first read at BeginDraw. A refused
    // call leaves the earlier binding in place. The DC stays the caller's: it is never deleted
    // here, and it must remain valid through EndDraw. A rectangle from left 10 to right 10 has no
    // width and is refused.
    HRESULT BindDC(HDC dc, const RECT* rect) override {
        if (!dc || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
            return E_INVALIDARG;
        dc_ = dc;
        rect_ = *rect;
        return S_OK;
    }

    void BeginDraw() override {
        // Drops the surface of a pass that was begun but not ended; what it drew is not copied to
        // the DC.
        ReleaseSurface();
        // Set even when no surface can be made. BeginDraw returns nothing, so the failure is kept
        // for EndDraw to report, and the drawing calls in between run with a null target.
        drawing_ = true;
        if (dc_ && MakeSurface())
            context_->SetTarget(bitmap_.Get());
        else
            context_->SetTarget(nullptr);
        context_->BeginDraw();
    }

    HRESULT EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) override {
        if (!drawing_) {
            if (tag1)
                *tag1 = 0;
            if (tag2)
                *tag2 = 0;
            return D2DERR_WRONG_STATE;
        }
        drawing_ = false;
        // The context has to finish drawing before CopyBack reads the bitmap. Its tags and its
        // error, if it has one, are what the caller gets.
        HRESULT hr = context_->EndDraw(tag1, tag2);
        // bitmap_ is set as the last step of MakeSurface, so a non-null value means the whole
        // surface was built.
        if (bitmap_) {
            CopyBack();
        } else if (SUCCEEDED(hr)) {
            hr = D2DERR_WRONG_STATE; // never bound, or the DC's pixels could not be reached
        }
        // Detaches the bitmap from the context before the surface it belongs to is released.
        context_->SetTarget(nullptr);
        ReleaseSurface();
        return hr;
    }

    void Clear(const D2D1_COLOR_F* color) override { context_->Clear(color); }
    void FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) override {
        context_->FillRectangle(rect, brush);
    }
    // The rounded rectangle is filled as a geometry built anew for each call. If it can't be made,
    // nothing is drawn, as the method has no result to report it with.
    void FillRoundedRectangle(const D2D1_ROUNDED_RECT& rect, ID2D1Brush* brush) override {
        ComPtr<ID2D1RoundedRectangleGeometry> geometry;
        if (SUCCEEDED(factory_->CreateRoundedRectangleGeometry(rect, &geometry)))
            context_->FillGeometry(geometry.Get(), brush, nullptr);
    }
    void FillEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush) override {
        context_->FillEllipse(ellipse, brush);
    }
    void DrawEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                     ID2D1StrokeStyle* strokeStyle) override {
        context_->DrawEllipse(ellipse, brush, strokeWidth, strokeStyle);
    }
    void DrawText(const WCHAR* text, UINT32 length, IDWriteTextFormat* format,
                  const D2D1_RECT_F& layoutRect, ID2D1Brush* brush, D2D1_DRAW_TEXT_OPTIONS,
                  DWRITE_MEASURING_MODE) override {
        if (!text || !format || !brush)
            return;
        // Made at the first text drawn and then kept. A failure is not remembered, so text drawn
        // later tries again; DWriteCreateFactory fails as long as the application object doesn't
        // exist.
        if (!writeFactory_) {
            IUnknown* made = nullptr;
            if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(),
                                           &made)))
                return;
            // Adopt takes over the reference that DWriteCreateFactory left with the caller,
            // without adding another. The cast relies on the interface ID passed above.
            writeFactory_ = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(made));
        }
        ComPtr<IDWriteTextLayout> layout;
        // An inverted rectangle gives a zero size instead of a negative one: left 50 and right 20
        // yield 0, not -30.
        const FLOAT width = std::max(0.f, layoutRect.right - layoutRect.left);
        const FLOAT height = std::max(0.f, layoutRect.bottom - layoutRect.top);
        if (FAILED(writeFactory_->CreateTextLayout(text, length, format, width, height, &layout)))
            return;
        context_->DrawTextLayout({layoutRect.left, layoutRect.top}, layout.Get(), brush);
    }

private:
    // Builds the DIB, the memory DC and the engine bitmap for rect_. On failure it returns at once
    // and leaves what was already made to ReleaseSurface, which tests each handle.
    bool MakeSurface() {
        const int width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height asks GDI for a top-down DIB, so the first row in memory is the top
        // one, the order the engine bitmap takes. A positive height would turn the picture upside
        // down.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dib_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        memoryDC_ = CreateCompatibleDC(dc_);
        if (!dib_ || !bits || !memoryDC_)
            return false;
        // The DC's original bitmap is kept so that it can be put back before the DIB is deleted.
        oldObject_ = SelectObject(memoryDC_, dib_);
        BitBlt(memoryDC_, 0, 0, width, height, dc_, rect_.left, rect_.top, SRCCOPY);
        bits_ = static_cast<BYTE*>(bits);
        // At 32 bits a pixel the rows need no padding to reach GDI's 4-byte alignment: 5 pixels
        // take exactly 20 bytes.
        const UINT32 pitch = UINT32(width) * 4;
        // GDI doesn't maintain the fourth byte, yet the bitmap below reads it as premultiplied
        // alpha. Setting it to 255 makes the copied background opaque; for pixel 2 it is byte 11.
        for (int i = 0; i < width * height; ++i)
            bits_[i * 4 + 3] = 0xFF;
        ComPtr<ID2D1Bitmap1> bitmap;
        const auto properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        if (FAILED(context_->CreateBitmap(D2D1::SizeU(UINT32(width), UINT32(height)), bits_, pitch,
                                          &properties, &bitmap)))
            return false;
        bitmap_ = bitmap;
        return true;
    }

    void CopyBack() {
        ComPtr<IRfBitmap> pixels;
        if (FAILED(
                bitmap_->QueryInterface(rf_uuidof<IRfBitmap>(), reinterpret_cast<void**>(&pixels))))
            return;
        const int width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
        const BYTE* from = pixels->ReadPixels();
        // Copied row by row because the bitmap's pitch may be larger than width * 4. With a width
        // of 100, row 3 starts at byte 1200 in the DIB but at 3 * Pitch() in the source.
        for (int y = 0; y < height; ++y) {
            BYTE* row = bits_ + size_t(y) * size_t(width) * 4;
            std::memcpy(row, from + size_t(y) * pixels->Pitch(), size_t(width) * 4);
            for (int x = 0; x < width; ++x)
                row[x * 4 + 3] = 0xFF;
        }
        BitBlt(dc_, rect_.left, rect_.top, width, height, memoryDC_, 0, 0, SRCCOPY);
    }

    // Can be called at any stage, even twice, since handles are tested and then cleared. The order
    // matters: GDI won't delete a bitmap that is selected in a DC, so the old object goes back
    // first and the DIB is deleted last.
    void ReleaseSurface() {
        bitmap_ = nullptr;
        if (memoryDC_) {
            if (oldObject_)
                SelectObject(memoryDC_, oldObject_);
            DeleteDC(memoryDC_);
        }
        if (dib_)
            DeleteObject(dib_);
        memoryDC_ = nullptr;
        oldObject_ = nullptr;
        dib_ = nullptr;
        bits_ = nullptr;
    }

    ComPtr<CFactory> factory_;
    ComPtr<ID2D1Device> device_;
    ComPtr<CDeviceContext> context_;
    ComPtr<IDWriteFactory> writeFactory_;
    HDC dc_ = nullptr;
    RECT rect_{};
    bool drawing_ = false;
    HDC memoryDC_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ oldObject_ = nullptr;
    // Points into the memory of dib_ and is valid just as long as that DIB exists; it is not freed
    // separately.
    BYTE* bits_ = nullptr;
    ComPtr<ID2D1Bitmap1> bitmap_;
};

// Holds one engine factory and passes it to each target it makes. A target keeps its own
// reference, so it can outlive this object.
class CDCTargetFactory final : public ComImpl<ID2D1Factory> {
public:
    CDCTargetFactory() : factory_(MakeCom<CFactory>()) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1Factory>(this, iid, out);
    }
    HRESULT CreateDCRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                 ID2D1DCRenderTarget** target) override {
        if (!target)
            return E_POINTER;
        *target = nullptr;
        if (!properties)
            return E_INVALIDARG;
        // Of the properties, just the pixel format is examined; type, DPI, usage and feature level
        // have no effect here. UNKNOWN is accepted for format and alpha mode alike, so default
        // properties pass.
        const D2D1_PIXEL_FORMAT f = properties->pixelFormat;
        const bool formatOk =
            f.format == DXGI_FORMAT_B8G8R8A8_UNORM || f.format == DXGI_FORMAT_UNKNOWN;
        const bool alphaOk =
            f.alphaMode == D2D1_ALPHA_MODE_IGNORE || f.alphaMode == D2D1_ALPHA_MODE_UNKNOWN;
        if (!formatOk || !alphaOk)
            return E_INVALIDARG; // a DC keeps no alpha
        *target = MakeCom<CDCRenderTarget>(factory_.Get()).Detach();
        return S_OK;
    }

private:
    ComPtr<CFactory> factory_;
};

} // namespace

HRESULT CreateDCTargetFactory(REFIID iid, void** factory) {
    // The temporary pointer holds the new object while QueryInterface adds the caller's reference.
    // If the interface is refused, the object is destroyed when the statement ends.
    return MakeCom<CDCTargetFactory>()->QueryInterface(iid, factory);
}

} // namespace rfd2d
