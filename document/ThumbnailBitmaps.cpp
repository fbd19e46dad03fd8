/*
 * Hands out one shared bitmap per frame key. The map holds weak pointers only, so a bitmap is
 * deleted when its last holder lets go, while its key stays until a later prune. Sharing and
 * counting both work under the one lock.
 */
#include "document/ThumbnailBitmaps.h"

#include "platform/mfc/WinGdi.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace {

using Key = std::tuple<std::int64_t, int, std::int64_t>;

struct Shared {
    std::mutex lock;
    std::map<Key, std::weak_ptr<const CThumbnailBitmap>> bitmaps;
    std::size_t pruneAt = 64; // keys of bitmaps no clip holds go when there are this many
};

Shared& TheShared() {
    // Never destroyed: clips may let their bitmaps go while the program ends.
    static Shared* const shared = new Shared;
    return *shared;
}

} // namespace

CThumbnailBitmap::~CThumbnailBitmap() {
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
}

std::shared_ptr<const CThumbnailBitmap> ShareThumbnailBitmap(const CFrameKey& key,
                                                             const std::function<HBITMAP()>& make) {
    Shared& shared = TheShared();
    const std::lock_guard hold(shared.lock);
    std::weak_ptr<const CThumbnailBitmap>& slot =
        shared.bitmaps[{key.packed, key.mediaId, key.time.Key()}];
    if (std::shared_ptr<const CThumbnailBitmap> held = slot.lock())
        return held;
    // Called with the lock held: no frame is made twice at once, but make must not call back into
    // these functions, as the mutex is not recursive.
    const HBITMAP bitmap = make();
    // The slot stays empty, so the next request tries again.
    if (!bitmap)
        return {};
    auto made = std::make_shared<const CThumbnailBitmap>(bitmap);
    slot = made;
    if (shared.bitmaps.size() >= shared.pruneAt) {
        std::erase_if(shared.bitmaps, [](const auto& entry) { return entry.second.expired(); });
        // Doubling keeps prunes rare: with 100 keys left, the next comes at 200.
        shared.pruneAt = std::max<std::size_t>(64, 2 * shared.bitmaps.size());
    }
    return made;
}

std::size_t CountThumbnailBitmaps() {
    Shared& shared = TheShared();
    const std::lock_guard hold(shared.lock);
    std::size_t held = 0;
    for (const auto& [key, bitmap] : shared.bitmaps)
        held += !bitmap.expired();
    return held;
}
