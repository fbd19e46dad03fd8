// Path, string and file helpers of both programs. Paths are wide; both '/' and '\' separate a
// folder from a name, and '/' is what these helpers put between the parts.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

// Creates every missing folder of the path, each with mode 0777 less the umask, and stops at
// the first that cannot be made (returning false; those made before stay). A path that begins
// with two separators names a server first ("\\server\share\a"): that prefix is never tested or
// created. A component ending in ':' (a drive) is never tested either. A component that exists
// as a file counts as existing. Paths of 264 characters or more are refused. Any thread.
bool CreateFolderTree(const wchar_t* path);

// The folder before the last separator (without it) and the name after it; a path without a
// separator is all name, with an empty folder. Both outputs are cleared first.
void SplitPathAtSeparator(const wchar_t* path, CString& folder, CString& file);

// `destination` (MAX_PATH characters) receives the path, then, when given, the part appended
// with one separator between them. Nothing is done without a destination or path, or when the
// path does not fit (a log line says so).
void CopyAndAppendPath(wchar_t* destination, const wchar_t* path, const wchar_t* part);

// `destination` (MAX_PATH characters, or `path` itself) receives the path without its last name
// and separator. False when nothing was removed, or when the path does not fit.
bool GetPathFolder(const wchar_t* path, wchar_t* destination);

// The file name's extension from its last dot (a dot in a folder name does not count),
// lower-cased; "" when the name has none.
CString LowerExtension(const CString& path);

// A new terminated copy made with new[] (the caller frees it with delete[]); null gives "".
char* DuplicateNarrowString(const char* text);
wchar_t* DuplicateWideString(const wchar_t* text);

// For an existing file that can be opened for reading: its last-write time and size (either
// output may be null), and true. False for a missing or unreadable file or a folder.
bool GetFileTimeAndSize(const wchar_t* path, FILETIME* lastWriteTime, ULONGLONG* size);
