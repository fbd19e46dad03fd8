/*
 * Converts numbers to and from wide text without regard to the locale, so the decimal mark is a
 * point on every system. The parsers skip blanks and a sign, read the number at the front and
 * ignore what follows. Text without a number gives 0, and the end pointer, where there is one,
 * then stays at the start of the text.
 */
#include "imaging/XMLNumbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cwctype>
#include <string>

namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// The ASCII prefix of a wide text, where a number can lie.
std::string AsciiPrefix(const wchar_t* text) {
    // One char is stored for each wide character, so an offset here is also an offset in the wide
    // text; ParseXmlDouble relies on that to set its end pointer.
    std::string out;
    for (; *text && *text < 128; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

} // namespace

int ParseXmlInt(const wchar_t* text) {
    if (!text)
        return 0;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-')
        negative = *text++ == L'-';
    long long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + (*text - L'0');
        // Holding the value at INT_MAX + 1 keeps long digit strings from overflowing, yet still
        // lets "-2147483648" reach INT_MIN exactly.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double ParseXmlDouble(const wchar_t* text, const wchar_t** end) {
    if (end)
        *end = text;
    if (!text)
        return 0.0;
    const wchar_t* p = text;
    while (IsBlank(*p))
        ++p;
    // std::from_chars accepts no plus sign, so the sign is taken off first.
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    const std::string ascii = AsciiPrefix(p);
    double value = 0.0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                        std::chars_format::general);
    if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)
        return 0.0;
    // Outside texts must not bring in a non-finite value: "inf", "nan" and a number beyond the
    // double range read as 0.
    if (result.ec == std::errc::result_out_of_range || !std::isfinite(value))
        value = 0.0;
    if (end)
        *end = p + (result.ptr - ascii.data());
    return negative ? -value : value;
}

// The text must not be null, but end may be.
unsigned long ParseXmlUnsigned(const wchar_t* text, const wchar_t** end) {
    const wchar_t* p = text;
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    if (!(*p >= L'0' && *p <= L'9')) {
        if (end)
            *end = text;
        return 0;
    }
    unsigned long long value = 0;
    bool overflow = false;
    // The loop goes on after an overflow so that end lies behind the whole number; the flag
    // remembers the overflow even if value wraps.
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (*p - L'0');
        if (value > 0xFFFFFFFFull)
            overflow = true;
    }
    if (end)
        *end = p;
    if (overflow)
        return 0xFFFFFFFFul;
    const auto v = static_cast<unsigned long>(value & 0xFFFFFFFFull);
    // A minus sign wraps in 32 bits: "-1" gives 4294967295, and "-0" gives 0.
    return negative ? static_cast<unsigned long>((0x100000000ull - v) & 0xFFFFFFFFull) : v;
}

std::wstring FormatXmlInt(int value) {
    return std::to_wstring(value);
}

std::wstring FormatXmlDouble(double value) {
    // The largest double has 309 digits before the point; with sign, point and 12 decimals that
    // makes 323 characters. Magnitudes below about 5e-13 are written as zero.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 12);
    return std::wstring(buffer, result.ptr);
}
