/*
 * Converts the notices' text between wide characters and UTF-8, compares it without regard to
 * case, and decides which addresses may be opened. An address must pass the scheme check before it
 * reaches the replaced opener or the desktop's.
 */
#include "notices/UpdateText.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/Log.h"
#include "platform/win/Process.h"
#include "platform/win/TextConversion.h"

#include <algorithm>

std::string ToUtf8String(std::wstring_view text) {
    return WideToUtf8(text);
}

std::wstring FromUtf8String(std::string_view bytes) {
    // Without a zero byte find gives npos and substr then takes everything; the bytes "ab", zero,
    // "cd" give "ab".
    return Utf8ToWide(bytes.substr(0, bytes.find('\0')));
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return ToLowerInvariant(x) == ToLowerInvariant(y);
           });
}

namespace {

WebAddressOpener& Opener() {
    static WebAddressOpener opener;
    return opener;
}

} // namespace

bool IsWebAddress(std::wstring_view address) {
    for (const std::wstring_view scheme :
         {std::wstring_view(L"https://"), std::wstring_view(L"http://")})
        if (address.size() > scheme.size() &&
            EqualsNoCase(address.substr(0, scheme.size()), scheme))
            return true;
    return false;
}

bool OpenWebAddress(std::wstring_view address) {
    if (!IsWebAddress(address)) {
        LogWarning("notices", "\"%s\" is not a web address and is not opened",
                   WideToUtf8(address).c_str());
        return false;
    }
    // An empty opener tests false, which is how null restores the desktop's.
    const bool opened = Opener() ? Opener()(address) : OpenForUser(address);
    if (!opened)
        LogError("notices", "\"%s\" cannot be opened", WideToUtf8(address).c_str());
    return opened;
}

void SetWebAddressOpener(WebAddressOpener opener) {
    Opener() = std::move(opener);
}
