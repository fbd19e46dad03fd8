// Global hotkeys in a Wayland session: bound through the fake GlobalShortcuts portal on a
// private session bus.
#include "platform/mfc/HotKey.h"
#include "platform/mfc/TestSupport.h"
#include "recorder/RecorderHotkeys.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/recorder/OptionDialogFixture.h"
#include "tests/support/PortalDesktop.h"

#include <chrono>
#include <thread>

using namespace recorder;

namespace {

// Pumps the main thread's messages until the test holds or a few seconds have passed.
template <typename Test>
bool PumpUntil(Test&& test) {
    // At most 400 rounds of 10 ms, about four seconds plus the pumping. The condition is evaluated
    // once more for the result, so it must be one that stays true and can be asked twice.
    for (int i = 0; i < 400 && !test(); ++i) {
        rf::mfc::test::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test();
}

// Gives each test a desktop portal of its own and a window that records the hotkey messages. The
// portal is started by Start() and not by SetUp(), because the tests need it with different
// settings.
class PortalHotkeysTest : public OptionDialogTest {
protected:
    void Start(std::map<std::string, std::string> portal = {}) {
        desktop = std::make_unique<rf::testing::PortalDesktop>(portal);
        ASSERT_TRUE(desktop->Ready()) << desktop->Error();
        // The back end has to be chosen anew once the portal is ready, since a choice made earlier
        // knew nothing of this session.
        rf::mfc::test::ChooseHotKeyBackendAgain();
        ASSERT_TRUE(window.CreatePopup(RECT{0, 0, 50, 50}, CS_DBLCLKS, WS_POPUP));
    }
    void TearDown() override {
        // Hotkeys belong to a window, so they are released while it still exists. Releasing one
        // that a test did not register, or has released already, merely fails.
        if (window.GetSafeHwnd()) {
            UnregisterHotKey(window.GetSafeHwnd(), kHotkeyIdStart);
            UnregisterHotKey(window.GetSafeHwnd(), kHotkeyIdSave);
            window.DestroyWindow();
        }
        rf::mfc::test::ChooseHotKeyBackendAgain();
        desktop.reset();
        OptionDialogTest::TearDown();
    }

    std::unique_ptr<rf::testing::PortalDesktop> desktop;
    RecordingWnd window;
};

TEST_F(PortalHotkeysTest, TheBindCarriesTheStoredTriggersAndActivatedGivesWmHotkeyWithTheId) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(rf::mfc::test::UsesHotKeyPortal());
    EXPECT_TRUE(RegisterRecorderHotKey(window.GetSafeHwnd(), kHotkeyIdStart, 1, 0, VK_F1 + 8));
    // Ctrl and Alt (code 5) with F10.
    EXPECT_TRUE(RegisterRecorderHotKey(window.GetSafeHwnd(), kHotkeyIdSave, 1, 5, VK_F1 + 9));
    // Both hotkeys share one portal session, but each registration sends a bind of its own. The
    // later bind repeats the earlier shortcut, so the list it carries is complete.
    EXPECT_EQ(desktop->Calls("GlobalShortcuts.CreateSession").size(), 1u) << "one session";
    const auto binds = desktop->Calls("GlobalShortcuts.BindShortcuts");
    ASSERT_EQ(binds.size(), 2u);
    // The second bind carries both, each with its stored combination.
    EXPECT_NE(binds[1].find("[\"hotkey-5001\", {\"description\": \"Start, pause or resume the "
                            "recording\", \"preferred_trigger\": \"F9\"}]"),
              std::string::npos)
        << binds[1];
    EXPECT_NE(binds[1].find("[\"hotkey-5002\", {\"description\": \"Stop and save the recording\", "
                            "\"preferred_trigger\": \"CTRL+ALT+F10\"}]"),
              std::string::npos)
        << binds[1];

    ASSERT_TRUE(desktop->Steer("Activate", {"hotkey-5002"}));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_HOTKEY) > 0; }));
    const Received* hotkey = window.Last(WM_HOTKEY);
    EXPECT_EQ(hotkey->wParam, WPARAM(kHotkeyIdSave));
    // WM_HOTKEY carries the modifiers in the low word of lParam and the virtual key in the high
    // word, so the window sees the same values as from a hotkey registered without the portal.
    EXPECT_EQ(hotkey->lParam, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_F1 + 9));

    // Once let go of, its presses reach nobody; the other one's still do.
    EXPECT_TRUE(UnregisterHotKey(window.GetSafeHwnd(), kHotkeyIdSave));
    // The released shortcut is activated first and the live one after it. Once the second has
    // arrived, a total of 2 shows that the first was dropped and is not merely late.
    ASSERT_TRUE(desktop->Steer("Activate", {"hotkey-5002"}));
    ASSERT_TRUE(desktop->Steer("Activate", {"hotkey-5001"}));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_HOTKEY) > 1; }));
    EXPECT_EQ(window.Last(WM_HOTKEY)->wParam, WPARAM(kHotkeyIdStart));
    EXPECT_EQ(window.Count(WM_HOTKEY), 2);
}

TEST_F(PortalHotkeysTest, ARefusedBindIsAFailedRegistrationThatTheOptionsDialogReports) {
    ASSERT_NO_FATAL_FAILURE(Start({{"FAKE_PORTAL_REFUSE_BIND", "1"}}));
    EXPECT_FALSE(RegisterRecorderHotKey(window.GetSafeHwnd(), kHotkeyIdStart, 1, 0, VK_F1 + 8));
    // Read directly after the failed call, before another call can replace the error code.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
    COptionDlg modal;
    std::wstring text;
    // The message box answer is arranged before OK is clicked, because the box opens during that
    // click. The reported conflict keeps the dialog open, so Cancel is needed to end it and gives
    // the result.
    const INT_PTR result = RunModal(modal, [&] {
        AnswerMessageBox(IDOK, &text);
        Click(modal.OkButton());
        Click(modal.CancelButton());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(text, L"Start/Resume/Pause hotkey (F9)\nThese hotkeys are registered to another "
                    L"program. Please change the default hotkeys.");
}

TEST_F(PortalHotkeysTest, TheBackEndFollowsTheSession) {
    const struct {
        const char* waylandDisplay; // null: unset
        const char* sessionType;
        const char* shortcuts; // whether the portal offers GlobalShortcuts
        bool portal;
    } cases[] = {
        {"wayland-0", nullptr, "1", true},
        {nullptr, "wayland", "1", true},
        {"", "x11", "1", false},
        {nullptr, nullptr, "1", false},
        {"wayland-0", "wayland", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.waylandDisplay ? c.waylandDisplay : "(unset)") + " " +
                     (c.sessionType ? c.sessionType : "(unset)") + " " + c.shortcuts);
        rf::testing::PortalDesktop session(
            std::map<std::string, std::string>{{"FAKE_PORTAL_SHORTCUTS", c.shortcuts}});
        ASSERT_TRUE(session.Ready()) << session.Error();
        // A null in the table means unset, which differs from empty, so the variable is first put
        // under the scope's control and then removed.
        ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay ? c.waylandDisplay : "");
        if (!c.waylandDisplay)
            unsetenv("WAYLAND_DISPLAY");
        ScopedEnv type("XDG_SESSION_TYPE", c.sessionType ? c.sessionType : "");
        if (!c.sessionType)
            unsetenv("XDG_SESSION_TYPE");
        // Without a new choice each case would still see the back end picked for the one before
        // it.
        rf::mfc::test::ChooseHotKeyBackendAgain();
        EXPECT_EQ(rf::mfc::test::UsesHotKeyPortal(), c.portal);
    }
}

} // namespace
