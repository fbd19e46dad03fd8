// Global memory blocks (GlobalAlloc and its kin), as packed DIBs and clipboard data use them.
// Blocks never move, so a locked address stays valid until the block is freed.
#pragma once

#include "platform/win/WinTypes.h"

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A new block of the given size, zeroed with GMEM_ZEROINIT; null when memory is short.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address; counts one lock. Null for a null handle.
LPVOID GlobalLock(HGLOBAL block);
// Drops one lock; TRUE while locks remain.
BOOL GlobalUnlock(HGLOBAL block);
// Frees the block; null on success, as on Windows.
HGLOBAL GlobalFree(HGLOBAL block);
// The size asked for at allocation; 0 for a null handle.
SIZE_T GlobalSize(HGLOBAL block);

// What GlobalMemoryStatus reports; only the total of physical memory is filled in here, the
// other fields are 0 (nothing in the programs reads them).
struct MEMORYSTATUS {
    DWORD dwLength = sizeof(MEMORYSTATUS);
    DWORD dwMemoryLoad = 0;
    SIZE_T dwTotalPhys = 0;
    SIZE_T dwAvailPhys = 0;
    SIZE_T dwTotalPageFile = 0;
    SIZE_T dwAvailPageFile = 0;
    SIZE_T dwTotalVirtual = 0;
    SIZE_T dwAvailVirtual = 0;
};

// The machine's installed physical memory in dwTotalPhys (the kernel's page count times the
// page size). A null status does nothing.
void GlobalMemoryStatus(MEMORYSTATUS* status);
