// Decimal numbers in outside text (update files, HTTP headers, profile files), refused when they
// do not fit the caller's range instead of wrapping or clamping them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// As _wtoi64 reads: blanks and one sign, then the decimal digits up to the first other
// character; no digits give 0. Nothing when the number lies outside [lowest, highest].
std::optional<std::int64_t> ReadLeadingDecimal(std::wstring_view text, std::int64_t lowest,
                                               std::int64_t highest);

// The whole text is one number, as std::from_chars reads it: an optional minus sign and at least
// one decimal digit, nothing before or after. Nothing otherwise, or outside [lowest, highest].
std::optional<std::int64_t> ReadWholeDecimal(std::wstring_view text, std::int64_t lowest,
                                             std::int64_t highest);
