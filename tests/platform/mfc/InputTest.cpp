/*
 * Feeds synthetic mouse, wheel and keyboard input to windows and checks which messages arrive, in
 * what order and with what parameters. The tests create a RecordingWnd or a subclass, drive it
 * through the test:: helpers and then read its record with Only, Count and Last. The subclasses
 * override a handler or the window procedure to request tracking, take the capture, swallow a key
 * or answer a hit test, so a test sees how the layer acts on that answer. Time is given in
 * milliseconds with the input or moved by AdvanceClock. Posted messages have to be pumped before
 * they are counted.
 */
#include "platform/mfc/DC.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <array>

using namespace rf::mfc;

namespace {

// A 200 x 150 window. Right and bottom are exclusive, so its last pixel is (299, 249), which the
// corner cases of the hit tests rely on.
constexpr RECT kInputRect{100, 100, 300, 250};
constexpr POINT kInside{150, 150};
constexpr POINT kOutside{50, 50};

// Serves as the filter for Only, so moves and other traffic do not disturb the expected sequences.
// The list's backing array lives as long as the list itself, here until the program ends.
const std::initializer_list<UINT> kLeftButton{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};

// Asks for hover and leave once per entry, keeping the answer as its tracking flag.
class HoverWnd : public RecordingWnd {
public:
    // Set from a successful request until the leave arrives, and public so that a test can read
    // it.
    BOOL tracking = FALSE;

protected:
    void OnMouseMove(UINT, CPoint) override {
        // Each move inside the window comes through here. Without this check a move after the
        // hover would ask again and bring a second one.
        if (tracking)
            return;
        // The last field is the hover time: 1 ms, so moving the clock on by 5 ms is enough to
        // bring the hover.
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
        tracking = ::TrackMouseEvent(&tme);
    }
    // The leave uses up the request, so the flag must fall here or the next entry would never ask
    // for tracking again.
    void OnMouseLeave() override { tracking = FALSE; }
};

// Takes the capture on a press and lets go on the release.
class CapturingWnd : public RecordingWnd {
protected:
    // The capture is taken while the press is being handled, so a move right after it already
    // comes here, wherever the pointer is.
    void OnLButtonDown(UINT, CPoint) override { SetCapture(); }
    // Giving up the capture sends this window WM_CAPTURECHANGED, which the capture test counts.
    void OnLButtonUp(UINT, CPoint) override { ::ReleaseCapture(); }
};

} // namespace

// A double click is four messages, not five: WM_LBUTTONDBLCLK takes the place of the second
// WM_LBUTTONDOWN. It also needs a class with CS_DBLCLKS, which CreatePopup gives when no style is
// passed.
TEST_F(WindowTest, DoubleClickComesInWindowsOrder) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    test::DoubleClick(test::Button::Left, kInside, 1000);
    const std::vector<UINT> expected{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    EXPECT_EQ(wnd.Only(kLeftButton), expected);
    const Received* dbl = wnd.Last(WM_LBUTTONDBLCLK);
    ASSERT_NE(dbl, nullptr);
    // (150, 150) on screen is (50, 50) in the client area of a window at (100, 100).
    EXPECT_EQ(GET_X_LPARAM(dbl->lParam), 50);
    EXPECT_EQ(GET_Y_LPARAM(dbl->lParam), 50);
    // The button that caused the message counts as held in its own wParam.
    EXPECT_TRUE(dbl->wParam & MK_LBUTTON);
}

// The first row meets all the conditions, and each later row breaks just one of them: class style,
// time or distance. A failure therefore points at a single rule.
TEST_F(WindowTest, PressesBecomeDoubleClicksOnlyWhenTheRulesAllow) {
    struct Case {
        const char* name;
        UINT classStyle;
        DWORD secondPressAfterMs;
        POINT secondAt;
        UINT expectedSecond;
    } cases[] = {
        {"class with double clicks, in time", CS_DBLCLKS, 300, kInside, WM_LBUTTONDBLCLK},
        {"class without double clicks", 0, 300, kInside, WM_LBUTTONDOWN},
        {"too slow (limit 500 ms)", CS_DBLCLKS, 600, kInside, WM_LBUTTONDOWN},
        {"too far (limit 2 px)", CS_DBLCLKS, 300, POINT{kInside.x + 3, kInside.y}, WM_LBUTTONDOWN},
    };
    DWORD clock = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWnd wnd;
        ASSERT_TRUE(wnd.CreatePopup(kInputRect, c.classStyle));
        test::PressMouse(test::Button::Left, kInside, clock);
        test::ReleaseMouse(test::Button::Left, kInside, clock + 10);
        // Both times count from the first press at clock: 300 ms is within the limit of 500, 600
        // ms is past it. The shifted point is 3 px away, one more than allowed.
        test::PressMouse(test::Button::Left, c.secondAt, clock + c.secondPressAfterMs);
        test::ReleaseMouse(test::Button::Left, c.secondAt, clock + c.secondPressAfterMs + 10);
        const std::vector<UINT> expected{WM_LBUTTONDOWN, WM_LBUTTONUP, c.expectedSecond,
                                         WM_LBUTTONUP};
        EXPECT_EQ(wnd.Only(kLeftButton), expected);
        // Keeps the rows apart. The latest second press comes at clock + 600, so the next row's
        // first press follows at least 4400 ms later and cannot pair with it.
        clock += 5000;
        wnd.DestroyWindow();
    }
}

// A double click ends the pairing, so the third press starts a new one. If the second press could
// pair again, three quick clicks would give two double clicks.
TEST_F(WindowTest, ThirdQuickClickIsAnOrdinaryPress) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    test::DoubleClick(test::Button::Left, kInside, 1000);
    test::PressMouse(test::Button::Left, kInside, 1200);
    test::ReleaseMouse(test::Button::Left, kInside, 1210);
    EXPECT_EQ(wnd.Count(WM_LBUTTONDBLCLK), 1);
    // These are the first press of the double click and the press at 1200; the one between them
    // arrived as WM_LBUTTONDBLCLK.
    EXPECT_EQ(wnd.Count(WM_LBUTTONDOWN), 2);
}

// Follows one window through entry, rest, exit and a second entry, with the tracking flag of
// HoverWnd deciding when a new request is made.
TEST_F(WindowTest, HoverComesOncePerEntryAndLeaveOnExit) {
    HoverWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    test::MoveMouse(kInside);
    test::AdvanceClock(5);
    EXPECT_EQ(wnd.Count(WM_MOUSEHOVER), 1);
    // Still inside: the window asks for nothing more, so no second hover comes.
    test::MoveMouse(POINT{kInside.x + 20, kInside.y + 10});
    test::AdvanceClock(50);
    EXPECT_EQ(wnd.Count(WM_MOUSEHOVER), 1);
    EXPECT_EQ(wnd.Count(WM_MOUSELEAVE), 0);
    test::MoveMouse(kOutside);
    // WM_MOUSELEAVE is a posted message, so it is handled and recorded only once the queue is
    // pumped.
    test::PumpMessages();
    EXPECT_EQ(wnd.Count(WM_MOUSELEAVE), 1);
    // OnMouseLeave has run, which is what lets the entry below ask for a hover again.
    EXPECT_FALSE(wnd.tracking);
    // A new entry, a new hover.
    test::MoveMouse(kInside);
    test::AdvanceClock(5);
    EXPECT_EQ(wnd.Count(WM_MOUSEHOVER), 2);
    const Received* hover = wnd.Last(WM_MOUSEHOVER);
    ASSERT_NE(hover, nullptr);
    // A hover carries client coordinates: 150 on screen less the window's left edge at 100.
    EXPECT_EQ(GET_X_LPARAM(hover->lParam), 50);
}

// The hover time is 400 ms. The two waits of 300 ms add up to 600, yet only 300 have passed since
// the last move, so nothing comes; another 150 make 450 and the hover arrives.
TEST_F(WindowTest, HoverWaitsUntilTheMouseRestsLongEnough) {
    class SlowHover : public RecordingWnd {
        void OnMouseMove(UINT, CPoint) override {
            // Only the first move makes a request. The wait that starts over after the second move
            // is therefore the work of the tracking itself, not of a new call.
            if (armed)
                return;
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER, m_hWnd, 400};
            armed = ::TrackMouseEvent(&tme);
        }

    public:
        BOOL armed = FALSE;
    } wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    test::MoveMouse(kInside);
    test::AdvanceClock(300);
    // Moving out of the 4 x 4 hover box starts the wait again.
    test::MoveMouse(POINT{kInside.x + 10, kInside.y});
    test::AdvanceClock(300);
    EXPECT_EQ(wnd.Count(WM_MOUSEHOVER), 0);
    test::AdvanceClock(150);
    EXPECT_EQ(wnd.Count(WM_MOUSEHOVER), 1);
}

TEST_F(WindowTest, CaptureSendsEveryMouseMessageToTheCapturingWindow) {
    CapturingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    // OnLButtonDown runs within this call, so the capture can be checked without pumping.
    test::PressMouse(test::Button::Left, kInside, 100);
    EXPECT_EQ(GetCapture(), wnd.m_hWnd);
    // (400, 400) lies outside the window: client (300, 300).
    test::MoveMouse(POINT{400, 400}, 110);
    test::ReleaseMouse(test::Button::Left, POINT{400, 400}, 120);
    const Received* move = wnd.Last(WM_MOUSEMOVE);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 300);
    EXPECT_EQ(GET_Y_LPARAM(move->lParam), 300);
    const Received* up = wnd.Last(WM_LBUTTONUP);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(GET_X_LPARAM(up->lParam), 300);
    // Captured input skips the hit test and arrives as client messages, even with the pointer
    // outside the window.
    EXPECT_EQ(wnd.Count(WM_NCLBUTTONUP), 0);
    // This one comes from the ReleaseCapture call in OnLButtonUp. Gaining the capture sends no
    // such message to the window that gains it.
    EXPECT_EQ(wnd.Count(WM_CAPTURECHANGED), 1);
    EXPECT_EQ(GetCapture(), nullptr);
    // Without the capture, the window hears nothing from outside.
    const int moves = wnd.Count(WM_MOUSEMOVE);
    // The point differs from the last one, so the pointer really moves, and an unchanged count
    // means the window was not told.
    test::MoveMouse(POINT{410, 410}, 130);
    EXPECT_EQ(wnd.Count(WM_MOUSEMOVE), moves);
}

// Only one window holds the capture at a time. Both windows cover the same rectangle, so the
// capture calls alone decide who has it.
TEST_F(WindowTest, CaptureMovesAndDestroyReleasesIt) {
    RecordingWnd a, b;
    ASSERT_TRUE(a.CreatePopup(kInputRect));
    ASSERT_TRUE(b.CreatePopup(kInputRect));
    a.SetCapture();
    // Returns the previous holder as the same CWnd object. The loser then gets WM_CAPTURECHANGED
    // with the new holder's handle in lParam.
    EXPECT_EQ(b.SetCapture(), &a);
    EXPECT_EQ(a.Count(WM_CAPTURECHANGED), 1);
    EXPECT_EQ(a.Last(WM_CAPTURECHANGED)->lParam, reinterpret_cast<LPARAM>(b.m_hWnd));
    // b still holds the capture here; if destroying it did not let go, GetCapture would name a
    // window that no longer exists.
    b.DestroyWindow();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, KeysArriveAsKeyAndCharacterMessagesAtTheFocusWindow) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    // Keyboard input has no position and goes to the window with the focus, so this must come
    // before the first key.
    wnd.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &wnd);
    EXPECT_EQ(wnd.Count(WM_SETFOCUS), 1);
    test::PressKey('A', L"a");
    // The third argument marks an auto-repeat: another key-down and character follow with no
    // key-up between them.
    test::PressKey('A', L"a", true);
    test::ReleaseKey('A');
    const std::vector<UINT> expected{WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_CHAR, WM_KEYUP};
    EXPECT_EQ(wnd.Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR}), expected);
    std::vector<const Received*> downs;
    // Last would give only the repeat, so both key-downs are collected. The pointers lead into
    // wnd.log, and no input comes while they are in use.
    for (const Received& r : wnd.log)
        if (r.message == WM_KEYDOWN)
            downs.push_back(&r);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0]->wParam, static_cast<WPARAM>('A'));
    // Bit 30: the key was already down, which tells auto-repeat from the first press.
    EXPECT_EQ(downs[0]->lParam & KF_REPEAT_BIT, 0);
    EXPECT_NE(downs[1]->lParam & KF_REPEAT_BIT, 0);
    // WM_KEYDOWN carries the key, 'A' with or without Shift, while WM_CHAR carries the character
    // typed, here the small letter.
    EXPECT_EQ(wnd.Last(WM_CHAR)->wParam, static_cast<WPARAM>(L'a'));
    const LPARAM up = wnd.Last(WM_KEYUP)->lParam;
    // A key-up also reports that the key was down before, so bit 30 alone does not mean a repeat;
    // the other bit marks the release.
    EXPECT_NE(up & KF_REPEAT_BIT, 0);
    EXPECT_NE(up & KF_UP_BIT, 0);
}

TEST_F(WindowTest, AKeyDownSwallowedBeforeTranslationMakesNoCharacter) {
    // Swallows the key-down of 'B' before its window sees it, as a dialog's filter does.
    class Filtering : public RecordingWnd {
    public:
        BOOL PreTranslateMessage(MSG* msg) override {
            // Returning TRUE ends the handling of the message. The character is made from the
            // key-down in a later step, so it is lost along with it.
            return msg->message == WM_KEYDOWN && msg->wParam == 'B';
        }
    } wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    wnd.SetFocus();
    test::PressKey('A', L"a");
    test::ReleaseKey('A');
    test::PressKey('B', L"b");
    test::ReleaseKey('B');
    // The first three belong to 'A'. The last WM_KEYUP is that of 'B', which the filter lets
    // through since it stops key-downs only.
    const std::vector<UINT> expected{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYUP};
    EXPECT_EQ(wnd.Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR}), expected);
    EXPECT_EQ(wnd.Last(WM_CHAR)->wParam, static_cast<WPARAM>(L'a'));
}

TEST_F(WindowTest, VirtualKeyCodesAreWindowsOwn) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    wnd.SetFocus();
    // Digit and letter keys have the codes of their characters, with letters in upper case; the
    // others have named codes.
    const UINT keys[] = {VK_RETURN, VK_ESCAPE, VK_BACK, VK_TAB,       VK_SPACE,      VK_PRIOR,
                         VK_NEXT,   VK_HOME,   VK_END,  VK_LEFT,      VK_DOWN,       VK_DELETE,
                         VK_F1,     '7',       'Z',     VK_OEM_MINUS, VK_OEM_PERIOD, VK_OEM_PLUS};
    for (UINT vk : keys) {
        SCOPED_TRACE(vk);
        test::PressKey(vk);
        test::ReleaseKey(vk);
        // The log is not cleared between keys. If a key got lost, Last would still give the one
        // before it, and the comparison below would fail because no code occurs twice in the list.
        ASSERT_NE(wnd.Last(WM_KEYDOWN), nullptr);
        EXPECT_EQ(wnd.Last(WM_KEYDOWN)->wParam, vk);
        EXPECT_EQ(wnd.Last(WM_KEYUP)->wParam, vk);
    }
}

TEST_F(WindowTest, KeyStateFollowsModifierKeys) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    wnd.SetFocus();
    test::PressKey(VK_CONTROL);
    // GetKeyState sets the top bit of a signed 16-bit value while the key is down, which makes the
    // result negative.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    test::ReleaseKey(VK_CONTROL);
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    // With Alt held a key is a system key.
    test::PressKey(VK_MENU);
    test::PressKey('X');
    EXPECT_EQ(wnd.Last(WM_SYSKEYDOWN)->wParam, static_cast<WPARAM>('X'));
    // Both keys are let go again, since a held Alt would go on turning keys into system keys.
    test::ReleaseKey('X');
    test::ReleaseKey(VK_MENU);
}

TEST_F(WindowTest, UnhandledWheelTravelsToTheParent) {
    RecordingWnd parent, child;
    ASSERT_TRUE(parent.CreatePopup(kInputRect));
    // The child fills the parent's whole client area, so it lies under the pointer and gets the
    // wheel first. It does not handle the message, and the default handling passes it up.
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 200, 150), &parent, 1));
    // One notch is 120, so this is two notches towards the user.
    test::TurnWheel(kInside, -240);
    ASSERT_NE(child.Last(WM_MOUSEWHEEL), nullptr);
    const Received* wheel = parent.Last(WM_MOUSEWHEEL);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), -240);
    // The point is in screen coordinates.
    EXPECT_EQ(GET_X_LPARAM(wheel->lParam), kInside.x);
    EXPECT_EQ(GET_Y_LPARAM(wheel->lParam), kInside.y);
}

// WM_CONTEXTMENU comes out of the default handling of the button's release, which is why it
// follows WM_RBUTTONUP.
TEST_F(WindowTest, RightClickBringsTheContextMenuMessage) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    test::PressMouse(test::Button::Right, kInside, 100);
    test::ReleaseMouse(test::Button::Right, kInside, 110);
    const std::vector<UINT> expected{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU};
    EXPECT_EQ(wnd.Only({WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}), expected);
    // Screen coordinates, unlike those of the button messages: 150, not 50.
    EXPECT_EQ(GET_X_LPARAM(wnd.Last(WM_CONTEXTMENU)->lParam), kInside.x);
}

TEST_F(WindowTest, FramelessWindowAnswersHitTestsByZone) {
    RecordingWnd wnd;
    // Sizing frame 4 px, caption 23 px: client area (4, 27) - (196, 146) of a 200 x 150 window.
    ASSERT_TRUE(wnd.CreatePopup(kInputRect, CS_DBLCLKS,
                                WS_POPUP | WS_VISIBLE | WS_THICKFRAME | WS_CAPTION));
    CRect client;
    wnd.GetClientRect(&client);
    // Width 196 - 4 = 192 and height 146 - 27 = 119; a client rectangle starts at (0, 0).
    EXPECT_EQ(client, CRect(0, 0, 192, 119));
    // The points are screen coordinates on a window from (100, 100) to (300, 250). Corners go
    // before edges: (100, 100) lies in both the top and the left band and answers HTTOPLEFT. (200,
    // 115) is past the 4 px frame and above the client area, which starts at y = 127, so it is
    // caption.
    struct Case {
        POINT screen;
        LRESULT hit;
    } cases[] = {
        {{100, 100}, HTTOPLEFT},     {{299, 100}, HTTOPRIGHT}, {{100, 249}, HTBOTTOMLEFT},
        {{299, 249}, HTBOTTOMRIGHT}, {{200, 101}, HTTOP},      {{101, 175}, HTLEFT},
        {{298, 175}, HTRIGHT},       {{200, 248}, HTBOTTOM},   {{200, 115}, HTCAPTION},
        {{200, 200}, HTCLIENT},      {{50, 50}, HTNOWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "," << c.screen.y);
        EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(c.screen.x, c.screen.y)), c.hit);
    }
    // A press on the caption is a non-client press with its hit code.
    test::PressMouse(test::Button::Left, POINT{200, 115}, 100);
    test::ReleaseMouse(test::Button::Left, POINT{200, 115}, 110);
    ASSERT_NE(wnd.Last(WM_NCLBUTTONDOWN), nullptr);
    EXPECT_EQ(wnd.Last(WM_NCLBUTTONDOWN)->wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(wnd.Count(WM_LBUTTONDOWN), 0);
}

namespace {

// A frame that lays out and paints its own title band and answers for its close button.
class OwnFrameWnd : public RecordingWnd {
protected:
    // rgrc[0] comes in as the window's rectangle and goes out as its client area. The base class
    // is not called, so the style's own frame takes nothing: 200 x 150 becomes 198 x 119. With
    // valid FALSE there is no full parameter block to change.
    void OnNcCalcSize(BOOL valid, NCCALCSIZE_PARAMS* params) override {
        if (!valid)
            return;
        params->rgrc[0].left += 1;
        params->rgrc[0].top += 30;
        params->rgrc[0].right -= 1;
        params->rgrc[0].bottom -= 1;
    }
    // Both pt and the window rectangle are in screen coordinates. For a window from (100, 100) to
    // (300, 250) the button covers x 270 to 299 and y 100 to 129. Other points get the standard
    // answer.
    LRESULT OnNcHitTest(CPoint pt) override {
        CRect window;
        GetWindowRect(&window);
        if (CRect(window.right - 30, window.top, window.right, window.top + 30).PtInRect(pt))
            return HTCLOSE;
        return CWnd::OnNcHitTest(pt);
    }
    // A CWindowDC has its origin at the window's corner, not the client area's, so the band starts
    // at (0, 0). The rectangle is in screen coordinates, and only its width is used.
    void OnNcPaint() override {
        CWindowDC dc(this);
        CRect window;
        GetWindowRect(&window);
        dc.FillSolidRect(0, 0, window.Width(), 30, RGB(0, 0, 255));
    }
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect rc;
        GetClientRect(&rc);
        dc->FillSolidRect(&rc, RGB(255, 255, 255));
        // Tells the caller that the background is done.
        return TRUE;
    }
};

} // namespace

TEST_F(WindowTest, OwnFrameDrawsItsTitleBandAndAnswersItsButtons) {
    OwnFrameWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect, CS_DBLCLKS, WS_POPUP | WS_VISIBLE | WS_THICKFRAME));
    // SWP_FRAMECHANGED makes the window work out its non-client area again through OnNcCalcSize.
    // The other flags keep place, size and order, so the zeros are ignored.
    wnd.SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    CRect client;
    wnd.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 198, 119));
    EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(290, 110)), HTCLOSE);
    // Left of the button the base class answers. It takes the band above the client area for the
    // caption, although the style has no WS_CAPTION.
    EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(150, 110)), HTCAPTION);
    EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(150, 200)), HTCLIENT);
    // The same numbers mean two places. From the window's corner (50, 10) is in the blue band;
    // from the client area's corner it is 40 px down the window, in the white. Pixels read as
    // 0xAARRGGBB.
    EXPECT_EQ(test::WindowPixelNonClient(wnd.m_hWnd, 50, 10), 0xFF0000FFu);
    EXPECT_EQ(test::WindowPixel(wnd.m_hWnd, 50, 10), 0xFFFFFFFFu);
}

TEST_F(WindowTest, TransparentChildLetsItsParentHaveTheMouse) {
    class SeeThrough : public RecordingWnd {
        // Sends the search on to the window beneath. The child covers the parent's client area, so
        // with any client answer it would take the press itself.
        LRESULT OnNcHitTest(CPoint) override { return HTTRANSPARENT; }
    };
    RecordingWnd parent;
    SeeThrough child;
    ASSERT_TRUE(parent.CreatePopup(kInputRect));
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 200, 150), &parent, 1));
    test::PressMouse(test::Button::Left, kInside, 100);
    test::ReleaseMouse(test::Button::Left, kInside, 110);
    EXPECT_EQ(child.Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(parent.Count(WM_LBUTTONDOWN), 1);
}

TEST_F(WindowTest, NonClientTrackingBringsNcHoverAndNcLeave) {
    class NcTracking : public RecordingWnd {
        void OnNcMouseMove(UINT, CPoint) override {
            if (tracking)
                return;
            // TME_NONCLIENT moves the request to the frame and caption; without it the window
            // would be asking about its client area.
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE | TME_NONCLIENT,
                                m_hWnd, 1};
            tracking = ::TrackMouseEvent(&tme);
        }
        void OnNcMouseLeave() override { tracking = FALSE; }

    public:
        BOOL tracking = FALSE;
    } wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect, CS_DBLCLKS, WS_POPUP | WS_VISIBLE | WS_CAPTION));
    // The caption band of a WS_CAPTION window: 1-px border, 23-px title.
    test::MoveMouse(POINT{200, 110});
    test::AdvanceClock(5);
    ASSERT_EQ(wnd.Count(WM_NCMOUSEHOVER), 1);
    EXPECT_EQ(wnd.Last(WM_NCMOUSEHOVER)->wParam, static_cast<WPARAM>(HTCAPTION));
    // Into the client area: the non-client tracking ends.
    test::MoveMouse(POINT{200, 200});
    test::PumpMessages();
    EXPECT_EQ(wnd.Count(WM_NCMOUSELEAVE), 1);
    // The window never asked for client tracking, so leaving the caption must not show up as a
    // client leave.
    EXPECT_EQ(wnd.Count(WM_MOUSELEAVE), 0);
}

TEST_F(WindowTest, CursorFollowsTheHitCode) {
    RecordingWnd wnd;
    // The cursor belongs to the window class, so the test registers a class of its own with the
    // hand.
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_HAND)), L"",
                             WS_POPUP | WS_VISIBLE | WS_THICKFRAME, kInputRect, nullptr, 0));
    test::MoveMouse(kInside);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    const Received* setCursor = wnd.Last(WM_SETCURSOR);
    ASSERT_NE(setCursor, nullptr);
    // WM_SETCURSOR packs two values in lParam: the hit code in the low word and the mouse message
    // that caused it in the high word.
    EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(setCursor->lParam)), HTCLIENT);
    EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(setCursor->lParam)), WM_MOUSEMOVE);
    // The left sizing band, 4 px wide.
    test::MoveMouse(POINT{101, 175});
    // Over the frame the hit code chooses the cursor, and the class cursor no longer counts.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
}

TEST_F(WindowTest, GetMessageHoldsInputForTheLoopAndScreenPixelsAreTheWindowsOwn) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(RECT{40, 50, 140, 150}));
    wnd.SetCapture();
    wnd.SetFocus();
    // The input is fed once the loop below is running, not at this point.
    rf::mfc::test::DuringNextMessageLoop([] {
        rf::mfc::test::MoveMouse(POINT{60, 70});
        rf::mfc::test::PressKey(VK_RETURN);
    });
    std::vector<UINT> taken;
    MSG msg{};
    // GetMessage returns 0 for WM_QUIT, which ends the loop. Nothing is translated or dispatched
    // here, so the Return key gives no WM_CHAR and wnd gets neither message.
    while (GetMessage(&msg, nullptr, 0, 0)) {
        taken.push_back(msg.message);
        if (msg.message == WM_MOUSEMOVE) {
            // Client coordinates of the window that holds the capture.
            EXPECT_EQ(msg.hwnd, wnd.GetSafeHwnd());
            // The window's corner is at (40, 50): 60 - 40 = 20 and 70 - 50 = 20.
            EXPECT_EQ(LOWORD(msg.lParam), 20);
            EXPECT_EQ(HIWORD(msg.lParam), 20);
        }
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(taken, (std::vector<UINT>{WM_MOUSEMOVE, WM_KEYDOWN}));
    // Held input never reached the window itself.
    EXPECT_EQ(wnd.Count(WM_MOUSEMOVE), 0);
    ReleaseCapture();

    CClientDC paint(&wnd);
    paint.FillSolidRect(0, 0, 100, 100, RGB(10, 200, 30));
    HDC screen = GetDC(nullptr);
    // (90, 100) on screen is (50, 50) in the painted area. The next point, (5, 5), lies outside
    // the window and has no pixel to give.
    EXPECT_EQ(GetPixel(screen, 90, 100), RGB(10, 200, 30));
    EXPECT_EQ(GetPixel(screen, 5, 5), CLR_INVALID);
    ReleaseDC(nullptr, screen);
}

namespace {

// A frameless window with a caption strip along its top and a sizing corner at its bottom right,
// as the program's own-drawn windows answer the hit test.
class CaptionWnd : public RecordingWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCHITTEST) {
            CRect window;
            GetWindowRect(&window);
            const CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (at.y < window.top + 20)
                return HTCAPTION;
            // Right and bottom are exclusive. With the window at (120, 130) - (320, 280) the
            // corner starts at (310, 270), so the test's press at (315, 275) falls in it.
            if (at.x >= window.right - 10 && at.y >= window.bottom - 10)
                return HTBOTTOMRIGHT;
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

// The offscreen platform has no window manager to drag windows: the layer's own loop does.
TEST_F(WindowTest, CaptionAndCornerDragsMoveAndSizeAWindowWithoutAWindowManager) {
    CaptionWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kInputRect));
    // 10 px below the top edge, inside the 20 px caption strip.
    test::PressMouse(test::Button::Left, POINT{150, 110});
    test::MoveMouse(POINT{170, 140});
    test::ReleaseMouse(test::Button::Left, POINT{170, 140});
    CRect window;
    wnd.GetWindowRect(&window);
    auto edges = [](const CRect& r) {
        return std::array<LONG, 4>{r.left, r.top, r.right, r.bottom};
    };
    // The pointer went 20 right and 30 down, and all four edges went with it: 100 + 20 = 120, 100
    // + 30 = 130, 300 + 20 = 320, 250 + 30 = 280.
    EXPECT_EQ(edges(window), (std::array<LONG, 4>{120, 130, 320, 280}))
        << "moved with the pointer, same size";
    EXPECT_GT(wnd.Count(WM_MOVE), 0);
    // Soon after the caption's press, but far from it: no double click.
    test::PressMouse(test::Button::Left, POINT{315, 275});
    EXPECT_EQ(wnd.Count(WM_NCLBUTTONDBLCLK), 0);
    test::MoveMouse(POINT{345, 305});
    test::ReleaseMouse(test::Button::Left, POINT{345, 305});
    wnd.GetWindowRect(&window);
    // Only the far edges take the pointer's 30 px: 320 + 30 = 350 and 280 + 30 = 310.
    EXPECT_EQ(edges(window), (std::array<LONG, 4>{120, 130, 350, 310}))
        << "the corner followed, the origin stayed";
}
