/*
 * Registers hot keys on a window, lets xdotool press keys on the X display and checks which
 * WM_HOTKEY messages reach that window. A second xcb connection plays another program: whether it
 * can still take a key grab tells what a registration left on the server. The fixture makes a new
 * window for each test and unregisters both ids before destroying it, so a test that stops early
 * leaves no grab to the next one.
 */
#include "platform/mfc/HotKey.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Process.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";

// Serves messages until the window got a WM_HOTKEY or a generous bound of rounds passed.
const Received* AwaitHotkey(RecordingWnd& window) {
    // The log is looked at before the first pump, so a hotkey recorded earlier ends the wait at
    // once. 500 rounds of 10 ms make about five seconds, after which the result is null.
    for (int round = 0; round < 500 && !window.Last(WM_HOTKEY); ++round) {
        rf::mfc::test::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return window.Last(WM_HOTKEY);
}

// A failed ASSERT returns from this helper only: the test is marked as failed, but its body goes
// on.
void Type(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key"};
    args.insert(args.end(), keys.begin(), keys.end());
    auto child = CChildProcess::Start(kXdotool, args);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->Wait(30000));
    ASSERT_EQ(child->ExitCode(), 0);
}

// Another X client of the display, holding a key grab of its own.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(m_connection); }
    bool Grab(uint16_t modifiers, xcb_keysym_t keysym) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_generic_error_t* error = nullptr;
        if (codes && *codes != XCB_NO_SYMBOL)
            error = xcb_request_check(
                m_connection, xcb_grab_key_checked(m_connection, 1, root, modifiers, codes[0],
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // error is also null when no request was sent, so the keycode has to be tested again here.
        const bool grabbed = codes && *codes != XCB_NO_SYMBOL && !error;
        std::free(error);
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return grabbed;
    }

private:
    xcb_connection_t* m_connection;
};

class X11HotkeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.CreatePopup(RECT{0, 0, 60, 40})); }
    void TearDown() override {
        UnregisterHotKey(window.GetSafeHwnd(), 5001);
        UnregisterHotKey(window.GetSafeHwnd(), 5002);
        window.DestroyWindow();
    }
    RecordingWnd window;
};

TEST_F(X11HotkeysTest, KeyPressesReachTheWindowAsWmHotkeyWithTheRightId) {
    ASSERT_TRUE(RegisterHotKey(window.GetSafeHwnd(), 5001, 0, VK_F1 + 8));
    ASSERT_TRUE(RegisterHotKey(window.GetSafeHwnd(), 5002, MOD_CONTROL | MOD_ALT, 'Q'));
    Type({"ctrl+alt+q"});
    const Received* hotkey = AwaitHotkey(window);
    ASSERT_NE(hotkey, nullptr);
    EXPECT_EQ(hotkey->wParam, 5002u);
    EXPECT_EQ(hotkey->lParam, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'Q'));
    // Without this the next wait would find the message for 5002 and return at once.
    window.log.clear();
    Type({"F9"});
    hotkey = AwaitHotkey(window);
    ASSERT_NE(hotkey, nullptr);
    EXPECT_EQ(hotkey->wParam, 5001u);
}

TEST_F(X11HotkeysTest, AHotkeyStillFiresWithCapsLockOn) {
    ASSERT_TRUE(RegisterHotKey(window.GetSafeHwnd(), 5001, MOD_SHIFT, VK_SNAPSHOT));
    Type({"Caps_Lock"});
    Type({"shift+Print"});
    // The lock state belongs to the X server that the tests share, so a second press puts it back.
    Type({"Caps_Lock"});
    const Received* hotkey = AwaitHotkey(window);
    ASSERT_NE(hotkey, nullptr);
    EXPECT_EQ(hotkey->wParam, 5001u);
}

TEST_F(X11HotkeysTest, ACombinationAnotherProgramHoldsFailsAndLeavesNoGrabBehind) {
    auto other = std::make_unique<OtherClient>();
    // Control+G without Lock is still free. The registration must fail all the same, because it
    // needs the Lock variant too.
    ASSERT_TRUE(other->Grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK, 'g'));
    EXPECT_FALSE(RegisterHotKey(window.GetSafeHwnd(), 5001, MOD_CONTROL, 'G'));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
    EXPECT_FALSE(rf::mfc::test::IsHotKeyGrabbed(MOD_CONTROL, 'G'));
    // The grab without Lock was made before the refusal: undone, so the other program gets it.
    OtherClient third;
    // The first client still holds Control+Lock+G, which is a different combination for the server
    // and does not stand in the way.
    EXPECT_TRUE(third.Grab(XCB_MOD_MASK_CONTROL, 'g'));
    other.reset();
}

TEST_F(X11HotkeysTest, ModifiersWithoutAKeyAreRegisteredButNeverGrabbed) {
    EXPECT_TRUE(RegisterHotKey(window.GetSafeHwnd(), 5001, MOD_CONTROL | MOD_SHIFT, 0));
    OtherClient other;
    // A grab of every key with these modifiers would make this request fail.
    EXPECT_TRUE(other.Grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, 'a'));
}

} // namespace
