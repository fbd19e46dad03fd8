/*
 * Places windows, edits their style bits and fetches file icons through plain Win32 calls, keeping
 * no state between calls.
 */
#include "shell/WindowHelpers.h"

#include "platform/mfc/ResourcePictures.h"

#include <algorithm>

void CenterWindowOnParent(HWND window, HWND parent) {
    RECT windowRect{};
    if (!GetWindowRect(window, &windowRect))
        return;
    if (!parent)
        parent = GetParent(window);
    RECT parentRect{};
    if (!IsWindow(parent) || IsIconic(parent) || !GetWindowRect(parent, &parentRect))
        // The desktop window: the primary screen.
        parentRect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const int w = windowRect.right - windowRect.left + 1;
    const int h = windowRect.bottom - windowRect.top + 1;
    // Centre minus half the size: a parent from 100 to 500 has its centre at 300, and a window 200
    // wide gives w = 201, half of it 100, so x = 200.
    int x = (parentRect.left + parentRect.right) / 2 - w / 2;
    int y = (parentRect.top + parentRect.bottom) / 2 - h / 2;
    // The upper bound first, then 0, so a window wider than the screen lands at 0.
    x = std::max(0, std::min(x, GetSystemMetrics(SM_CXVIRTUALSCREEN) - w));
    y = std::max(0, std::min(y, GetSystemMetrics(SM_CYVIRTUALSCREEN) - h));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

bool SetWindowStyleBits(HWND window, DWORD mask, DWORD bits) {
    const DWORD old = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
    // Bits outside the mask are ignored: old 0x2C, mask 0xF0 and bits 0x1F give 0x0C | 0x10 =
    // 0x1C.
    const DWORD style = (old & ~mask) | (bits & mask);
    return SetWindowLong(window, GWL_STYLE, static_cast<LONG>(style)) != 0;
}

HICON ExtractFileIcon(const wchar_t* path, int index, int large) {
    HICON icon = nullptr;
    // Only the wanted size gets an output pointer, so no second icon is created that would need
    // destroying; icon stays null when nothing is extracted.
    if (large)
        ExtractIconExW(path, index, &icon, nullptr, 1);
    else
        ExtractIconExW(path, index, nullptr, &icon, 1);
    return icon;
}
