#include "platform/win/KeptBlocks.h"

#include <cstdint>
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
constexpr std::size_t kPage = 4096;

// What a block of kept size takes from the system: whole pages, or whole 2 MB pages for a
// large block.
std::size_t MappedBytes(std::size_t bytes) {
    const std::size_t unit = bytes >= kLargeBlock ? kLargePage : kPage;
    return (bytes + unit - 1) / unit * unit;
}

// Blocks of kept size are mapped from the system and unmapped when they go: from the C heap,
// frames made on the decoding threads and dropped on others left their arenas holding pages
// that the resident size never gave back.
unsigned char* Map(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - 2 * kLargePage)
        return nullptr;
    const std::size_t size = MappedBytes(bytes);
    const std::size_t slack = bytes >= kLargeBlock ? kLargePage : 0;
    void* mapped =
        mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<unsigned char*>(mapped);
    if (slack) {
        // Aligned to a 2 MB page, the unused head and tail handed back at once.
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        auto* aligned =
            reinterpret_cast<unsigned char*>((address + kLargePage - 1) / kLargePage * kLargePage);
        if (aligned > start)
            munmap(start, std::size_t(aligned - start));
        if (const std::size_t tail = slack - std::size_t(aligned - start))
            munmap(aligned + size, tail);
        start = aligned;
        PreferLargePages(start, size);
    }
    return start;
}

void Unmap(unsigned char* block, std::size_t bytes) {
    munmap(block, MappedBytes(bytes));
}

unsigned char* Allocate(std::size_t bytes) {
    if (bytes >= kKeptFrom)
        return Map(bytes);
    const std::size_t rounded = ((bytes ? bytes : 1) + kAlignment - 1) / kAlignment * kAlignment;
    return static_cast<unsigned char*>(std::aligned_alloc(kAlignment, rounded));
}

class BlockPool {
public:
    unsigned char* Take(std::size_t bytes, bool& zeroed) {
        zeroed = false;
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
            if (unsigned char* p = SplitKept(bytes))
                return p;
        }
        unsigned char* p = Allocate(bytes);
        if (p) {
            std::lock_guard lock(m_lock);
            m_lent.emplace(p, bytes);
            zeroed = true; // fresh anonymous pages
        }
        return p;
    }
    void Give(unsigned char* p) {
        if (!p)
            return;
        std::lock_guard lock(m_lock);
        const auto lent = m_lent.find(p);
        if (lent == m_lent.end()) {
            std::free(p);
            return;
        }
        const std::size_t bytes = lent->second;
        m_lent.erase(lent);
        if (bytes > kKeptLimit) {
            Unmap(p, bytes);
            return;
        }
        m_kept.push_back({p, bytes});
        m_keptBytes += bytes;
        while (m_keptBytes > kKeptLimit) {
            Unmap(m_kept.front().data, m_kept.front().bytes);
            m_keptBytes -= m_kept.front().bytes;
            m_kept.pop_front();
        }
    }
    std::size_t Kept() {
        std::lock_guard lock(m_lock);
        return m_keptBytes;
    }
    void ReleaseKept() {
        std::lock_guard lock(m_lock);
        for (const Block& block : m_kept)
            Unmap(block.data, block.bytes);
        m_kept.clear();
        m_keptBytes = 0;
    }

private:
    struct Block {
        unsigned char* data;
        std::size_t bytes;
    };

    // A large block asked for when none of its size is kept is a kept one of the same 2 MB
    // pages, or is cut from the head of a kept one with room for it and for a large block more,
    // the rest staying kept: a photograph's stages use pictures and planes of different sizes
    // one after another, and every fresh 2 MB page costs a fault and a clearing. Null when no
    // kept block serves. Under the lock.
    unsigned char* SplitKept(std::size_t bytes) {
        if (bytes < kLargeBlock)
            return nullptr;
        const std::size_t taken = MappedBytes(bytes);
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            if (it->bytes < kLargeBlock)
                continue;
            const std::size_t mapped = MappedBytes(it->bytes);
            if (mapped != taken && mapped < taken + kLargeBlock)
                continue;
            unsigned char* p = it->data;
            m_keptBytes -= it->bytes;
            m_lent.emplace(p, bytes);
            if (mapped == taken) {
                m_kept.erase(std::next(it).base());
                return p;
            }
            // The rest is whole 2 MB pages, so its size is its mapping's.
            it->data = p + taken;
            it->bytes = mapped - taken;
            m_keptBytes += it->bytes;
            return p;
        }
        return nullptr;
    }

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
    bool zeroed = false;
    return Pool().Take(bytes, zeroed);
}

unsigned char* TakeBlock(std::size_t bytes, bool& zeroed) {
    return Pool().Take(bytes, zeroed);
}

void GiveBlock(unsigned char* block) {
    Pool().Give(block);
}

std::size_t KeptBytes() {
    return Pool().Kept();
}

void ReleaseKeptBlocks() {
    Pool().ReleaseKept();
}

} // namespace rfmem
