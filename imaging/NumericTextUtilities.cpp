/*
 * Approximates a real number by a small fraction through its continued fraction, and strips chosen
 * characters from both ends of a string in place. The two functions share no state.
 */
#include "imaging/NumericTextUtilities.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace {

int ClampToInt(long long v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

} // namespace

void ApproximateRational(double x, int maxDenominator, int* numerator, int* denominator) {
    constexpr double kLimit = 2147483647.0;
    if (maxDenominator < 1)
        maxDenominator = 1;
    long long h = 0, k = 1;
    if (!std::isfinite(x) || std::fabs(x) > kLimit) {
        h = std::isnan(x) ? 0 : x > 0 ? INT_MAX : INT_MIN;
    } else {
        long long h2 = 0, h1 = 1, k2 = 1, k1 = 0;
        double r = x;
        double a = std::trunc(x);
        for (;;) {
            const long long ai = static_cast<long long>(a);
            h = ai * h1 + h2;
            // Builds the next convergent from the last two. For 3.14159 with a bound of 100 the
            // terms 3 and 7 give 3/1 and 22/7; the term 15 would need denominator 15 x 7 + 1 =
            // 106, so 22/7 stays.
            k = ai * k1 + k2;
            h2 = h1;
            h1 = h;
            k2 = k1;
            k1 = k;
            if (r == a)
                break; // x is represented exactly
            r = 1.0 / (r - a);
            // The negated test also stops on NaN, and keeps the cast to long long in range.
            if (!(std::fabs(r) <= kLimit))
                break;
            a = std::trunc(r);
            // The next convergent would pass the bound: the current one is the answer.
            if (std::llabs(static_cast<long long>(a) * k1 + k2) > maxDenominator)
                break;
        }
    }
    if (numerator)
        *numerator = ClampToInt(h);
    if (denominator)
        *denominator = ClampToInt(k);
}

void TrimChars(wchar_t* text, const wchar_t* set) {
    if (!text || !set)
        return;
    std::size_t length = std::wcslen(text);
    while (length > 0 && std::wcschr(set, text[length - 1]))
        text[--length] = L'\0';
    std::size_t start = 0;
    // The length test matters: wcschr also matches the terminator.
    while (start < length && std::wcschr(set, text[start]))
        ++start;
    // The extra character moved is the terminator.
    if (start > 0)
        std::wmemmove(text, text + start, length - start + 1);
}
