/*
 * Opens the bytes from memory with LibRaw and asks it for the filter colour at each position; no
 * samples are unpacked for this.
 */
#include "tests/plugins/modules/LibRawColours.h"

#include <libraw/libraw.h>
#include <memory>

std::vector<int> LibRawColours(const std::vector<std::uint8_t>& file, int width, int height) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (raw->open_buffer(const_cast<std::uint8_t*>(file.data()), file.size()) != LIBRAW_SUCCESS)
        return {};
    std::vector<int> colours;
    colours.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colours.push_back(raw->COLOR(y, x));
    return colours;
}
