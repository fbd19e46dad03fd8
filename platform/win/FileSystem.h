// Files and folders on disk, as the Win32 calls see them: attributes, folder creation, size and
// last-write time. Paths are native ('/'), wide here and UTF-8 on disk.
#pragma once

#include "platform/win/KernelObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_DISK_FULL = 112;

// The Win32 error that stands for a C library errno value (ERROR_ACCESS_DENIED for EACCES, ...).
DWORD Win32ErrorFromErrno(int error);

// FILE_ATTRIBUTE_DIRECTORY for a folder; for a file FILE_ATTRIBUTE_NORMAL, or
// FILE_ATTRIBUTE_READONLY when its owner may not write it. INVALID_FILE_ATTRIBUTES with
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND / ERROR_ACCESS_DENIED when it cannot be read.
DWORD GetFileAttributesW(LPCWSTR path);
inline DWORD GetFileAttributes(LPCWSTR path) {
    return GetFileAttributesW(path);
}

// Creates one folder; its parent must exist. FALSE with ERROR_ALREADY_EXISTS or
// ERROR_PATH_NOT_FOUND (or another mapped error).
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
inline BOOL CreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    return CreateDirectoryW(path, attributes);
}

// Creates the folder with every missing parent. ERROR_SUCCESS; ERROR_ALREADY_EXISTS when the
// folder was there; ERROR_FILE_EXISTS when a file has its name; ERROR_BAD_PATHNAME for a
// relative path; ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED when a level cannot be made.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* attributes);
int SHCreateDirectory(HWND owner, LPCWSTR path);

struct FileStatus {
    bool isDirectory;
    ULONGLONG size;                // bytes; 0 for a folder
    std::int64_t lastWriteSeconds; // since 1970-01-01 UTC
    FILETIME lastWriteTime;        // 100 ns units since 1601-01-01 UTC, as Windows keeps it
};

// Size and last-write time of an existing file or folder; nothing when it cannot be read.
std::optional<FileStatus> GetFileStatus(std::wstring_view path);

// Whether the file system holding path (an existing file or folder, UTF-8) has less than
// neededBytes free for this user, so that a write of that size there fails for want of room.
// False when it cannot be told.
bool IsDiskFull(const std::string& path, std::uint64_t neededBytes);
