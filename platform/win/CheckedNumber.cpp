/*
 * Reads decimal digits from wide text into a signed 64-bit number within the caller's bounds. Both
 * public readers deal with the sign themselves and pass the position after it to one shared digit
 * loop, which reports the value, where the digits stopped and whether there were any. The lenient
 * reader uses the value alone; the strict one checks the other two as well.
 */
#include "platform/win/CheckedNumber.h"

#include <cwctype>

namespace {

struct DecimalDigits {
    std::size_t end = 0; // the first character after the digits
    bool any = false;
    std::optional<std::int64_t> value; // nothing when outside the range
};

// The digits from at, with the sign already read. The magnitude grows towards the side of the
// sign, so the lowest 64-bit number is read too.
DecimalDigits ReadDigits(std::wstring_view text, std::size_t at, bool negative, std::int64_t lowest,
                         std::int64_t highest) {
    // Negating as unsigned gives 2^63 for the lowest 64-bit number, which no signed 64-bit value
    // can hold.
    const std::uint64_t limit = negative ? (lowest < 0 ? 0 - static_cast<std::uint64_t>(lowest) : 0)
                                         : (highest > 0 ? static_cast<std::uint64_t>(highest) : 0);
    DecimalDigits digits;
    std::uint64_t magnitude = 0;
    bool fits = true;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        digits.any = true;
        const auto digit = static_cast<std::uint64_t>(text[at] - L'0');
        // Tested before multiplying, so magnitude never passes limit: with limit 127 and magnitude
        // 12, a 7 is taken because 120 / 10 is 12, and an 8 is refused because 119 / 10 is 11. The
        // loop still runs on, so that end lies after the last digit.
        if (digit > limit || magnitude > (limit - digit) / 10)
            fits = false;
        else
            magnitude = magnitude * 10 + digit;
    }
    digits.end = at;
    const std::int64_t value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    // The limit covers only one side of zero; a range of 5 to 10 refuses 3 here.
    if (fits && value >= lowest && value <= highest)
        digits.value = value;
    return digits;
}

} // namespace

std::optional<std::int64_t> ReadLeadingDecimal(std::wstring_view text, std::int64_t lowest,
                                               std::int64_t highest) {
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    return ReadDigits(text, at, negative, lowest, highest).value;
}

std::optional<std::int64_t> ReadWholeDecimal(std::wstring_view text, std::int64_t lowest,
                                             std::int64_t highest) {
    const bool negative = !text.empty() && text[0] == L'-';
    const DecimalDigits digits = ReadDigits(text, negative ? 1 : 0, negative, lowest, highest);
    if (!digits.any || digits.end != text.size())
        return std::nullopt;
    return digits.value;
}
