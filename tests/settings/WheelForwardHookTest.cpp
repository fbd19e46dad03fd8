/*
 * Tests the mouse hook that sends wheel turns to the window under the pointer instead of the
 * focused one. Two popups lie side by side, focus is in the left one, and the tests count which of
 * them receives the message. The hook's state is one shared record from GetWheelHookConfig, filled
 * in SetUp and left uninstalled by TearDown.
 */
#include "settings/WheelForwardHook.h"

#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

class WheelForwardHookTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(focused.CreatePopup(RECT{0, 0, 200, 200}));
        ASSERT_TRUE(other.CreatePopup(RECT{300, 0, 500, 200}));
        focused.SetFocus();
        // Filled by hand because StartWheelForwarding leaves the record empty here;
        // ToggleMouseWheelHook works from this record.
        GetWheelHookConfig() =
            WheelHookConfig{WH_MOUSE_LL, WheelForwardHookProc, focused.m_hWnd, 0, 1};
    }
    void TearDown() override {
        // The toggle runs both ways, so calling it without this check would install the hook
        // instead of removing it.
        if (GetWheelHookConfig().installed)
            ToggleMouseWheelHook();
        WindowTest::TearDown();
    }
    RecordingWnd focused, other;
};

TEST_F(WheelForwardHookTest, StartUpNeverInstallsItOnWindows10) {
    GetWheelHookConfig() = WheelHookConfig{};
    EXPECT_FALSE(StartWheelForwarding(focused.m_hWnd));
    EXPECT_EQ(GetWheelHookConfig().installed, 0);
    EXPECT_EQ(GetWheelHookConfig().procedure, nullptr) << "the record stays unfilled";
    StopWheelForwarding();
    EXPECT_EQ(GetWheelHookConfig().installed, 0);
}

TEST_F(WheelForwardHookTest, TheProcedureSendsTheWheelToTheWindowUnderThePoint) {
    MSLLHOOKSTRUCT record{};
    record.pt = POINT{350, 40};
    // The delta sits in the high word. Going through WORD turns -120 into 0xFF88, so the shift
    // gives 0xFF880000.
    record.mouseData = static_cast<DWORD>(static_cast<WORD>(-WHEEL_DELTA)) << 16;
    record.flags = 0x0001;
    // A result of 1 tells the system that the event was handled, so it goes no further.
    EXPECT_EQ(WheelForwardHookProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&record)), 1);
    const Received* got = other.Last(WM_MOUSEWHEEL);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got->wParam), -WHEEL_DELTA);
    // The low word of the forwarded wParam carries the record's flags.
    EXPECT_EQ(LOWORD(got->wParam), 0x0001);
    EXPECT_EQ(GET_X_LPARAM(got->lParam), 350);
    EXPECT_EQ(GET_Y_LPARAM(got->lParam), 40);
    EXPECT_EQ(focused.Count(WM_MOUSEWHEEL), 0);
}

TEST_F(WheelForwardHookTest, OtherMessagesAndCodesPassToTheNextHook) {
    MSLLHOOKSTRUCT record{};
    record.pt = POINT{350, 40};
    EXPECT_EQ(WheelForwardHookProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&record)), 0);
    EXPECT_EQ(WheelForwardHookProc(1, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&record)), 0);
    EXPECT_EQ(other.Count(WM_MOUSEWHEEL), 0);
}

TEST_F(WheelForwardHookTest, InstalledTheWheelReachesTheWindowUnderThePointerNotTheFocus) {
    ToggleMouseWheelHook();
    ASSERT_EQ(GetWheelHookConfig().installed, 1);
    test::TurnWheel(POINT{400, 100}, WHEEL_DELTA);
    EXPECT_EQ(other.Count(WM_MOUSEWHEEL), 1);
    EXPECT_EQ(focused.Count(WM_MOUSEWHEEL), 0);

    ToggleMouseWheelHook();
    EXPECT_EQ(GetWheelHookConfig().installed, 0);
    // Both windows are counted together because this case does not fix which one gets the turn,
    // just that it arrives once.
    const int before = other.Count(WM_MOUSEWHEEL) + focused.Count(WM_MOUSEWHEEL);
    test::TurnWheel(POINT{400, 100}, WHEEL_DELTA);
    // Without the hook the window layer delivers the turn its own way, once.
    EXPECT_EQ(other.Count(WM_MOUSEWHEEL) + focused.Count(WM_MOUSEWHEEL), before + 1);
}

} // namespace
