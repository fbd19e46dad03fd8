#include "platform/win/GlobalMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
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

// Whole pictures handed over in a block: on 2 MB pages one fault maps what takes 512 on 4 KB
// pages. Only the 2 MB pages wholly inside the block are asked for; a hint the system may refuse.
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr SIZE_T kLargeBlock = SIZE_T(4) << 20;

void PreferLargePages(void* raw, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t first = (start + kLargePage - 1) / kLargePage * kLargePage;
    const std::uintptr_t end = (start + bytes) / kLargePage * kLargePage;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > static_cast<SIZE_T>(-1) - sizeof(BlockHeader)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw = std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bytes >= kLargeBlock)
        PreferLargePages(raw, sizeof(BlockHeader) + bytes);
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
    if (header->locks > 0)
        --header->locks;
    return header->locks > 0 ? TRUE : FALSE;
}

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
    if (pages > 0 && pageSize > 0)
        status->dwTotalPhys = SIZE_T(pages) * SIZE_T(pageSize);
}
