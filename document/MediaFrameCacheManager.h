// CMediaFrameCacheManager: decoded frames of media-bin files, least recently used first out,
// with a capacity that the machine's memory sets.
#pragma once

#include "document/FrameCacheKey.h"
#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

namespace QorVE {
class IQorVideoEngine;
}

// What ComputeMemoryBudget gives: the bytes the cache may use and the bucket count it starts
// its map (and its capacity) with.
struct CFrameCacheBudget {
    double bytes = 0;
    int buckets = 0;
};

// fraction = 2.4 / sqrt(total MiB), kept within 0.07 .. 0.32; budget = total x fraction.
// Buckets 35933 below 50,000,000 bytes of budget, 50821 below 65,000,000, 71861 below
// 90,000,000, else 143719.
CFrameCacheBudget ComputeMemoryBudget(double totalPhysicalBytes);
// The most physical memory a budget counts: 4 GiB, a budget of about 301 MB per cache.
inline constexpr double kBudgetedPhysicalBytes = 4096.0 * 1048576.0;
// The same for this machine's physical memory (GlobalMemoryStatus), counted up to
// kBudgetedPhysicalBytes.
CFrameCacheBudget ComputeMemoryBudget();

// One cached frame. The cache owns it; its picture is a counted handle, so a copy handed out
// outlives the item's eviction.
struct CMediaFrameCacheItem {
    CFrameKey key;
    CDIBPtr frame;
};

// Every operation takes the cache's lock, which guards the map, the order list and the items;
// any thread may call them. DecodeAndCache decodes without the lock.
class CMediaFrameCacheManager {
public:
    // engine: the instance whose player service decodes video frames (not owned; it lives for
    // the whole run). Null decodes no video. The budget is this machine's.
    explicit CMediaFrameCacheManager(QorVE::IQorVideoEngine* engine);
    CMediaFrameCacheManager(QorVE::IQorVideoEngine* engine, const CFrameCacheBudget& budget);
    ~CMediaFrameCacheManager();
    CMediaFrameCacheManager(const CMediaFrameCacheManager&) = delete;
    CMediaFrameCacheManager& operator=(const CMediaFrameCacheManager&) = delete;

    // True when a frame is stored for the key (same packed key, media id and time). The order
    // is not touched.
    bool Lookup(const CFrameKey& key) const;
    // A hit copies the frame handle into out, makes the item the most recently used and
    // answers true. A miss with noDecode clear decodes through the main frame's cache
    // (GetMainFrameCache) into a copy of this cache's box, and asks again without decoding;
    // otherwise out is emptied and the answer is false.
    bool GetFrame(const CFrameKey& key, CDIBPtr& out, int noDecode);
    // Stores the frame: an item under the key is replaced and becomes the most recently used;
    // else, with the cache full, the least recently used item goes first (a cache without room
    // keeps just the newest). An item filed under the same packed key for another id or time
    // is replaced too. False when memory for the item could not be had.
    bool Insert(const CFrameKey& key, const CDIBPtr& frame);
    // Lowering below the number cached evicts the oldest at once; raising evicts nothing.
    void SetCapacity(int frames);
    int GetCapacity() const;
    int GetCount() const;
    // The hash table's slots: none until the first frame is stored, then at least the
    // budget's bucket count (a table of 143,719 slots is over a megabyte, and most caches of a
    // session never hold a frame).
    std::size_t GetBucketCount() const;
    // Frees every item (their frame handles dropped).
    void RemoveAll();

    double GetMemoryBudget() const { return m_budget; }
    // The size frames are fitted into: {512, 512} until the owner sets it.
    SIZE GetFrameBox() const;
    void SetFrameBox(SIZE box);
    QorVE::IQorVideoEngine* GetDecodeEngine() const { return m_engine; }

    enum DecodeResult : int { kNotDecoded = 0, kAlreadyCached = 1, kDecoded = 2 };
    // Decodes the frame the key names from the current document's media item and stores it:
    // video through the player service of the cache's engine, stills through the image
    // plug-ins, fitted into box, turned by the item's rotation, with an alpha channel. With
    // kDecoded, box holds the stored frame's size. Sound, unknown ids and failures give
    // kNotDecoded and store nothing. Runs on the caller's thread and blocks while decoding.
    static int DecodeAndCache(CMediaFrameCacheManager& cache, const CFrameKey& key, SIZE& box);

private:
    using Order = std::list<CMediaFrameCacheItem>;

    // Caller holds m_lock.
    void EvictOldestLocked(std::size_t count);

    QorVE::IQorVideoEngine* const m_engine; // not owned
    const double m_budget;
    mutable std::mutex m_lock;
    // Least recently used at the front. The map files each item's place in the list under its
    // packed key, so that lookups are hashed and eviction is constant-time.
    Order m_order;
    std::unordered_map<std::int64_t, Order::iterator> m_map;
    const std::size_t m_buckets;
    int m_capacity;
    SIZE m_frameBox{512, 512};
};
