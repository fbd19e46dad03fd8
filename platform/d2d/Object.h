// Internal building blocks of the engine's counted objects and the private interfaces through
// which its parts reach each other's data.
#pragma once

#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/FastRows.h"
#include "platform/d2d/Raster.h"
#include "platform/d2d/ScratchRow.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace rfd2d {

// Reference counting for an object implementing the interfaces Bases; the last Release deletes.
template <class... Bases>
class ComImpl : public Bases... {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    ComImpl() = default;
    virtual ~ComImpl() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// Makes an object with one reference held by the caller.
template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Answers QueryInterface for the interfaces listed (each a base of self); IUnknown is answered
// through the first one.
template <class First, class... Rest, class Self>
HRESULT QueryFor(Self* self, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<First>())
        *out = static_cast<First*>(self);
    ((iid == rf_uuidof<Rest>() && !*out ? (*out = static_cast<Rest*>(self)) : nullptr), ...);
    if (!*out)
        return E_NOINTERFACE;
    self->AddRef();
    return S_OK;
}

struct IRfBitmap;
// Where streamed rows go: as float RGBA rows to rows(), or, when bytes is set, as 8-bit BGRA
// written over the row it answers (pixel area.l first), for producers with 8-bit results.
struct RowSink {
    std::function<void(LONG y, const float* row)> rows;
    std::function<BYTE*(LONG y)> bytes;
    // When set, called once the bytes of row y are written (producers may ask for a few rows'
    // places before they write any).
    std::function<void(LONG y)> written;
};

struct OwedRows;

struct IRfImageSource;
// An image that is a pixel-wise combination of two 8-bit premultiplied bitmaps, or of an 8-bit
// bitmap below and an image above that may give its rows in 8 bits as they are made.
struct Combined8 {
    Combine8 op = Combine8::SourceOver;
    IRfBitmap* below = nullptr; // held by the image while it is drawn
    IRfBitmap* above = nullptr;
    IRfImageSource* aboveRows = nullptr; // in place of above; may refuse to stream (RenderRows)
    RectL belowBounds, aboveBounds;
};

// Anything that can be drawn or fed to an effect: bitmaps and effect outputs.
struct IRfImageSource : IUnknown {
    // The pixels that can be non-transparent; kInfiniteRect for images without edges.
    virtual RectL Bounds() = 0;
    // Fills out (already sized to the area wanted) completely; transparent outside Bounds().
    virtual void Render(FloatImage& out) = 0;
    // Describes the image as a Combined8 when it is one, so that it can be drawn in 8 bits.
    virtual bool CombinedBitmaps8(Combined8*) { return false; }
    // Produces the rows of area in order, each handed to sink (pixels area.l to area.r), when the
    // image can be made a row at a time; false (sink never called) when it cannot.
    virtual bool RenderRows(const RectL& /*area*/, const RowSink& /*sink*/) { return false; }
    // The pixels Render would give over rect, read in place: a rendering the drawing keeps
    // whole that holds all of rect (transparent outside its own rectangle, as Render is outside
    // Bounds()), alive while the drawing lasts; null when there is none.
    virtual const FloatImage* Kept(const RectL& /*rect*/) { return nullptr; }
};

// A brush as the painter uses it: premultiplied colours of device pixels.
struct IRfBrushShader : IUnknown {
    // Called once per drawing before any ShadeRow, with the context's world transform.
    virtual void Prepare(const D2D1_MATRIX_3X2_F& world, const RectL& area) = 0;
    virtual void ShadeRow(LONG y, LONG x0, LONG x1, float* out) = 0;
};

// A geometry as figures of straight and cubic segments.
struct Figure {
    D2D1_POINT_2F start{};
    // Each segment is one point (line) or three points (cubic Bezier).
    struct Segment {
        bool bezier = false;
        D2D1_POINT_2F p[3]{};
    };
    std::vector<Segment> segments;
    bool closed = false;
    bool filled = true;
};
struct IRfGeometry : IUnknown {
    virtual const std::vector<Figure>& Figures() const = 0;
    virtual D2D1_FILL_MODE FillMode() const = 0;
};

// Bitmap internals the context and the effects need.
struct IRfBitmap : IUnknown {
    virtual BYTE* Pixels() = 0;
    virtual UINT32 Pitch() const = 0;
    // Whether every pixel is known to be 0 (as left by a transparent clear of the whole bitmap);
    // read it before Pixels(), which forgets it.
    virtual bool KnownTransparent() const { return false; }
    virtual void MarkTransparent() {}
    // Every pixel becomes 0; the zeros are written only when the pixels are next wanted.
    virtual void ClearLater() {}
    // Every pixel of a 4-byte format becomes `pixel`, written only when the pixels are next
    // wanted; false (nothing done) where the bitmap cannot owe it.
    virtual bool FillLater(UINT32) { return false; }
    // The pixel every pixel is owed to be, when the store does not hold them yet.
    virtual bool OwedFill(UINT32*) const { return false; }
    // The pixels for a caller that writes every one of them before anything reads them.
    virtual BYTE* PixelsToOverwrite() { return Pixels(); }
    // The pixels for a caller that only reads them (a bitmap over shared pixels stays so).
    virtual const BYTE* ReadPixels() { return Pixels(); }
    // Made over another object's pixels, which no write to the bitmap reaches.
    virtual bool OverSharedPixels() const { return false; }
    // Whether every alpha is known to be full: shared pixels whose owner said so, while the
    // bitmap still reads them in place.
    virtual bool KnownOpaque() const { return false; }
    // The shared pixels while the bitmap still reads them in place; null otherwise.
    virtual const BYTE* SharedPixels() const { return nullptr; }
    virtual void MarkSharedPixelsOpaque() {}
    // A fill owed everywhere but inside *kept, whose pixels the store holds (left so by a
    // drawing of that rectangle alone); false otherwise.
    virtual bool OwedFillOutside(UINT32*, RectL*) const { return false; }
    // The store as it is, fill not written: to be read inside OwedFillOutside's rectangle only.
    virtual const BYTE* KeptPixels() { return nullptr; }
    // The pixel store taken out (owed fills written first), for a bitmap that is never used
    // again; null where the pixels are not the bitmap's own block.
    virtual BYTE* TakePixelBlock() { return nullptr; }
    // Outside *inside, the pixels are a copy of the shared pixels *from at the same places, as a
    // combination that copied its lower input there left them; false once anything may have
    // written them since.
    virtual bool CopiesSharedPixelsOutside(const BYTE**, RectL*) const { return false; }
    // The drawing the bitmap owes (see OwedRows), for a reader that takes its rows as they are
    // made instead of the pixels; null when none is owed.
    virtual std::shared_ptr<const OwedRows> RowsOwed() const { return nullptr; }
    // The same for a reader that makes every row it reads, once: a drawing is given so to one
    // reader only (null for the next one, which reads the pixels, so that they are made once).
    virtual std::shared_ptr<const OwedRows> RowsOwedOnce() { return nullptr; }
};

// A drawing over an 8-bit bitmap that owed transparent zeros, itself owed until the pixels are
// wanted: row y inside area is what rows(y, out) writes over area.Width() zeroed pixels at out
// (over any pixels when it writes every one of them); outside area the zeros stay owed.
struct OwedRows {
    RectL area;
    std::function<void(LONG y, BYTE* out)> rows;
    bool writesEveryPixel = false;
    // The bitmaps whose pixels rows() reads, held for as long as the drawing may still be made.
    std::vector<ComPtr<IRfBitmap>> sources;

    // Where set: pixels x0 to x1 of row y made and put source-over below into out in one pass.
    std::function<void(LONG y, LONG x0, LONG x1, const BYTE* below, BYTE* out)> rowsOver;
    // Where set: the same for every combination op (in place of rowsOver).
    std::function<void(Combine8 op, LONG y, LONG x0, LONG x1, const BYTE* below, BYTE* out)>
        rowsCombined;

    // Row y into out (area.Width() pixels), whatever out held.
    void Make(LONG y, BYTE* out) const {
        if (!writesEveryPixel)
            std::memset(out, 0, 4 * std::size_t(area.Width()));
        rows(y, out);
    }
    // Pixels x0 to x1 of row y combined by op onto below (pixel x0 first) into out: the bytes of
    // Make and CombineBgra8, the row not stored between them where rowsOver can.
    void MakeCombined(Combine8 op, LONG y, LONG x0, LONG x1, const BYTE* below, BYTE* out) const {
        if (rowsCombined) {
            rowsCombined(op, y, x0, x1, below, out);
            return;
        }
        if (op == Combine8::SourceOver && rowsOver) {
            rowsOver(y, x0, x1, below, out);
            return;
        }
        ScratchRow made(4 * std::size_t(area.Width()));
        Make(y, made.Data());
        CombineBgra8(op, below, made.Data() + 4 * std::size_t(x0 - area.l), out, x1 - x0);
    }
};

// A swap chain's back buffer: the bitmap that holds its pixels.
struct IRfSwapSurface : IUnknown {
    virtual ID2D1Bitmap1* Bitmap() = 0;
};

struct IRfStrokeStyle : IUnknown {
    virtual const D2D1_STROKE_STYLE_PROPERTIES& Properties() const = 0;
    virtual const std::vector<FLOAT>& Dashes() const = 0;
};

} // namespace rfd2d

RF_DECLARE_IID(rfd2d::IRfImageSource, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C2001");
RF_DECLARE_IID(rfd2d::IRfBrushShader, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C2002");
RF_DECLARE_IID(rfd2d::IRfGeometry, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C2003");
RF_DECLARE_IID(rfd2d::IRfBitmap, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C2004");
RF_DECLARE_IID(rfd2d::IRfStrokeStyle, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C2005");
RF_DECLARE_IID(rfd2d::IRfSwapSurface, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C2006");
