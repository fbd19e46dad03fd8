// Input and read-back helpers for the tests of dialogs: clicks, keys and typing as the user
// makes them, window texts and pixels.
#pragma once

#include "platform/mfc/TestSupport.h"
#include "platform/mfc/Wnd.h"

class DialogInput {
protected:
    static POINT CentreOf(const CWnd& window) {
        CRect rect;
        window.GetWindowRect(&rect);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    static POINT ScreenPoint(const CWnd& window, int x, int y) {
        POINT point{x, y};
        window.ClientToScreen(&point);
        return point;
    }
    void Click(POINT at) {
        rf::mfc::test::MoveMouse(at, clock += 100);
        rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, at, clock += 1000);
        rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, at, clock += 10);
        rf::mfc::test::PumpMessages();
    }
    void Click(const CWnd& window) { Click(CentreOf(window)); }
    // Each character typed as its key, into the focus window.
    static void Type(const wchar_t* text) {
        for (const wchar_t* p = text; *p; ++p) {
            const wchar_t typed[2] = {*p, 0};
            const UINT key = *p >= L'a' && *p <= L'z' ? *p - L'a' + 'A' : *p == L'.' ? 0xBE : *p;
            rf::mfc::test::PressKey(key, typed);
            rf::mfc::test::ReleaseKey(key);
        }
        rf::mfc::test::PumpMessages();
    }
    static void Key(UINT key) {
        rf::mfc::test::PressKey(key);
        rf::mfc::test::ReleaseKey(key);
        rf::mfc::test::PumpMessages();
    }
    static CString TextOf(const CWnd& window) {
        CString text;
        window.GetWindowText(text);
        return text;
    }
    static COLORREF Pixel(const CWnd& window, int x, int y) {
        const DWORD argb = rf::mfc::test::WindowPixel(window.GetSafeHwnd(), x, y);
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    }

    // The time stamp of the next input event.
    DWORD clock = 200000;
};
