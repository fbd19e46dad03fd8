#include "app/HelpLinks.h"

#include "platform/win/Log.h"
#include "platform/win/Process.h"
#include "shell/MultiLanguage.h"

#include <cwctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

constexpr wchar_t kMenu[] = L"Menu";

struct HelpLink {
    UINT command;
    const wchar_t* key;
    const wchar_t* english;
};

constexpr HelpLink kHelpLinks[] = {
    {188, L"IDS_DOZIRUR_HELP_PRODUCT_SUPPORT_ANDRESOURCE",
     L"https://www.qorsystems.com/support/reelforge"},
    {189, L"IDS_DOZIRUR_HELP_CUSTOMER_SUPPORT", L"https://www.qorsystems.com/support/contact"},
    {190, L"IDS_DOZIRUR_HELP_QOR_PRODUCTS", L"https://www.qorsystems.com/products"},
    {191, L"IDS_DOZIRUR_QOR_COMMUNITY", L"https://community.qorsystems.com/"},
    {192, L"IDS_DOZIRUR_FACEBOOK", L"https://www.facebook.com/QorSystems"},
    {193, L"IDS_DOZIRUR_TWITTER", L"https://twitter.com/QorSystems"},
};

UserOpener& Opener() {
    static UserOpener opener;
    return opener;
}

bool Open(const CString& target) {
    const std::wstring_view text(target.GetString(), static_cast<size_t>(target.GetLength()));
    return Opener() ? Opener()(text) : OpenForUser(text);
}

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
        LogWarning("app", "not opened: not a web address: %ls", address.GetString());
        return false;
    }
    if (!Open(address)) {
        LogWarning("app", "the web page cannot be opened: %ls", address.GetString());
        return false;
    }
    return true;
}

bool OpenLocalFileForUser(const CString& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path.ToUtf8(), error)) {
        LogWarning("app", "not opened: no such file: %ls", path.GetString());
        return false;
    }
    if (!Open(path)) {
        LogWarning("app", "the file cannot be opened: %ls", path.GetString());
        return false;
    }
    return true;
}

void SetUserOpener(UserOpener opener) {
    Opener() = std::move(opener);
}

CString HelpLinkAddress(UINT command) {
    for (const HelpLink& link : kHelpLinks)
        if (link.command == command)
            return GetMultiLanguage()->GetString(kMenu, link.key, link.english);
    return CString();
}

CString HelpContentsAddress() {
    return GetMultiLanguage()->GetString(kMenu, L"IDS_DOZIRUR_HELP_CONTENTS",
                                         L"https://help.qorsystems.com/reelforge/4/");
}

bool OpenHelpContents() {
    return OpenWebAddress(HelpContentsAddress());
}
