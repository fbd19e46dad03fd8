// The Win32 face of file mappings: named shared memory (CSharedMemory) over the paging file,
// and read-only views of regular files (CreateFileW, CreateFileMappingW, MapViewOfFile,
// UnmapViewOfFile over open, fstat and mmap). A view keeps its object alive after the mapping
// handle is closed, as on Windows.
#pragma once

#include "platform/win/KernelObject.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD FILE_SHARE_READ = 0x01;
constexpr DWORD FILE_SHARE_WRITE = 0x02;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD ERROR_FILE_INVALID = 1006;

// Opens an existing regular file for reading (GENERIC_READ with OPEN_EXISTING; anything else
// fails with ERROR_NOT_SUPPORTED). Sharing modes have no meaning here. A FIFO, a device or a
// folder is refused with ERROR_ACCESS_DENIED before it is opened, and the open never waits.
// INVALID_HANDLE_VALUE on failure; the handle closes with CloseHandle.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile);

// The size of a file of CreateFileW: the low 32 bits, the high ones in *high (when given);
// INVALID_FILE_SIZE with ERROR_INVALID_HANDLE for another handle.
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
DWORD GetFileSize(HANDLE file, LPDWORD high);

// With file == INVALID_HANDLE_VALUE: a named mapping of the paging file (opening an existing
// name succeeds with ERROR_ALREADY_EXISTS as the last error); a name is required. With a file
// of CreateFileW: an unnamed read-only mapping (PAGE_READONLY) of its first maximum-size bytes,
// 0 for the whole file; an empty file fails with ERROR_FILE_INVALID, a size past the end with
// ERROR_NOT_ENOUGH_MEMORY. The handle closes with CloseHandle.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
// A named mapping: the whole object from offset 0 (other offsets: ERROR_INVALID_PARAMETER). A
// file mapping: bytes from the offset (a multiple of 64 KiB, as on Windows), 0 for the rest of
// the mapping; read-only, a private copy of the file's pages. Null for a handle that is no
// mapping. Reading a page the file no longer has (it was shortened meanwhile) raises SIGBUS:
// read views only where a fault is caught (RunUnderCrashGuard).
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID view);

// Async-signal-safe, for the fault handlers: when address lies in a file view whose file has
// been shortened, the missing page is replaced by zeros, the view is marked and true is
// answered, so that the reader carries on instead of dying of SIGBUS.
bool CoverShortenedFileViewPage(const void* address);
// Whether a page of this file view had to be covered since it was mapped.
bool FileViewWasShortened(LPCVOID view);

// Tests only: file views larger than this many bytes fail as when the address space is short
// (0, the default: no limit).
void SetFileViewLimitForTesting(SIZE_T bytes);
