/*
 * Keeps one block of pixels and its size behind a mutex, so a thread writing a picture and the
 * thread drawing it take turns. A width of 0 means there is no buffer, and the methods test for
 * that. A successful Lock leaves the mutex held after it returns, so the same thread must call
 * Unlock before it calls any other method here.
 */
#include "platform/mfc/VideoSurface.h"

#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"

namespace rf::mfc {

bool CVideoSurface::Create(int width, int height) {
    // A refused size leaves the previous buffer in place.
    if (width <= 0 || height <= 0)
        return false;
    const std::lock_guard guard(m_lock);
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // Sets each alpha byte to opaque: a 2 x 1 picture has 8 bytes, and bytes 3 and 7 become 255.
    for (size_t i = 3; i < m_pixels.size(); i += 4)
        m_pixels[i] = 0xFF;
    m_width = width;
    m_height = height;
    return true;
}

void CVideoSurface::Destroy() {
    const std::lock_guard guard(m_lock);
    m_pixels.clear();
    // Clearing alone would keep the memory reserved.
    m_pixels.shrink_to_fit();
    m_width = 0;
    m_height = 0;
}

bool CVideoSurface::IsCreated() const {
    const std::lock_guard guard(m_lock);
    return m_width > 0;
}

int CVideoSurface::Width() const {
    const std::lock_guard guard(m_lock);
    return m_width;
}

int CVideoSurface::Height() const {
    const std::lock_guard guard(m_lock);
    return m_height;
}

bool CVideoSurface::Lock(std::uint8_t** pixels, int* pitch, int* height) {
    m_lock.lock();
    if (m_width <= 0) {
        // The caller won't call Unlock after a failure, so the mutex is released here.
        m_lock.unlock();
        return false;
    }
    *pixels = m_pixels.data();
    *pitch = m_width * 4;
    *height = m_height;
    return true;
}

void CVideoSurface::Unlock() {
    m_lock.unlock();
}

bool CVideoSurface::Present(HWND hwnd, const RECT& dest) {
    // Held through the drawing, so a writer waits rather than changing a half-drawn picture.
    const std::lock_guard guard(m_lock);
    if (m_width <= 0 || !IsWindow(hwnd))
        return false;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = m_height; // bottom-up: the first row is drawn at the bottom
    info.bmiHeader.biPlanes = 1;
    // At four bytes a pixel, rows need no padding, so the buffer's pitch of width x 4 already fits
    // the DIB layout.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    const int lines =
        StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0,
                      m_width, m_height, m_pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(hwnd, dc);
    return lines > 0;
}

} // namespace rf::mfc
