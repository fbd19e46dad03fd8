// What a decoder module knows of one opened file: its pages, their description and decode.
#pragma once

#include "plugins/modules/Raster.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rfmod {

struct PageSummary {
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::Bgr24;
};

// The rows of one page delivered as they are decoded, top to bottom.
class RowReader {
public:
    virtual ~RowReader() = default;
    // The page's size, layout and palette; it holds no pixels.
    virtual const Raster& Shape() const = 0;
    // Decodes the next row into out (Shape().Stride() bytes).
    virtual std::int32_t Next(std::uint8_t* out) = 0;
};

class Codec {
public:
    virtual ~Codec() = default;
    virtual std::uint32_t FormatCode() const = 0;
    // Reads what the header says; any failure code refuses the file.
    virtual std::int32_t Prepare() = 0;
    virtual int PageCount() const { return 1; }
    // The page's size and layout as decoded (after orientation).
    virtual std::int32_t Describe(int page, PageSummary& summary) = 0;
    virtual std::int32_t Decode(int page, Raster& raster) = 0;
    // The page decoded straight into the packed picture the host takes over, for codecs that
    // write each row once; kModuleUnsupported sends the whole decode through Decode and a copy.
    virtual std::int32_t DecodePacked(int, PackedDib&) { return kModuleUnsupported; }
    // A decode delivering rows as they come, for codecs that decode in bands; null (with a
    // failure code in result) when the page is decoded whole.
    virtual std::unique_ptr<RowReader> ReadRows(int, std::int32_t& result) {
        result = kModuleUnsupported;
        return nullptr;
    }
    // What a RAW decoder attaches to a page's decode; valid while the codec lives.
    virtual const PlugInRawInfo* RawInfo() const { return nullptr; }
};

constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<std::uint8_t>(a) | (static_cast<std::uint8_t>(b) << 8) |
           (static_cast<std::uint8_t>(c) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

} // namespace rfmod
