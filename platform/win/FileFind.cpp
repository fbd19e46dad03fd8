/*
 * Turns directory reading into Win32-style searches and keeps two small helpers, for file titles
 * and the error mode, beside them. FindFirstFileW splits the pattern at its last separator, opens
 * the folder and wraps the stream in a CFindObject behind a handle. The stream's position is the
 * only progress kept: FindNextFileW reads on from there, and FindClose gives the handle up.
 */
#include "platform/win/FileFind.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/FileSystem.h"
#include "platform/win/KernelObject.h"
#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <memory>
#include <string>

namespace {

// On a mismatch after a '*', the star takes one more character and matching restarts behind it.
// With "*ab" against "aab", 'b' fails on the second 'a', resume moves to index 1, and "ab" then
// matches.
bool MatchesNoCase(const wchar_t* pattern, const wchar_t* name) {
    // Iterative wildcard match with one backtrack point for the last '*'.
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name != L'\0') {
        if (*pattern == L'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == L'?' ||
                   (*pattern != L'\0' && ToLowerInvariant(*pattern) == ToLowerInvariant(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may match nothing, can remain.
    while (*pattern == L'*')
        ++pattern;
    return *pattern == L'\0';
}

// Owns the open directory stream and closes it with the last reference, so a search without a
// match needs no cleanup of its own in FindFirstFileW.
class CFindObject : public CKernelObject {
public:
    CFindObject(DIR* dir, std::wstring folder, std::wstring pattern)
        : m_dir(dir), m_folder(std::move(folder)), m_pattern(std::move(pattern)) {}
    ~CFindObject() override { closedir(m_dir); }

    bool Next(WIN32_FIND_DATAW* data) {
        while (dirent* entry = readdir(m_dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const std::wstring name = Utf8ToWide(entry->d_name);
            // cFileName holds MAX_PATH characters with the terminator, so the longest name
            // accepted is MAX_PATH - 1.
            if (name.size() >= MAX_PATH || !MatchesNoCase(m_pattern.c_str(), name.c_str()))
                continue;
            Fill(name, data);
            return true;
        }
        return false;
    }

private:
    void Fill(const std::wstring& name, WIN32_FIND_DATAW* data) const {
        *data = {};
        std::wmemcpy(data->cFileName, name.c_str(), name.size() + 1);
        const std::wstring full = m_folder.empty() ? name : m_folder + L"/" + name;
        // When the status can't be read, for instance because the entry vanished after readdir,
        // the match is still reported, with its name and zeros elsewhere.
        if (const auto status = GetFileStatus(full)) {
            data->dwFileAttributes =
                status->isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
            data->ftLastWriteTime = status->lastWriteTime;
            data->ftCreationTime = status->lastWriteTime;
            data->ftLastAccessTime = status->lastWriteTime;
            // A size of 5 GiB gives 1 here and 0x40000000 below.
            data->nFileSizeHigh = static_cast<DWORD>(status->size >> 32);
            data->nFileSizeLow = static_cast<DWORD>(status->size);
        }
    }

    DIR* m_dir;
    std::wstring m_folder;
    std::wstring m_pattern;
};

std::atomic<UINT> g_errorMode{0};

} // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    if (pattern == nullptr || data == nullptr || *pattern == L'\0') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring text(pattern);
    const std::size_t cut = FindLastPathSeparator(text);
    std::wstring folder = cut == std::wstring::npos ? std::wstring() : text.substr(0, cut);
    // A pattern that ends in a separator leaves this empty. An empty pattern matches no entry, so
    // the search then ends in ERROR_FILE_NOT_FOUND.
    const std::wstring name = cut == std::wstring::npos ? text : text.substr(cut + 1);
    if (cut == 0)
        folder = L"/";
    const std::string native = folder.empty() ? std::string(".") : NativePath(folder).string();
    DIR* dir = opendir(native.c_str());
    if (dir == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<CFindObject>(dir, folder == L"/" ? std::wstring() : folder, name);
    if (!find->Next(data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return CreateKernelHandle(find);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    const auto object = FindKernelObjectAs<CFindObject>(find);
    if (!object || data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->Next(data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    // The type check comes first so that a live handle of another kind is refused rather than
    // closed.
    if (!FindKernelObjectAs<CFindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(find);
}

short GetFileTitleW(LPCWSTR path, LPWSTR buffer, WORD capacity) {
    if (path == nullptr || *path == L'\0')
        return -1;
    const std::wstring_view text(path);
    const std::size_t cut = FindLastPathSeparator(text);
    std::wstring_view name = cut == std::wstring_view::npos ? text : text.substr(cut + 1);
    if (name.empty())
        return -1;
    // Only the last extension goes: "a.tar.gz" gives "a.tar". A dot in first place belongs to the
    // name, so ".profile" stays whole.
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring_view::npos && dot != 0)
        name = name.substr(0, dot);
    // For "photo.jpg" the title has 5 characters, so a capacity below 6 answers 6 and the buffer
    // stays unwritten.
    if (buffer == nullptr || name.size() + 1 > capacity)
        return static_cast<short>(name.size() + 1);
    std::wmemcpy(buffer, name.data(), name.size());
    buffer[name.size()] = L'\0';
    return 0;
}

UINT SetErrorMode(UINT mode) {
    return g_errorMode.exchange(mode);
}
