#include "imaging/PixelMemory.h"

#include "platform/win/KeptBlocks.h"

#include <atomic>

namespace {
std::atomic<std::size_t> g_allocationLimit{0};
} // namespace

// Blocks come from the shared pool, so a frame-sized buffer made and dropped per frame reuses
// the pages of the last one instead of faulting fresh ones in.
BYTE* AllocatePixelMemory(std::size_t bytes) {
    bool zeroed = false;
    return AllocatePixelMemory(bytes, zeroed);
}

BYTE* AllocatePixelMemory(std::size_t bytes, bool& zeroed) {
    zeroed = false;
    const std::size_t limit = g_allocationLimit.load(std::memory_order_relaxed);
    if (limit != 0 && bytes > limit)
        return nullptr;
    return rfmem::TakeBlock(bytes, zeroed);
}

void FreePixelMemory(BYTE* block) {
    rfmem::GiveBlock(block);
}

void SetPixelAllocationLimitForTesting(std::size_t bytes) {
    g_allocationLimit.store(bytes, std::memory_order_relaxed);
}
