/*
 * Tests, splits and joins paths held in the caller's wide strings. The finding helpers return
 * pointers into that text, and the cutting and appending ones edit it in place, so results last
 * only as long as the buffer. GetFileTypeName builds on PathFindExtensionW.
 */
#include "platform/win/ShellPath.h"

#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"

#include <cwchar>
#include <string_view>
#include <sys/stat.h>

BOOL PathFileExistsW(LPCWSTR path) {
    if (!path || !*path)
        return FALSE;
    struct stat status {};
    // stat follows symbolic links, so a link to a missing target gives FALSE, as any other stat
    // failure does.
    return ::stat(NativePath(path).c_str(), &status) == 0 ? TRUE : FALSE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
    if (!path)
        return nullptr;
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p; ++p)
        if (IsPathSeparator(*p) && p[1] && !IsPathSeparator(p[1]))
            name = p + 1;
    // Windows hands back a writable pointer into the caller's text.
    return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
    if (!path)
        return nullptr;
    LPCWSTR dot = nullptr;
    LPCWSTR p = path;
    // A separator forgets earlier dots: "a.b/c" ends at the terminator, while "a.tar.gz" gives
    // ".gz".
    for (; *p; ++p) {
        if (IsPathSeparator(*p))
            dot = nullptr;
        else if (*p == L'.')
            dot = p;
    }
    return const_cast<LPWSTR>(dot ? dot : p);
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
    if (!path || !*path)
        return FALSE;
    const std::size_t separator = FindLastPathSeparator(path);
    if (separator == std::wstring_view::npos) {
        path[0] = L'\0';
        return TRUE;
    }
    if (separator == 0) {
        // The root stays.
        if (path[1] == L'\0')
            return FALSE;
        path[1] = L'\0';
        return TRUE;
    }
    path[separator] = L'\0';
    return TRUE;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
    if (!path || !more)
        return FALSE;
    while (IsPathSeparator(*more))
        ++more;
    const std::size_t length = std::wcslen(path);
    const std::size_t moreLength = std::wcslen(more);
    if (moreLength == 0)
        return TRUE;
    const bool needsSeparator = length > 0 && !IsPathSeparator(path[length - 1]);
    const std::size_t total = length + (needsSeparator ? 1 : 0) + moreLength;
    // total leaves out the terminator, so it must stay below MAX_PATH: "/a" and "b" make 2 + 1 + 1
    // = 4 and need a fifth place.
    if (total >= static_cast<std::size_t>(MAX_PATH))
        return FALSE;
    LPWSTR end = path + length;
    if (needsSeparator)
        *end++ = L'/';
    // Copies the terminator too. more must not point into path, as wmemcpy allows no overlap.
    std::wmemcpy(end, more, moreLength + 1);
    return TRUE;
}

CString GetFileTypeName(const CString& path) {
    LPCWSTR dot = PathFindExtensionW(path.GetString());
    // "notes." has nothing after its dot and gets an empty name.
    if (!dot || *dot != L'.' || dot[1] == L'\0')
        return CString();
    CString extension(dot + 1);
    extension.MakeUpper();
    return extension + L" File";
}
