#include "imaging/PixelMemory.h"

#include <atomic>
#include <cstdlib>
#include <sys/mman.h>

namespace {
std::atomic<std::size_t> g_allocationLimit{0};
constexpr std::size_t kAlignment = 64;
// Blocks of whole frames and photographs: on 2 MB pages one fault maps what takes 512 faults
// on 4 KB pages, and a fresh block is written once through (a conversion's target).
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kLargeBlock = std::size_t(4) << 20;
} // namespace

BYTE* AllocatePixelMemory(std::size_t bytes) {
    const std::size_t limit = g_allocationLimit.load(std::memory_order_relaxed);
    if (limit != 0 && bytes > limit)
        return nullptr;
    if (bytes > static_cast<std::size_t>(-1) - kAlignment)
        return nullptr;
    if (bytes >= kLargeBlock && bytes <= static_cast<std::size_t>(-1) - kLargePage) {
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* block = std::aligned_alloc(kLargePage, rounded);
        if (block)
            madvise(block, rounded, MADV_HUGEPAGE); // a hint; refused, the block still serves
        return static_cast<BYTE*>(block);
    }
    const std::size_t rounded = ((bytes ? bytes : 1) + kAlignment - 1) / kAlignment * kAlignment;
    return static_cast<BYTE*>(std::aligned_alloc(kAlignment, rounded));
}

void FreePixelMemory(BYTE* block) {
    std::free(block);
}

void SetPixelAllocationLimitForTesting(std::size_t bytes) {
    g_allocationLimit.store(bytes, std::memory_order_relaxed);
}
