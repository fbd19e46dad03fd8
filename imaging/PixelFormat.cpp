/*
 * Derives a format code from a bitmap header and computes row lengths for buffers. Headers of 1, 4
 * or 8 bits need their colour table as well, since only its entries tell grey from palette.
 */
#include "imaging/PixelFormat.h"

#include <cstdlib>

namespace {

const RGBQUAD* ColorTableOf(const BITMAPINFOHEADER* header) {
    // The table starts biSize bytes after the header's start, so larger header versions work too,
    // but header and table must lie in one block.
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) + header->biSize);
}

bool TableIsGray(const BITMAPINFOHEADER* header) {
    const int count = GetColorTableSize(header);
    const RGBQUAD* table = ColorTableOf(header);
    for (int i = 0; i < count; ++i) {
        if (table[i].rgbRed != table[i].rgbGreen || table[i].rgbGreen != table[i].rgbBlue)
            return false;
    }
    return true;
}

} // namespace

int GetColorTableSize(int bitCount, DWORD clrUsed) {
    if (clrUsed != 0)
        return clrUsed > 256 ? 256 : static_cast<int>(clrUsed);
    if (bitCount >= 1 && bitCount <= 8)
        return 1 << bitCount;
    return 0;
}

int GetColorTableSize(const BITMAPINFOHEADER* header) {
    return header ? GetColorTableSize(header->biBitCount, header->biClrUsed) : 0;
}

int GetPixelFormatCode(const BITMAPINFOHEADER* header) {
    if (!header)
        return PF_NONE;
    // Must come before the bit count, or 16-bit grey would be taken for PF_RGB555.
    if (header->biCompression == BI_GRAY16)
        return PF_GRAY16;
    switch (header->biBitCount) {
    case 1:
    case 4:
    case 8:
        // An 8-bit image gives 64 + 8 = 72 with a grey table and 128 + 8 = 136 otherwise.
        return (TableIsGray(header) ? PIXEL_KIND_GRAY : PIXEL_KIND_PALETTE) + header->biBitCount;
    case 16:
        return PF_RGB555;
    case 24:
        return PF_BGR24;
    case 32:
        return PF_BGRA32;
    case 64:
        return PF_RGBA64;
    default:
        return PF_NONE;
    }
}

bool IsGrayPaletteHeader(const BITMAPINFOHEADER* header) {
    if (!header || header->biBitCount > 8)
        return false;
    return TableIsGray(header);
}

int GetAlignedStride32(int width) {
    return ((std::abs(width) * 4 + 15) / 16) * 16;
}

int GetDWordStride(int width, int bitCount) {
    // The product is formed in 64 bits so that wide rows do not overflow. Width 5 at 24 bits is
    // 120 bits, or 16 bytes; at 32 bits GetAlignedStride32 turns 20 bytes into 32.
    return static_cast<int>(((static_cast<long long>(std::abs(width)) * bitCount + 31) / 32) * 4);
}

int GetDIBStride(int width, int bitCount) {
    return bitCount == 32 ? GetAlignedStride32(width) : GetDWordStride(width, bitCount);
}
