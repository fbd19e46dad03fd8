// LibRaw's own colour-filter colour of every picture position of a file, for comparing the RAW
// decoder's pattern word with; LibRaw's header stays out of the tests that include the host's.
#pragma once

#include <cstdint>
#include <vector>

// COLOR(y, x) row by row (0 R, 1 G, 2 B, 3 second G); empty when LibRaw does not open the bytes.
std::vector<int> LibRawColours(const std::vector<std::uint8_t>& file, int width, int height);
