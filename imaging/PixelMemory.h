// The allocator of pixel blocks. Every depth gets 64-byte-aligned blocks, which meets the
// 16-byte rule of 32-bit rows and lets row loops vectorise; blocks handed to a buffer as its
// own memory must come from here.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <memory>

// A block of at least one byte; null when memory is short or the test limit is exceeded.
BYTE* AllocatePixelMemory(std::size_t bytes);
// As AllocatePixelMemory; `zeroed` tells whether every byte is known to be 0 already.
BYTE* AllocatePixelMemory(std::size_t bytes, bool& zeroed);
void FreePixelMemory(BYTE* block);

struct PixelMemoryDeleter {
    void operator()(BYTE* block) const { FreePixelMemory(block); }
};
using PixelMemoryPtr = std::unique_ptr<BYTE, PixelMemoryDeleter>;

// Tests make allocations above this many bytes fail; 0 removes the limit.
void SetPixelAllocationLimitForTesting(std::size_t bytes);
