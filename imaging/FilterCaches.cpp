/*
 * Keeps derived results between filter runs so that a repeated request skips the work: a blurred
 * image matched by radius and source, and per-pixel HSL triples matched by source and size. A
 * lookup tests what is held, returns it on a match, and otherwise rebuilds and keeps the new
 * result. The HSL build spreads rows over threads that share a row counter and a stop flag, while
 * each row writes its own span of the output.
 */
#include "imaging/FilterCaches.h"

#include "imaging/DIB.h"
#include "imaging/GaussianBlur.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <cmath>
#include <new>
#include <thread>

void CFilterCacheSlot::Release() {
    m_image.DropRef();
    m_source.DropRef();
    m_sourceSize = SIZE{0, 0};
    m_key = kEmptyKey;
}

// The image is tested as well as the key, because an emptied slot would otherwise match x =
// -99999. Near 30, adjacent floats differ by about 0.0000019, so a few rounding steps still match;
// from 128 up they lie further apart than the tolerance, so only an equal radius does.
bool CFilterCacheSlot::IsValidFor(float x) const {
    return m_image && std::fabs(double(x) - double(m_key)) < 0.00001;
}

// Leaves m_source and m_sourceSize alone; GetBlurred records them itself afterwards.
void CFilterCacheSlot::Store(const CDIBPtr& image, float key) {
    m_image = image;
    m_key = image ? key : kEmptyKey;
}

bool CFilterCacheSlot::HoldsBlurOf(const CDIBPtr& source) const {
    if (!m_source.IsSame(source) || !source)
        return false;
    // Identity is not enough, since the same image object may have changed size after the blur was
    // made.
    const SIZE size = source->GetSize();
    return size.cx == m_sourceSize.cx && size.cy == m_sourceSize.cy;
}

CDIBPtr& CFilterCacheSlot::GetBlurred(CDIBPtr& out, const CDIBPtr& source, float radius,
                                      int integerKernel, ImageProgressCallback progress,
                                      void* progressUser, double progressFrom, double progressTo) {
    if (IsValidFor(radius) && HoldsBlurOf(source)) {
        out = m_image;
        return out;
    }
    // Gives up the old blur before the new one is made, so the slot never holds both and a failed
    // run leaves it empty.
    Release();
    CGaussianBlur blur;
    CGaussianBlurParams params;
    params.radius = radius;
    params.integerKernel = integerKernel;
    params.progress = progress;
    params.progressUser = progressUser;
    params.progressFrom = progressFrom;
    params.progressTo = progressTo;
    Store(blur.Run(source, params), radius);
    if (m_image) {
        m_source = source;
        m_sourceSize = source->GetSize();
    }
    out = m_image;
    return out;
}

bool CHSLPlanes::IsFor(const CDIBPtr& image) const {
    return triples && source.IsSame(image) && image && image->GetWidth() == width &&
           image->GetHeight() == height;
}

// The holder owns the returned array, which stays valid until the holder is rebuilt or reset. The
// old planes are freed only after the build returns, so both sets can exist at once.
const HSLTriple* GetHSLPlanes(std::unique_ptr<CHSLPlanes>& holder, const CDIBPtr& source,
                              ImageProgressCallback progress, void* progressUser) {
    if (holder && holder->IsFor(source))
        return holder->triples.get();
    holder = BuildHSLPlanes(source, progress, progressUser);
    return holder ? holder->triples.get() : nullptr;
}

std::unique_ptr<CHSLPlanes> BuildHSLPlanes(CDIBPtr source, ImageProgressCallback progress,
                                           void* progressUser) {
    if (!source)
        return nullptr;
    const CDIB& image = source.Deref();
    const int bits = image.GetBitCount();
    if (bits != 24 && bits != 32 && bits != 64) {
        LogWarning("imaging", "BuildHSLPlanes: %d-bit source has no HSL planes", bits);
        return nullptr;
    }
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    auto planes = std::make_unique<CHSLPlanes>();
    // The sides are widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit
    // int holds.
    planes->triples.reset(new (std::nothrow) HSLTriple[std::size_t(width) * std::size_t(height)]);
    if (!planes->triples) {
        LogWarning("imaging", "BuildHSLPlanes: no memory for %d x %d triples", width, height);
        return nullptr;
    }
    planes->source = source;
    planes->width = width;
    planes->height = height;

    HSLTriple* const out = planes->triples.get();
    std::atomic<int> finished{0};
    std::atomic<bool> stop{false};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, height, 8, [&](int y) {
        // After a stop the remaining rows are still visited, but each returns at once.
        if (stop.load(std::memory_order_relaxed))
            return;
        const BYTE* row = image.GetRow(y);
        HSLTriple* t = out + std::size_t(y) * std::size_t(width);
        // The step between pixels is 4 words for 64-bit rows, and 3 or 4 bytes for 24- or 32-bit
        // rows.
        if (bits == 64)
            RGBToHSL16Row(reinterpret_cast<const WORD*>(row), width, 4, t);
        else
            RGBToHSL8Row(row, width, bits / 8, t);
        // The count covers rows finished by all threads, so the values the caller reports rise but
        // may skip numbers.
        const int done = finished.fetch_add(1, std::memory_order_relaxed) + 1;
        if (progress && std::this_thread::get_id() == caller &&
            !progress(progressUser, UINT(done), UINT(height)))
            stop.store(true, std::memory_order_relaxed);
    });
    if (stop.load())
        return nullptr;
    return planes;
}

// The words have no initialiser, so a record declared without braces holds indeterminate values
// until this runs.
Record48& ClearRecord48(Record48& record) {
    record.words.fill(0);
    return record;
}

FiveDoublesTwoInts& CopyFiveDoublesTwoInts(FiveDoublesTwoInts& destination,
                                           const FiveDoublesTwoInts& source) {
    for (int i = 0; i < 5; ++i)
        destination.values[i] = source.values[i];
    destination.counts[0] = source.counts[0];
    destination.counts[1] = source.counts[1];
    return destination;
}
