/*
 * Maps case and tests for white space one character at a time. ASCII is answered by arithmetic
 * alone; other characters go to the C library with a fixed UTF-8 character locale, made on first
 * use.
 */
#include "platform/win/CaseMapping.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace {

// Made once and never freed: it lives as long as the process, like the C runtime's own tables.
locale_t UnicodeCType() noexcept {
    static const locale_t locale = [] {
        // Where C.UTF-8 is not installed, the plain C locale takes its place.
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made != static_cast<locale_t>(nullptr)
                   ? made
                   : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

bool IsAscii(wchar_t ch) noexcept {
    // wchar_t can be signed, so negative values are kept out of the ASCII branch.
    return ch >= 0 && ch < 0x80;
}

} // namespace

wchar_t ToLowerInvariant(wchar_t ch) noexcept {
    if (IsAscii(ch)) {
        // The two cases lie 32 apart: 'A' is 65 and becomes 97, 'a'.
        return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch + (L'a' - L'A')) : ch;
    }
    return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), UnicodeCType()));
}

wchar_t ToUpperInvariant(wchar_t ch) noexcept {
    if (IsAscii(ch)) {
        return ch >= L'a' && ch <= L'z' ? static_cast<wchar_t>(ch - (L'a' - L'A')) : ch;
    }
    return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(ch), UnicodeCType()));
}

bool IsSpaceInvariant(wchar_t ch) noexcept {
    if (IsAscii(ch)) {
        // Tab to carriage return is the run 9 to 13.
        return ch == L' ' || (ch >= L'\t' && ch <= L'\r');
    }
    return iswspace_l(static_cast<wint_t>(ch), UnicodeCType()) != 0;
}
