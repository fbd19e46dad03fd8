/*
 * Converts between numbers and the text of option fields, and shows or hides a field's range hint.
 * FormatForPlaceholder does the writing for single numbers and for the ends of a range alike, so
 * both look the same. ReadInteger does the integer reading: ParseOptionInteger demands that
 * nothing else follows, LeadingOptionInteger ignores the rest. No state is kept between calls.
 */
#include "settings/OptionPageText.h"

#include "platform/mfc/TipWindow.h"
#include "platform/mfc/Wnd.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <string>

namespace {

constexpr double kWholeTolerance = 1e-8;

// Makes one wide character of each byte, which is right only for ASCII; formatted numbers contain
// nothing else.
CString Narrow(const char* text) {
    CString wide;
    for (const char* p = text; *p; ++p)
        wide += static_cast<wchar_t>(*p);
    return wide;
}

// Writes the value the way one printf placeholder would, in the C locale.
CString FormatForPlaceholder(double value, bool asInteger) {
    char buffer[64];
    // The cast drops the fraction, so 7.9 under "%d" is written as "7".
    if (asInteger)
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    else {
        // to_chars ignores the locale, so the point never becomes a comma. It writes no closing
        // null, hence the byte held back for it.
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, 2);
        *result.ptr = '\0';
    }
    return Narrow(buffer);
}

// The placeholders of the hint in order: true for an integer one ("%d"), false for others.
std::vector<bool> PlaceholderKinds(const CString& hint) {
    // "From %d to %.2f" gives true, false.
    std::vector<bool> kinds;
    const std::wstring& text = hint.str();
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'%')
            continue;
        // "%%" stands for a percent sign and takes no value; both characters are passed over so
        // the second cannot start a placeholder.
        if (text[i + 1] == L'%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Passes over width, precision and minus, so "%-5.2f" is judged by its "f".
        while (j < text.size() && (std::iswdigit(text[j]) || text[j] == L'.' || text[j] == L'-'))
            ++j;
        if (j < text.size())
            kinds.push_back(text[j] == L'd' || text[j] == L'i' || text[j] == L'u');
        i = j;
    }
    return kinds;
}

} // namespace

bool IsWholeOptionNumber(double value) {
    // The integer part must fit an int.
    return std::fabs(value - static_cast<int>(value)) < kWholeTolerance;
}

CString FormatOptionNumber(double value) {
    // 5.0 becomes "5" and 2.5 becomes "2.50".
    return FormatForPlaceholder(value, IsWholeOptionNumber(value));
}

CString FormatOptionDecimal(double value) {
    return FormatForPlaceholder(value, false);
}

double ParseOptionNumber(const CString& text) {
    const std::wstring& wide = text.str();
    size_t i = 0;
    while (i < wide.size() && std::iswspace(wide[i]))
        ++i;
    // from_chars accepts neither leading blanks nor a plus, so both are dropped by hand. From "
    // +2.5 s" this string gets "2.5 s", of which 2.5 is read.
    std::string number;
    if (i < wide.size() && (wide[i] == L'+' || wide[i] == L'-')) {
        if (wide[i] == L'-')
            number += '-';
        ++i;
    }
    // from_chars reads the longest number at the front and is locale-independent.
    for (; i < wide.size() && wide[i] < 0x80; ++i)
        number += static_cast<char>(wide[i]);
    const char* begin = number.c_str();
    if (*begin == '-' && begin[1] == '-')
        return 0;
    double value = 0;
    const auto result = std::from_chars(begin, begin + number.size(), value);
    // A number too large for a double, such as "1e999", also ends here and gives 0.
    if (result.ec != std::errc() || result.ptr == begin)
        return 0;
    return value;
}

namespace {

// Reads blanks, a sign and digits from `i`; false when no digit follows. Saturates.
bool ReadInteger(const std::wstring& text, size_t& i, int& value) {
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    const size_t first = i;
    // Capped at 2^32 after each digit, so a long row of digits cannot overflow, yet the cap still
    // lies beyond the int range: "99999999999" stops at 4294967296 and is clamped to 2147483647.
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        magnitude = std::min<long long>(magnitude * 10 + (text[i] - L'0'), 1LL << 32);
    // A sign alone is no number; `value` is untouched, though `i` has moved.
    if (i == first)
        return false;
    const long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int>(std::clamp<long long>(signedValue, INT32_MIN, INT32_MAX));
    return true;
}

} // namespace

bool ParseOptionInteger(const CString& text, int& value) {
    const std::wstring& wide = text.str();
    size_t i = 0;
    // Read into a local first, so "42x" fails without changing the caller's value.
    int read = 0;
    if (!ReadInteger(wide, i, read))
        return false;
    while (i < wide.size() && std::iswspace(wide[i]))
        ++i;
    if (i != wide.size())
        return false;
    value = read;
    return true;
}

int LeadingOptionInteger(const CString& text) {
    size_t i = 0;
    int value = 0;
    // "12 px" gives 12 and "px" gives 0.
    return ReadInteger(text.str(), i, value) ? value : 0;
}

CString FillRangeHint(const CString& hint, double minimum, double maximum) {
    const std::vector<bool> kinds = PlaceholderKinds(hint);
    const double ends[2] = {minimum, maximum};
    std::vector<CString> values;
    // Two values are made whatever the hint contains; an end without a placeholder of its own is
    // written as an integer.
    for (size_t k = 0; k < 2; ++k)
        values.push_back(FormatForPlaceholder(ends[k], k < kinds.size() ? kinds[k] : true));
    return FillTextPlaceholders(hint, values);
}

void ShowFieldRangeTip(CTipWindow* tip, const CWnd& field, const CString& hint) {
    if (!tip || !tip->GetSafeHwnd())
        return;
    // A tip already on screen only gets new text; the field's position is not read here.
    if (tip->IsWindowVisible()) {
        CString body = hint;
        body.Remove(L'\r');
        tip->SetTipText(L"", body, TRUE);
        return;
    }
    CRect rect;
    field.GetWindowRect(&rect);
    ShowTipWindowText(tip, POINT{rect.right, rect.top}, hint, L"", 0, 0, 0);
}

void HideFieldRangeTip(CTipWindow* tip) {
    HideTipWindowText(tip);
}

CString FormatOptionInteger(int value) {
    CString text;
    text.Format(L"%d", value);
    return text;
}

bool LockedRatioSide(double exact, int minimum, int maximum, int& side) {
    // The upper test allows for the cut fraction: with a maximum of 4096, 4096.7 passes and gives
    // 4096, while 4097.0 fails. Written as a negated "inside" test, it also turns away NaN.
    if (!(exact >= minimum && exact < maximum + 1.0))
        return false;
    side = static_cast<int>(exact);
    return true;
}
