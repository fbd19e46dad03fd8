// The formats of the standard decoder. Each recognises its own bytes, describes a page from the
// header alone and decodes a whole page; all are safe against any bytes.
#pragma once

#include "plugins/modules/Codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rfmod {

// The codec for bytes with its signature, not yet prepared, or null. The bytes stay the
// caller's and outlive the codec.
std::unique_ptr<Codec> MakeBmpCodec(const std::uint8_t* data, std::size_t size);
std::unique_ptr<Codec> MakePngCodec(const std::uint8_t* data, std::size_t size);
std::unique_ptr<Codec> MakeJpegCodec(const std::uint8_t* data, std::size_t size);
std::unique_ptr<Codec> MakeGifCodec(const std::uint8_t* data, std::size_t size);
std::unique_ptr<Codec> MakeTiffCodec(const std::uint8_t* data, std::size_t size);
std::unique_ptr<Codec> MakeWebpCodec(const std::uint8_t* data, std::size_t size);

constexpr std::uint32_t kJpegCode = FourCC('J', 'P', 'G', 0);
constexpr std::uint32_t kPngCode = FourCC('P', 'N', 'G', 0);
constexpr std::uint32_t kBmpCode = FourCC('B', 'M', 'P', 0);
constexpr std::uint32_t kGifCode = FourCC('G', 'I', 'F', 0);
constexpr std::uint32_t kTiffCode = FourCC('T', 'I', 'F', 'F');
constexpr std::uint32_t kWebpCode = FourCC('W', 'E', 'B', 'P');

} // namespace rfmod
