/*
 * Turns decoded picture data into a bitmap and keeps the address of its top row for pixel access.
 * Both Load overloads drop the old picture before they check their input, so a failed load leaves
 * the image null. Take fills the fields only once the bitmap exists, and Destroy and Detach both
 * end in Clear, differing in who deletes the bitmap.
 */
#include "platform/mfc/Image.h"

#include "platform/mfc/detail/PictureDecoder.h"

#include <cstddef>
#include <string_view>

using rf::mfc::detail::CreatePictureSection;
using rf::mfc::detail::DecodePictureFile;

CImage::~CImage() {
    Destroy();
}

HRESULT CImage::Load(LPCTSTR path) {
    Destroy();
    if (!path)
        return E_FAIL;
    return Take(DecodePictureFile(std::wstring_view(path)));
}

HRESULT CImage::Load(const void* data, std::size_t size) {
    Destroy();
    if (!data || size == 0)
        return E_FAIL;
    return Take(rf::mfc::detail::DecodePicture(data, size));
}

HRESULT CImage::Take(rf::mfc::detail::DecodedPicture&& picture) {
    if (picture.IsNull())
        return E_FAIL;
    // Copied out first because the picture is moved into CreatePictureSection below.
    const int width = picture.width;
    const int height = picture.height;
    const int bpp = picture.bitsPerPixel;
    const int stride = static_cast<int>(picture.stride);
    void* bits = nullptr;
    HBITMAP bitmap = CreatePictureSection(std::move(picture), &bits);
    if (!bitmap)
        return E_FAIL;
    m_bitmap = bitmap;
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_pitch = -stride;
    // The top row lies last in memory. With height 3 and stride 8 it starts at bits + 16, and the
    // pitch of -8 brings row 2 back to bits + 0.
    m_top = static_cast<BYTE*>(bits) + static_cast<std::ptrdiff_t>(height - 1) * stride;
    return S_OK;
}

void CImage::Destroy() {
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    Clear();
}

HBITMAP CImage::Detach() {
    HBITMAP bitmap = m_bitmap;
    Clear();
    return bitmap;
}

void* CImage::GetPixelAddress(int x, int y) {
    if (!m_top)
        return nullptr;
    return m_top + static_cast<std::ptrdiff_t>(y) * m_pitch +
           static_cast<std::ptrdiff_t>(x) * (m_bpp / 8);
}

const void* CImage::GetPixelAddress(int x, int y) const {
    return const_cast<CImage*>(this)->GetPixelAddress(x, y);
}

void CImage::Clear() {
    m_bitmap = nullptr;
    m_top = nullptr;
    m_width = 0;
    m_height = 0;
    m_bpp = 0;
    m_pitch = 0;
}
