/*
 * Installs two low-level mouse hooks over a recording window and checks who sees each event and in
 * what order. Both hooks log into one global list, the older as 1 and the newer as 2, so the list
 * shows the path an event took. Flags set by a test make the second hook swallow the wheel or
 * remove itself in the middle of a click. The fixture resets the list and flags and installs the
 * hooks anew for each test.
 */
#include "platform/mfc/Hooks.h"

#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <vector>

using namespace rf::mfc;

namespace {

constexpr RECT kHookRect{100, 100, 300, 250};

struct HookSeen {
    int hook;
    WPARAM message;
    POINT pt;
    short wheel;
};
// Hook procedures are plain functions with no argument for a context, so what they share with the
// tests has to be global.
std::vector<HookSeen> g_hooksSeen;
HHOOK g_first = nullptr;
HHOOK g_second = nullptr;
bool g_secondKeepsWheel = false;
bool g_secondUnhooksItself = false;

// The fields are copied out of the record instead of keeping its address. The wheel turn is the
// high word of mouseData and needs the cast to short, or -120 would read as 65416.
void Note(int hook, WPARAM message, LPARAM lParam) {
    const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    g_hooksSeen.push_back(
        {hook, message, record->pt, static_cast<short>(HIWORD(record->mouseData))});
}

LRESULT CALLBACK FirstHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION)
        Note(1, wParam, lParam);
    return CallNextHookEx(g_first, code, wParam, lParam);
}

LRESULT CALLBACK SecondHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code != HC_ACTION)
        return CallNextHookEx(g_second, code, wParam, lParam);
    Note(2, wParam, lParam);
    // Removes the hook while it is still being called. The CallNextHookEx below then uses a handle
    // already unhooked, and the older hook must still get the event.
    if (g_secondUnhooksItself && wParam == WM_LBUTTONDOWN)
        UnhookWindowsHookEx(g_second);
    // Answering 1 without calling the next hook ends the event here: neither the older hook nor
    // the window gets it.
    if (g_secondKeepsWheel && wParam == WM_MOUSEWHEEL)
        return 1;
    return CallNextHookEx(g_second, code, wParam, lParam);
}

class HooksTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_hooksSeen.clear();
        g_secondKeepsWheel = g_secondUnhooksItself = false;
        ASSERT_TRUE(wnd.CreatePopup(kHookRect));
        // The order of installation matters: the hook set last is called first, which gives the
        // {2, 1} the tests expect.
        g_first = SetWindowsHookExW(WH_MOUSE_LL, FirstHook, nullptr, 0);
        g_second = SetWindowsHookExW(WH_MOUSE_LL, SecondHook, nullptr, 0);
        ASSERT_NE(g_first, nullptr);
        ASSERT_NE(g_second, nullptr);
    }
    void TearDown() override {
        // The hooks go before the base class pumps the remaining messages. Unhooking one that has
        // removed itself just returns FALSE.
        UnhookWindowsHookEx(g_first);
        UnhookWindowsHookEx(g_second);
        WindowTest::TearDown();
    }
    // Lists which hooks saw the message, in the order they were called.
    std::vector<int> Hooks(WPARAM message) const {
        std::vector<int> out;
        for (const HookSeen& s : g_hooksSeen)
            if (s.message == message)
                out.push_back(s.hook);
        return out;
    }
    RecordingWnd wnd;
};

} // namespace

TEST_F(HooksTest, AClickReachesTheNewestHookThenTheOlderOneThenTheWindow) {
    const POINT at{150, 160};
    test::PressMouse(test::Button::Left, at);
    test::ReleaseMouse(test::Button::Left, at);
    EXPECT_EQ(Hooks(WM_LBUTTONDOWN), (std::vector<int>{2, 1}));
    EXPECT_EQ(Hooks(WM_LBUTTONUP), (std::vector<int>{2, 1}));
    ASSERT_FALSE(g_hooksSeen.empty());
    EXPECT_EQ(g_hooksSeen.front().pt.x, 150);
    EXPECT_EQ(g_hooksSeen.front().pt.y, 160);
    EXPECT_EQ(wnd.Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(wnd.Count(WM_LBUTTONUP), 1);
}

TEST_F(HooksTest, AHookThatAnswersOneKeepsTheWheelFromTheWindow) {
    g_secondKeepsWheel = true;
    test::TurnWheel(POINT{150, 160}, -WHEEL_DELTA);
    // The older hook is missing from the list because the newer one did not pass the event on.
    EXPECT_EQ(Hooks(WM_MOUSEWHEEL), (std::vector<int>{2}));
    ASSERT_FALSE(g_hooksSeen.empty());
    EXPECT_EQ(g_hooksSeen.back().wheel, -WHEEL_DELTA);
    EXPECT_EQ(wnd.Count(WM_MOUSEWHEEL), 0);
    g_secondKeepsWheel = false;
    test::TurnWheel(POINT{150, 160}, WHEEL_DELTA);
    EXPECT_EQ(wnd.Count(WM_MOUSEWHEEL), 1);
}

TEST_F(HooksTest, AHookMayUnhookItselfAndTheOlderOneStillGetsTheClick) {
    g_secondUnhooksItself = true;
    const POINT at{150, 160};
    test::PressMouse(test::Button::Left, at);
    test::ReleaseMouse(test::Button::Left, at);
    EXPECT_EQ(Hooks(WM_LBUTTONDOWN), (std::vector<int>{2, 1}));
    // The second hook left during the press, so the release reaches only the first.
    EXPECT_EQ(Hooks(WM_LBUTTONUP), (std::vector<int>{1}));
    EXPECT_FALSE(UnhookWindowsHookEx(g_second));
}

TEST_F(HooksTest, LosingTheFocusIsAClickFarOutside) {
    // Deactivation reaches the hooks as a left press at kFocusLostPoint, passed along newest first
    // like a real click.
    test::DeactivateApplication();
    ASSERT_EQ(Hooks(WM_LBUTTONDOWN), (std::vector<int>{2, 1}));
    EXPECT_EQ(g_hooksSeen.front().pt.x, kFocusLostPoint.x);
    EXPECT_EQ(g_hooksSeen.front().pt.y, kFocusLostPoint.y);
}

TEST_F(HooksTest, OnlyLowLevelMouseHooksAreKept) {
    // Another hook type and a missing procedure are both refused with a null handle.
    EXPECT_EQ(SetWindowsHookExW(7 /* WH_MOUSE */, FirstHook, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookExW(WH_MOUSE_LL, nullptr, nullptr, 0), nullptr);
}
