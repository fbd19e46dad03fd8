/*
 * Owns one bitmap handle and deletes it on replacement or destruction; the size is set separately.
 */
#include "controls/ThemeImage.h"

CThemeImage::~CThemeImage() {
    Release();
}

void CThemeImage::Release() {
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
}

void CThemeImage::SetBitmap(HBITMAP bitmap) {
    // Setting the same handle again must not delete it.
    if (bitmap != m_bitmap)
        Release();
    m_bitmap = bitmap;
}

CSize& CThemeImage::GetSize(CSize& size) const {
    size = CSize(m_width, m_height);
    return size;
}

void CThemeImage::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
}
