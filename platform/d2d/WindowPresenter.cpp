/*
 * Draws a swap chain's pixels into a window through GDI and reads the window's client size, two
 * functions handed over as a pair of pointers.
 */
#include "platform/d2d/WindowPresenter.h"

#include "platform/d2d/Dxgi.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"

#include <algorithm>

namespace {

bool ClientSize(HWND hwnd, UINT* width, UINT* height) {
    RECT rc{};
    if (!GetClientRect(hwnd, &rc))
        return false;
    *width = UINT(std::max<LONG>(rc.right - rc.left, 0));
    *height = UINT(std::max<LONG>(rc.bottom - rc.top, 0));
    return true;
}

bool Present(HWND hwnd, const BYTE* pixels, UINT width, UINT height, UINT pitch) {
    // A DIB has no field for a stride: 32-bit rows are taken as packed, so 100 pixels must be 400
    // bytes apart.
    if (pitch != width * 4)
        return false;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(width);
    info.bmiHeader.biHeight = -LONG(height); // top-down: buffer row 0 is the window's top row
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines =
        SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels, &info, DIB_RGB_COLORS);
    ReleaseDC(hwnd, dc);
    return lines > 0;
}

} // namespace

void InstallD2DWindowPresenter() {
    // Static, because its address is handed on and must outlive this call.
    static const D2DWindowPresenter presenter{&ClientSize, &Present};
    SetD2DWindowPresenter(&presenter);
}
