/*
 * Reads a signed decimal prefix by building its magnitude without a sign and checking each digit
 * against a limit before adding it, so the arithmetic cannot overflow.
 */
#include "notices/CheckedNumber.h"

#include <cwctype>

namespace QorID {

std::optional<std::int64_t> ReadLeadingDecimal(std::wstring_view text, std::int64_t lowest,
                                               std::int64_t highest) {
    size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    // The magnitude grows towards the side of the sign, so the lowest 64-bit number is read too.
    const std::uint64_t limit = negative ? (lowest < 0 ? 0 - static_cast<std::uint64_t>(lowest) : 0)
                                         : (highest > 0 ? static_cast<std::uint64_t>(highest) : 0);
    std::uint64_t magnitude = 0;
    bool fits = true;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - L'0');
        // Asks whether magnitude * 10 + digit would pass the limit without computing it. With
        // limit 127 and magnitude 12, digit 7 gives (127 - 7) / 10 = 12 and fits; digit 8 gives 11
        // and is refused.
        if (digit > limit || magnitude > (limit - digit) / 10)
            fits = false;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (!fits)
        return std::nullopt;
    if (magnitude == 0)
        return lowest <= 0 && highest >= 0 ? std::optional<std::int64_t>(0) : std::nullopt;
    // The negation is done unsigned, because 2^63 has no positive signed counterpart.
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

} // namespace QorID
