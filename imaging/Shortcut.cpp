/*
 * Turns a symbolic link, or a small text file holding a URL= line, into the target it names. The
 * link is tried first, and the file is read only when the path is no link and the internet flag is
 * set. A link's target is returned without checking that it exists.
 */
#include "imaging/Shortcut.h"

#include "platform/win/TextConversion.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The value of the first "URL=" line of a small text file.
std::optional<std::string> ReadUrlLine(const fs::path& path) {
    std::error_code error;
    // On failure file_size returns the largest uintmax_t, which also exceeds the 64 KiB limit, so
    // no separate test of error is needed.
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > 64 * 1024)
        return std::nullopt;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("URL=", 0) == 0 && line.size() > 4)
            return line.substr(4);
    }
    return std::nullopt;
}

} // namespace

HRESULT ResolveShortcut(HWND, const wchar_t* shortcutPath, std::optional<std::wstring>& outPath,
                        DWORD, BOOL, BOOL internetShortcut, void** itemIdList) {
    outPath.reset();
    if (itemIdList)
        *itemIdList = nullptr;
    if (!shortcutPath || !*shortcutPath)
        return E_FAIL;
    const fs::path path(WideToUtf8(shortcutPath));
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        fs::path target = fs::read_symlink(path, error);
        if (error || target.empty())
            return E_FAIL;
        // Relative targets count from the link's own directory: /a/b/link to ../c gives /a/c.
        if (target.is_relative())
            target = path.parent_path() / target;
        outPath = Utf8ToWide(target.lexically_normal().string());
        return S_OK;
    }
    if (internetShortcut) {
        if (std::optional<std::string> url = ReadUrlLine(path)) {
            outPath = Utf8ToWide(*url);
            return S_OK;
        }
    }
    return E_FAIL;
}
