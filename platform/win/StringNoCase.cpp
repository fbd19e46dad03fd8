/*
 * Compares and searches text without regard to case through one loop, which lower-cases a
 * character from each side and stops at the first difference, at the common end or at the count.
 * The wide functions reach that loop directly or through one another. The 8-bit ones convert to
 * temporary wide strings first and then call the wide ones.
 */
#include "platform/win/StringNoCase.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/TextConversion.h"

#include <string>

namespace {

int CompareFolded(const wchar_t* first, const wchar_t* second, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const wchar_t a = ToLowerInvariant(first[i]);
        const wchar_t b = ToLowerInvariant(second[i]);
        if (a != b)
            return a < b ? -1 : 1;
        // The characters are equal here, so one test shows that both texts have ended; nothing
        // behind the terminators is read.
        if (a == L'\0')
            return 0;
    }
    return 0;
}

} // namespace

int _wcsicmp(const wchar_t* first, const wchar_t* second) noexcept {
    // The largest size_t serves as no limit, so both texts must be null-terminated.
    return CompareFolded(first, second, static_cast<std::size_t>(-1));
}

int _wcsnicmp(const wchar_t* first, const wchar_t* second, std::size_t count) noexcept {
    return CompareFolded(first, second, count);
}

int lstrcmpiW(LPCWSTR first, LPCWSTR second) noexcept {
    return _wcsicmp(first != nullptr ? first : L"", second != nullptr ? second : L"");
}

int lstrcmpiA(LPCSTR first, LPCSTR second) {
    const std::wstring a = Windows1252ToWide(first != nullptr ? first : "");
    const std::wstring b = Windows1252ToWide(second != nullptr ? second : "");
    return _wcsicmp(a.c_str(), b.c_str());
}

LPWSTR StrStrIW(LPCWSTR text, LPCWSTR needle) noexcept {
    if (text == nullptr || needle == nullptr)
        return nullptr;
    std::size_t length = 0;
    while (needle[length] != L'\0')
        ++length;
    for (const wchar_t* at = text;; ++at) {
        // The count leaves out the needle's terminator, so more text may follow a match. Near the
        // end of the text its terminator differs from the needle's character and stops the
        // comparison in time.
        if (CompareFolded(at, needle, length) == 0)
            return const_cast<LPWSTR>(at);
        // Tested after the comparison, so that an empty needle is found even in an empty text.
        if (*at == L'\0')
            return nullptr;
    }
}

LPSTR StrStrIA(LPCSTR text, LPCSTR needle) {
    if (text == nullptr || needle == nullptr)
        return nullptr;
    // Windows-1252 is one byte a character, so the wide text's offsets are the text's.
    const std::wstring wideText = Windows1252ToWide(text);
    const std::wstring wideNeedle = Windows1252ToWide(needle);
    const wchar_t* found = StrStrIW(wideText.c_str(), wideNeedle.c_str());
    // The match lies in the temporary wide copy, so only its offset is carried over to the
    // caller's text.
    return found != nullptr ? const_cast<LPSTR>(text + (found - wideText.c_str())) : nullptr;
}

LPWSTR CharUpperW(LPWSTR text) noexcept {
    for (wchar_t* at = text; at != nullptr && *at != L'\0'; ++at)
        *at = ToUpperInvariant(*at);
    return text;
}
