// File version records (GetFileVersionInfoSizeW / GetFileVersionInfoW / VerQueryValueW): a
// shared object of ours carries its VS_FIXEDFILEINFO in an ELF section of its own, stamped with
// RF_FILE_VERSION_RECORD, and the record is read from the file without loading it.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>

struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // kFixedFileInfoSignature
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS; // major << 16 | minor
    DWORD dwFileVersionLS; // build << 16 | revision
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionLS) == 12);

constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
// The section that holds the record.
#define RF_FILE_VERSION_SECTION ".rfversion"

// Stamps the file version of the shared object (or program) it is compiled into.
#define RF_FILE_VERSION_RECORD(major, minor, build, revision)                                      \
    extern "C" __attribute__((section(RF_FILE_VERSION_SECTION), used, visibility("hidden")))       \
    const VS_FIXEDFILEINFO rfFileVersionRecord = {kFixedFileInfoSignature,                         \
                                                  0x00010000,                                      \
                                                  ((DWORD)(major) << 16) | (DWORD)(minor),         \
                                                  ((DWORD)(build) << 16) | (DWORD)(revision),      \
                                                  ((DWORD)(major) << 16) | (DWORD)(minor),         \
                                                  ((DWORD)(build) << 16) | (DWORD)(revision),      \
                                                  0x3F,                                            \
                                                  0,                                               \
                                                  0x00040004,                                      \
                                                  2,                                               \
                                                  0,                                               \
                                                  0,                                               \
                                                  0}

// The size of the file's version block, 0 (with the last error set) when the file has none or
// cannot be read.
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
// Copies the version block (at most `size` bytes) into `data`.
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
// Only the root block "\" exists: the VS_FIXEDFILEINFO at the start of the data, when its
// signature is there.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
