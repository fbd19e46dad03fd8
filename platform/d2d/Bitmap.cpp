/*
 * Keeps a Direct2D bitmap's pixels in ordinary memory and puts off writing them while it can. A
 * bitmap may read pixels that a WIC lock owns, owe a fill of one pixel value, perhaps outside one
 * kept rectangle, or owe the rows of a drawing made from other bitmaps. Such a drawing is a loan:
 * before a source's pixels change, it makes the rows its borrowers still owe. The owed state is
 * guarded by zeroing_ and the borrower list by loans_, with atomic flags for quick checks. The
 * free functions at the end reach all this through IRfBitmap.
 */
#include "platform/d2d/Bitmap.h"

#include "platform/d2d/BitmapRows.h"
#include "platform/d2d/FastRows.h"
#include "platform/win/ParallelRows.h"

#include <cstring>
#include <utility>

namespace rfd2d {

namespace {
// Copies count rows between distinct stores, bands of them at once.
void CopyRows(BYTE* to, std::ptrdiff_t toPitch, const BYTE* from, std::ptrdiff_t fromPitch,
              std::size_t rowBytes, UINT32 count) {
    // The row number is made signed before it is multiplied, so a negative pitch walks upwards:
    // row 2 at pitch -400 lies 800 bytes before the start. Bands may run at the same time, which
    // is why the two stores must not overlap.
    rfpar::ForRanges(UINT32(0), count, UINT32(64), [&](UINT32 first, UINT32 last) {
        for (UINT32 y = first; y < last; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * toPitch, from + std::ptrdiff_t(y) * fromPitch,
                        rowBytes);
    });
}
} // namespace

// A bitmap with its own store starts by owing a fill, so nothing is written here; one over shared
// pixels gets an empty store and owes nothing.
CBitmap::CBitmap(ID2D1Factory1* factory, D2D1_SIZE_U size,
                 const D2D1_BITMAP_PROPERTIES1& properties, const BYTE* shared)
    : factory_(factory), size_(size), properties_(properties),
      pitch_(size.width * BytesPerPixel(properties.pixelFormat.format)),
      pixels_(shared ? PixelStore() : PixelStore(std::size_t(pitch_) * size.height)),
      shared_(shared), fillOwed_(shared == nullptr) {
    properties_.colorContext = nullptr;
}

HRESULT CBitmap::Create(ID2D1Factory1* factory, D2D1_SIZE_U size, const void* data, UINT32 pitch,
                        const D2D1_BITMAP_PROPERTIES1& properties, ID2D1Bitmap1** bitmap) {
    if (!bitmap)
        return E_POINTER;
    *bitmap = nullptr;
    if (!IsSupportedFormat(properties.pixelFormat.format) || size.width == 0 || size.height == 0)
        return E_INVALIDARG;
    const UINT32 rowBytes = size.width * BytesPerPixel(properties.pixelFormat.format);
    // With a pitch shorter than a row, the last row would be read past the end of the caller's
    // data.
    if (data && pitch < rowBytes)
        return E_INVALIDARG;
    auto made = ComPtr<CBitmap>::Adopt(new CBitmap(factory, size, properties));
    if (data) {
        // PixelsToOverwrite cancels the fill a new bitmap owes; left owed, it would later be
        // written over the copied rows.
        CopyRows(made->PixelsToOverwrite(), made->pitch_, static_cast<const BYTE*>(data), pitch,
                 rowBytes, size.height);
    }
    *bitmap = made.Detach();
    return S_OK;
}

HRESULT CBitmap::CreateShared(ID2D1Factory1* factory, IWICBitmapLock* lock,
                              const D2D1_BITMAP_PROPERTIES1& properties, ID2D1Bitmap1** bitmap) {
    if (!bitmap)
        return E_POINTER;
    *bitmap = nullptr;
    UINT width = 0, height = 0, stride = 0, bytes = 0;
    BYTE* data = nullptr;
    if (!lock || FAILED(lock->GetSize(&width, &height)) || FAILED(lock->GetStride(&stride)) ||
        FAILED(lock->GetDataPointer(&bytes, &data)) || !data)
        return E_INVALIDARG;
    const DXGI_FORMAT format = properties.pixelFormat.format;
    // The stride must match exactly because shared rows are read with pitch_, which is computed
    // from the width: 10 pixels of 4 bytes need a stride of 40, and a padded 48 is refused.
    if (!IsSupportedFormat(format) || width == 0 || height == 0 ||
        stride != width * BytesPerPixel(format) ||
        std::size_t(bytes) < std::size_t(stride) * height)
        return E_INVALIDARG;
    auto made = ComPtr<CBitmap>::Adopt(new CBitmap(factory, {width, height}, properties, data));
    // Holding the lock keeps the data pointer valid for as long as the bitmap may read it.
    made->lock_ = ComPtr<IWICBitmapLock>(lock);
    *bitmap = made.Detach();
    return S_OK;
}

// Moves the bitmap from shared pixels to a store of its own. Pass false for copy only when every
// pixel is about to be replaced, since the new store then holds nothing of the old picture.
void CBitmap::Unshare(bool copy) {
    std::lock_guard lock(zeroing_);
    // Looked at again under the lock: a second thread that came for the same reason finds null and
    // leaves the new store alone.
    const BYTE* const shared = shared_.load(std::memory_order_relaxed);
    if (!shared)
        return;
    PixelStore own(std::size_t(pitch_) * size_.height);
    if (copy)
        CopyRows(own.data(), pitch_, shared, pitch_, pitch_, size_.height);
    pixels_ = std::move(own);
    // Cleared last, with release order, so a thread that reads null here also sees the finished
    // store.
    shared_.store(nullptr, std::memory_order_release);
}

namespace {
// Pixels l to r of a row set to pixel (4 bytes each unless pixel is 0).
void FillSpan(BYTE* row, UINT32 bpp, LONG l, LONG r, UINT32 pixel) {
    // Empty spans are normal: a kept rectangle that touches the left or right edge leaves nothing
    // to fill on that side.
    if (r <= l)
        return;
    if (pixel == 0)
        std::memset(row + std::size_t(l) * bpp, 0, std::size_t(r - l) * bpp);
    else
        FillBgra8(row + std::size_t(l) * 4, r - l, pixel);
}
} // namespace

void CBitmap::WriteOwedFill() {
    std::vector<ComPtr<CBitmap>> lent;
    {
        std::lock_guard lock(zeroing_);
        if (!fillOwed_.load(std::memory_order_relaxed))
            return;
        // The rows go first. Clearing fillOwed_ at the end of the fill tells readers without the
        // lock that the store is complete, so the drawing must be in it by then.
        lent = WriteOwedRowsLocked();
        WriteOwedFillLocked();
    }
    EndLoans(lent);
}

// Needs zeroing_ held and any owed rows already made. In a bitmap 8 wide with {2, 1, 6, 3} kept,
// row 0 is filled from 0 to 8 and rows 1 and 2 from 0 to 2 and 6 to 8. A kept rectangle of the
// whole bitmap leaves nothing to fill.
void CBitmap::WriteOwedFillLocked() {
    const UINT32 pixel = owedPixel_.load(std::memory_order_relaxed);
    const UINT32 bpp = BytesPerPixel(properties_.pixelFormat.format);
    // Without a kept rectangle, one that lies outside every row.
    const RectL kept = hasKept_.load(std::memory_order_relaxed) ? kept_ : RectL{0, 0, 0, 0};
    const LONG width = LONG(size_.width);
    rfpar::ForRanges(UINT32(0), size_.height, UINT32(64), [&](UINT32 first, UINT32 last) {
        for (UINT32 y = first; y < last; ++y) {
            BYTE* const row = pixels_.data() + std::size_t(y) * pitch_;
            if (LONG(y) < kept.t || LONG(y) >= kept.b) {
                FillSpan(row, bpp, 0, width, pixel);
                continue;
            }
            FillSpan(row, bpp, 0, kept.l, pixel);
            FillSpan(row, bpp, kept.r, width, pixel);
        }
    });
    hasKept_.store(false, std::memory_order_relaxed);
    fillOwed_.store(false, std::memory_order_release);
}

// Owed rows are dropped unmade, as nobody can read them now. The sources must still be told,
// because they list their borrowers by bare pointer.
CBitmap::~CBitmap() {
    std::vector<ComPtr<CBitmap>> lent;
    {
        std::lock_guard lock(zeroing_);
        owedRows_.reset();
        lent = std::move(rowsSources_);
    }
    EndLoans(lent);
}

// Call this with zeroing_ released. EndLoan takes the source's loans_, while SettleLoansNow holds
// loans_ and then takes a borrower's zeroing_; the opposite order could leave two threads waiting
// for each other.
void CBitmap::EndLoans(const std::vector<ComPtr<CBitmap>>& sources) {
    for (const ComPtr<CBitmap>& source : sources)
        source->EndLoan(this);
}

// Makes the owed rows in the store with zeroing_ already held. The sources are handed back, not
// released, so that the caller can end their loans once it has let go of the lock. When nothing is
// owed the list is empty, so calling it twice does no harm.
std::vector<ComPtr<CBitmap>> CBitmap::WriteOwedRowsLocked() {
    if (!owedRows_)
        return {};
    const OwedRows& owed = *owedRows_;
    const RectL& a = owed.area;
    // A drawing of every pixel is made a row at a time beside the store, then stored past the
    // caches: the store is not read in first.
    const bool streams = owed.writesEveryPixel && a == Bounds();
    rfpar::ForRanges(UINT32(a.t), UINT32(a.b), UINT32(32), [&](UINT32 first, UINT32 last) {
        // One row buffer for each thread, kept between bands so that it is not allocated anew for
        // each.
        thread_local std::vector<BYTE> made;
        if (streams)
            made.resize(pitch_);
        for (UINT32 y = first; y < last; ++y) {
            // Four bytes a pixel is certain here: OweRows and OweWhole refuse other formats.
            BYTE* const row = pixels_.data() + std::size_t(y) * pitch_ + 4 * std::size_t(a.l);
            if (!streams) {
                owed.Make(LONG(y), row);
                continue;
            }
            owed.Make(LONG(y), made.data());
            // A whole pitch is right because streaming is chosen only when the area is the full
            // bitmap.
            StreamBytes(row, made.data(), pitch_);
        }
        // Stores past the caches are weakly ordered. Each band fences its own on the thread that
        // made them, before the flag below tells others that the rows are there.
        if (streams)
            StreamFence();
    });
    // Only this bitmap's hold on the drawing ends; a reader that got it from RowsOwed keeps it
    // alive.
    owedRows_.reset();
    rowsOwed_.store(false, std::memory_order_release);
    return std::exchange(rowsSources_, {});
}

void CBitmap::WriteOwedRows() {
    // A cheap way out for the common case. Another thread may make the rows between this test and
    // the lock, and WriteOwedRowsLocked then finds none.
    if (!rowsOwed_.load(std::memory_order_acquire))
        return;
    std::vector<ComPtr<CBitmap>> lent;
    {
        std::lock_guard lock(zeroing_);
        lent = WriteOwedRowsLocked();
    }
    EndLoans(lent);
}

// Forgets the drawing without making it, for callers that replace every pixel. The fill and the
// kept rectangle stay marked although that rectangle was never drawn, so the caller must reset
// them, as PixelsToOverwrite, FillLater and OweWhole do.
void CBitmap::DropOwedRows() {
    if (!rowsOwed_.load(std::memory_order_acquire))
        return;
    std::vector<ComPtr<CBitmap>> lent;
    {
        std::lock_guard lock(zeroing_);
        owedRows_.reset();
        rowsOwed_.store(false, std::memory_order_release);
        lent = std::exchange(rowsSources_, {});
    }
    EndLoans(lent);
}

// Takes on a drawing over part of a bitmap that so far owes zeros everywhere and nothing else. On
// false nothing is owed and the drawing has to be made some other way.
bool CBitmap::OweRows(CBitmap& source, OwedRows drawing) {
    const RectL area = drawing.area;
    // An area that its intersection with the bounds changes sticks out and is refused: in a bitmap
    // 100 wide, 90 to 110 would shrink to 90 to 100.
    if (&source == this || source.SharedPixels() ||
        BytesPerPixel(properties_.pixelFormat.format) != 4 || area.Empty() ||
        !(area.Intersect(Bounds()) == area))
        return false;
    SettleLoans();
    // Lent first: nothing may write the source between the drawing's rows being owed and it
    // knowing of them.
    source.Lend(this);
    bool owed = false;
    {
        std::lock_guard lock(zeroing_);
        // Tested under the lock, since another thread may have had the fill written after the
        // caller last looked.
        if (fillOwed_.load(std::memory_order_relaxed) &&
            owedPixel_.load(std::memory_order_relaxed) == 0 &&
            !hasKept_.load(std::memory_order_relaxed) && !shared_.load(std::memory_order_relaxed) &&
            !owedRows_) {
            drawing.sources = {ComPtr<IRfBitmap>(&source)};
            owedRows_ = std::make_shared<const OwedRows>(std::move(drawing));
            rowsSources_ = {ComPtr<CBitmap>(&source)};
            rowsGiven_ = false;
            // The drawing's area becomes the kept rectangle, so the fill of zeros goes around the
            // rows and never over them.
            kept_ = area;
            hasKept_.store(true, std::memory_order_release);
            transparent_.store(false, std::memory_order_relaxed);
            // Set last with release order: a thread that sees rows owed also sees the drawing and
            // its rectangle.
            rowsOwed_.store(true, std::memory_order_release);
            owed = true;
        }
    }
    // The loan was made before it was known whether the drawing would be accepted, so a refusal
    // gives it back.
    if (!owed)
        source.EndLoan(this);
    ForgetCopy();
    return owed;
}

// Takes on a drawing that replaces the whole bitmap, whatever it held or owed before. The refusals
// all come before the first change, so false leaves the bitmap as it was.
bool CBitmap::OweWhole(const std::vector<CBitmap*>& sources, OwedRows drawing) {
    for (CBitmap* source : sources)
        if (source == this || source->SharedPixels())
            return false;
    // A mapped bitmap is refused because its caller is still reading the store that the rows would
    // be written to.
    if (BytesPerPixel(properties_.pixelFormat.format) != 4 || !(drawing.area == Bounds()) ||
        !drawing.writesEveryPixel || mapped_ || shared_.load(std::memory_order_acquire))
        return false;
    // What this bitmap's pixels were lent to is made from them first; what it owed goes.
    SettleLoans();
    DropOwedRows();
    std::vector<ComPtr<CBitmap>> lent;
    // The sources are held twice: the drawing's own list keeps them alive for readers who hold the
    // drawing, and rowsSources_ is what the loans are ended with.
    drawing.sources.clear();
    for (CBitmap* source : sources) {
        source->Lend(this);
        lent.emplace_back(source);
        drawing.sources.emplace_back(source);
    }
    // Held as a fill of zeros owed outside a kept rectangle that is the whole bitmap, so that
    // every reader that makes or takes owed rows sees it as it sees a drawing over zeros.
    {
        std::lock_guard lock(zeroing_);
        owedRows_ = std::make_shared<const OwedRows>(std::move(drawing));
        rowsSources_ = std::move(lent);
        rowsGiven_ = false;
        owedPixel_.store(0, std::memory_order_relaxed);
        kept_ = Bounds();
        hasKept_.store(true, std::memory_order_release);
        fillOwed_.store(true, std::memory_order_release);
        transparent_.store(false, std::memory_order_relaxed);
        rowsOwed_.store(true, std::memory_order_release);
    }
    ForgetCopy();
    return true;
}

std::shared_ptr<const OwedRows> CBitmap::RowsOwed() const {
    if (!rowsOwed_.load(std::memory_order_acquire))
        return nullptr;
    // The rows may have been made or dropped since the test above; the pointer is then null, as it
    // is when none were owed.
    std::lock_guard lock(zeroing_);
    return owedRows_;
}

// Gives the drawing to the first caller and null to later ones until a new drawing is owed. The
// rows stay owed, so the store still lacks them afterwards.
std::shared_ptr<const OwedRows> CBitmap::RowsOwedOnce() {
    if (!rowsOwed_.load(std::memory_order_acquire))
        return nullptr;
    std::lock_guard lock(zeroing_);
    if (rowsGiven_)
        return nullptr;
    rowsGiven_ = true;
    return owedRows_;
}

// Borrowers are listed by bare pointer. That holds because a borrower ends its loans in its
// destructor at the latest, and its own reference to this bitmap keeps the list alive until then.
void CBitmap::Lend(CBitmap* borrower) {
    std::lock_guard lock(loans_);
    borrowers_.push_back(borrower);
    lent_.store(true, std::memory_order_release);
}

void CBitmap::EndLoan(CBitmap* borrower) {
    std::lock_guard lock(loans_);
    // Erases every entry for the borrower. A drawing that names this source twice lends twice; the
    // first EndLoan removes both entries and the second finds none.
    std::erase(borrowers_, borrower);
    lent_.store(!borrowers_.empty(), std::memory_order_release);
}

void CBitmap::SettleLoansNow() {
    // The references the drawings held go after the lock does, and the drawings' loans from
    // their other sources end then too.
    std::vector<std::pair<CBitmap*, std::vector<ComPtr<CBitmap>>>> released;
    {
        std::lock_guard lock(loans_);
        // Holding loans_ throughout keeps the borrowers alive: one that is being destroyed has to
        // take this lock in EndLoan before its destructor can finish.
        for (CBitmap* borrower : borrowers_) {
            std::lock_guard drawing(borrower->zeroing_);
            released.emplace_back(borrower, borrower->WriteOwedRowsLocked());
        }
        borrowers_.clear();
        lent_.store(false, std::memory_order_release);
    }
    // With the lock gone a borrower may no longer exist, so its pointer serves only as the key to
    // erase. This bitmap is skipped because its list is already empty.
    for (const auto& [borrower, sources] : released)
        for (const ComPtr<CBitmap>& source : sources)
            if (source.Get() != this)
                source->EndLoan(borrower);
}

// Gives the pixel store away, or null when it cannot go: shared pixels belong to the WIC lock, and
// mapped ones are still being read through the caller's pointer.
BYTE* CBitmap::TakePixelBlock() {
    SettleLoans();
    if (shared_.load(std::memory_order_acquire) || mapped_)
        return nullptr;
    ForgetCopy();
    WriteZerosOwed();
    std::lock_guard lock(zeroing_);
    return pixels_.TakeBlock();
}

// Lets a drawing touch only part of the bitmap without the rest being written. The area gets the
// owed pixel now and becomes the kept rectangle; the fill stays owed around it. False means that
// the caller has to have the whole fill written first.
bool CBitmap::KeepOwedFillOutside(const RectL& area) {
    SettleLoans();
    // A drawing inside the rectangle kept goes over what is owed there.
    WriteOwedRows();
    std::lock_guard lock(zeroing_);
    if (!fillOwed_.load(std::memory_order_relaxed) || shared_.load(std::memory_order_relaxed) ||
        BytesPerPixel(properties_.pixelFormat.format) != 4 || area.Empty() ||
        !(area.Intersect(Bounds()) == area) || area == Bounds())
        return false;
    // There is room for one kept rectangle only. With {10, 10, 50, 50} kept, {20, 20, 30, 30} is
    // ready to draw in, but {0, 0, 20, 20} reaches pixels that are still owed.
    if (hasKept_.load(std::memory_order_relaxed))
        return area.Intersect(kept_) == area;
    const UINT32 pixel = owedPixel_.load(std::memory_order_relaxed);
    rfpar::ForRanges(UINT32(area.t), UINT32(area.b), UINT32(64), [&](UINT32 first, UINT32 last) {
        for (UINT32 y = first; y < last; ++y)
            FillSpan(StoreRow(LONG(y)), 4, area.l, area.r, pixel);
    });
    kept_ = area;
    hasKept_.store(true, std::memory_order_release);
    transparent_.store(false, std::memory_order_relaxed);
    return true;
}

// Cancels whatever is owed and returns the store, whose contents then mean nothing: the caller
// must write every pixel. Loans are settled first because the borrowers' rows still need the old
// picture.
BYTE* CBitmap::PixelsToOverwrite() {
    SettleLoans();
    DropOwedRows();
    if (shared_.load(std::memory_order_acquire))
        Unshare(false);
    {
        std::lock_guard lock(zeroing_);
        hasKept_.store(false, std::memory_order_relaxed);
        fillOwed_.store(false, std::memory_order_release);
    }
    Touch();
    return pixels_.data();
}

// Readies pixels_ for a write to r. A write over everything may discard the old pixels; a smaller
// one needs them in place, as those around r must survive.
void CBitmap::Covering(const D2D1_RECT_U& r) {
    if (r.left == 0 && r.top == 0 && r.right == size_.width && r.bottom == size_.height)
        PixelsToOverwrite();
    else
        Pixels();
}

// Records a fill of the whole bitmap and writes no pixel. False changes nothing and leaves the
// caller to write the pixels itself.
bool CBitmap::FillLater(UINT32 pixel) {
    // Other pixel sizes only ever owe zeros.
    if (pixel != 0 && BytesPerPixel(properties_.pixelFormat.format) != 4)
        return false;
    // Settled before the new fill is noted, or the borrowers' rows would be made from the fill and
    // not from the picture they were drawn from.
    SettleLoans();
    DropOwedRows();
    // The fill covers every pixel: the shared ones are not copied first.
    if (shared_.load(std::memory_order_acquire))
        Unshare(false);
    ForgetCopy();
    std::lock_guard lock(zeroing_);
    owedPixel_.store(pixel, std::memory_order_relaxed);
    hasKept_.store(false, std::memory_order_relaxed);
    fillOwed_.store(true, std::memory_order_release);
    transparent_.store(pixel == 0, std::memory_order_relaxed);
    return true;
}

void CBitmap::NoteSharedCopyOutside(const BYTE* from, const RectL& inside) {
    // While the bitmap reads shared pixels or owes a fill, its own store does not hold such a
    // copy, so there is nothing to note.
    if (!from || shared_.load(std::memory_order_acquire) ||
        fillOwed_.load(std::memory_order_acquire))
        return;
    // The pointer is cleared while the rectangle changes and set last, so a reader that finds the
    // new pointer finds its rectangle too.
    copiedFrom_.store(nullptr, std::memory_order_relaxed);
    copiedInside_ = inside;
    copiedFrom_.store(from, std::memory_order_release);
}

bool CBitmap::CopiesSharedPixelsOutside(const BYTE** from, RectL* inside) const {
    const BYTE* const copied = copiedFrom_.load(std::memory_order_acquire);
    if (!copied)
        return false;
    *from = copied;
    *inside = copiedInside_;
    return true;
}

bool CBitmap::OwesZerosEverywhere() const {
    if (!fillOwed_.load(std::memory_order_acquire))
        return false;
    // The flags change together under the lock: read apart, a kept rectangle being written
    // out would pass for zeros owed everywhere to a band read on another thread.
    std::lock_guard lock(zeroing_);
    return fillOwed_.load(std::memory_order_relaxed) &&
           owedPixel_.load(std::memory_order_relaxed) == 0 &&
           !hasKept_.load(std::memory_order_relaxed);
}

// Answers only for a fill owed everywhere. With a kept rectangle the answer is false here and
// comes from OwedFillOutside, so at most one of the two holds at a time.
bool CBitmap::OwedFill(UINT32* pixel) const {
    std::lock_guard lock(zeroing_);
    if (!fillOwed_.load(std::memory_order_relaxed) || hasKept_.load(std::memory_order_relaxed))
        return false;
    *pixel = owedPixel_.load(std::memory_order_relaxed);
    return true;
}

bool CBitmap::OwedFillOutside(UINT32* pixel, RectL* kept) const {
    std::lock_guard lock(zeroing_);
    if (!fillOwed_.load(std::memory_order_relaxed) || !hasKept_.load(std::memory_order_relaxed))
        return false;
    *pixel = owedPixel_.load(std::memory_order_relaxed);
    *kept = kept_;
    return true;
}

void CBitmap::GetDpi(FLOAT* dpiX, FLOAT* dpiY) const {
    // A resolution of zero or less reads as 96, Direct2D's default.
    if (dpiX)
        *dpiX = properties_.dpiX > 0 ? properties_.dpiX : 96.f;
    if (dpiY)
        *dpiY = properties_.dpiY > 0 ? properties_.dpiY : 96.f;
}

HRESULT CBitmap::CopyFromBitmap(const D2D1_POINT_2U* destPoint, ID2D1Bitmap* bitmap,
                                const D2D1_RECT_U* srcRect) {
    ComPtr<IRfBitmap> src;
    if (!bitmap ||
        FAILED(bitmap->QueryInterface(rf_uuidof<IRfBitmap>(), reinterpret_cast<void**>(&src))))
        return E_INVALIDARG;
    // Pixels are copied as bytes and never converted, so both formats must be the same.
    if (bitmap->GetPixelFormat().format != properties_.pixelFormat.format)
        return E_INVALIDARG;
    const D2D1_SIZE_U ss = bitmap->GetPixelSize();
    const D2D1_RECT_U r = srcRect ? *srcRect : D2D1_RECT_U{0, 0, ss.width, ss.height};
    const D2D1_POINT_2U p = destPoint ? *destPoint : D2D1_POINT_2U{0, 0};
    if (r.right < r.left || r.bottom < r.top || r.right > ss.width || r.bottom > ss.height ||
        p.x + (r.right - r.left) > size_.width || p.y + (r.bottom - r.top) > size_.height)
        return E_INVALIDARG;
    // A copy over the whole bitmap from one that owes a fill (or is all zeros) owes the same
    // fill: neither store is written, and a drawing covering this bitmap may fill it row by
    // row, or not at all.
    UINT32 owed = 0;
    // For a source known to be transparent owed stays 0, which is the fill wanted. FillLater may
    // still refuse a pixel that is not zero in another format, and the copy below then does the
    // work.
    const bool whole =
        p.x == 0 && p.y == 0 && r.right - r.left == size_.width && r.bottom - r.top == size_.height;
    if (whole && src.Get() != static_cast<IRfBitmap*>(this) &&
        (src->OwedFill(&owed) || src->KnownTransparent()) && FillLater(owed))
        return S_OK;
    const UINT32 bpp = BytesPerPixel(properties_.pixelFormat.format);
    // The source is read before this bitmap is readied. When both are the same bitmap, Covering
    // could first cancel what is owed, and the copy would then read a store that was never
    // written.
    const BYTE* from = src->ReadPixels();
    Covering(D2D1_RECT_U{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)});
    BYTE* const to = pixels_.data() + std::size_t(p.y) * pitch_ + p.x * bpp;
    const BYTE* const first = from + std::size_t(r.top) * src->Pitch() + r.left * bpp;
    const std::size_t rowBytes = std::size_t(r.right - r.left) * bpp;
    if (src.Get() != static_cast<IRfBitmap*>(this)) {
        CopyRows(to, pitch_, first, src->Pitch(), rowBytes, r.bottom - r.top);
        return S_OK;
    }
    // Within one bitmap the rows may overlap: in order, each moved as a whole.
    for (UINT32 y = 0; y < r.bottom - r.top; ++y)
        std::memmove(to + std::size_t(y) * pitch_, first + std::size_t(y) * pitch_, rowBytes);
    return S_OK;
}

// A negative pitch is allowed: data then points at the row that comes first in the bitmap, and the
// following rows lie before it in memory.
HRESULT CBitmap::CopyFromMemory(const D2D1_RECT_U* dstRect, const void* data, INT32 pitch) {
    if (!data)
        return E_INVALIDARG;
    const D2D1_RECT_U r = dstRect ? *dstRect : D2D1_RECT_U{0, 0, size_.width, size_.height};
    if (r.right < r.left || r.bottom < r.top || r.right > size_.width || r.bottom > size_.height)
        return E_INVALIDARG;
    const UINT32 bpp = BytesPerPixel(properties_.pixelFormat.format);
    const std::size_t rowBytes = std::size_t(r.right - r.left) * bpp;
    // Widened before the sign is turned, since the lowest INT32 has no positive counterpart. For
    // rows of 400 bytes a pitch of -400 passes and -396 is refused.
    if (std::size_t(pitch < 0 ? -std::int64_t(pitch) : pitch) < rowBytes)
        return E_INVALIDARG;
    Covering(r);
    CopyRows(pixels_.data() + std::size_t(r.top) * pitch_ + r.left * bpp, pitch_,
             static_cast<const BYTE*>(data), pitch, rowBytes, r.bottom - r.top);
    return S_OK;
}

HRESULT CBitmap::Map(D2D1_MAP_OPTIONS options, D2D1_MAPPED_RECT* mapped) {
    if (!mapped)
        return E_POINTER;
    if (!(properties_.bitmapOptions & D2D1_BITMAP_OPTIONS_CPU_READ) ||
        !(options & D2D1_MAP_OPTIONS_READ))
        return E_INVALIDARG;
    if (mapped_)
        return D2DERR_WRONG_STATE;
    // While this is set, OweWhole and TakePixelBlock refuse, so the pointer given out keeps its
    // store.
    mapped_ = true;
    mapped->pitch = pitch_;
    // A read-only map: shared pixels stay shared.
    mapped->bits = const_cast<BYTE*>(ReadPixels());
    return S_OK;
}

HRESULT CBitmap::Unmap() {
    if (!mapped_)
        return D2DERR_WRONG_STATE;
    mapped_ = false;
    return S_OK;
}

void CBitmap::Render(FloatImage& out) {
    const RectL area = out.Rect();
    // The image may reach past the bitmap: {-10, 0, 20, 5} over a 16 by 16 bitmap leaves {0, 0,
    // 16, 5} to read, and the rest is cleared.
    const RectL in = area.Intersect(Bounds());
    if (!(in == area))
        out.ClearOutside(in);
    if (in.Empty())
        return;
    // Zeros owed everywhere are put straight into the image, so the owed fill need not be written
    // just to be read.
    if (OwesZerosEverywhere()) {
        out.Clear();
        return;
    }
    const BYTE* const pixels = ReadPixels();
    const DXGI_FORMAT format = properties_.pixelFormat.format;
    const D2D1_ALPHA_MODE alpha = properties_.pixelFormat.alphaMode;
    const UINT32 bpp = BytesPerPixel(format);
    rfpar::ForEach(in.t, in.b, LONG(32), [&](LONG y) {
        LoadRow(format, alpha, pixels + std::size_t(y) * pitch_ + std::size_t(in.l) * bpp,
                in.Width(), out.At(in.l, y));
    });
}

} // namespace rfd2d

namespace {
// On success the caller owns a reference to the interface. It fails for null and for bitmaps that
// do not implement IRfBitmap.
HRESULT RowAccess(ID2D1Bitmap* bitmap, rfd2d::IRfBitmap** out) {
    if (!bitmap)
        return E_INVALIDARG;
    return bitmap->QueryInterface(rf_uuidof<rfd2d::IRfBitmap>(), reinterpret_cast<void**>(out));
}
} // namespace

HRESULT UploadD2DBitmapRows(ID2D1Bitmap* bitmap, const void* data, UINT32 pitch,
                            D2DRowOrder order) {
    if (!bitmap || !data)
        return E_INVALIDARG;
    const UINT32 h = bitmap->GetPixelSize().height;
    if (order == D2DRowOrder::Storage)
        return bitmap->CopyFromMemory(nullptr, data, INT32(pitch));
    // For bottom-up data the copy starts at the last row in memory and steps back: with 3 rows of
    // pitch 100 it reads offsets 200, 100 and 0.
    const BYTE* last = static_cast<const BYTE*>(data) + std::size_t(h - 1) * pitch;
    return bitmap->CopyFromMemory(nullptr, last, -INT32(pitch));
}

HRESULT ReadD2DBitmapRows(ID2D1Bitmap* bitmap, void* data, UINT32 pitch, D2DRowOrder order) {
    ComPtr<rfd2d::IRfBitmap> rows;
    if (FAILED(RowAccess(bitmap, &rows)) || !data)
        return E_INVALIDARG;
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    const std::size_t rowBytes =
        std::size_t(size.width) * rfd2d::BytesPerPixel(bitmap->GetPixelFormat().format);
    // A shorter pitch would let each row overwrite part of its neighbour.
    if (pitch < rowBytes)
        return E_INVALIDARG;
    // A frame read back each 30th of a second: in bands, as the uploads are.
    BYTE* const first = static_cast<BYTE*>(data);
    const BYTE* const from = rows->ReadPixels();
    // In the other order the bitmap's first row lands in the last row of data and the following
    // ones go before it.
    if (order == D2DRowOrder::Storage)
        rfd2d::CopyRows(first, pitch, from, rows->Pitch(), rowBytes, size.height);
    else
        rfd2d::CopyRows(first + std::size_t(size.height - 1) * pitch, -std::ptrdiff_t(pitch), from,
                        rows->Pitch(), rowBytes, size.height);
    return S_OK;
}

bool IsD2DBitmapOverSharedPixels(ID2D1Bitmap* bitmap) {
    ComPtr<rfd2d::IRfBitmap> rows;
    return SUCCEEDED(RowAccess(bitmap, &rows)) && rows->OverSharedPixels();
}

BYTE* TakeD2DBitmapPixelBlock(ID2D1Bitmap* bitmap) {
    ComPtr<rfd2d::IRfBitmap> rows;
    if (FAILED(RowAccess(bitmap, &rows)))
        return nullptr;
    // Held by the caller and by rows alone: nobody else can see the store go.
    bitmap->AddRef();
    // AddRef followed by Release reads the count without changing it. A third holder, such as a
    // drawing that has this bitmap as a source, makes it 3 and the pixels stay.
    if (bitmap->Release() != 2)
        return nullptr;
    return rows->TakePixelBlock();
}

// Other formats and alpha modes answer false without a look at their pixels. What the bitmap
// already knows about itself is used first, and only an undecided one is scanned.
bool IsD2DBitmapOpaque(ID2D1Bitmap* bitmap) {
    ComPtr<rfd2d::IRfBitmap> rows;
    if (FAILED(RowAccess(bitmap, &rows)) ||
        bitmap->GetPixelFormat().format != DXGI_FORMAT_B8G8R8A8_UNORM ||
        bitmap->GetPixelFormat().alphaMode != D2D1_ALPHA_MODE_PREMULTIPLIED ||
        rows->KnownTransparent())
        return false;
    if (rows->KnownOpaque())
        return true;
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    const BYTE* const first = rows->ReadPixels();
    // Shared by the bands: one row that is not opaque makes the others stop at their next row.
    // Relaxed order is enough, as the flag guards no other data.
    std::atomic<bool> opaque{true};
    rfpar::ForRanges(UINT32(0), size.height, UINT32(64), [&](UINT32 top, UINT32 bottom) {
        for (UINT32 y = top; y < bottom && opaque.load(std::memory_order_relaxed); ++y)
            if (!rfd2d::OpaqueBgra8(first + std::size_t(y) * rows->Pitch(), LONG(size.width)))
                opaque.store(false, std::memory_order_relaxed);
    });
    return opaque.load();
}

void MarkD2DBitmapSharedPixelsOpaque(ID2D1Bitmap* bitmap) {
    if (ComPtr<rfd2d::IRfBitmap> rows; SUCCEEDED(RowAccess(bitmap, &rows)))
        rows->MarkSharedPixelsOpaque();
}

const BYTE* D2DBitmapSharedPixels(ID2D1Bitmap* bitmap) {
    ComPtr<rfd2d::IRfBitmap> rows;
    return SUCCEEDED(RowAccess(bitmap, &rows)) ? rows->SharedPixels() : nullptr;
}

bool D2DBitmapCopiesSharedPixelsOutside(ID2D1Bitmap* bitmap, const BYTE** from,
                                        D2D1_RECT_U* inside) {
    ComPtr<rfd2d::IRfBitmap> rows;
    rfd2d::RectL kept;
    // The rectangle goes through a local because the bitmap keeps signed edges and the caller
    // wants unsigned ones; inside is written only on success.
    if (FAILED(RowAccess(bitmap, &rows)) || !from || !inside ||
        !rows->CopiesSharedPixelsOutside(from, &kept))
        return false;
    *inside = D2D1_RECT_U{UINT32(kept.l), UINT32(kept.t), UINT32(kept.r), UINT32(kept.b)};
    return true;
}

// False means only that transparency is not known; the pixels may still all be clear, and none are
// read to find out.
bool IsD2DBitmapKnownTransparent(ID2D1Bitmap* bitmap) {
    ComPtr<rfd2d::IRfBitmap> rows;
    return SUCCEEDED(RowAccess(bitmap, &rows)) && rows->KnownTransparent();
}
