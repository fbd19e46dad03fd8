/*
 * Answers the Windows calls for user folders, the temporary folder, the program's file name and
 * full paths from the environment, the user database, user-dirs.dirs and /proc. GetUserFolder
 * works out a folder as text; SHGetFolderPathW copies it to the caller and creates it on request.
 * The user folders fall back to a place below GetHomeFolder when their variable or entry is
 * unusable. No result is kept, so a changed environment shows in the next call.
 */
#include "platform/win/Paths.h"

#include "platform/win/NativePath.h"
#include "platform/win/TextConversion.h"

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An environment value that names an absolute folder; XDG says relative ones are ignored.
std::wstring AbsoluteFromEnvironment(const char* name) {
    // An empty variable counts as unset, because its first character is the terminator.
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return Utf8ToWide(value);
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
    // "/home/u//" becomes "/home/u"; the size test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

std::wstring ConfigFolder() {
    std::wstring folder = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    return folder.empty() ? GetHomeFolder() + L"/.config" : WithoutTrailingSeparators(folder);
}

// One entry of the user-dirs.dirs file, whose lines read XDG_DOCUMENTS_DIR="$HOME/Documents";
// empty when the file or the entry is missing or the value is neither "$HOME/..." nor absolute.
std::wstring UserDirsEntry(const std::string& key) {
    std::ifstream file(NativePath(ConfigFolder() + L"/user-dirs.dirs"));
    std::string line;
    while (std::getline(file, line)) {
        // Comparing the "=" as well keeps a longer key with the same beginning from matching.
        // Leading blanks are allowed.
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size() + 1, key + "=") != 0)
            continue;
        std::string value = line.substr(start + key.size() + 1);
        // Trailing blanks and a carriage return go first, so that the closing quote is the last
        // character when the quotes are tested.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value == "$HOME")
            return GetHomeFolder();
        // substr(5) drops "$HOME" and keeps the slash: "$HOME/Docs" adds "/Docs" to the home
        // folder.
        if (value.rfind("$HOME/", 0) == 0)
            return WithoutTrailingSeparators(GetHomeFolder() + Utf8ToWide(value.substr(5)));
        if (!value.empty() && value.front() == '/')
            return WithoutTrailingSeparators(Utf8ToWide(value));
        // The first line with the key decides; an unusable value ends the search, and
        // GetUserFolder then takes its default.
        return {};
    }
    return {};
}

// Copies text and terminator when they fit; otherwise returns the size needed.
DWORD CopyOrMeasure(const std::wstring& text, DWORD bufferLength, LPWSTR buffer) {
    // "/tmp/" has 5 characters: a buffer of 6 receives it and the result is 5, while a buffer of 5
    // stays untouched and the result is 6. A result below bufferLength therefore means that the
    // text was copied.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!buffer || bufferLength < needed)
        return needed;
    std::wmemcpy(buffer, text.c_str(), needed);
    return needed - 1;
}

std::wstring ExecutablePath() {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::wstring() : WidePath(path);
}

} // namespace

std::size_t FindLastPathSeparator(std::wstring_view path) {
    return path.find_last_of(L"/\\");
}

std::wstring GetProgramFolder() {
    const std::wstring path = ExecutablePath();
    // Only '/' counts here, since a backslash is an ordinary character in a Linux file name. For
    // "/app" the folder is "/".
    const std::size_t separator = path.rfind(L'/');
    if (separator == std::wstring::npos)
        return {};
    return separator == 0 ? std::wstring(L"/") : path.substr(0, separator);
}

std::wstring GetHomeFolder() {
    std::wstring home = AbsoluteFromEnvironment("HOME");
    if (!home.empty())
        return WithoutTrailingSeparators(home);
    // Used when HOME is missing or relative. The strings of entry lie in buffer, so pw_dir must be
    // converted before buffer goes out of scope.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return WithoutTrailingSeparators(Utf8ToWide(found->pw_dir));
    return L"/";
}

std::wstring GetUserFolder(UserFolder folder) {
    switch (folder) {
    case UserFolder::LocalAppData: {
        std::wstring data = AbsoluteFromEnvironment("XDG_DATA_HOME");
        return data.empty() ? GetHomeFolder() + L"/.local/share" : WithoutTrailingSeparators(data);
    }
    case UserFolder::Cache: {
        std::wstring cache = AbsoluteFromEnvironment("XDG_CACHE_HOME");
        return cache.empty() ? GetHomeFolder() + L"/.cache" : WithoutTrailingSeparators(cache);
    }
    case UserFolder::Documents: {
        std::wstring documents = UserDirsEntry("XDG_DOCUMENTS_DIR");
        return documents.empty() ? GetHomeFolder() + L"/Documents" : documents;
    }
    case UserFolder::Desktop: {
        std::wstring desktop = UserDirsEntry("XDG_DESKTOP_DIR");
        return desktop.empty() ? GetHomeFolder() + L"/Desktop" : desktop;
    }
    }
    return {};
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
    if (!path)
        return E_INVALIDARG;
    // Failures from here on leave the caller an empty string, because the result is copied only at
    // the end. The caller's buffer must hold MAX_PATH characters.
    path[0] = L'\0';
    std::wstring result;
    // The create flag arrives in the same value as the folder number and must be masked out before
    // the cases can match.
    switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_LOCAL_APPDATA:
        result = GetUserFolder(UserFolder::LocalAppData);
        break;
    case CSIDL_PERSONAL:
        result = GetUserFolder(UserFolder::Documents);
        break;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        result = GetUserFolder(UserFolder::Desktop);
        break;
    default:
        return E_INVALIDARG;
    }
    // A length equal to MAX_PATH is refused too, as the terminator needs a place.
    if (result.size() >= static_cast<std::size_t>(MAX_PATH))
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (folder & CSIDL_FLAG_CREATE) {
        std::error_code error;
        // A folder that already exists is no error here; missing parents are created as well.
        fs::create_directories(NativePath(result), error);
        if (error)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    std::wmemcpy(path, result.c_str(), result.size() + 1);
    return S_OK;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    std::wstring folder = AbsoluteFromEnvironment("TMPDIR");
    if (folder.empty())
        folder = L"/tmp";
    // The result ends in a separator, as on Windows, where callers append a file name directly.
    if (folder.back() != L'/')
        folder += L'/';
    return CopyOrMeasure(folder, bufferLength, buffer);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    // Only the null module, meaning the running program, has an answer here.
    if (module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::wstring path = ExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Unlike CopyOrMeasure, this fills a short buffer with a cut and terminated path. With size 5,
    // "/bin/app" leaves "/bin" and returns 5; a result equal to size tells the caller that it was
    // cut.
    if (path.size() + 1 > size) {
        std::wmemcpy(fileName, path.c_str(), size - 1);
        fileName[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    fs::path path = NativePath(fileName);
    if (path.is_relative()) {
        std::error_code error;
        const fs::path base = fs::current_path(error);
        if (error) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
        path = base / path;
    }
    // Normalising works on the text alone: the file need not exist and links are not followed, so
    // "/a/link/../b" gives "/a/b" wherever the link leads.
    std::wstring full = WidePath(path.lexically_normal());
    // Normalising "a/.." or "a/." leaves a trailing '/'; Windows keeps one only when the name
    // itself ended in a separator.
    const std::wstring_view name(fileName);
    // "/x/a/.." normalises to "/x/" and ends as "/x", while "/x/a/" keeps its slash. The size test
    // spares the root.
    if (full.size() > 1 && full.back() == L'/' && name.back() != L'/')
        full.pop_back();
    const DWORD result = CopyOrMeasure(full, bufferLength, buffer);
    // CopyOrMeasure returns full.size() only after copying, so buffer is known to be filled here.
    // When it merely reports the needed size, *filePart is left as it was.
    if (result == full.size() && filePart) {
        // For "/x/a" the separator is at 2 and *filePart points at "a" in the caller's buffer; a
        // path that ends in '/' has no file part and gives null.
        const std::size_t separator = full.rfind(L'/');
        *filePart = separator + 1 < full.size() ? buffer + separator + 1 : nullptr;
    }
    return result;
}
