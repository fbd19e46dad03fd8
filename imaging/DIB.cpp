/*
 * Represents a bitmap as a header with its colour table plus a pointer to the pixels. Each
 * Construct function sets those two and records in a different holder who keeps the pixels alive:
 * the image itself, a parent image, a foreign owner or a locked global block. m_pixels is a bare
 * address and frees nothing. The getters work everything out from the header, taking sizes as
 * absolute values, and an image without a header reports size 0. Rows are addressed in stored
 * order, while GetPixel counts y from the top.
 */
#include "imaging/DIB.h"

#include "imaging/PixelFormat.h"
#include "imaging/PixelMemory.h"
#include "platform/mfc/WinGdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr std::size_t kHeaderSize = sizeof(BITMAPINFOHEADER);

const BITMAPINFOHEADER* HeaderOf(const BITMAPINFO* info) {
    return info ? &info->bmiHeader : nullptr;
}

// One lock of a global block, dropped when the scope ends unless Keep hands it on.
class GlobalLockScope {
public:
    // A failed GlobalLock leaves the address null, which callers must test; Unlock then does
    // nothing.
    explicit GlobalLockScope(HGLOBAL block)
        : m_block(block), m_address(static_cast<BYTE*>(GlobalLock(block))) {}
    ~GlobalLockScope() { Unlock(); }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;

    BYTE* Address() const { return m_address; }
    void Unlock() {
        // The address is cleared before unlocking, so the destructor does not unlock a second time
        // after an early Unlock.
        if (BYTE* locked = std::exchange(m_address, nullptr); locked)
            GlobalUnlock(m_block);
    }
    // The block stays locked; its new owner unlocks it.
    void Keep() { m_address = nullptr; }

private:
    HGLOBAL m_block;
    BYTE* m_address;
};

} // namespace

void CDIB::BuildHeader(int width, int height, int bitCount, int colorCount,
                       const RGBQUAD* colorTable, BOOL gray16, bool view) {
    // Without a table, an indexed image gets the full number of colours for its depth, whatever
    // count was passed: 16 for 4 bits.
    if (bitCount <= 8) {
        if (!colorTable)
            colorCount = 1 << bitCount;
    }
    if (colorCount < 0)
        colorCount = 0;
    if (colorCount > 256)
        colorCount = 256;
    // Room for what the colour-table rule will read back, even when fewer entries are given.
    const int room = std::max(colorCount, bitCount <= 8 ? 1 << bitCount : 0);
    // make_unique zeroes the storage, so entries beyond the given colours read as black. An 8-bit
    // image with 16 colours still gets 40 + 256 * 4 = 1064 bytes.
    m_headerStorage = std::make_unique<BYTE[]>(kHeaderSize + room * sizeof(RGBQUAD));
    m_header = reinterpret_cast<BITMAPINFO*>(m_headerStorage.get());
    BITMAPINFOHEADER& h = m_header->bmiHeader;
    h.biSize = kHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    // biCompression also records the pixel layout. The order of these tests matters, because a
    // later match overwrites an earlier one.
    if (gray16)
        h.biCompression = BI_GRAY16;
    if (bitCount == 48 || bitCount == 64)
        h.biCompression = BI_RGBA64;
    if (bitCount == 32 && !view)
        h.biCompression = BI_ALIGNED32;
    h.biClrUsed = static_cast<DWORD>(colorCount);
    h.biClrImportant = static_cast<DWORD>(colorCount);

    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(m_headerStorage.get() + kHeaderSize);
    if (colorTable) {
        std::memcpy(table, colorTable, colorCount * sizeof(RGBQUAD));
    } else if (colorCount > 1) {
        // Builds an even grey ramp from black to white: 16 entries step by 17, and 2 entries give
        // 0 and 255. The count must be above 1 because the divisor is colorCount - 1.
        for (int i = 0; i < colorCount; ++i) {
            const BYTE v = static_cast<BYTE>(MulDiv(i, 255, colorCount - 1));
            table[i] = RGBQUAD{v, v, v, 0};
        }
    }
}

// Takes ownership of pixels when given, so the buffer must be one that the m_ownedPixels deleter
// can free. With null it allocates the buffer itself and throws bad_alloc on failure.
std::unique_ptr<CDIB> CDIB::ConstructAllocated(int width, int height, int bitCount, int colorCount,
                                               const RGBQUAD* colorTable, BYTE* pixels, BOOL gray16,
                                               DWORD flags) {
    std::unique_ptr<CDIB> dib(new CDIB());
    dib->BuildHeader(width, height, bitCount, colorCount, colorTable, gray16, false);
    dib->m_processingFlags = flags;
    if (!pixels) {
        // The stride is widened before the multiplication, so a large image does not overflow int.
        const std::size_t bytes =
            static_cast<std::size_t>(GetDIBStride(width, bitCount)) * std::abs(height);
        pixels = AllocatePixelMemory(bytes);
        if (!pixels)
            throw std::bad_alloc();
    }
    dib->m_ownedPixels.reset(pixels);
    dib->m_pixels = pixels;
    return dib;
}

// Makes an image over part of the parent's pixels without copying. GetRow steps by the view's own
// width and depth, so these must give the parent's stride; byteOffset can then select a band of
// rows. Holding m_parent keeps the pixels alive.
std::unique_ptr<CDIB> CDIB::ConstructView(int width, int height, int bitCount, int colorCount,
                                          const RGBQUAD* colorTable, BOOL gray16,
                                          const CDIBPtr& parent, std::size_t byteOffset) {
    std::unique_ptr<CDIB> dib(new CDIB());
    dib->BuildHeader(width, height, bitCount, colorCount, colorTable, gray16, true);
    dib->m_parent = parent;
    dib->m_pixels = parent ? parent->GetBits() + byteOffset : nullptr;
    return dib;
}

// The header block must already be a complete BITMAPINFO, as it is neither checked nor rebuilt.
// Its size and depth must suit the parent's pixels, which are used from their first byte.
std::unique_ptr<CDIB> CDIB::ConstructSharedHeader(std::unique_ptr<BYTE[]> header,
                                                  const CDIBPtr& parent) {
    std::unique_ptr<CDIB> dib(new CDIB());
    dib->m_headerStorage = std::move(header);
    dib->m_header = reinterpret_cast<BITMAPINFO*>(dib->m_headerStorage.get());
    dib->m_parent = parent;
    dib->m_pixels = parent ? parent->GetBits() : nullptr;
    return dib;
}

// Takes over both blocks: the header as it stands and the pixels, which are freed with the image.
std::unique_ptr<CDIB> CDIB::ConstructOverMemory(std::unique_ptr<BYTE[]> header, BYTE* pixels) {
    std::unique_ptr<CDIB> dib(new CDIB());
    dib->m_headerStorage = std::move(header);
    dib->m_header = reinterpret_cast<BITMAPINFO*>(dib->m_headerStorage.get());
    dib->m_ownedPixels.reset(pixels);
    dib->m_pixels = pixels;
    return dib;
}

// The pixels are never freed directly; holding owner keeps them valid for as long as the image
// lives. Passing no table gives depths up to 8 bits the grey ramp.
std::unique_ptr<CDIB> CDIB::ConstructOverForeignPixels(int width, int height, int bitCount,
                                                       BYTE* pixels, std::shared_ptr<void> owner,
                                                       bool opaque) {
    std::unique_ptr<CDIB> dib(new CDIB());
    dib->BuildHeader(width, height, bitCount, 0, nullptr, FALSE, false);
    dib->m_foreignOwner = std::move(owner);
    dib->m_pixels = pixels;
    // The opaque promise is kept only for 32 bits and dropped for other depths.
    dib->m_knownOpaque = opaque && bitCount == 32;
    return dib;
}

// Either copies the block or takes it over in place; 32-bit blocks are always copied, because
// their rows are stored anew at the GetDIBStride spacing. A block that fails the checks yields an
// image without header or pixels, and the block stays with the caller, unlocked again.
std::unique_ptr<CDIB> CDIB::ConstructFromPackedDIB(HGLOBAL block, BOOL freeAfterCopy, BOOL copy) {
    std::unique_ptr<CDIB> dib(new CDIB());
    GlobalLockScope lock(block);
    BYTE* const base = lock.Address();
    if (!base)
        return dib;
    const std::size_t available = GlobalSize(block);
    const auto* src = reinterpret_cast<const BITMAPINFOHEADER*>(base);
    // The block comes from outside (the clipboard, a plug-in): everything it describes must
    // lie inside it before anything is read.
    if (available < kHeaderSize || src->biSize < kHeaderSize || src->biSize > available ||
        src->biWidth == 0 || src->biHeight == 0)
        return dib;
    const int bits = src->biBitCount;
    const int width = std::abs(src->biWidth);
    const int height = std::abs(src->biHeight);
    const int count = GetColorTableSize(src);
    const std::size_t entrySize = (bits == 48 || bits == 64) ? 8 : 4;
    const std::size_t tableBytes = count * entrySize;
    const std::size_t pixelOffset = src->biSize + tableBytes;
    const std::size_t blockStride =
        bits == 32 ? static_cast<std::size_t>(width) * 4 : GetDWordStride(width, bits);
    const std::size_t pixelBytes = blockStride * height;
    // The offset is tested first so that the unsigned subtraction cannot wrap: an offset of 1064
    // in a block of 1000 bytes would otherwise leave a huge remainder.
    if (pixelOffset > available || pixelBytes > available - pixelOffset)
        return dib;

    if (copy || bits == 32) {
        // Our copy always has a 40-byte header, so that the colour table follows it.
        dib->m_headerStorage = std::make_unique<BYTE[]>(kHeaderSize + tableBytes);
        // Only the first 40 bytes of a longer header are kept. With a biSize of 124 the table is
        // read from offset 124 and written at 40, and biSize is then corrected to match.
        std::memcpy(dib->m_headerStorage.get(), base, kHeaderSize);
        std::memcpy(dib->m_headerStorage.get() + kHeaderSize, base + src->biSize, tableBytes);
        dib->m_header = reinterpret_cast<BITMAPINFO*>(dib->m_headerStorage.get());
        dib->m_header->bmiHeader.biSize = kHeaderSize;
        const int stride = GetDIBStride(width, bits);
        PixelMemoryPtr pixels(AllocatePixelMemory(static_cast<std::size_t>(stride) * height));
        if (!pixels)
            throw std::bad_alloc();
        if (bits == 32) {
            dib->m_header->bmiHeader.biCompression = BI_ALIGNED32;
            // Source rows are packed at width * 4 bytes while ours start every stride bytes, so
            // they are copied one at a time.
            for (int y = 0; y < height; ++y)
                std::memcpy(pixels.get() + static_cast<std::size_t>(y) * stride,
                            base + pixelOffset + y * blockStride, blockStride);
        } else {
            // A single copy relies on GetDIBStride and GetDWordStride agreeing for the depths
            // other than 32.
            std::memcpy(pixels.get(), base + pixelOffset, pixelBytes);
        }
        // The address is read before the move, which leaves pixels null.
        dib->m_pixels = pixels.get();
        dib->m_ownedPixels = std::move(pixels);
        // Reached without copy only for 32 bits, where the caller offered the block itself; it is
        // freed here if allowed. When copy is set the block remains the caller's, even if
        // freeAfterCopy is set too.
        if (freeAfterCopy && !copy) {
            lock.Unlock();
            GlobalFree(block);
        }
        return dib;
    }

    // From here the image owns the block, whatever freeAfterCopy says. Header and pixels point
    // into it, so it must stay locked until PackedDIBRelease runs.
    lock.Keep();
    dib->m_packedDIB.reset(block);
    dib->m_header = reinterpret_cast<BITMAPINFO*>(base);
    dib->m_pixels = base + pixelOffset;
    return dib;
}

// Gives back the lock that Keep left in place, then frees the block.
void CDIB::PackedDIBRelease::operator()(void* block) const {
    GlobalUnlock(block);
    GlobalFree(block);
}

void CDIB::DIBSectionRelease::operator()(HBITMAP__* bitmap) const {
    DeleteObject(bitmap);
}

// The holders free the storage; the parent goes last, after everything over its pixels.
CDIB::~CDIB() = default;

// Lets go of the storage without freeing it, so someone else must do that. m_header and m_pixels
// are left as they are, as are the parent and the foreign owner.
void CDIB::DisownMemory() {
    (void)m_packedDIB.release();
    (void)m_ownedSection.release();
    (void)m_ownedPixels.release();
}

int CDIB::GetWidth() const {
    return m_header ? std::abs(m_header->bmiHeader.biWidth) : 0;
}
int CDIB::GetHeight() const {
    return m_header ? std::abs(m_header->bmiHeader.biHeight) : 0;
}
int CDIB::GetBitCount() const {
    return m_header ? m_header->bmiHeader.biBitCount : 0;
}
int CDIB::GetStride() const {
    return m_header ? GetDIBStride(GetWidth(), GetBitCount()) : 0;
}
UINT CDIB::GetImageSize() const {
    return static_cast<UINT>(GetHeight()) * GetStride();
}

// Row 0 is the first row in memory. Null is returned for a row outside the image, so callers that
// compute an index must keep it in range.
BYTE* CDIB::GetRow(int row) const {
    if (!m_pixels || row < 0 || row >= GetHeight())
        return nullptr;
    return m_pixels + static_cast<std::size_t>(row) * GetStride();
}

// Outside the image the result is black. pixel32 and pixel64 receive the raw pixel only at their
// own depth and are otherwise left untouched, so the caller should initialise them.
RGBQUAD CDIB::GetPixel(int x, int y, UINT64* pixel64, DWORD* pixel32) const {
    RGBQUAD colour{0, 0, 0, 0};
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight() || !m_pixels)
        return colour;
    // With 10 rows, y = 0 reads stored row 9.
    const BYTE* row = GetRow(GetHeight() - 1 - y);
    const RGBQUAD* table = GetPalette();
    const int tableSize = GetPaletteSize();
    // An index beyond the table leaves the colour black instead of reading past the end.
    auto fromTable = [&](int index) {
        if (table && index < tableSize)
            colour = RGBQUAD{table[index].rgbBlue, table[index].rgbGreen, table[index].rgbRed, 0};
    };
    switch (GetBitCount()) {
    case 1:
        // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
        fromTable((row[x / 8] >> (7 - x % 8)) & 1);
        break;
    case 4:
        // Even columns use the high half of the byte: x = 4 is the upper half of byte 2.
        fromTable(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
        break;
    case 8:
        fromTable(row[x]);
        break;
    case 15:
    case 16: {
        // The low byte comes first, with blue in the lowest five bits. Scaling by 8 takes a full
        // channel of 31 to 248, not 255.
        const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
        colour = RGBQUAD{static_cast<BYTE>((v & 31) * 8), static_cast<BYTE>(((v >> 5) & 31) * 8),
                         static_cast<BYTE>(((v >> 10) & 31) * 8), 0};
        break;
    }
    case 24:
        colour = RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
        break;
    case 32:
        colour = RGBQUAD{row[4 * x], row[4 * x + 1], row[4 * x + 2], 0};
        if (pixel32)
            std::memcpy(pixel32, row + 4 * x, 4);
        break;
    case 64:
        // Channels are 16-bit, low byte first, in the order red, green, blue. Taking the odd bytes
        // keeps the high half, so 0xABCD becomes 0xAB.
        colour = RGBQUAD{row[8 * x + 5], row[8 * x + 3], row[8 * x + 1], 0};
        if (pixel64)
            std::memcpy(pixel64, row + 8 * x, 8);
        break;
    default:
        break;
    }
    return colour;
}

int CDIB::GetPaletteSize() const {
    return GetColorTableSize(HeaderOf(m_header));
}

// The pointer leads into the image's own header, so writing through it recolours the image, and it
// must not outlive it.
RGBQUAD* CDIB::GetPalette() const {
    if (GetPaletteSize() == 0)
        return nullptr;
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_header) + kHeaderSize);
}

int CDIB::GetPixelFormat() const {
    return GetPixelFormatCode(HeaderOf(m_header));
}

// Judges by the format alone; m_knownOpaque plays no part.
bool CDIB::HasAlpha() const {
    const int code = GetPixelFormat();
    return code == PF_BGRA32 || code == PF_RGBA64;
}

bool CDIB::Is16BitPerChannel() const {
    const int code = GetPixelFormat();
    return code == PF_RGBA64 || code == PF_GRAY16;
}

bool CDIB::IsGray() const {
    if (!m_header)
        return false;
    // 16-bit grey is recognised by its compression mark, the other grey formats by their palette.
    return m_header->bmiHeader.biCompression == BI_GRAY16 ||
           IsGrayPaletteHeader(&m_header->bmiHeader);
}

// Palette formats count as 1 because a pixel stores a single index; formats not listed count as 3.
int CDIB::GetChannelCount() const {
    switch (GetPixelFormat()) {
    case PF_BGRA32:
    case PF_RGBA64:
        return 4;
    case PF_GRAY1:
    case PF_GRAY4:
    case PF_GRAY8:
    case PF_GRAY16:
    case PF_PALETTE1:
    case PF_PALETTE4:
    case PF_PALETTE8:
        return 1;
    default:
        return 3;
    }
}

double CDIB::GetDiagonal() const {
    // Squaring in double avoids int overflow, which a side of 50000 would already cause.
    const double w = GetWidth();
    const double h = GetHeight();
    return std::sqrt(w * w + h * h);
}

// Compares width and height only; depth and format may differ.
bool CDIB::HasSameSize(const CDIBPtr& other) const {
    if (!other)
        return false;
    return other->GetWidth() == GetWidth() && other->GetHeight() == GetHeight();
}

// Hands back the pointer it was given; no pixels are copied or moved here.
CDIBPtr MakeContiguousDIB(const CDIBPtr& image) {
    return image;
}
