#include "imaging/PixelMemory.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<std::size_t> g_allocationLimit{0};
constexpr std::size_t kAlignment = 64;
} // namespace

BYTE* AllocatePixelMemory(std::size_t bytes) {
    const std::size_t limit = g_allocationLimit.load(std::memory_order_relaxed);
    if (limit != 0 && bytes > limit)
        return nullptr;
    if (bytes > static_cast<std::size_t>(-1) - kAlignment)
        return nullptr;
    const std::size_t rounded = ((bytes ? bytes : 1) + kAlignment - 1) / kAlignment * kAlignment;
    return static_cast<BYTE*>(std::aligned_alloc(kAlignment, rounded));
}

void FreePixelMemory(BYTE* block) {
    std::free(block);
}

void SetPixelAllocationLimitForTesting(std::size_t bytes) {
    g_allocationLimit.store(bytes, std::memory_order_relaxed);
}
