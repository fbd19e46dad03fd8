/*
 * Checks the way from stored hotkey settings to a registered combination and the message it posts.
 * The application decodes the settings in InitInstance, and RegisterRecorderHotKey takes the
 * decoded parts and registers them for a window. Other tests call RegisterHotKey and
 * UnregisterHotKey directly to pin down the rules both rely on. Registrations outlive the call
 * that made them, so they have to be released before the next case or test uses the same
 * combination.
 */
#include "platform/mfc/HotKey.h"
#include "recorder/KestraCaptureApp.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/recorder/RecorderFixture.h"

using namespace recorder;
using rf::mfc::test::HoldHotKeyElsewhere;
using rf::mfc::test::IsHotKeyGrabbed;
using rf::mfc::test::PressHotKey;

namespace {

class RecorderHotkeysTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        ASSERT_TRUE(window.CreatePopup(RECT{0, 0, 50, 50}, CS_DBLCLKS, WS_POPUP));
    }
    void TearDown() override {
        // Both ids are released whichever test used them; a failure only means that nothing was
        // registered. This has to happen while the window still exists, because a registration is
        // found by window and id.
        UnregisterHotKey(window.GetSafeHwnd(), kHotkeyIdStart);
        UnregisterHotKey(window.GetSafeHwnd(), kHotkeyIdSave);
        window.DestroyWindow();
        RecorderTest::TearDown();
    }
    RecordingWnd window;
};

TEST_F(RecorderHotkeysTest, StoredHotkeysDecodeAndRegisterAsTheTableSays) {
    const struct {
        int ctrl, shift, alt;
        const wchar_t* key;
        int hasKey;
        // Letters and digits use their own character code. A function key is 111 plus its number,
        // so F1 gives 112 and F12 gives 123.
        UINT virtualKey;
        // This is a running number and not a bit mask: 0 none, 1 Ctrl, 2 Shift, 3 Alt, 4 Ctrl +
        // Shift, 5 Ctrl + Alt, 6 Shift + Alt, 7 all three.
        int modifierCode;
        // The reported result and the grab are separate columns because they can differ: Ctrl with
        // None reports success although no combination is held afterwards.
        BOOL registered;
        UINT modifiers; // what is grabbed (with virtualKey), when anything is
        bool grabbed;
    } cases[] = {
        {1, 0, 0, L"None", 0, 0, 1, TRUE, MOD_CONTROL, false}, // Ctrl with key 0, never grabbed
        {0, 0, 0, L"None", 0, 0, 0, FALSE, 0, false},
        {1, 0, 1, L"Q", 1, 0x51, 5, TRUE, MOD_CONTROL | MOD_ALT, true},
        {0, 0, 0, L"F10", 1, 121, 0, TRUE, 0, true},
        {0, 0, 0, L"F1", 1, 112, 0, TRUE, 0, true},
        {0, 1, 0, L"F12", 1, 123, 2, TRUE, MOD_SHIFT, true},
        {1, 1, 1, L"Print Screen", 1, 0x2C, 7, TRUE, MOD_CONTROL | MOD_SHIFT | MOD_ALT, true},
        {0, 1, 1, L"7", 1, '7', 6, TRUE, MOD_SHIFT | MOD_ALT, true},
        {1, 1, 0, L"f9", 1, 120, 4, TRUE, MOD_CONTROL | MOD_SHIFT, true}, // first letter unread
        {0, 0, 0, L"Fx", 1, 111, 0, FALSE, 0, false}, // no number: 111, a key no hotkey has
        {0, 0, 1, L"Z", 1, 'Z', 3, TRUE, MOD_ALT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.key));
        StoreDword(L"ScreenCaptureHotkeyStartCtrl", c.ctrl);
        StoreDword(L"ScreenCaptureHotkeyStartShift", c.shift);
        StoreDword(L"ScreenCaptureHotkeyStartAlt", c.alt);
        StoreText(L"ScreenCaptureHotkeyStartKey", c.key);
        // The settings have to be stored before this, since InitInstance decodes them; each row
        // therefore gets an application of its own.
        CKestraCaptureApp app(WithoutPanel());
        app.InitInstance();
        const DecodedHotkey& hotkey = app.GetStartHotkey();
        EXPECT_EQ(hotkey.hasKey, c.hasKey);
        // Without a key the virtual key is left unchecked, so callers should look at hasKey first.
        if (c.hasKey) {
            EXPECT_EQ(hotkey.virtualKey, c.virtualKey);
        }
        EXPECT_EQ(hotkey.modifierCode, c.modifierCode);
        EXPECT_EQ(RegisterRecorderHotKey(window.GetSafeHwnd(), kHotkeyIdStart, hotkey.hasKey,
                                         hotkey.modifierCode, hotkey.virtualKey),
                  c.registered);
        EXPECT_EQ(IsHotKeyGrabbed(c.modifiers, c.virtualKey), c.grabbed);
        UnregisterHotKey(window.GetSafeHwnd(), kHotkeyIdStart);
        EXPECT_FALSE(IsHotKeyGrabbed(c.modifiers, c.virtualKey)) << "let go again";
        app.ExitInstance();
    }
}

TEST_F(RecorderHotkeysTest, TheSaveHotkeyDefaultsToF10AndAnUnknownModifierCodeRegistersNothing) {
    CKestraCaptureApp app(WithoutPanel());
    app.InitInstance();
    EXPECT_EQ(app.GetSaveHotkey().virtualKey, 121u);
    EXPECT_EQ(app.GetStartHotkey().virtualKey, 120u);
    // Code 8 is one past the highest known code, 7. It is refused rather than registered as a bare
    // A, which the next line confirms.
    EXPECT_FALSE(RegisterRecorderHotKey(window.GetSafeHwnd(), kHotkeyIdSave, 1, 8, 'A'));
    EXPECT_FALSE(IsHotKeyGrabbed(0, 'A'));
    app.ExitInstance();
}

TEST_F(RecorderHotkeysTest, APressOfARegisteredCombinationPostsWmHotkeyWithItsId) {
    ASSERT_TRUE(RegisterHotKey(window.GetSafeHwnd(), kHotkeyIdSave, MOD_CONTROL, VK_F1 + 9));
    PressHotKey(MOD_CONTROL, VK_F1 + 9);
    // This is F9, while F10 was registered; the count of one below shows that only the registered
    // combination posts a message.
    PressHotKey(MOD_CONTROL, VK_F1 + 8); // not registered
    // WM_HOTKEY is posted and not sent, so it reaches the window only when the queue is pumped.
    rf::mfc::test::PumpMessages();
    ASSERT_EQ(window.Count(WM_HOTKEY), 1);
    const Received* hotkey = window.Last(WM_HOTKEY);
    EXPECT_EQ(hotkey->wParam, static_cast<WPARAM>(kHotkeyIdSave));
    // The low word carries the modifiers and the high word the virtual key.
    EXPECT_EQ(hotkey->lParam, MAKELPARAM(MOD_CONTROL, VK_F1 + 9));
}

TEST_F(RecorderHotkeysTest, ACombinationHeldElsewhereOrAlreadyRegisteredHereFails) {
    // The last argument takes the combination when true and lets it go when false.
    HoldHotKeyElsewhere(MOD_ALT, 'R', true);
    EXPECT_FALSE(RegisterHotKey(window.GetSafeHwnd(), kHotkeyIdStart, MOD_ALT, 'R'));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
    HoldHotKeyElsewhere(MOD_ALT, 'R', false);
    EXPECT_TRUE(RegisterHotKey(window.GetSafeHwnd(), kHotkeyIdStart, MOD_ALT, 'R'));
    // The new id does not help, because the clash is over the combination and not over the id.
    EXPECT_FALSE(RegisterHotKey(window.GetSafeHwnd(), kHotkeyIdSave, MOD_ALT, 'R'))
        << "one combination is registered once in the process";
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
    // The failed registration above left nothing under this id, so there is nothing to remove.
    EXPECT_FALSE(UnregisterHotKey(window.GetSafeHwnd(), kHotkeyIdSave));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
    EXPECT_FALSE(RegisterHotKey(window.GetSafeHwnd(), kHotkeyIdSave, 0, 0x90)) << "no such key";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(RecorderHotkeysTest, ADestroyedWindowsHotkeysAreLetGo) {
    RecordingWnd other;
    ASSERT_TRUE(other.CreatePopup(RECT{0, 0, 10, 10}, CS_DBLCLKS, WS_POPUP));
    ASSERT_TRUE(RegisterHotKey(other.GetSafeHwnd(), 7, MOD_SHIFT, 'K'));
    other.DestroyWindow();
    // Shift + K was never unregistered by hand; this succeeds only because destroying the other
    // window released it.
    EXPECT_TRUE(RegisterHotKey(window.GetSafeHwnd(), kHotkeyIdStart, MOD_SHIFT, 'K'));
    EXPECT_FALSE(RegisterHotKey(nullptr, 1, 0, 'K'));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

} // namespace
