// Picture files (PNG, JPEG, BMP, GIF) decoded into the bits of a bottom-up DIB, and DIB sections
// made from them. Used by the image class and by the bitmap resources.
#pragma once

#include "platform/mfc/WinGdi.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace rf::mfc::detail {

// Rows bottom-up (the first row in memory is the picture's last), DWORD-aligned. 32 bits per
// pixel (B, G, R, A, straight alpha as stored) when the file has an alpha channel, 24 (B, G, R)
// otherwise. Null when the file could not be read or decoded.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    LONG stride = 0;
    std::unique_ptr<BYTE[]> bits;

    bool IsNull() const { return !bits; }
};

// The most pixels a picture file may claim. A header is a few bytes and can claim any size;
// decoding one takes seconds and hundreds of megabytes, so larger pictures are refused
// before their pixels are allocated. 25 megapixels hold a 6000 x 4000 photo.
constexpr long long kMaxPicturePixels = 25'000'000;
bool PictureSizeAllowed(int width, int height);

DecodedPicture DecodePicture(const void* data, std::size_t size);
DecodedPicture DecodePictureFile(std::wstring_view path);

// A DIB section (positive biHeight) that takes ownership of the picture's bits; *bits points at
// them (the bottom row). Null for a null picture.
HBITMAP CreatePictureSection(DecodedPicture&& picture, void** bits);

} // namespace rf::mfc::detail
