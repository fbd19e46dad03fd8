/*
 * Places a small header before each heap block and hands out the address just past it, so handle
 * and data address are the same pointer. The other calls step back from the handle to reach the
 * size and lock count, so they accept only handles from GlobalAlloc.
 */
#include "platform/win/GlobalMemory.h"

#include "platform/win/KeptBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// The record in front of every block; 16 bytes so that the data stays 16-byte aligned.
struct alignas(16) BlockHeader {
    SIZE_T size;
    LONG locks;
};
static_assert(sizeof(BlockHeader) == 16);

BlockHeader* HeaderOf(HGLOBAL block) {
    return static_cast<BlockHeader*>(block) - 1;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // Keeps the sum below from wrapping round to a tiny allocation. A request for 100 bytes takes
    // 116 and returns raw + 16.
    if (bytes > static_cast<SIZE_T>(-1) - sizeof(BlockHeader)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw = std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Whole pictures handed over in a block.
    if (bytes >= rfmem::kLargeBlock)
        rfmem::PreferLargePages(raw, sizeof(BlockHeader) + bytes);
    auto* header = new (raw) BlockHeader{bytes, 0};
    if (flags & GMEM_ZEROINIT)
        std::memset(header + 1, 0, bytes);
    return header + 1;
}

LPVOID GlobalLock(HGLOBAL block) {
    if (!block)
        return nullptr;
    ++HeaderOf(block)->locks;
    return block;
}

BOOL GlobalUnlock(HGLOBAL block) {
    if (!block)
        return FALSE;
    BlockHeader* header = HeaderOf(block);
    // The count stops at 0: from 2 locks the calls return TRUE, FALSE, then FALSE again.
    if (header->locks > 0)
        --header->locks;
    return header->locks > 0 ? TRUE : FALSE;
}

// The lock count is not consulted; a locked block is freed too.
HGLOBAL GlobalFree(HGLOBAL block) {
    if (block)
        std::free(HeaderOf(block));
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL block) {
    return block ? HeaderOf(block)->size : 0;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (status == nullptr)
        return;
    *status = MEMORYSTATUS();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure; the total then stays 0.
    if (pages > 0 && pageSize > 0)
        status->dwTotalPhys = SIZE_T(pages) * SIZE_T(pageSize);
}
