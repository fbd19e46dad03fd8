/*
 * Turns uncompressed DIB memory into a QImage and keeps bitmaps whose pixels the program can write
 * in the DIB's own row layout. CreateDibLayoutSection allocates the bits and copies header and
 * colour table; AddDibSection draws the first image and hands the section to the GDI object table.
 * The image is a converted copy, so RefreshDibSectionImage must run again before writes to the
 * bits show in it. FillDibSection and GetDIBColorTable report a section's description and colours.
 */
#include "platform/mfc/detail/DibSection.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace rf::mfc::detail {

namespace {

// The number of colour table entries: at 4 bits, a biClrUsed of 0 or 20 gives 16 and a biClrUsed
// of 5 gives 5. Depths above 8 bits carry their colours in the pixels and give 0.
int TableCount(const BITMAPINFOHEADER& h) {
    if (h.biBitCount > 8)
        return 0;
    const int full = 1 << h.biBitCount;
    return h.biClrUsed == 0 || h.biClrUsed > static_cast<DWORD>(full)
               ? full
               : static_cast<int>(h.biClrUsed);
}

LONG DibStride(LONG width, int bitCount) {
    // DIB rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, so (240 + 31)
    // / 32 = 8 units, or 32 bytes. The product is formed in long long so that a large width does
    // not overflow.
    return static_cast<LONG>(((static_cast<long long>(width) * bitCount + 31) / 32) * 4);
}

// Packs the colour as 0xAARRGGBB with full alpha, where premultiplied and plain values are the
// same.
std::uint32_t Opaque(const RGBQUAD& c) {
    return 0xFF000000u | (std::uint32_t{c.rgbRed} << 16) | (std::uint32_t{c.rgbGreen} << 8) |
           c.rgbBlue;
}

} // namespace

QImage ImageFromDibBits(const void* bits, const BITMAPINFO* info) {
    if (!bits || !info)
        return {};
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    // The smallest LONG is refused because it has no positive counterpart for std::abs below.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min() ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ||
        h.biCompression != BI_RGB)
        return {};
    const int w = h.biWidth;
    const int ht = std::abs(h.biHeight);
    const bool bottomUp = h.biHeight > 0;
    const LONG stride = DibStride(w, bpp);
    const int count = TableCount(h);
    QImage img(w, ht, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return {};
    for (int y = 0; y < ht; ++y) {
        // A positive height means the bottom row comes first in memory: with 10 rows, image row 0
        // is read from memory row 9.
        const auto* row = static_cast<const BYTE*>(bits) +
                          static_cast<size_t>(bottomUp ? ht - 1 - y : y) * stride;
        auto* out = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
        // 32-bit rows hold the image's own bytes (B, G, R, A): a copy, not a pass per pixel.
        if (bpp == 32) {
            // The alpha byte is copied too, so the source colours are taken as already
            // premultiplied.
            std::memcpy(out, row, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            int index = -1;
            switch (bpp) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                index = (row[x / 8] >> (7 - x % 8)) & 1;
                break;
            case 4:
                // The even pixel of each pair sits in the high four bits.
                index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
                break;
            case 8:
                index = row[x];
                break;
            case 16: {
                // Little-endian 5-5-5 pixels with blue lowest; the top bit is ignored. Each
                // channel is stretched from 0..31 to 0..255, so 16 becomes 131.
                const unsigned v = row[2 * x] | (unsigned{row[2 * x + 1]} << 8);
                const RGBQUAD c{static_cast<BYTE>((v & 31) * 255 / 31),
                                static_cast<BYTE>(((v >> 5) & 31) * 255 / 31),
                                static_cast<BYTE>(((v >> 10) & 31) * 255 / 31), 0};
                out[x] = Opaque(c);
                break;
            }
            case 24:
                out[x] = Opaque(RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0});
                break;
            default: {
                const BYTE* p = row + 4 * x;
                out[x] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                         (std::uint32_t{p[1]} << 8) | p[0];
                break;
            }
            }
            if (index >= 0) {
                // An index past the table draws black, as GDI does.
                out[x] = index < count ? Opaque(info->bmiColors[index]) : 0xFF000000u;
            }
        }
    }
    return img;
}

// Rebuilds the image from the current bits and colours. When the conversion fails the former image
// stays.
void RefreshDibSectionImage(DibSectionData& section) {
    // Header and colours must lie in one block, as BITMAPINFO has them. The extra entry makes the
    // block at least sizeof(BITMAPINFO) when the table is empty.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + section.colors.size() * sizeof(RGBQUAD) +
                           sizeof(RGBQUAD));
    std::memcpy(info.data(), &section.header, sizeof(BITMAPINFOHEADER));
    if (!section.colors.empty())
        std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), section.colors.data(),
                    section.colors.size() * sizeof(RGBQUAD));
    QImage img =
        ImageFromDibBits(section.bits.get(), reinterpret_cast<const BITMAPINFO*>(info.data()));
    if (!img.isNull())
        section.image = std::move(img);
}

HBITMAP CreateDibLayoutSection(const BITMAPINFO* info, void** bits) {
    // Cleared before any check, so the caller holds null after each failure.
    if (bits)
        *bits = nullptr;
    if (!info)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min() ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24) || h.biCompression != BI_RGB)
        return nullptr;
    auto s = std::make_unique<DibSectionData>();
    s->stride = DibStride(h.biWidth, bpp);
    const auto bytes = static_cast<size_t>(s->stride) * static_cast<size_t>(std::abs(h.biHeight));
    // The trailing parentheses zero the memory, and nothrow turns a failed allocation into a null
    // result instead of an exception.
    s->bits.reset(new (std::nothrow) BYTE[bytes]());
    if (!s->bits)
        return nullptr;
    // The sign of biHeight is kept, since the row order of later refreshes depends on it.
    s->header = h;
    s->header.biSize = sizeof(BITMAPINFOHEADER);
    s->header.biPlanes = 1;
    s->header.biSizeImage = static_cast<DWORD>(bytes);
    const int count = TableCount(h);
    // The caller's BITMAPINFO must really hold this many entries after its header.
    s->colors.assign(info->bmiColors, info->bmiColors + count);
    // This must agree with the size of colors, because a refresh derives the table size from the
    // header again; 0 still stands for a full table.
    s->header.biClrUsed = h.biClrUsed == 0 ? 0 : static_cast<DWORD>(count);
    s->bitsPixel = static_cast<WORD>(bpp);
    return AddDibSection(std::move(s), bits);
}

// Takes ownership. Bits, header and colours must be filled in beforehand, as the first image is
// made from them.
HBITMAP AddDibSection(std::unique_ptr<DibSectionData> section, void** bits) {
    section->dibSection = true;
    RefreshDibSectionImage(*section);
    if (section->image.isNull())
        return nullptr;
    // Fetched before the move empties the pointer; the pixel block itself stays where it is.
    void* memory = section->bits.get();
    HBITMAP handle = static_cast<HBITMAP>(AddGdiObject(std::move(section)));
    if (handle && bits)
        *bits = memory;
    return handle;
}

int FillDibSection(const BitmapData& bitmap, int size, void* buffer) {
    if (!bitmap.dibSection || !buffer || size < static_cast<int>(sizeof(DIBSECTION)))
        return 0;
    DIBSECTION ds{};
    ds.dsBm.bmWidth = bitmap.image.width();
    ds.dsBm.bmHeight = bitmap.image.height();
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = bitmap.bitsPixel;
    ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    ds.dsBmih.biWidth = bitmap.image.width();
    ds.dsBmih.biPlanes = 1;
    ds.dsBmih.biBitCount = bitmap.bitsPixel;
    ds.dsBmih.biCompression = BI_RGB;
    if (const auto* s = dynamic_cast<const DibSectionData*>(&bitmap)) {
        ds.dsBm.bmWidthBytes = s->stride;
        ds.dsBm.bmBits = s->bits.get();
        ds.dsBmih = s->header;
    } else {
        // 32-bit sections keep their rows top-down whatever height they were made with.
        ds.dsBm.bmWidthBytes = static_cast<LONG>(bitmap.image.bytesPerLine());
        ds.dsBm.bmBits = const_cast<uchar*>(bitmap.image.constBits());
        // A negative height marks top-down rows.
        ds.dsBmih.biHeight = -bitmap.image.height();
        ds.dsBmih.biSizeImage =
            static_cast<DWORD>(bitmap.image.bytesPerLine() * bitmap.image.height());
    }
    // Filled locally and copied, so the caller's buffer needs no particular alignment.
    std::memcpy(buffer, &ds, sizeof ds);
    return sizeof(DIBSECTION);
}

} // namespace rf::mfc::detail

using namespace rf::mfc::detail;

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
    DcData* d = FindDc(dc);
    if (!d || d->kind != DcKind::Memory || !colors)
        return 0;
    auto* s = dynamic_cast<DibSectionData*>(FindGdi<BitmapData>(d->bitmap, GdiKind::Bitmap));
    // A bitmap without DibSectionData, a section without a table and a start past the end all give
    // 0.
    if (!s || start >= s->colors.size())
        return 0;
    // From 16 colours, start 10 and count 20 copy 6. The test above keeps the subtraction from
    // wrapping below zero.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(s->colors.size()) - start);
    std::memcpy(colors, s->colors.data() + start, n * sizeof(RGBQUAD));
    return n;
}
