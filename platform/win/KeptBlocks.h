// Blocks of memory for pixels, shared by the engine's pictures, the imaging buffers and the
// Direct2D bitmaps. Large blocks handed back are kept and handed out again for the same size:
// a fresh block from the system costs a page fault and a zeroing per page, which for the
// frames a render makes and drops every 30th of a second came to more than the drawing itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace rfmem {

// A 64-byte-aligned block of `bytes` (at least 1) of undefined content, a kept one of the
// same size when there is one; null when memory is short. Any thread.
unsigned char* TakeBlock(std::size_t bytes);
// As TakeBlock; `zeroed` tells whether every byte is known to be 0 (a block fresh from the
// system), so that a caller needing a cleared block clears only a reused one.
unsigned char* TakeBlock(std::size_t bytes, bool& zeroed);

// Hands back a block from TakeBlock (null is ignored). Large blocks are kept, the ones given
// back longest ago going first beyond a bound; small ones go back to the system. Any thread.
void GiveBlock(unsigned char* block);

// The bytes kept for reuse now (for tests).
std::size_t KeptBytes();

// Gives every kept block back to the system (for tests that start from a pool keeping nothing).
void ReleaseKeptBlocks();

// Blocks from this many bytes on are kept.
constexpr std::size_t kKeptFrom = std::size_t(256) << 10;

// Whole frames and photographs: on 2 MB pages one fault maps what takes 512 on 4 KB pages.
constexpr std::size_t kLargePage = std::size_t(2) << 20;
// Blocks from this many bytes on are put on 2 MB pages.
constexpr std::size_t kLargeBlock = std::size_t(4) << 20;

// Asks for 2 MB pages over the ones wholly inside [start, start + bytes); a hint the system may
// refuse, the memory serving either way. Inline: the decoder modules link the global memory
// without the kept blocks.
inline void PreferLargePages(void* start, std::size_t bytes) {
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t from = (first + kLargePage - 1) / kLargePage * kLargePage;
    const std::uintptr_t to = (first + bytes) / kLargePage * kLargePage;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace rfmem
