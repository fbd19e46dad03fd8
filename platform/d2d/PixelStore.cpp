#include "platform/d2d/PixelStore.h"

#include <deque>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>

namespace rfd2d {

namespace {

// Smaller stores come from the allocator's own free lists cheaply.
constexpr std::size_t kPooledFrom = std::size_t(256) << 10;
// Enough for the frames of a few views and a render at 4K; the stores given back longest ago go
// first beyond it, so that sizes no longer drawn do not stay.
constexpr std::size_t kKeptLimit = std::size_t(256) << 20;
constexpr std::align_val_t kAlign{64};

class StorePool {
public:
    unsigned char* Take(std::size_t bytes) {
        if (bytes >= kPooledFrom) {
            std::lock_guard lock(m_lock);
            for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it)
                if (it->bytes == bytes) {
                    unsigned char* p = it->data;
                    m_kept.erase(std::next(it).base());
                    m_keptBytes -= bytes;
                    return p;
                }
        }
        return static_cast<unsigned char*>(::operator new(bytes, kAlign));
    }
    void Give(unsigned char* p, std::size_t bytes) {
        if (bytes < kPooledFrom || bytes > kKeptLimit) {
            ::operator delete(p, kAlign);
            return;
        }
        std::lock_guard lock(m_lock);
        m_kept.push_back({p, bytes});
        m_keptBytes += bytes;
        while (m_keptBytes > kKeptLimit) {
            ::operator delete(m_kept.front().data, kAlign);
            m_keptBytes -= m_kept.front().bytes;
            m_kept.pop_front();
        }
    }
    std::size_t Kept() {
        std::lock_guard lock(m_lock);
        return m_keptBytes;
    }

private:
    struct Store {
        unsigned char* data;
        std::size_t bytes;
    };
    std::mutex m_lock;
    std::deque<Store> m_kept; // the last given back last
    std::size_t m_keptBytes = 0;
};

StorePool& Pool() {
    // Never destroyed: bitmaps held by other static objects may still give their stores back.
    static StorePool* pool = new StorePool;
    return *pool;
}

} // namespace

PixelStore::PixelStore(std::size_t bytes) : data_(Pool().Take(bytes)), size_(bytes) {}

PixelStore::~PixelStore() {
    Release();
}

PixelStore::PixelStore(PixelStore&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PixelStore& PixelStore::operator=(PixelStore&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PixelStore::Release() {
    if (data_)
        Pool().Give(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

std::size_t PixelStore::KeptBytes() {
    return Pool().Kept();
}

} // namespace rfd2d
