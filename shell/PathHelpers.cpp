/*
 * Creates folder trees, takes paths apart and puts them together, copies strings and reads a
 * file's time and size. The functions keep no state between calls. Those that fill a caller's
 * MAX_PATH buffer measure the path through FitsPathBuffer before they write to it.
 */
#include "shell/PathHelpers.h"

#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/ShellPath.h"
#include "platform/win/TextConversion.h"

#include <cstring>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The longest path the folder creation takes, without its terminator.
constexpr std::size_t kLongestFolderTree = 263;

// Empty components are dropped, so "//srv/a//b/" gives "srv", "a" and "b"; the caller has to look
// at the leading separators itself.
std::vector<std::wstring> SplitComponents(std::wstring_view path) {
    std::vector<std::wstring> components;
    std::wstring current;
    for (const wchar_t ch : path) {
        if (IsPathSeparator(ch)) {
            if (!current.empty())
                components.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next
            // component is gathered.
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty())
        components.push_back(std::move(current));
    return components;
}

bool FitsPathBuffer(const wchar_t* path, const char* operation) {
    // The comparison is strict because the terminator needs a place in the buffer too.
    if (std::wcslen(path) < static_cast<std::size_t>(MAX_PATH))
        return true;
    LogError("app", "%s: a path of %zu characters does not fit %d", operation, std::wcslen(path),
             MAX_PATH);
    return false;
}

} // namespace

bool CreateFolderTree(const wchar_t* path) {
    if (!path)
        return false;
    const std::wstring_view whole(path);
    if (whole.size() > kLongestFolderTree) {
        LogError("app", "create folder tree: a path of %zu characters is longer than %zu",
                 whole.size(), kLongestFolderTree);
        return false;
    }
    const std::vector<std::wstring> components = SplitComponents(whole);
    const bool startsWithSeparator = !whole.empty() && IsPathSeparator(whole[0]);
    const bool hasServer = whole.size() >= 2 && IsPathSeparator(whole[0]) &&
                           IsPathSeparator(whole[1]) && !components.empty();
    std::wstring result;
    std::size_t first = 0;
    // For "//srv/share/a" the result starts as "//srv" and the loop at "share", so the first path
    // tested is "//srv/share".
    if (hasServer) {
        result = L"//" + components[0];
        first = 1;
    }
    for (std::size_t i = first; i < components.size(); ++i) {
        // A leading separator matters for the first component only: "/a/b" is built as "/a" and
        // "/a/b", while "a/b" starts with "a".
        if (!result.empty() || startsWithSeparator)
            result += L'/';
        result += components[i];
        if (result.back() == L':')
            continue;
        // Each prefix is tested before its child is made, because CreateDirectoryW makes one level
        // at a time.
        if (GetFileAttributesW(result.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (!CreateDirectoryW(result.c_str(), nullptr)) {
            LogError("app", "create folder tree %s: cannot create %s (error %u)",
                     WideToUtf8(whole).c_str(), WideToUtf8(result).c_str(),
                     static_cast<unsigned>(GetLastError()));
            return false;
        }
    }
    return true;
}

void SplitPathAtSeparator(const wchar_t* path, CString& folder, CString& file) {
    folder.Empty();
    file.Empty();
    if (!path)
        return;
    const std::wstring_view whole(path);
    const std::size_t at = FindLastPathSeparator(whole);
    if (at == std::wstring_view::npos) {
        file = CString(path);
        return;
    }
    // "/a/b.txt" splits at 2 into "/a" and "b.txt"; "/b" splits at 0, which leaves the folder
    // empty.
    folder = CString(path, static_cast<int>(at));
    file = CString(path + at + 1);
}

void CopyAndAppendPath(wchar_t* destination, const wchar_t* path, const wchar_t* part) {
    if (!destination || !path || !FitsPathBuffer(path, "copy and append path"))
        return;
    // The two may overlap, which wmemmove allows; the extra unit is the terminator.
    if (destination != path)
        std::wmemmove(destination, path, std::wcslen(path) + 1);
    // Only the path was measured above; the joined length is left to PathAppendW, and its refusal
    // is logged, not returned.
    if (part && !PathAppendW(destination, part))
        LogError("app", "copy and append path: %s does not fit after %s", WideToUtf8(part).c_str(),
                 WideToUtf8(destination).c_str());
}

bool GetPathFolder(const wchar_t* path, wchar_t* destination) {
    if (!path || !destination || !FitsPathBuffer(path, "path folder"))
        return false;
    if (destination != path)
        std::wmemmove(destination, path, std::wcslen(path) + 1);
    // The copy is already made, so when there is nothing to remove the result is false and the
    // destination holds the whole path.
    return PathRemoveFileSpecW(destination) != FALSE;
}

char* DuplicateNarrowString(const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    char* copy = new char[length + 1];
    // memcpy must not be given a null pointer even for zero bytes, so null and "" skip it and get
    // only the terminator.
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

wchar_t* DuplicateWideString(const wchar_t* text) {
    const std::size_t length = text ? std::wcslen(text) : 0;
    wchar_t* copy = new wchar_t[length + 1];
    if (length)
        std::wmemcpy(copy, text, length);
    copy[length] = L'\0';
    return copy;
}

bool GetFileTimeAndSize(const wchar_t* path, FILETIME* lastWriteTime, ULONGLONG* size) {
    if (!path)
        return false;
    const std::optional<FileStatus> status = GetFileStatus(path);
    if (!status || status->isDirectory)
        return false;
    // Opening for reading is the test of the original: a file the user may not read fails.
    if (!std::ifstream(WideToUtf8(path), std::ios::binary).is_open())
        return false;
    // Outputs are written after the last check, so they keep their old values when the result is
    // false.
    if (lastWriteTime)
        *lastWriteTime = status->lastWriteTime;
    if (size)
        *size = status->size;
    return true;
}

CString LowerExtension(const CString& path) {
    const std::size_t separator = FindLastPathSeparator(path.view());
    const int nameStart =
        separator == std::wstring_view::npos ? 0 : static_cast<int>(separator) + 1;
    const int dot = path.ReverseFind(L'.');
    // This covers both a missing dot (-1) and a dot in a folder: in "/v1.2/clip" the name starts
    // at 6 and the dot is at 3, so the result is empty. "/v1.2/Clip.MOV" gives ".mov".
    if (dot < nameStart)
        return CString();
    CString extension = path.Mid(dot);
    extension.MakeLower();
    return extension;
}
