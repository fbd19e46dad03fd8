// The Win32 face of named shared memory (CSharedMemory): CreateFileMapping over the paging file
// with a name, MapViewOfFile, UnmapViewOfFile. A view keeps its object alive after the mapping
// handle is closed, as on Windows.
#pragma once

#include "platform/win/KernelObject.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// Only named mappings of the paging file (file == INVALID_HANDLE_VALUE) exist here; anything
// else fails with ERROR_NOT_SUPPORTED. Opening an existing name succeeds with
// ERROR_ALREADY_EXISTS as the last error. The handle closes with CloseHandle.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
// The whole object from offset 0 (other offsets: ERROR_INVALID_PARAMETER); null for a handle
// that is no mapping.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID view);
