// The formats of the standard decoder. Each recognises its own bytes, describes a page from the
// header alone and decodes a whole page; all are safe against any bytes.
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
};

// The codec for bytes with its signature, not yet prepared, or null. The bytes stay the
// caller's and outlive the codec.
std::unique_ptr<Codec> MakeBmpCodec(const std::uint8_t* data, std::size_t size);
std::unique_ptr<Codec> MakePngCodec(const std::uint8_t* data, std::size_t size);
std::unique_ptr<Codec> MakeJpegCodec(const std::uint8_t* data, std::size_t size);
std::unique_ptr<Codec> MakeGifCodec(const std::uint8_t* data, std::size_t size);

constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<std::uint8_t>(a) | (static_cast<std::uint8_t>(b) << 8) |
           (static_cast<std::uint8_t>(c) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}
constexpr std::uint32_t kJpegCode = FourCC('J', 'P', 'G', 0);
constexpr std::uint32_t kPngCode = FourCC('P', 'N', 'G', 0);
constexpr std::uint32_t kBmpCode = FourCC('B', 'M', 'P', 0);
constexpr std::uint32_t kGifCode = FourCC('G', 'I', 'F', 0);

} // namespace rfmod
