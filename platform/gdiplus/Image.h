// Images and bitmaps in memory. A bitmap made over caller memory draws into that memory.
// Any thread, each image by one thread at a time (see Gdiplus.h).
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

#include <memory>

namespace Gdiplus {

namespace detail {
struct ImageData;
}

struct BitmapData {
    UINT Width = 0;
    UINT Height = 0;
    INT Stride = 0;
    INT PixelFormat = 0; // a PixelFormat value
    void* Scan0 = nullptr;
    UINT_PTR Reserved = 0;
};

class Image {
public:
    // From a picture file; a missing or unreadable file leaves FileNotFound or
    // UnknownImageFormat as the status and a 0 x 0 image.
    explicit Image(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static std::unique_ptr<Image> FromFile(const WCHAR* fileName,
                                           BOOL useEmbeddedColorManagement = FALSE);

    UINT GetWidth() const;
    UINT GetHeight() const;
    PixelFormat GetPixelFormat() const;
    Status GetLastStatus() const;

    detail::ImageData& Data() const { return *m_data; }

protected:
    explicit Image(std::unique_ptr<detail::ImageData> data);
    std::unique_ptr<detail::ImageData> m_data;
};

class Bitmap : public Image {
public:
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    // Over the caller's pixels, which must outlive the bitmap.
    Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
    explicit Bitmap(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
    // A copy of a GDI bitmap's pixels; its alpha channel is not taken (32 bpp RGB), as GDI
    // bitmaps carry none.
    Bitmap(HBITMAP bitmap, HPALETTE palette);

    static std::unique_ptr<Bitmap> FromHBITMAP(HBITMAP bitmap, HPALETTE palette);
    static std::unique_ptr<Bitmap> FromFile(const WCHAR* fileName,
                                            BOOL useEmbeddedColorManagement = FALSE);

    // One lock at a time. Reading gives a copy in the asked format; writing stores the copy
    // back on UnlockBits.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData);
    Status UnlockBits(BitmapData* lockedData);
    // Straight (not premultiplied) colours.
    Status GetPixel(INT x, INT y, Color* color) const;
    Status SetPixel(INT x, INT y, const Color& color);
};

} // namespace Gdiplus
