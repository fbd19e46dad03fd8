/*
 * Maps Windows object names to file paths and shared-memory names that belong to one user.
 * ObjectFileName reduces a name to a single path component, SessionObjectName puts the display in
 * front, and RuntimeObjectPath and SharedMemoryName add the folder or the user id. Processes meet
 * on an object only when they arrive at the same text, so they must agree on each of these steps.
 */
#include "platform/win/NamedObjects.h"

#include "platform/win/TextConversion.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace rf::named {

bool IsPrivateFolder(const std::string& path, unsigned uid) {
    struct stat info {};
    // lstat examines a link itself, so a link to a private folder fails the folder test. Mode 0700
    // passes; 0750 does not.
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
    const unsigned uid = geteuid();
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && *xdg != '\0' && IsPrivateFolder(xdg, uid))
        return xdg;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/rf-" + std::to_string(uid);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // An existing folder is used only when it is ours and private; someone else may have made it
    // first to catch our sockets.
    return IsPrivateFolder(folder, uid) ? folder : std::string();
}

namespace {

constexpr std::wstring_view kGlobalPrefix = L"Global\\";

} // namespace

std::string ObjectFileName(std::wstring_view name) {
    // At most one prefix is dropped, and case matters: "Global\Local\x" becomes "Local_x".
    for (std::wstring_view prefix : {kGlobalPrefix, std::wstring_view(L"Local\\")}) {
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    std::wstring file(name);
    for (wchar_t& ch : file) {
        if (ch == L'/' || ch == L'\\' || ch == L'\0')
            ch = L'_';
    }
    // Left bare, these would name a folder instead of a file in it; "." becomes "_.".
    if (file.empty() || file == L"." || file == L"..")
        file = L"_" + file;
    return WideToUtf8(file);
}

std::string SessionDisplay() {
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

std::string SessionObjectName(std::wstring_view name) {
    const std::string file = ObjectFileName(name);
    std::string display = SessionDisplay();
    // The prefix is tested on name because file has already lost it. With display ":0",
    // "Local\app" gives "s:0-app" and "Global\app" gives "app".
    if (display.empty() || name.substr(0, kGlobalPrefix.size()) == kGlobalPrefix)
        return file;
    // A Wayland display may be a path; it must stay one file name.
    for (char& ch : display) {
        if (ch == '/')
            ch = '_';
    }
    return "s" + display + "-" + file;
}

std::string RuntimeObjectPath(std::wstring_view name) {
    const std::string folder = RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + SessionObjectName(name);
}

std::string SharedMemoryName(std::wstring_view name) {
    return "/rf-" + std::to_string(geteuid()) + "-" + SessionObjectName(name);
}

} // namespace rf::named
