/*
 * Takes addresses apart by hand and accepts one narrow form, refusing anything unusual instead of
 * interpreting it. HttpsHostOf makes the checks and yields the host. PathOnHost relies on it
 * first, compares hosts through SameHost and only then cuts the path from the same text.
 */
#include "produce/ServiceAddress.h"

#include <cwctype>
#include <string_view>

std::wstring HttpsHostOf(const std::wstring& address) {
    constexpr std::wstring_view kScheme = L"https://";
    if (address.compare(0, kScheme.size(), kScheme) != 0)
        return {};
    for (const wchar_t c : address)
        if (c <= L' ' || c == 0x7F)
            return {};
    const std::size_t end = address.find_first_of(L"/?#", kScheme.size());
    std::wstring authority = address.substr(
        kScheme.size(), end == std::wstring::npos ? std::wstring::npos : end - kScheme.size());
    // Text before an '@' is a user name, not the host, however much it looks like one.
    if (authority.find(L'@') != std::wstring::npos)
        return {};
    if (const std::size_t colon = authority.find(L':'); colon != std::wstring::npos) {
        if (authority.substr(colon + 1) != L"443")
            return {};
        authority.resize(colon);
    }
    return authority;
}

bool SameHost(const std::wstring& a, const CString& b) {
    if (a.size() != static_cast<std::size_t>(b.GetLength()))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b.GetString()[i]))
            return false;
    return true;
}

std::optional<std::wstring> PathOnHost(const CString& address, const CString& host) {
    const std::wstring text = address.GetString();
    const std::wstring addressHost = HttpsHostOf(text);
    if (host.IsEmpty() || addressHost.empty() || !SameHost(addressHost, host))
        return std::nullopt;
    const std::size_t end = text.find_first_of(L"/?#", std::wstring_view(L"https://").size());
    if (end == std::wstring::npos || text[end] == L'#')
        return L"/";
    // The fragment is dropped, and a query directly after the host gains a slash: "?id=5#t"
    // becomes "/?id=5".
    std::wstring path = text.substr(end);
    if (const std::size_t fragment = path.find(L'#'); fragment != std::wstring::npos)
        path.resize(fragment);
    if (path.front() == L'?')
        path.insert(0, 1, L'/');
    return path;
}
