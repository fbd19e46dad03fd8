// Decimal numbers in outside text (the update file, the message centre's values, HTTP headers),
// read as _wtoi64 reads them but refusing a number that does not fit instead of wrapping or
// clamping it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace QorID {

// Blanks and one sign, then the decimal digits up to the first other character; no digits give
// 0. Nothing when the number lies outside [lowest, highest].
std::optional<std::int64_t> ReadLeadingDecimal(std::wstring_view text, std::int64_t lowest,
                                               std::int64_t highest);

} // namespace QorID
