// What the control tests share: a parent window that records what its controls send, strips of
// solid-coloured frames that tell in a pixel which frame a control shows, and colour helpers.
#pragma once

#include "controls/DpiScale.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/BitmapInfo.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <vector>

// The parent's client area starts at this screen point.
constexpr POINT kParentOrigin{100, 100};

class ControlTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        CDpiScale::SetScreenDpi(96, 96);
        ASSERT_TRUE(parent.CreatePopup(RECT{kParentOrigin.x, kParentOrigin.y, 500, 400}));
    }
    void TearDown() override {
        for (HBITMAP b : strips)
            ::DeleteObject(b);
        WindowTest::TearDown();
        CDpiScale::SetScreenDpi(96, 96);
    }

    // A strip of opaque frames of the given colours (COLORREF), side by side or stacked.
    HBITMAP MakeStrip(int frameWidth, int frameHeight, const std::vector<COLORREF>& colors,
                      bool horizontal = true) {
        const int n = static_cast<int>(colors.size());
        const int w = horizontal ? frameWidth * n : frameWidth;
        const int h = horizontal ? frameHeight : frameHeight * n;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        auto* bits = static_cast<DWORD*>(p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int k = horizontal ? x / frameWidth : y / frameHeight;
                const COLORREF c = colors[k];
                bits[y * w + x] =
                    0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
        strips.push_back(bitmap);
        return bitmap;
    }

    // The colour a control shows at a client point, as a COLORREF.
    static COLORREF Pixel(HWND hwnd, int x, int y) {
        const DWORD argb = rf::mfc::test::WindowPixel(hwnd, x, y);
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    }
    // A client point of a child of the parent, on the screen.
    static POINT Screen(const CWnd& child, int x, int y) {
        POINT p{x, y};
        child.ClientToScreen(&p);
        return p;
    }
    void Click(POINT down, POINT up) {
        rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, down, clock += 1000);
        rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, up, clock += 10);
        rf::mfc::test::PumpMessages();
    }
    void Hover(POINT at) {
        rf::mfc::test::MoveMouse(at, clock += 10);
        rf::mfc::test::AdvanceClock(5);
        rf::mfc::test::PumpMessages();
    }
    // The WM_COMMAND clicks the parent received from the control.
    int Clicks(const CWnd& control) const {
        int n = 0;
        for (const Received& r : parent.log)
            n += r.message == WM_COMMAND && LOWORD(r.wParam) == control.GetDlgCtrlID() &&
                 HIWORD(r.wParam) == BN_CLICKED &&
                 r.lParam == reinterpret_cast<LPARAM>(control.GetSafeHwnd());
        return n;
    }

    RecordingWnd parent;
    std::vector<HBITMAP> strips;
    DWORD clock = 100000;
};

inline const COLORREF kRed = RGB(200, 0, 0);
inline const COLORREF kGreen = RGB(0, 200, 0);
inline const COLORREF kBlue = RGB(0, 0, 200);
inline const COLORREF kYellow = RGB(200, 200, 0);
