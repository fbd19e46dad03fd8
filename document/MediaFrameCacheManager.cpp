/*
 * Keeps decoded frames in a list ordered by use, with a hash map from packed key to list position.
 * A miss in GetFrame can lead to DecodeAndCache, which finds the file and its kind through the
 * current document, decodes, and hands the frame to Insert, which makes room before adding. List
 * and map change together under one mutex, so each map entry points at a live list node. Decoding
 * runs with that mutex free.
 */
#include "document/MediaFrameCacheManager.h"

#include "develop/SharedImage.h"
#include "document/CurrentDocument.h"
#include "document/MainFrameCache.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Log.h"
#include "settings/ImageFileHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kDecodePixelFormat = 21; // 32-bit BGRA, the only one the engine decodes to

// The frame fitted into the box when it is larger in either dimension; the box keeps its size
// otherwise. False when resampling failed.
bool FitWhenLarger(CDIBPtr& frame, SIZE box) {
    if (frame->GetWidth() <= box.cx && frame->GetHeight() <= box.cy)
        return true;
    // Fitted into a second handle, so that a failure leaves the caller's frame as it was.
    CDIBPtr fitted;
    if (!FitImageWithin(frame, fitted, box))
        return false;
    frame = std::move(fitted);
    return true;
}

CDIBPtr DecodeVideoFrame(QorVE::IQorVideoEngine* engine, const CString& path,
                         const CTimeStamp& time, SIZE box, int rotation) {
    if (!engine) {
        LogWarning("library", "frame cache: no engine to decode %s", path.ToUtf8().c_str());
        return {};
    }
    QorVE::QorVEPlayerService* service = engine->GetPlayerService();
    if (!service)
        return {};
    // The decode gets a copy because it takes the size by pointer; the box itself must stay intact
    // for the fit check below.
    SIZE delivered = box;
    QorVE::QorVEMediaSample* raw = nullptr;
    const QorVE::VETimeStamp at{time.seconds, time.frames, 0, 30};
    if (!service->DecodeSingleFrame(path.GetString(), at, kDecodePixelFormat, &delivered, &raw)) {
        LogWarning("library", "frame cache: no frame of %s at %d s %d f", path.ToUtf8().c_str(),
                   time.seconds, time.frames);
        return {};
    }
    const QorVE::ComPtr<QorVE::QorVEMediaSample> sample(raw, QorVE::kAdopt);
    CDIBPtr frame;
    if (!CopyImageToDib(sample.Get(), frame))
        return {};
    // The engine may deliver any size; a frame that does not fit is fitted here.
    if (!FitWhenLarger(frame, box))
        return {};
    // Turning comes after fitting. A right angle swaps the sides, so 1920 x 1080 becomes 1080 x
    // 1920, which still lies within a square box. If the turn yields nothing, the unturned frame
    // is kept.
    if (rotation != 0) {
        CDIBPtr turned = RotateDIBByRightAngle(frame, rotation, nullptr, nullptr, 0, 1);
        if (turned)
            frame = std::move(turned);
    }
    if (frame->GetBitCount() != 32)
        frame = ConvertToAlphaFormat(frame);
    return frame;
}

CDIBPtr DecodeStillFrame(const CString& path, SIZE box) {
    const std::shared_ptr<Image> source = MakeSharedImageFromFile(path.GetString());
    CDIBPtr picture;
    if (!source || !source->Open() || !IsSupportedStillImage(path.GetString()) ||
        !LoadImageFileToDib(source, picture)) {
        LogWarning("library", "frame cache: still %s does not load", path.ToUtf8().c_str());
        return {};
    }
    CDIBPtr fitted;
    // Unlike video frames, stills go through FitImageWithin whatever their size.
    if (!FitImageWithin(picture, fitted, box))
        return {};
    // Both formats are passed on as they are, so readers of the cache cannot assume that a still
    // has 32 bits per pixel.
    const int format = fitted->GetPixelFormat();
    if (format == PF_BGRA32 || format == PF_RGBA64)
        return fitted;
    return ConvertToAlphaFormat(fitted);
}

} // namespace

CFrameCacheBudget ComputeMemoryBudget(double totalPhysicalBytes) {
    // Without a positive memory size the budget stays 0 bytes, which still selects the smallest
    // bucket count.
    CFrameCacheBudget budget;
    if (totalPhysicalBytes > 0) {
        // 1 GiB is 1024 MiB, so 2.4 / 32 = 0.075 and the budget is about 80.5 million bytes, which
        // selects 71861 buckets. At 4 GiB the quotient 0.0375 is raised to 0.07.
        const double fraction =
            std::clamp(2.4 / std::sqrt(totalPhysicalBytes / 1048576.0), 0.07, 0.32);
        budget.bytes = totalPhysicalBytes * fraction;
    }
    budget.buckets = budget.bytes < 50000000.0   ? 35933
                     : budget.bytes < 65000000.0 ? 50821
                     : budget.bytes < 90000000.0 ? 71861
                                                 : 143719;
    return budget;
}

CFrameCacheBudget ComputeMemoryBudget() {
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    // The share's floor of 7 % was meant for memory a 32-bit status could report: counted in
    // full on a large machine, each cache filled gigabytes with frames during ordinary use.
    return ComputeMemoryBudget(std::min(double(status.dwTotalPhys), kBudgetedPhysicalBytes));
}

CMediaFrameCacheManager::CMediaFrameCacheManager(QorVE::IQorVideoEngine* engine)
    : CMediaFrameCacheManager(engine, ComputeMemoryBudget()) {}

// A negative bucket count is raised to 0 before the unsigned conversion, which would otherwise
// make it enormous. The capacity starts as the same count, in frames, until SetCapacity sets
// another.
CMediaFrameCacheManager::CMediaFrameCacheManager(QorVE::IQorVideoEngine* engine,
                                                 const CFrameCacheBudget& budget)
    : m_engine(engine), m_budget(budget.bytes), m_buckets(std::size_t(std::max(budget.buckets, 0))),
      m_capacity(budget.buckets) {}

CMediaFrameCacheManager::~CMediaFrameCacheManager() {
    RemoveAll();
}

bool CMediaFrameCacheManager::Lookup(const CFrameKey& key) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_map.find(key.packed);
    // The map compares packed keys only, so the whole key is checked as well. An item whose frame
    // handle is empty counts as a miss.
    return found != m_map.end() && found->second->key == key && found->second->frame;
}

bool CMediaFrameCacheManager::GetFrame(const CFrameKey& key, CDIBPtr& out, int noDecode) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_map.find(key.packed);
        if (found != m_map.end() && found->second->key == key && found->second->frame) {
            out = found->second->frame;
            // Splicing moves the node without copying it, and the iterator stored in the map stays
            // valid.
            m_order.splice(m_order.end(), m_order, found->second);
            return true;
        }
    }
    if (!noDecode) {
        // The cache's own box is never written back: a copy goes to the decode.
        SIZE box = GetFrameBox();
        // The lock has to be free by now: with this cache as the main one, DecodeAndCache takes
        // the same non-recursive mutex in Lookup and Insert.
        const std::shared_ptr<CMediaFrameCacheManager> main = GetMainFrameCache();
        // The second call passes noDecode, which ends the recursion after one level whether or not
        // the frame is found.
        if (main && DecodeAndCache(*main, key, box) != kNotDecoded)
            return GetFrame(key, out, 1);
    }
    out.DropRef();
    return false;
}

bool CMediaFrameCacheManager::Insert(const CFrameKey& key, const CDIBPtr& frame) {
    std::lock_guard<std::mutex> hold(m_lock);
    try {
        const auto found = m_map.find(key.packed);
        if (found != m_map.end()) {
            // The key is overwritten too, since the item may have been filed for another id or
            // time with the same packed key.
            found->second->key = key;
            found->second->frame = frame;
            m_order.splice(m_order.end(), m_order, found->second);
            return true;
        }
        // With no room at all the newest frame still replaces the others: the caller that
        // decoded it is about to read it.
        const std::size_t room = std::size_t(std::max(m_capacity, 0));
        // Leaves one place free for the new item: 20 items with room for 20 evict 1. With a
        // capacity of 0, one held item gives 1 + 1 - 1 = 1 and an empty list gives 0, so the
        // unsigned sum does not wrap.
        if (m_order.size() >= room)
            EvictOldestLocked(m_order.size() + 1 - std::max<std::size_t>(room, 1));
        // Reserving while the map is empty means there are no entries to rehash.
        if (m_map.empty() && m_map.bucket_count() < m_buckets)
            m_map.reserve(m_buckets);
        m_order.push_back(CMediaFrameCacheItem{key, frame});
        try {
            m_map.emplace(key.packed, std::prev(m_order.end()));
        } catch (...) {
            // Takes the node back out when the map could not grow; otherwise the list would hold
            // an item that no lookup finds. The outer handler turns the exception into false.
            m_order.pop_back();
            throw;
        }
        return true;
    } catch (const std::bad_alloc&) {
        LogError("library", "frame cache: no memory for frame of media %d", key.mediaId);
        return false;
    }
}

void CMediaFrameCacheManager::SetCapacity(int frames) {
    std::lock_guard<std::mutex> hold(m_lock);
    const int count = int(m_order.size());
    // Lowering to 5 with 20 held evicts 15. A negative capacity evicts everything; it is stored as
    // given, and Insert reads it as 0.
    if (frames < m_capacity && frames < count)
        EvictOldestLocked(std::size_t(count - std::max(frames, 0)));
    m_capacity = frames;
}

int CMediaFrameCacheManager::GetCapacity() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_capacity;
}

std::size_t CMediaFrameCacheManager::GetBucketCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_map.bucket_count();
}

int CMediaFrameCacheManager::GetCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return int(m_order.size());
}

void CMediaFrameCacheManager::RemoveAll() {
    Order freed;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_map.clear();
        freed.swap(m_order);
    }
    // The frames are released outside the lock: the last handle of a buffer takes the image
    // factory's lock.
}

SIZE CMediaFrameCacheManager::GetFrameBox() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_frameBox;
}

void CMediaFrameCacheManager::SetFrameBox(SIZE box) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_frameBox = box;
}

void CMediaFrameCacheManager::EvictOldestLocked(std::size_t count) {
    for (; count > 0 && !m_order.empty(); --count) {
        // The map entry goes first because its key is read from the list node that pop_front
        // destroys.
        m_map.erase(m_order.front().key.packed);
        m_order.pop_front();
    }
}

int CMediaFrameCacheManager::DecodeAndCache(CMediaFrameCacheManager& cache, const CFrameKey& key,
                                            SIZE& box) {
    // Nothing is locked between this check and the Insert below, so two threads that miss the same
    // key may both decode it; the later Insert then replaces the earlier frame.
    if (cache.Lookup(key))
        return kAlreadyCached;
    CTDocument* const document = GetCurrentDocument();
    if (!document || key.mediaId < 0)
        return kNotDecoded;
    const CString path = document->GetMediaPathById(key.mediaId);
    if (path.IsEmpty())
        return kNotDecoded;
    CDIBPtr frame;
    switch (document->GetMediaTypeById(key.mediaId)) {
    case kMediaKindVideo:
        frame = DecodeVideoFrame(cache.m_engine, path, key.time, box,
                                 document->GetMediaRotationById(key.mediaId));
        break;
    case kMediaKindImage:
        frame = DecodeStillFrame(path, box);
        break;
    default:
        return kNotDecoded;
    }
    // An empty frame from either decoder stops here, so failures are not cached and a later
    // request tries again.
    if (!frame || !cache.Insert(key, frame))
        return kNotDecoded;
    // Written only on this path; with the other results the caller's box is unchanged.
    box = frame->GetSize();
    return kDecoded;
}
