// Ways of using the C heap that leave it holding pages nothing uses, and what it holds.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace rftest {

// Bytes the C heap holds from the system: its arenas and its mapped blocks.
inline std::size_t HeapHeldBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.arena + info.hblkhd;
}

// A large block taken and freed again while a small block made after it stays: the heap's
// bytes held after it above those held before, none when large blocks are mapped for themselves.
inline std::size_t HeldAfterALargeBlockIsFreed() {
    constexpr std::size_t kLarge = std::size_t(8) << 20;
    const auto touch = [](void* p) {
        std::memset(p, 1, kLarge);
        asm volatile("" : : "r"(p) : "memory"); // the compiler may not drop the block
    };
    // Freed once: a heap left to itself raises its mapping threshold above this size.
    void* first = std::malloc(kLarge);
    touch(first);
    std::free(first);
    const std::size_t before = HeapHeldBytes();
    void* block = std::malloc(kLarge);
    touch(block);
    void* small = std::malloc(64);
    asm volatile("" : : "r"(small) : "memory");
    std::free(block);
    const std::size_t after = HeapHeldBytes();
    std::free(small);
    return after > before ? after - before : 0;
}

// The process's resident bytes.
inline std::size_t ResidentBytes() {
    std::size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Blocks below the mapping threshold, written and freed, with the one made after them still
// held: the heap keeps their pages resident in its arena until it is told to give free pages
// back. The held block goes with the object.
class FreedBlocksBelowAHeldOne {
public:
    explicit FreedBlocksBelowAHeldOne(std::size_t bytes) {
        constexpr std::size_t kBlock = std::size_t(64) << 10;
        std::vector<void*> blocks;
        for (std::size_t made = 0; made < bytes; made += kBlock) {
            void* block = std::malloc(kBlock);
            std::memset(block, 1, kBlock);
            asm volatile("" : : "r"(block) : "memory");
            blocks.push_back(block);
        }
        m_held = blocks.back();
        blocks.pop_back();
        for (void* block : blocks)
            std::free(block);
    }
    ~FreedBlocksBelowAHeldOne() { std::free(m_held); }
    FreedBlocksBelowAHeldOne(const FreedBlocksBelowAHeldOne&) = delete;
    FreedBlocksBelowAHeldOne& operator=(const FreedBlocksBelowAHeldOne&) = delete;

private:
    void* m_held = nullptr;
};

} // namespace rftest
