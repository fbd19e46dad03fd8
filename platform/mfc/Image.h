// CImage: a picture file (PNG, JPEG, BMP, GIF) decoded into a DIB section that the image owns
// until it is destroyed or its bitmap is detached. As in Windows, the rows lie bottom-up in
// memory: GetBits points at the top row and GetPitch is negative. 32 bits per pixel with the
// alpha straight as stored when the file has an alpha channel, 24 otherwise. Main thread only.
#pragma once

#include "platform/mfc/WinGdi.h"

#include <cstddef>

namespace rf::mfc::detail {
struct DecodedPicture;
}

class CImage {
public:
    CImage() = default;
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Drops the current picture first; E_FAIL (and a null image) when the file is missing or
    // cannot be decoded.
    HRESULT Load(LPCTSTR path);
    // The same from the bytes of a picture file in memory (a resource's bytes, say). Safe on
    // any thread, each thread with its own image.
    HRESULT Load(const void* data, std::size_t size);
    // Deletes the bitmap, if any, and leaves the image null.
    void Destroy();
    // Hands the bitmap over to the caller, who deletes it; the image is left null.
    HBITMAP Detach();

    bool IsNull() const { return m_bitmap == nullptr; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBPP() const { return m_bpp; }
    // Bytes from one row to the row below it; negative for the bottom-up rows.
    int GetPitch() const { return m_pitch; }
    // The first pixel of the top row; null for a null image.
    void* GetBits() { return m_top; }
    const void* GetBits() const { return m_top; }
    // The pixel at (x, y) counted from the top left; null for a null image.
    void* GetPixelAddress(int x, int y);
    const void* GetPixelAddress(int x, int y) const;

    operator HBITMAP() const { return m_bitmap; }

private:
    void Clear();
    HRESULT Take(rf::mfc::detail::DecodedPicture&& picture);

    HBITMAP m_bitmap = nullptr;
    BYTE* m_top = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    int m_pitch = 0;
};
