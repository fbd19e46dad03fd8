// What the dialog tests share: a private registry and settings object, the theme the build
// draws, a chosen screen scale, the shared tip window, and input helpers that click and type
// as the user would.
#pragma once

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WindowClass.h"
#include "settings/Options.h"
#include "tests/settings/SettingsFixture.h"

#include <functional>
#include <memory>

class DialogTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        rf::mfc::test::UseManualClock(true);
        rf::mfc::test::ClearAnswers();
        UseScale(96);
        options = std::make_unique<COptions>(kProductKey);
        SetOptions(options.get());
        ASSERT_TRUE(tipOwner.CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP,
                                      CRect(0, 0, 10, 10), nullptr, 0));
        ASSERT_TRUE(tip.Create(&tipOwner));
    }
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        if (tip.GetSafeHwnd())
            tip.DestroyWindow();
        if (tipOwner.GetSafeHwnd())
            tipOwner.DestroyWindow();
        SetOptions(nullptr);
        options.reset();
        UseScale(96);
        rf::mfc::test::UseManualClock(false);
        SettingsTest::TearDown();
    }

    // The theme at the scale of the dpi: sizes, fonts and pictures follow it.
    static void UseScale(int dpi) {
        CDpiScale::SetScreenDpi(dpi, dpi);
        CUITheme::SetThemeFolder(CString(RF_TEST_THEME_DIR));
        CUITheme::Release();
        CUITheme::Initialize(0);
    }

    // Runs the script inside the dialog's modal loop, then ends a dialog the script left open
    // with -2 (and a failure), so that no test can hang.
    static void Answer(CDialog& dialog, std::function<void()> script) {
        rf::mfc::test::AnswerNextDialog([&dialog, script](HWND hwnd) {
            rf::mfc::test::PumpMessages();
            script();
            if (::IsWindow(hwnd) && dialog.ContinueModal()) {
                ADD_FAILURE() << "the dialog was still running";
                dialog.EndDialog(-2);
            }
        });
    }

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
    template <typename Group>
    static void WithGroup(LockedHolderHandle holder, const std::function<void(Group&)>& use) {
        LockedHolderGuard<Group> guard(std::move(holder));
        if (Group* group = guard.LockOptionsGroup())
            use(*group);
    }

    std::unique_ptr<COptions> options;
    CWnd tipOwner;
    CTipWindow tip;
    DWORD clock = 200000;
};
