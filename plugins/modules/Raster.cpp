/*
 * Does the picture work the decoder modules share: sizing and turning rasters, reading an Exif
 * orientation, converting between rasters and packed DIBs, and describing pages and rows to the
 * host. A raster keeps its rows top first and without padding, while a packed DIB is one block of
 * header, colour table and rows padded to four bytes. Both are held to the same size limits before
 * memory is requested. In a stepwise decode DescribeSteps reports the raster, then NextRow hands
 * out its rows one at a time.
 */
#include "plugins/modules/Raster.h"

#include "imaging/PixelFormat.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/GlobalMemory.h"
#include "plugins/modules/RowBands.h"

#include <cstring>
#include <new>
#include <utility>

namespace rfmod {

int BitsOf(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Palette8:
    case PixelLayout::Grey8:
        return 8;
    case PixelLayout::Grey16:
        return 16;
    case PixelLayout::Bgr24:
        return 24;
    case PixelLayout::Bgra32:
        return 32;
    case PixelLayout::Rgba64:
        return 64;
    }
    return 24;
}

// Takes 64-bit sides so that callers can test values before narrowing them. Each side is limited
// to 1048576 first, which keeps the product within 2^40 and so clear of overflow.
bool SizeAcceptable(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= (1 << 20) && height <= (1 << 20) &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
               kModuleMaxPixels;
}

// Leaves the palette alone. After an out-of-memory result the size and layout are already set but
// the pixels do not match them, so the raster must not be read.
std::int32_t Raster::Allocate(int w, int h, PixelLayout l, bool cleared) {
    if (!SizeAcceptable(w, h))
        return kModuleTooLarge;
    width = w;
    height = h;
    layout = l;
    try {
        if (cleared) {
            pixels.assign(Stride() * static_cast<std::size_t>(h), 0);
        } else {
            // Emptying first means a growing resize has no old pixels to carry over.
            pixels.clear();
            pixels.resize(Stride() * static_cast<std::size_t>(h));
        }
    } catch (const std::bad_alloc&) {
        return kModuleOutOfMemory;
    }
    return kModuleOk;
}

namespace {

// Where the pixel at (x, y) of the turned picture comes from, for each orientation.
void SourceOf(int orientation, int x, int y, int width, int height, int& sx, int& sy) {
    switch (orientation) {
    case 2:
        sx = width - 1 - x;
        sy = y;
        break;
    case 3:
        sx = width - 1 - x;
        sy = height - 1 - y;
        break;
    case 4:
        sx = x;
        sy = height - 1 - y;
        break;
    case 5:
        sx = y;
        sy = x;
        break;
    // A quarter turn clockwise: in a picture 4 wide and 3 high, output (0, 0) comes from source
    // (0, 2), the bottom left corner.
    case 6:
        sx = y;
        sy = height - 1 - x;
        break;
    case 7:
        sx = width - 1 - y;
        sy = height - 1 - x;
        break;
    case 8:
        sx = width - 1 - y;
        sy = x;
        break;
    default:
        sx = x;
        sy = y;
        break;
    }
}

std::uint16_t Read16(const std::uint8_t* at, bool little) {
    return little ? static_cast<std::uint16_t>(at[0] | (at[1] << 8))
                  : static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

// The top byte is widened before its shift, since shifting it as a signed int could reach the sign
// bit.
std::uint32_t Read32(const std::uint8_t* at, bool little) {
    return little
               ? (at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24))
               : ((static_cast<std::uint32_t>(at[0]) << 24) | (at[1] << 16) | (at[2] << 8) | at[3]);
}

} // namespace

// Orientation 1 and values out of range leave the raster as it is. The turn goes through a second
// buffer, so for a moment it needs twice the pixel memory.
void ApplyOrientation(Raster& raster, int orientation) {
    if (orientation < 2 || orientation > 8 || raster.pixels.empty())
        return;
    // Orientations 5 to 8 exchange the axes, so 4 by 3 becomes 3 by 4; the byte count stays the
    // same, which is why the new buffer takes the old size.
    const bool swaps = orientation >= 5;
    const int outWidth = swaps ? raster.height : raster.width;
    const int outHeight = swaps ? raster.width : raster.height;
    const std::size_t pixelBytes = BitsOf(raster.layout) / 8;
    decltype(raster.pixels) turned(raster.pixels.size()); // every byte is written below
    const std::size_t outStride = pixelBytes * outWidth;
    for (int y = 0; y < outHeight; ++y) {
        std::uint8_t* out = turned.data() + outStride * y;
        for (int x = 0; x < outWidth; ++x) {
            int sx = 0;
            int sy = 0;
            SourceOf(orientation, x, y, raster.width, raster.height, sx, sy);
            std::memcpy(out + pixelBytes * x, raster.Row(sy) + pixelBytes * sx, pixelBytes);
        }
    }
    raster.pixels.swap(turned);
    raster.width = outWidth;
    raster.height = outHeight;
}

// Looks only at the first directory of a TIFF block and falls back to 1, upright, whenever the
// data is missing, damaged or has no orientation tag.
int ExifOrientation(const std::uint8_t* tiff, std::size_t size) {
    if (tiff == nullptr || size < 8)
        return 1;
    bool little = false;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    if (Read16(tiff + 2, little) != 42)
        return 1;
    const std::uint32_t ifd = Read32(tiff + 4, little);
    // The early size check keeps size - 2 from wrapping; this one ensures the two-byte entry count
    // lies inside the block.
    if (ifd > size - 2 || ifd < 8)
        return 1;
    const std::uint32_t count = Read16(tiff + ifd, little);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the two-byte count: with the directory at 8, entry 1
        // starts at 22. An entry that would run past the end stops the search.
        const std::size_t entry = ifd + 2 + 12ull * i;
        if (entry + 12 > size)
            break;
        if (Read16(tiff + entry, little) == 0x0112) {
            // The value is a 16-bit number stored in the entry itself, 8 bytes in, after the tag,
            // type and count.
            const int value = Read16(tiff + entry + 8, little);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

PackedDib::~PackedDib() {
    if (m_block != nullptr) {
        GlobalUnlock(m_block);
        GlobalFree(m_block);
    }
}

// Builds header and colour table and leaves the rows to the caller. Rows, padding included, hold
// whatever the memory held until they are written.
std::int32_t PackedDib::Allocate(int width, int height, PixelLayout layout,
                                 const std::vector<PlugInQuad>& palette) {
    if (!SizeAcceptable(width, height))
        return kModuleTooLarge;
    const int bits = BitsOf(layout);
    const bool indexed = layout == PixelLayout::Palette8 || layout == PixelLayout::Grey8;
    const std::size_t tableCount = indexed ? 256 : 0;
    // Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which gives a
    // stride of 16 bytes for 15 bytes of pixels.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t tableBytes = tableCount * 4;
    const std::size_t total = sizeof(BITMAPINFOHEADER) + tableBytes + stride * height;
    // Not cleared: every row is written by the one filling it, and a picture's worth of
    // clearing would be overwritten at once.
    void* block = GlobalAlloc(GMEM_FIXED, total);
    if (block == nullptr)
        return kModuleOutOfMemory;
    // The earlier block is freed only once the new one exists, so a failed call leaves the object
    // as it was.
    if (m_block != nullptr) {
        GlobalUnlock(m_block);
        GlobalFree(m_block);
    }
    m_block = block;
    auto* base = static_cast<std::uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    // A positive height marks the rows as stored bottom up.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = layout == PixelLayout::Grey16   ? BI_GRAY16
                           : layout == PixelLayout::Rgba64 ? BI_RGBA64
                                                           : BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * height);
    header.biClrUsed = static_cast<DWORD>(tableCount);
    std::memcpy(base, &header, sizeof header);
    auto* table = reinterpret_cast<PlugInQuad*>(base + sizeof header);
    for (std::size_t i = 0; i < tableCount; ++i) {
        // The block is not cleared, so each entry is zeroed first; those past the end of a short
        // palette then stay black.
        table[i] = {};
        if (layout == PixelLayout::Grey8)
            table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                        static_cast<std::uint8_t>(i), 0};
        else if (i < palette.size())
            table[i] = palette[i];
    }
    m_pixels = base + sizeof header + tableBytes;
    m_stride = stride;
    m_rowBytes = static_cast<std::size_t>(width) * bits / 8;
    m_width = width;
    m_height = height;
    return kModuleOk;
}

// The spare bytes at a row's end would otherwise carry leftover memory into the block handed to
// the host.
void PackedDib::ClearPadding(int y) const {
    if (m_stride > m_rowBytes)
        std::memset(Row(y) + m_rowBytes, 0, m_stride - m_rowBytes);
}

// Passes ownership to the caller. The block pointer becomes null, so the destructor has nothing to
// free, and rows must not be written afterwards.
void* PackedDib::Release() {
    if (m_block != nullptr)
        GlobalUnlock(m_block);
    m_pixels = nullptr;
    return std::exchange(m_block, nullptr);
}

void* MakePackedDib(const Raster& raster) {
    if (raster.pixels.empty())
        return nullptr;
    PackedDib dib;
    if (dib.Allocate(raster.width, raster.height, raster.layout, raster.palette) != kModuleOk)
        return nullptr;
    // Each band covers rows from first up to but not including end, and writes no others, so the
    // bands do not depend on each other.
    ForRowBands(raster.height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::memcpy(dib.Row(y), raster.Row(y), raster.Stride());
            dib.ClearPadding(y);
        }
        return 0u;
    });
    return dib.Release();
}

// Checks the header and the space needed before allocating or touching pixels. The result has its
// rows top first, whichever way they were stored.
std::int32_t ReadPackedDib(const void* dib, std::uint64_t size, Raster& raster) {
    if (dib == nullptr || size < sizeof(BITMAPINFOHEADER))
        return kModuleBadArguments;
    const auto* base = static_cast<const std::uint8_t*>(dib);
    BITMAPINFOHEADER header;
    // Copied out because the caller's block need not be aligned for the header type.
    std::memcpy(&header, base, sizeof header);
    // A longer header is accepted; its extra fields are ignored and biSize is used to step over
    // them.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size || header.biPlanes != 1)
        return kModuleBadArguments;
    const std::int64_t width = header.biWidth;
    const bool topDown = header.biHeight < 0;
    // Widened before the sign change, because the lowest 32-bit value has no positive counterpart.
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(header.biHeight)
                                        : static_cast<std::int64_t>(header.biHeight);
    if (!SizeAcceptable(width, height))
        return kModuleTooLarge;
    PixelLayout layout;
    switch (header.biBitCount) {
    case 8:
        layout = PixelLayout::Palette8;
        break;
    case 16:
        layout = PixelLayout::Grey16;
        break;
    case 24:
        layout = PixelLayout::Bgr24;
        break;
    case 32:
        layout = PixelLayout::Bgra32;
        break;
    case 64:
        layout = PixelLayout::Rgba64;
        break;
    default:
        return kModuleUnsupported;
    }
    const std::uint32_t expected = layout == PixelLayout::Grey16   ? BI_GRAY16
                                   : layout == PixelLayout::Rgba64 ? BI_RGBA64
                                                                   : BI_RGB;
    // The compression must be the one PackedDib::Allocate writes for that depth, so a 32-bit DIB
    // with bit fields is refused.
    if (header.biCompression != expected)
        return kModuleUnsupported;
    // In an 8-bit DIB a colour count of 0 stands for the full 256.
    const std::uint64_t tableCount =
        layout == PixelLayout::Palette8 ? (header.biClrUsed != 0 ? header.biClrUsed : 256) : 0;
    if (tableCount > 256)
        return kModuleBadArguments;
    const std::uint64_t stride =
        ((static_cast<std::uint64_t>(width) * header.biBitCount + 31) / 32) * 4;
    const std::uint64_t pixelsAt = header.biSize + tableCount * 4;
    // The first test keeps the subtraction from wrapping. For 10 by 3 pixels of 8 bits with 16
    // colours and a 40-byte header, pixels start at 104 and take 3 rows of 12, so 140 bytes are
    // needed.
    if (pixelsAt > size || stride * height > size - pixelsAt)
        return kModuleBadArguments;
    const std::int32_t allocated =
        raster.Allocate(static_cast<int>(width), static_cast<int>(height), layout);
    if (allocated != kModuleOk)
        return allocated;
    if (layout == PixelLayout::Palette8) {
        // Filled to 256 entries even when the file has fewer, so every possible index byte has a
        // colour.
        raster.palette.assign(256, PlugInQuad{0, 0, 0, 0});
        std::memcpy(raster.palette.data(), base + header.biSize, tableCount * 4);
        // Only a full table in which entry i is the grey level i counts as a grey picture; the
        // pixel bytes are then already the levels and need no change.
        bool grey = tableCount == 256;
        for (std::uint64_t i = 0; grey && i < tableCount; ++i) {
            const PlugInQuad& q = raster.palette[i];
            grey = q.red == i && q.green == i && q.blue == i;
        }
        if (grey) {
            raster.layout = PixelLayout::Grey8;
            raster.palette.clear();
        }
    }
    for (std::int64_t y = 0; y < height; ++y) {
        // In a bottom-up DIB of 3 rows, the top row 0 is stored as row 2.
        const std::int64_t stored = topDown ? y : height - 1 - y;
        std::memcpy(raster.Row(static_cast<int>(y)), base + pixelsAt + stride * stored,
                    raster.Stride());
    }
    return kModuleOk;
}

// The two factors multiply to the bits per pixel, such as 3 times 8 for Bgr24. The grey flag is
// added to flags, which the caller must have set beforehand.
void DescribePage(PixelLayout layout, int width, int height, PlugInPageInfo& page) {
    page.width = width;
    page.height = height;
    switch (layout) {
    case PixelLayout::Palette8:
        page.depthFactor0 = 1;
        page.depthFactor1 = 8;
        break;
    case PixelLayout::Grey8:
        page.depthFactor0 = 1;
        page.depthFactor1 = 8;
        break;
    case PixelLayout::Grey16:
        page.depthFactor0 = 1;
        page.depthFactor1 = 16;
        break;
    case PixelLayout::Bgr24:
        page.depthFactor0 = 3;
        page.depthFactor1 = 8;
        break;
    case PixelLayout::Bgra32:
        page.depthFactor0 = 4;
        page.depthFactor1 = 8;
        break;
    case PixelLayout::Rgba64:
        page.depthFactor0 = 4;
        page.depthFactor1 = 16;
        break;
    }
    if (layout == PixelLayout::Grey8 || layout == PixelLayout::Grey16)
        page.flags |= kPageInfoGrey;
}

} // namespace rfmod

#include "plugins/modules/ModuleImages.h"

namespace rfmod {

void DescribeSteps(const Raster& raster, PlugInStartInfo& start) {
    start.flags = kStepRowsTopDown;
    start.width = raster.width;
    start.height = raster.height;
    start.bitsPerPixel = BitsOf(raster.layout);
    start.paletteEntries = 0;
    // Grey pictures get a ramp written out in full, since their raster carries no palette.
    if (raster.layout == PixelLayout::Palette8 || raster.layout == PixelLayout::Grey8) {
        start.paletteEntries = 256;
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            start.palette[i] = raster.layout == PixelLayout::Grey8 ? PlugInQuad{v, v, v, 0}
                               : i < static_cast<int>(raster.palette.size()) ? raster.palette[i]
                                                                             : PlugInQuad{};
        }
    }
}

// Hands out a pointer into the raster rather than a copy, so it lasts until the raster is replaced
// or freed.
std::int32_t NextRow(RowSteps& steps, PlugInStepResult& step) {
    if (!steps.started)
        return kModuleNotStarted;
    const int total = steps.raster.height;
    step.total = total;
    step.overallTotal = total;
    // Asking again after the last row is no error: the line is null, the rectangle is empty and
    // done stays equal to total.
    if (steps.next >= total) {
        step.delivered = {0, 0, 0, 0};
        step.line = nullptr;
    } else {
        step.delivered = {0, steps.next, steps.raster.width, steps.next + 1};
        step.line = steps.raster.Row(steps.next);
        ++steps.next;
    }
    step.done = steps.next;
    step.overallDone = steps.next;
    return kModuleOk;
}

} // namespace rfmod
