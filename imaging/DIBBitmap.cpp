// The GDI bridges of CDIB: building from a DIB section, making one, and making a palette.
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/GammaTable.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMemory.h"
#include "platform/mfc/WinGdiDib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// GetObject fills a whole DIBSECTION just for a DIB section; for a device-dependent bitmap it
// returns the smaller size of a BITMAP, which fails the comparison. The height may be negative,
// which marks rows stored top-down, so callers have to take its absolute value.
bool ReadDIBSection(HBITMAP bitmap, DIBSECTION& ds) {
    ds = DIBSECTION{};
    return bitmap && GetObject(bitmap, sizeof ds, &ds) == static_cast<int>(sizeof ds) &&
           ds.dsBm.bmBits && ds.dsBmih.biWidth > 0 && ds.dsBmih.biHeight != 0 &&
           ds.dsBm.bmWidthBytes > 0;
}

int TableRoom(int bitCount) {
    return bitCount <= 8 ? 1 << bitCount : 0;
}

// The colour table of a section, read through a memory DC as GDI requires.
void ReadColorTable(HBITMAP bitmap, RGBQUAD* table, int count) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!memory)
        return;
    // The old object goes back before the DC is deleted, as a bitmap still selected into a DC
    // cannot be deleted later. If the selection fails, the table keeps what the caller put there,
    // which is zeros for a new header.
    if (HGDIOBJ old = SelectObject(memory, bitmap)) {
        GetDIBColorTable(memory, 0, static_cast<UINT>(count), table);
        SelectObject(memory, old);
    }
    DeleteDC(memory);
}

} // namespace

std::unique_ptr<CDIB> CDIB::ConstructFromBitmap(HBITMAP bitmap, BOOL deleteBitmap) {
    std::unique_ptr<CDIB> dib(new CDIB());
    DIBSECTION ds;
    if (!ReadDIBSection(bitmap, ds))
        return dib;
    const int bitCount = ds.dsBmih.biBitCount;
    const int room = TableRoom(bitCount);
    // At least one colour entry is reserved because BITMAPINFO itself includes one: 40 + 4 bytes
    // without a table, 40 + 256 * 4 = 1064 bytes at 8 bits.
    const std::size_t headerBytes = sizeof(BITMAPINFOHEADER) + std::max(room, 1) * sizeof(RGBQUAD);
    auto header = std::make_unique<BYTE[]>(headerBytes);
    auto* info = reinterpret_cast<BITMAPINFO*>(header.get());
    info->bmiHeader = ds.dsBmih;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // A count the table has no room for would lead readers of the palette past the header.
    if (info->bmiHeader.biClrUsed > static_cast<DWORD>(room))
        info->bmiHeader.biClrUsed = static_cast<DWORD>(room);
    if (info->bmiHeader.biClrImportant > info->bmiHeader.biClrUsed)
        info->bmiHeader.biClrImportant = info->bmiHeader.biClrUsed;
    // The full table is read whatever biClrUsed says; entries beyond that count stay in the header
    // unused.
    if (room > 0)
        ReadColorTable(bitmap, info->bmiColors, room);

    const int width = ds.dsBmih.biWidth;
    const int height = std::abs(ds.dsBmih.biHeight);
    const bool topDown = ds.dsBmih.biHeight < 0;
    auto* source = static_cast<const BYTE*>(ds.dsBm.bmBits);
    if (bitCount == 32 || topDown) {
        // Buffers are bottom-up with their own stride, so these sections are copied.
        const int stride = GetDIBStride(width, bitCount);
        // The shorter of the two row lengths is copied, so neither the section's row nor the new
        // one is overrun. At 32 bits the width sets the limit: 5 pixels copy 20 bytes, and padding
        // is left out.
        const std::size_t rowBytes =
            std::min<std::size_t>(static_cast<std::size_t>(ds.dsBm.bmWidthBytes),
                                  bitCount == 32 ? static_cast<std::size_t>(width) * 4
                                                 : static_cast<std::size_t>(stride));
        BYTE* pixels = AllocatePixelMemory(static_cast<std::size_t>(stride) * height);
        // The bitmap has not been touched yet, so after this exception it still belongs to the
        // caller.
        if (!pixels)
            throw std::bad_alloc();
        for (int row = 0; row < height; ++row) {
            // A top-down section is mirrored: with 3 rows, stored rows 0, 1, 2 come from section
            // rows 2, 1, 0.
            const int from = topDown ? height - 1 - row : row;
            std::memcpy(pixels + static_cast<std::size_t>(row) * stride,
                        source + static_cast<std::size_t>(from) * ds.dsBm.bmWidthBytes, rowBytes);
        }
        info->bmiHeader.biHeight = height;
        // CreateHBITMAP accepts this value beside BI_RGB and turns it back into BI_RGB before GDI
        // sees the header.
        if (bitCount == 32)
            info->bmiHeader.biCompression = 1002;
        dib->m_headerStorage = std::move(header);
        dib->m_header = info;
        dib->m_ownedPixels.reset(pixels);
        dib->m_pixels = pixels;
        // A section below 32 bits is the buffer's to keep, so its copy makes it needless.
        if (deleteBitmap || bitCount != 32)
            DeleteObject(bitmap);
        return dib;
    }
    // The pixels stay inside the section here, so the bitmap has to live as long as the buffer. It
    // is taken over even when deleteBitmap is FALSE.
    dib->m_headerStorage = std::move(header);
    dib->m_header = info;
    dib->m_pixels = const_cast<BYTE*>(source);
    dib->m_dibSection = bitmap;
    dib->m_ownedSection.reset(bitmap);
    return dib;
}

HBITMAP CDIB::CreateHBITMAP() const {
    if (!m_header || !m_pixels)
        return nullptr;
    const DWORD compression = m_header->bmiHeader.biCompression;
    if (compression != BI_RGB && compression != 1002)
        return nullptr;
    // Aligned 32-bit rows are plain BGRA rows to GDI once copied row by row.
    const std::size_t headerBytes = sizeof(BITMAPINFOHEADER) + GetPaletteSize() * sizeof(RGBQUAD);
    // The spare entry makes the block cover a whole BITMAPINFO even when there is no palette; the
    // copy below reads just headerBytes from the source.
    std::vector<BYTE> header(headerBytes + sizeof(RGBQUAD));
    std::memcpy(header.data(), m_header, headerBytes);
    auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
    info->bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    DIBSECTION ds;
    // The row loop trusts the section's dimensions, so a section that differs from this buffer in
    // width or height is deleted instead of filled.
    if (!bitmap || !bits || !ReadDIBSection(bitmap, ds) || ds.dsBmih.biWidth != GetWidth() ||
        std::abs(ds.dsBmih.biHeight) != GetHeight()) {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    // The section's rows may be laid out differently from ours (order and stride).
    const int height = GetHeight();
    // Both strides limit the copy, since either side may pad its rows further than the other.
    const std::size_t rowBytes = std::min<std::size_t>(
        static_cast<std::size_t>(ds.dsBm.bmWidthBytes),
        compression == 1002 ? static_cast<std::size_t>(GetWidth()) * 4 : GetStride());
    auto* target = static_cast<BYTE*>(bits);
    for (int row = 0; row < height; ++row) {
        const int to = ds.dsBmih.biHeight < 0 ? height - 1 - row : row;
        std::memcpy(target + static_cast<std::size_t>(to) * ds.dsBm.bmWidthBytes, GetRow(row),
                    rowBytes);
    }
    return bitmap;
}

HPALETTE CDIB::CreateHPALETTE(double gamma) const {
    const int count = GetPaletteSize();
    if (GetBitCount() > 8 || count == 0)
        return nullptr;
    // Gamma is applied to a copy, so the buffer's own colour table stays as it was.
    std::vector<RGBQUAD> colors(GetPalette(), GetPalette() + count);
    if (gamma != 1.0) {
        CGammaTable table;
        table.SetGamma(gamma);
        table.ApplyToPalette(colors.data(), count);
    }
    return CreatePaletteFromTable(colors.data(), count);
}

CDIBPtr CDIBFactory::GetDIBFromBitmap(HBITMAP bitmap) {
    DIBSECTION ds;
    BOOL deleteBitmap = FALSE;
    // A 32-bit section is copied, so its bitmap can go afterwards, unless a registered buffer
    // still uses the same pixel address. Below 32 bits the flag has no effect, because the new
    // buffer takes the bitmap over.
    if (ReadDIBSection(bitmap, ds) && ds.dsBmih.biBitCount == 32)
        deleteBitmap = IsRegistered(ds.dsBm.bmBits) ? FALSE : TRUE;
    CDIBPtr handle;
    try {
        handle.Reset(CDIB::ConstructFromBitmap(bitmap, deleteBitmap).release());
    } catch (const std::bad_alloc&) {
        return CDIBPtr();
    }
    // A handle that was no DIB section has produced a buffer without pixels, which Register turns
    // into an empty handle.
    return Register(handle);
}
