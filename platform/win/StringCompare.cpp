/*
 * Walks both names in step, taking one character or one whole digit run from each per turn. The
 * first difference in number or in lower-cased character decides the result at once. A difference
 * in leading zeros is only remembered and counts when both names end together. The digit helpers
 * return views into the caller's text, so no number is converted and none can overflow.
 */
#include "platform/win/StringCompare.h"

#include "platform/win/CaseMapping.h"

#include <string_view>

namespace {

bool IsDigit(wchar_t ch) {
    return ch >= L'0' && ch <= L'9';
}

int Sign(long long value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

std::wstring_view DigitRun(std::wstring_view text, size_t start) {
    size_t end = start;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return text.substr(start, end - start);
}

// A run of zeros only gives an empty view, so "0" and "000" have the same value and sort below
// every other number.
std::wstring_view WithoutLeadingZeros(std::wstring_view digits) {
    const size_t first = digits.find_first_not_of(L'0');
    return first == std::wstring_view::npos ? std::wstring_view() : digits.substr(first);
}

// Compares two digit runs by value without converting them, so that any length works.
int CompareValues(std::wstring_view a, std::wstring_view b) {
    // Both runs must have lost their leading zeros: then the longer one is the larger number ("9"
    // < "10"), and at equal length character order is numeric order.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return Sign(a.compare(b));
}

} // namespace

int StrCmpLogicalW(const wchar_t* first, const wchar_t* second) noexcept {
    const std::wstring_view a = first != nullptr ? first : L"";
    const std::wstring_view b = second != nullptr ? second : L"";
    int leadingZeroOrder = 0;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::wstring_view runA = DigitRun(a, i);
            const std::wstring_view runB = DigitRun(b, j);
            const int byValue = CompareValues(WithoutLeadingZeros(runA), WithoutLeadingZeros(runB));
            if (byValue != 0) {
                return byValue;
            }
            // Only the first run that differs in length is kept: "a01b1" against "a1b01" gives 1,
            // whatever the second run says.
            if (leadingZeroOrder == 0 && runA.size() != runB.size()) {
                leadingZeroOrder = runA.size() < runB.size() ? -1 : 1;
            }
            i += runA.size();
            j += runB.size();
            continue;
        }
        const wchar_t x = ToLowerInvariant(a[i]);
        const wchar_t y = ToLowerInvariant(b[j]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // The name that ends first sorts first, even against the remembered zeros: "a01" comes before
    // "a1b".
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return leadingZeroOrder;
}
