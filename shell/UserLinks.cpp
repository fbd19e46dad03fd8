/*
 * Hands web addresses and local files to an opener, after a check that depends on the kind of
 * target. Both public open functions refuse a bad target first and then go through one shared
 * helper, which picks the replaceable opener or the platform's. Each refusal or failure is logged
 * and answered with false.
 */
#include "shell/UserLinks.h"

#include "platform/win/Log.h"
#include "platform/win/Process.h"

#include <cwctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

UserOpener& Opener() {
    // Built on first use, so it exists however early a caller sets or reads it.
    static UserOpener opener;
    return opener;
}

bool Open(const CString& target) {
    const std::wstring_view text(target.GetString(), static_cast<size_t>(target.GetLength()));
    return Opener() ? Opener()(text) : OpenForUser(text);
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (static_cast<wchar_t>(std::towlower(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

bool IsWebAddress(const CString& address) {
    const std::wstring_view text(address.GetString(), static_cast<size_t>(address.GetLength()));
    size_t hostStart = 0;
    if (StartsWithNoCase(text, L"https://"))
        hostStart = 8;
    else if (StartsWithNoCase(text, L"http://"))
        hostStart = 7;
    else
        return false;
    if (hostStart >= text.size() || text[hostStart] == L'/')
        return false;
    for (const wchar_t c : text)
        if (c <= L' ' || c == 0x7F)
            return false;
    return true;
}

bool OpenWebAddress(const CString& address) {
    if (!IsWebAddress(address)) {
        LogWarning("shell", "not opened: not a web address: %ls", address.GetString());
        return false;
    }
    if (!Open(address)) {
        LogWarning("shell", "the web page cannot be opened: %ls", address.GetString());
        return false;
    }
    return true;
}

bool OpenLocalFileForUser(const CString& path) {
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing; a folder is
    // refused as well.
    if (!std::filesystem::is_regular_file(path.ToUtf8(), error)) {
        LogWarning("shell", "not opened: no such file: %ls", path.GetString());
        return false;
    }
    if (!Open(path)) {
        LogWarning("shell", "the file cannot be opened: %ls", path.GetString());
        return false;
    }
    return true;
}

void SetUserOpener(UserOpener opener) {
    Opener() = std::move(opener);
}
