// CDIB: the one raster image type, in the layout of a device-independent bitmap with
// bottom-up rows. Buffers are made by CDIBFactory and reached through CDIBPtr.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/PixelMemory.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Rect.h"

#include <cstddef>
#include <memory>

struct HPALETTE__;
using HPALETTE = HPALETTE__*;

class CDIB {
public:
    // A buffer with its own header and, unless given, newly allocated pixels. Given pixels are
    // taken over and must come from AllocatePixelMemory. Throws std::bad_alloc when pixel
    // memory cannot be had.
    static std::unique_ptr<CDIB> ConstructAllocated(int width, int height, int bitCount,
                                                    int colorCount, const RGBQUAD* colorTable,
                                                    BYTE* pixels, BOOL gray16, DWORD flags);
    // A buffer over the parent's pixels from a byte offset on, keeping the parent alive.
    static std::unique_ptr<CDIB> ConstructView(int width, int height, int bitCount, int colorCount,
                                               const RGBQUAD* colorTable, BOOL gray16,
                                               const CDIBPtr& parent, std::size_t byteOffset);
    // A buffer over the parent's pixels described by its own header (taken over).
    static std::unique_ptr<CDIB> ConstructSharedHeader(std::unique_ptr<BYTE[]> header,
                                                       const CDIBPtr& parent);
    // Takes over a header and pixels from AllocatePixelMemory without copying.
    static std::unique_ptr<CDIB> ConstructOverMemory(std::unique_ptr<BYTE[]> header, BYTE* pixels);
    // A buffer over pixels that another object owns (rows at this buffer's stride, bottom-up),
    // keeping the owner alive while it lives. Nothing may write them: the owner may show them
    // again. `opaque`: the owner knows that every alpha of the 32-bit pixels is full.
    static std::unique_ptr<CDIB> ConstructOverForeignPixels(int width, int height, int bitCount,
                                                            BYTE* pixels,
                                                            std::shared_ptr<void> owner,
                                                            bool opaque = false);
    // Reads a packed DIB. With the copy flag, and always at 32 bits, the buffer copies the
    // block (freeing it afterwards when asked and not copying on request); otherwise it uses
    // the block in place and owns it. A block too small for what its header describes gives
    // a buffer without header.
    static std::unique_ptr<CDIB> ConstructFromPackedDIB(HGLOBAL block, BOOL freeAfterCopy,
                                                        BOOL copy);
    // Reads a DIB section. At 32 bits the rows are copied (bottom-up) and the bitmap deleted
    // when asked. Below 32 bits the buffer owns the bitmap: it uses the section's pixels, or,
    // for a section stored top-down, copies them bottom-up and deletes the bitmap at once. A
    // handle that is no DIB section gives a buffer without header.
    static std::unique_ptr<CDIB> ConstructFromBitmap(HBITMAP bitmap, BOOL deleteBitmap);

    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;
    ~CDIB();

    int GetWidth() const;
    int GetHeight() const;
    int GetBitCount() const;
    SIZE GetSize() const { return SIZE{GetWidth(), GetHeight()}; }
    CRect GetBounds() const { return CRect(0, 0, GetWidth(), GetHeight()); }
    int GetStride() const;
    UINT GetImageSize() const;
    BYTE* GetBits() const { return m_pixels; }
    // Stored row i, 0 being the bottom row; null outside the image.
    BYTE* GetRow(int row) const;
    // Blue, green, red of pixel (x, y), y counted from the top; black outside the image.
    // The whole pixel goes to pixel64 at 64 bits and to pixel32 at 32 bits when given.
    RGBQUAD GetPixel(int x, int y, UINT64* pixel64 = nullptr, DWORD* pixel32 = nullptr) const;
    RGBQUAD* GetPalette() const;
    int GetPaletteSize() const;
    const BITMAPINFO* GetBitmapInfo() const { return m_header; }
    // The DIB section whose memory the buffer uses, or null.
    HBITMAP GetHBITMAP() const { return m_dibSection; }
    // A new DIB section holding a copy of the pixels, owned by the caller; null when GDI makes
    // none or the header marks 16-bit samples.
    HBITMAP CreateHBITMAP() const;
    // A new palette of the colour table with the gamma applied, owned by the caller; null above
    // 8 bits per pixel.
    HPALETTE CreateHPALETTE(double gamma) const;
    int GetPixelFormat() const;
    bool HasAlpha() const;
    // Another object's pixels that it knows to have full alpha everywhere.
    bool KnownOpaque() const { return m_knownOpaque; }
    bool Is16BitPerChannel() const;
    bool IsGray() const;
    int GetChannelCount() const;
    double GetDiagonal() const;
    bool HasSameSize(const CDIBPtr& other) const;
    DWORD GetProcessingFlags() const { return m_processingFlags; }
    void AddProcessingFlags(DWORD flags) { m_processingFlags |= flags; }
    // Lets go of the pixel storage without freeing it (another buffer owns the same memory).
    void DisownMemory();
    // Whether the buffer frees its pixel storage when it goes (never for a view).
    bool OwnsMemory() const { return m_ownedPixels || m_packedDIB || m_ownedSection; }
    const CDIBPtr& GetParent() const { return m_parent; }

private:
    CDIB() = default;
    void BuildHeader(int width, int height, int bitCount, int colorCount, const RGBQUAD* colorTable,
                     BOOL gray16, bool view);

    // A packed DIB used in place stays locked while the buffer lives; the holder unlocks and
    // frees it.
    struct PackedDIBRelease {
        void operator()(void* block) const;
    };
    struct DIBSectionRelease {
        void operator()(HBITMAP__* bitmap) const;
    };

    // Where the pixels live: at most one of the three holders below owns them; a view's
    // belong to its parent, which it keeps alive.
    CDIBPtr m_parent;
    std::unique_ptr<void, PackedDIBRelease> m_packedDIB;
    std::unique_ptr<HBITMAP__, DIBSectionRelease> m_ownedSection;
    PixelMemoryPtr m_ownedPixels;
    std::shared_ptr<void> m_foreignOwner;
    HBITMAP m_dibSection = nullptr; // the section the pixels lie in, owned or not
    BITMAPINFO* m_header = nullptr;
    std::unique_ptr<BYTE[]> m_headerStorage;
    BYTE* m_pixels = nullptr;
    DWORD m_processingFlags = 0;
    bool m_knownOpaque = false;
};

// Every buffer's pixels lie in one block, so this returns its argument.
CDIBPtr MakeContiguousDIB(const CDIBPtr& image);
