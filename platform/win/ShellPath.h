// The shell's path helpers (PathFileExists, PathFindExtension, ...). Every one that splits a
// folder from a name accepts both '/' and '\'; those that add a separator add '/'.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

// TRUE when a file or folder exists at the path.
BOOL PathFileExistsW(LPCWSTR path);

// The last name in the path: what follows the last separator that is not the final character
// ("a/b/" gives "b/", as on Windows). Points into `path`.
LPWSTR PathFindFileNameW(LPCWSTR path);

// The extension of the last name, from its last '.', or the terminating null when it has none.
// Points into `path`.
LPWSTR PathFindExtensionW(LPCWSTR path);

// Cuts the last name and its separator off ("/a/b.txt" -> "/a", "/b.txt" -> "/", "b.txt" -> "").
// FALSE when nothing was removed.
BOOL PathRemoveFileSpecW(LPWSTR path);

// Appends `more` to `path` (a buffer of MAX_PATH) with one separator between them; separators at
// the start of `more` are dropped. FALSE, with `path` unchanged, when the result would not fit.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);

inline BOOL PathFileExists(LPCWSTR path) {
    return PathFileExistsW(path);
}
inline LPWSTR PathFindFileName(LPCWSTR path) {
    return PathFindFileNameW(path);
}
inline LPWSTR PathFindExtension(LPCWSTR path) {
    return PathFindExtensionW(path);
}
inline BOOL PathRemoveFileSpec(LPWSTR path) {
    return PathRemoveFileSpecW(path);
}
inline BOOL PathAppend(LPWSTR path, LPCWSTR more) {
    return PathAppendW(path, more);
}

// The type name the shell gives a normal file of this name, without opening it. Linux has no
// shell type names, so it is "<EXT> File" with the upper-cased extension; empty without one.
CString GetFileTypeName(const CString& path);
