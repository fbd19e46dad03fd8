// A bitmap of the CPU engine: pixels in their declared format, rows top (row 0) first.
#pragma once

#include "platform/d2d/Object.h"
#include "platform/d2d/PixelStore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace rfd2d {

class CBitmap final : public ComImpl<ID2D1Bitmap1, IRfImageSource, IRfBitmap> {
public:
    // Fails (null) only for an unsupported format or an empty size.
    static HRESULT Create(ID2D1Factory1* factory, D2D1_SIZE_U size, const void* data, UINT32 pitch,
                          const D2D1_BITMAP_PROPERTIES1& properties, ID2D1Bitmap1** bitmap);
    // Over the lock's pixels, read in place until the first write gives the bitmap a copy of
    // its own. Fails for an unsupported format, an empty size or rows not exactly the width.
    static HRESULT CreateShared(ID2D1Factory1* factory, IWICBitmapLock* lock,
                                const D2D1_BITMAP_PROPERTIES1& properties, ID2D1Bitmap1** bitmap);

    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1Bitmap1, ID2D1Bitmap, ID2D1Image, ID2D1Resource, IRfImageSource,
                        IRfBitmap>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** factory) const override { factory_.CopyTo(factory); }
    D2D1_SIZE_F GetSize() const override { return {FLOAT(size_.width), FLOAT(size_.height)}; }
    D2D1_SIZE_U GetPixelSize() const override { return size_; }
    D2D1_PIXEL_FORMAT GetPixelFormat() const override { return properties_.pixelFormat; }
    void GetDpi(FLOAT* dpiX, FLOAT* dpiY) const override;
    HRESULT CopyFromBitmap(const D2D1_POINT_2U* destPoint, ID2D1Bitmap* bitmap,
                           const D2D1_RECT_U* srcRect) override;
    HRESULT CopyFromMemory(const D2D1_RECT_U* dstRect, const void* data, INT32 pitch) override;
    D2D1_BITMAP_OPTIONS GetOptions() const override { return properties_.bitmapOptions; }
    HRESULT Map(D2D1_MAP_OPTIONS options, D2D1_MAPPED_RECT* mapped) override;
    HRESULT Unmap() override;

    RectL Bounds() override { return {0, 0, LONG(size_.width), LONG(size_.height)}; }
    void Render(FloatImage& out) override;

    // Any access may change the pixels, so it forgets that they are all transparent.
    BYTE* Pixels() override {
        SettleLoans();
        if (shared_.load(std::memory_order_acquire))
            Unshare(true);
        WriteZerosOwed();
        Touch();
        return pixels_.data();
    }
    BYTE* PixelsToOverwrite() override;
    bool OverSharedPixels() const override { return lock_.Get() != nullptr; }
    bool KnownOpaque() const override {
        return sharedOpaque_.load(std::memory_order_relaxed) &&
               shared_.load(std::memory_order_acquire) != nullptr;
    }
    const BYTE* SharedPixels() const override { return shared_.load(std::memory_order_acquire); }
    void MarkSharedPixelsOpaque() override {
        if (shared_.load(std::memory_order_acquire))
            sharedOpaque_.store(true, std::memory_order_relaxed);
    }
    BYTE* TakePixelBlock() override;
    const BYTE* ReadPixels() override {
        if (const BYTE* shared = shared_.load(std::memory_order_acquire))
            return shared;
        WriteZerosOwed();
        return pixels_.data();
    }
    bool KnownTransparent() const override {
        return OwesZerosEverywhere() || transparent_.load(std::memory_order_relaxed);
    }
    void MarkTransparent() override { transparent_.store(true, std::memory_order_relaxed); }
    void ClearLater() override { FillLater(0); }
    bool FillLater(UINT32 pixel) override;
    bool OwedFill(UINT32* pixel) const override;
    bool OwedFillOutside(UINT32* pixel, RectL* kept) const override;
    const BYTE* KeptPixels() override {
        WriteOwedRows();
        return hasKept_.load(std::memory_order_acquire) ? pixels_.data() : nullptr;
    }
    UINT32 Pitch() const override { return pitch_; }

    // Before a drawing that reads and writes inside area alone (part of a 4-byte bitmap) while
    // a fill is owed everywhere: the fill is written inside area only and stays owed outside
    // it until the pixels are wanted; the drawing takes its rows from StoreRow. Also true for
    // an area inside the one kept so before. False (nothing done) otherwise.
    bool KeepOwedFillOutside(const RectL& area);
    BYTE* StoreRow(LONG y) {
        ForgetCopy();
        return pixels_.data() + std::size_t(y) * pitch_;
    }
    // After a drawing that left every pixel outside inside a copy of the shared pixels from.
    void NoteSharedCopyOutside(const BYTE* from, const RectL& inside);
    bool CopiesSharedPixelsOutside(const BYTE** from, RectL* inside) const override;

    // While the bitmap owes transparent zeros everywhere (4 bytes a pixel): a drawing of area
    // from source's own pixels (never shared ones, which their owner may change) is owed
    // instead of made (see OwedRows). The source is lent to it: before anything may write the
    // source, the drawing is made. False (nothing owed) otherwise.
    bool OweRows(CBitmap& source, OwedRows drawing);
    // A drawing that writes every pixel of the bitmap, whatever it held, reading the pixels of
    // sources alone, is owed instead of made: whatever the bitmap owed or held goes, and each
    // source is lent to it as above. False (nothing done) for a source that is the bitmap or
    // shares pixels, while the bitmap is mapped or shares pixels, or for other pixel sizes.
    bool OweWhole(const std::vector<CBitmap*>& sources, OwedRows drawing);
    std::shared_ptr<const OwedRows> RowsOwed() const override;
    std::shared_ptr<const OwedRows> RowsOwedOnce() override;
    // Makes the owed drawing into the store inside its area (the zeros outside stay owed).
    void WriteOwedRows();
    ~CBitmap() override;

private:
    CBitmap(ID2D1Factory1* factory, D2D1_SIZE_U size, const D2D1_BITMAP_PROPERTIES1& properties,
            const BYTE* shared = nullptr);
    // Gives the bitmap a store of its own, the shared pixels copied in when asked.
    void Unshare(bool copy);

    ComPtr<ID2D1Factory1> factory_;
    D2D1_SIZE_U size_;
    D2D1_BITMAP_PROPERTIES1 properties_;
    UINT32 pitch_;
    PixelStore pixels_;
    // While set, the pixels are the lock's, never written. The lock stays held after the
    // bitmap has its own store: readers may still be reading the shared pixels.
    std::atomic<const BYTE*> shared_{nullptr};
    ComPtr<IWICBitmapLock> lock_;
    // The lock's owner vouches that every shared pixel has full alpha.
    std::atomic<bool> sharedOpaque_{false};
    bool mapped_ = false;
    // Every pixel is 0 (set by a full transparent clear); lets drawing skip reading them.
    std::atomic<bool> transparent_{false};
    // Every pixel is owedPixel_ (0 for a new bitmap) but the store does not hold it yet: it is
    // written when the pixels are first wanted, and not at all when a drawing overwrites every
    // pixel first.
    std::atomic<bool> fillOwed_{true};
    std::atomic<UINT32> owedPixel_{0};
    // While hasKept_, the fill is owed outside kept_ only (guarded by zeroing_).
    RectL kept_{};
    std::atomic<bool> hasKept_{false};
    mutable std::mutex zeroing_;
    // A fill of zeros is owed on every pixel (no kept rectangle); read under zeroing_.
    bool OwesZerosEverywhere() const;
    void WriteZerosOwed() {
        if (fillOwed_.load(std::memory_order_acquire))
            WriteOwedFill();
    }
    void WriteOwedFill();
    void WriteOwedFillLocked();
    // Caller holds zeroing_; returns the sources the drawing was lent.
    std::vector<ComPtr<CBitmap>> WriteOwedRowsLocked();
    // Forgets an owed drawing that a write of every pixel makes moot.
    void DropOwedRows();
    // The drawing owed inside kept_ (guarded by zeroing_), and its sources.
    std::shared_ptr<const OwedRows> owedRows_;
    std::vector<ComPtr<CBitmap>> rowsSources_;
    // Ends the loans of sources to this bitmap.
    void EndLoans(const std::vector<ComPtr<CBitmap>>& sources);
    std::atomic<bool> rowsOwed_{false};
    // The owed drawing was given to a reader of every row (RowsOwedOnce); guarded by zeroing_.
    bool rowsGiven_ = false;
    // Bitmaps owing drawings of these pixels: made before any write of them.
    void Lend(CBitmap* borrower);
    void EndLoan(CBitmap* borrower);
    void SettleLoans() {
        if (lent_.load(std::memory_order_acquire))
            SettleLoansNow();
    }
    void SettleLoansNow();
    std::mutex loans_;
    std::vector<CBitmap*> borrowers_;
    std::atomic<bool> lent_{false};
    // Before a write of the rectangle.
    void Covering(const D2D1_RECT_U& r);
    void Touch() {
        if (transparent_.load(std::memory_order_relaxed))
            transparent_.store(false, std::memory_order_relaxed);
        ForgetCopy();
    }
    // Set by NoteSharedCopyOutside, cleared by every way to the pixels that may write them;
    // copiedInside_ is written only while copiedFrom_ is null.
    std::atomic<const BYTE*> copiedFrom_{nullptr};
    RectL copiedInside_{};
    void ForgetCopy() {
        if (copiedFrom_.load(std::memory_order_relaxed))
            copiedFrom_.store(nullptr, std::memory_order_relaxed);
    }
};

} // namespace rfd2d
