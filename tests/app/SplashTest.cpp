/*
 * Shows splash windows through a factory that a test application object holds, and checks the
 * picture chosen, the place of the loading text, the timed close, the explicit hide, the hit test
 * and a start that fails. The application offers its thread messages to the factory first, and a
 * test reaches the window through the factory's thread object. Time is moved by hand, so the
 * five-second close needs no real wait. The screen scale is static state shared with other tests,
 * so the teardown puts it back to 96 dpi.
 */
#include "app/Splash.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinUser.h"
#include "tests/platform/mfc/Harness.h"

#include <gtest/gtest.h>

namespace {

// The application's part in the splash: its thread messages reach the factory.
class CSplashTestApp : public CWinApp {
public:
    CSplashFactory splash;

    // Only a message the factory declines goes on to CWinApp, so no message is handled by both.
    void OnThreadMessage(MSG* msg) override {
        if (!splash.OnThreadMessage(*msg))
            CWinApp::OnThreadMessage(msg);
    }
};

class Splash : public WindowTest {
protected:
    // The splash is hidden while the harness still stands. A test that has already hidden it loses
    // nothing here: a second hide only returns FALSE.
    void TearDown() override {
        m_app.splash.HideSplash(nullptr);
        CDpiScale::SetScreenDpi(96, 96);
        WindowTest::TearDown();
    }
    // Null has two meanings: the factory holds no thread, or its thread has no window. The
    // missing-picture test relies on the second.
    CSplashWnd* Window() const {
        return m_app.splash.GetThread() ? m_app.splash.GetThread()->GetWindow() : nullptr;
    }

    CSplashTestApp m_app;
};

TEST_F(Splash, PicksThePictureByTheScreenScale) {
    struct Case {
        int dpi;
        UINT resource;
        int width, height;
    };
    // The sizes belong to four separate pictures and follow no single rounding rule: 394 x 1.25 =
    // 492.5 is listed as 493, but 659 x 1.5 = 988.5 as 988.
    const Case cases[] = {{96, 10001, 659, 394},
                          {120, 10002, 824, 493},
                          {144, 10003, 988, 591},
                          {192, 10004, 1318, 788}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        ASSERT_TRUE(m_app.splash.ShowSplash(RUNTIME_CLASS(CLoomSplashWnd), 0));
        CSplashWnd* window = Window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->m_bitmapResource, c.resource);
        EXPECT_EQ(window->m_dropShadow, 1);
        CRect rect;
        window->GetWindowRect(&rect);
        EXPECT_EQ(rect.Width(), c.width);
        EXPECT_EQ(rect.Height(), c.height);
        EXPECT_TRUE(window->IsWindowVisible());
        // Hiding within the loop makes the factory let go of this window, so the next ShowSplash
        // starts afresh at the next scale.
        EXPECT_TRUE(m_app.splash.HideSplash(nullptr));
    }
}

TEST_F(Splash, ShowsThePictureWithTheLoadingTextInItsLowerLeftCorner) {
    // 144 dpi is a scale of 1.5. The bottom is 591 - 19 = 572, the top 572 - 20 = 552 and the
    // right edge 30 + 100 = 130.
    CDpiScale::SetScreenDpi(144, 144);
    ASSERT_TRUE(m_app.splash.ShowSplash(RUNTIME_CLASS(CLoomSplashWnd), 0));
    CSplashWnd* window = Window();
    ASSERT_NE(window, nullptr);
    // 20 x 1.5 from the left, 13 x 1.5 truncated above the bottom of the 591 pixels.
    EXPECT_EQ(window->PlaceLoadingText(CSize(100, 20)), CRect(30, 552, 130, 572));
    // The picture's dark field away from the text and the white text inside its place.
    const DWORD field = rf::mfc::test::WindowPixel(window->GetSafeHwnd(), 600, 40);
    // Bits 16 to 23 of the pixel hold its red part.
    EXPECT_LT((field >> 16) & 0xFF, 0x60u);
    CClientDC dc(window);
    CFont font;
    // Only the left and bottom edges are fixed by the layout; the other two depend on the font, so
    // they go unchecked.
    CRect text = window->MeasureLoadingText(dc, font);
    EXPECT_EQ(text.left, 30);
    EXPECT_EQ(text.bottom, 572);
    bool white = false;
    // Which pixels the letters cover depends on the font, so the whole rectangle is searched until
    // one bright pixel turns up.
    for (int x = text.left; x < text.right && !white; ++x)
        for (int y = text.top; y < text.bottom && !white; ++y)
            white = (rf::mfc::test::WindowPixel(window->GetSafeHwnd(), x, y) & 0xFFFFFF) > 0xE0E0E0;
    EXPECT_TRUE(white) << "the text is drawn in white";
}

TEST_F(Splash, ClosesByItselfAfterFiveSeconds) {
    ASSERT_TRUE(m_app.splash.ShowSplash(RUNTIME_CLASS(CLoomSplashWnd), 0));
    // The raw handle is kept because it can still be asked about once the window is gone.
    const HWND window = Window()->GetSafeHwnd();
    rf::mfc::test::AdvanceClock(4999);
    EXPECT_TRUE(IsWindow(window));
    // This step reaches exactly 5000 ms, and the pump then handles what the clock has queued.
    rf::mfc::test::AdvanceClock(1);
    rf::mfc::test::PumpMessages();
    EXPECT_FALSE(IsWindow(window));
    // The ended thread object stays with the factory until HideSplash drops it.
    ASSERT_NE(m_app.splash.GetThread(), nullptr);
    EXPECT_TRUE(m_app.splash.GetThread()->HasEnded());
    // Hiding afterwards only hands the focus over and cleans up.
    EXPECT_TRUE(m_app.splash.HideSplash(nullptr));
    EXPECT_EQ(m_app.splash.GetThread(), nullptr);
}

TEST_F(Splash, HideWithoutShowChangesNothing) {
    EXPECT_FALSE(m_app.splash.HideSplash(nullptr));
}

TEST_F(Splash, HideClosesItAndFocusesTheGivenWindow) {
    CWnd focus;
    ASSERT_TRUE(focus.CreateEx(0, nullptr, L"frame", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr));
    ASSERT_TRUE(m_app.splash.ShowSplash(RUNTIME_CLASS(CLoomSplashWnd), 0));
    const HWND window = Window()->GetSafeHwnd();
    // The splash has an owner window of its own, which must go with it. Both handles are read
    // before the hide, while the window object can still be reached.
    const HWND owner = Window()->Owner().GetSafeHwnd();
    EXPECT_TRUE(m_app.splash.HideSplash(&focus));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_EQ(GetFocus(), focus.GetSafeHwnd());
    focus.DestroyWindow();
}

TEST_F(Splash, RefusesToCloseUntilAskedToAndDragsFromAnywhere) {
    ASSERT_TRUE(m_app.splash.ShowSplash(RUNTIME_CLASS(CLoomSplashWnd), 0));
    CSplashWnd* window = Window();
    const HWND hwnd = window->GetSafeHwnd();
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    rf::mfc::test::PumpMessages();
    EXPECT_TRUE(IsWindow(hwnd)) << "Alt+F4 does nothing";
    CRect rect;
    window->GetWindowRect(&rect);
    // WM_NCHITTEST carries screen coordinates, so the point is built from the window rectangle:
    // five pixels in from the left and bottom edges. The answer HTCAPTION makes the system drag
    // the window as if by its title bar.
    const LPARAM inside = MAKELPARAM(rect.left + 5, rect.bottom - 5);
    EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, inside), HTCAPTION);
    // The switch is read at each hit test, so clearing it works on a window already shown.
    window->m_dragAnywhere = 0;
    EXPECT_NE(SendMessage(hwnd, WM_NCHITTEST, 0, inside), HTCAPTION);
}

TEST_F(Splash, AMissingPictureShowsNothing) {
    class CNoPictureSplash : public CSplashWnd {
    public:
        CNoPictureSplash() { m_bitmapResource = 4242; }
        static void* Make() { return new CNoPictureSplash; }
    };
    // Static, so that the class record outlives the call that hands its address to the factory.
    static const CRuntimeClass kNoPicture{"CNoPictureSplash", RUNTIME_CLASS(CSplashWnd),
                                          &CNoPictureSplash::Make};
    // The show fails, yet the factory keeps the ended thread. That is why HideSplash below still
    // returns TRUE, unlike a hide with no show before it.
    EXPECT_FALSE(m_app.splash.ShowSplash(&kNoPicture, 0));
    ASSERT_NE(m_app.splash.GetThread(), nullptr);
    EXPECT_TRUE(m_app.splash.GetThread()->HasEnded());
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(m_app.splash.HideSplash(nullptr));
}

} // namespace
