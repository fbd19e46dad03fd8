// Finding files by pattern (FindFirstFileW / FindNextFileW / FindClose over readdir), the file
// title of a path, and the process error mode. A pattern is a folder and a last name that may
// hold '*' and '?'; the name matches without regard to case, as on Windows. Entries come in the
// file system's order, folders included, "." and ".." left out.
#pragma once

#include "platform/win/WinTypes.h"

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    wchar_t cFileName[MAX_PATH];
};

// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no match) or ERROR_PATH_NOT_FOUND (no
// folder). An entry whose name does not fit MAX_PATH is skipped.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
// FALSE with ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// The last name of the path without its extension, into `buffer` of `capacity` characters:
// 0 on success, the size needed (with the terminator) when it does not fit, -1 for an empty
// path or one that ends in a separator.
short GetFileTitleW(LPCWSTR path, LPWSTR buffer, WORD capacity);

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
// Keeps the mode and returns the one before; Linux shows no critical-error boxes anyway.
UINT SetErrorMode(UINT mode);
