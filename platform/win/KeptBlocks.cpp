#include "platform/win/KeptBlocks.h"

#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <sys/mman.h>
#include <unordered_map>

namespace rfmem {
namespace {

constexpr std::size_t kAlignment = 64;
// Enough for the frames of a few views and a render at 4K; sizes no longer drawn do not stay.
constexpr std::size_t kKeptLimit = std::size_t(256) << 20;
// Whole frames and photographs: on 2 MB pages one fault maps what takes 512 on 4 KB pages.
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kLargeBlock = std::size_t(4) << 20;

unsigned char* Allocate(std::size_t bytes) {
    if (bytes >= kLargeBlock && bytes <= static_cast<std::size_t>(-1) - kLargePage) {
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* block = std::aligned_alloc(kLargePage, rounded);
        if (block)
            madvise(block, rounded, MADV_HUGEPAGE); // a hint; refused, the block still serves
        return static_cast<unsigned char*>(block);
    }
    if (bytes > static_cast<std::size_t>(-1) - kAlignment)
        return nullptr;
    const std::size_t rounded = ((bytes ? bytes : 1) + kAlignment - 1) / kAlignment * kAlignment;
    return static_cast<unsigned char*>(std::aligned_alloc(kAlignment, rounded));
}

class BlockPool {
public:
    unsigned char* Take(std::size_t bytes) {
        if (bytes < kKeptFrom)
            return Allocate(bytes);
        {
            std::lock_guard lock(m_lock);
            // The most recently given back first: its pages are the likeliest still cached.
            for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it)
                if (it->bytes == bytes) {
                    unsigned char* p = it->data;
                    m_kept.erase(std::next(it).base());
                    m_keptBytes -= bytes;
                    m_lent.emplace(p, bytes);
                    return p;
                }
        }
        unsigned char* p = Allocate(bytes);
        if (p) {
            std::lock_guard lock(m_lock);
            m_lent.emplace(p, bytes);
        }
        return p;
    }
    void Give(unsigned char* p) {
        if (!p)
            return;
        std::lock_guard lock(m_lock);
        const auto lent = m_lent.find(p);
        if (lent == m_lent.end() || lent->second > kKeptLimit) {
            if (lent != m_lent.end())
                m_lent.erase(lent);
            std::free(p);
            return;
        }
        m_kept.push_back({p, lent->second});
        m_keptBytes += lent->second;
        m_lent.erase(lent);
        while (m_keptBytes > kKeptLimit) {
            std::free(m_kept.front().data);
            m_keptBytes -= m_kept.front().bytes;
            m_kept.pop_front();
        }
    }
    std::size_t Kept() {
        std::lock_guard lock(m_lock);
        return m_keptBytes;
    }

private:
    struct Block {
        unsigned char* data;
        std::size_t bytes;
    };
    std::mutex m_lock;
    std::deque<Block> m_kept; // the last given back last
    std::size_t m_keptBytes = 0;
    // The sizes of the large blocks out on loan, by address.
    std::unordered_map<unsigned char*, std::size_t> m_lent;
};

BlockPool& Pool() {
    // Never destroyed: blocks held by other static objects may still come back.
    static BlockPool* pool = new BlockPool;
    return *pool;
}

} // namespace

unsigned char* TakeBlock(std::size_t bytes) {
    return Pool().Take(bytes);
}

void GiveBlock(unsigned char* block) {
    Pool().Give(block);
}

std::size_t KeptBytes() {
    return Pool().Kept();
}

} // namespace rfmem
