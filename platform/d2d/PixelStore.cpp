#include "platform/d2d/PixelStore.h"

#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rfd2d {

namespace {

// Smaller stores come from the allocator's own free lists cheaply.
constexpr std::size_t kPooledFrom = std::size_t(256) << 10;
// Enough for the frames of a few views and a render at 4K, not more.
constexpr std::size_t kKeptLimit = std::size_t(512) << 20;
constexpr std::align_val_t kAlign{64};

class StorePool {
public:
    unsigned char* Take(std::size_t bytes) {
        if (bytes >= kPooledFrom) {
            std::lock_guard lock(m_lock);
            auto it = m_free.find(bytes);
            if (it != m_free.end() && !it->second.empty()) {
                unsigned char* p = it->second.back();
                it->second.pop_back();
                m_kept -= bytes;
                return p;
            }
        }
        return static_cast<unsigned char*>(::operator new(bytes, kAlign));
    }
    void Give(unsigned char* p, std::size_t bytes) {
        if (bytes >= kPooledFrom) {
            std::lock_guard lock(m_lock);
            if (m_kept + bytes <= kKeptLimit) {
                m_free[bytes].push_back(p);
                m_kept += bytes;
                return;
            }
        }
        ::operator delete(p, kAlign);
    }
    std::size_t Kept() {
        std::lock_guard lock(m_lock);
        return m_kept;
    }
    ~StorePool() {
        for (auto& [bytes, stores] : m_free)
            for (unsigned char* p : stores)
                ::operator delete(p, kAlign);
    }

private:
    std::mutex m_lock;
    std::unordered_map<std::size_t, std::vector<unsigned char*>> m_free;
    std::size_t m_kept = 0;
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
