// DIB sections that keep their pixels in DIB layout, and DIB pixels as images for drawing.
#pragma once

#include "platform/mfc/WinGdiDib.h"
#include "platform/mfc/detail/Gdi.h"

#include <memory>
#include <vector>

namespace rf::mfc::detail {

// A section below 32 bits per pixel: its bits are the pixels, the image a copy to draw from.
struct DibSectionData : BitmapData {
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> colors;
    std::unique_ptr<BYTE[]> bits;
    LONG stride = 0;
};

// A section of 1, 4, 8, 16 or 24 bits; null for other depths or sizes.
HBITMAP CreateDibLayoutSection(const BITMAPINFO* info, void** bits);
// Fills a DIBSECTION for a bitmap made by CreateDIBSection; 0 for other bitmaps.
int FillDibSection(const BitmapData& bitmap, int size, void* buffer);
// The pixels of a DIB of 1, 4, 8, 16 (5-5-5), 24 or 32 bits as a top-down image; null image
// for other depths, a missing colour table entry or a bad size.
QImage ImageFromDibBits(const void* bits, const BITMAPINFO* info);
// Redraws a section's image from its bits.
void RefreshDibSectionImage(DibSectionData& section);
// Registers a filled section as a bitmap (header, colours, bits and stride set): draws its image
// from the bits and hands out the handle, with the bits' address when asked. Null, registering
// nothing, when the bits give no image.
HBITMAP AddDibSection(std::unique_ptr<DibSectionData> section, void** bits);

} // namespace rf::mfc::detail
