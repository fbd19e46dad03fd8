/*
 * Moves and restyles popup windows through the helpers, then reads the outcome back with
 * GetWindowRect and GetWindowLong. The centring tests cover a usable parent, no parent, a window
 * too wide for the desktop and a minimised parent. Expected positions use integer halves of each
 * size plus one, so a 100 x 50 window counts as 101 x 51.
 */
#include "shell/WindowHelpers.h"

#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

namespace {

class WindowHelpersTest : public WindowTest {};

TEST_F(WindowHelpersTest, CentresOnTheParentWithTheOneAddedToEachSize) {
    RecordingWnd parent, window;
    ASSERT_TRUE(parent.CreatePopup(RECT{100, 100, 501, 401}));
    ASSERT_TRUE(window.CreatePopup(RECT{0, 0, 100, 50}));
    CenterWindowOnParent(window.m_hWnd, parent.m_hWnd);
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(window.m_hWnd, &rc));
    // w = 101, h = 51; x = (100 + 501) / 2 - 101 / 2 = 300 - 50 = 250;
    // y = (100 + 401) / 2 - 51 / 2 = 250 - 25 = 225. The size stays.
    EXPECT_EQ(rc.left, 250);
    EXPECT_EQ(rc.top, 225);
    EXPECT_EQ(rc.right - rc.left, 100);
    EXPECT_EQ(rc.bottom - rc.top, 50);
}

TEST_F(WindowHelpersTest, WithoutAParentWindowItCentresOnTheScreenInsideTheDesktop) {
    RecordingWnd window;
    ASSERT_TRUE(window.CreatePopup(RECT{5, 5, 105, 55}));
    CenterWindowOnParent(window.m_hWnd, nullptr);
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(window.m_hWnd, &rc));
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // On a 1920 x 1080 screen this gives 960 - 50 = 910 and 540 - 25 = 515.
    EXPECT_EQ(rc.left, cx / 2 - 101 / 2);
    EXPECT_EQ(rc.top, cy / 2 - 51 / 2);

    // Wider than the desktop: the upper bound gives a negative x, then 0 wins.
    RecordingWnd wide;
    const int vx = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    ASSERT_TRUE(wide.CreatePopup(RECT{0, 0, vx + 200, 40}));
    CenterWindowOnParent(wide.m_hWnd, nullptr);
    ASSERT_TRUE(GetWindowRect(wide.m_hWnd, &rc));
    EXPECT_EQ(rc.left, 0);
}

TEST_F(WindowHelpersTest, AMinimisedParentGivesWayToTheDesktop) {
    RecordingWnd parent, window;
    // Centring on this parent would give x = 101 / 2 - 101 / 2 = 0, so the expected screen
    // position shows which of the two was used.
    ASSERT_TRUE(parent.CreatePopup(RECT{0, 0, 101, 101}));
    ASSERT_TRUE(window.CreatePopup(RECT{0, 0, 100, 50}));
    parent.ShowWindow(SW_MINIMIZE);
    // The minimise may need its messages handled before IsIconic can report it.
    rf::mfc::test::PumpMessages();
    if (!IsIconic(parent.m_hWnd))
        GTEST_SKIP() << "this window system does not minimise";
    CenterWindowOnParent(window.m_hWnd, parent.m_hWnd);
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(window.m_hWnd, &rc));
    EXPECT_EQ(rc.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 101 / 2);
}

TEST_F(WindowHelpersTest, StyleBitsChangeOnlyInsideTheMask) {
    RecordingWnd window;
    ASSERT_TRUE(window.CreatePopup(RECT{0, 0, 50, 50}));
    const DWORD before = static_cast<DWORD>(GetWindowLong(window.m_hWnd, GWL_STYLE));
    // The second argument is the mask, the third the wanted bits. WS_CAPTION is WS_BORDER plus
    // WS_DLGFRAME; the latter lies outside the mask and must be ignored, while WS_DISABLED is in
    // the mask but not wanted and so is cleared.
    EXPECT_TRUE(SetWindowStyleBits(window.m_hWnd, WS_BORDER | WS_DISABLED, WS_BORDER | WS_CAPTION));
    const DWORD after = static_cast<DWORD>(GetWindowLong(window.m_hWnd, GWL_STYLE));
    EXPECT_EQ(after & WS_BORDER, static_cast<DWORD>(WS_BORDER));
    EXPECT_EQ(after & WS_DISABLED, 0u);
    EXPECT_EQ(after & ~(WS_BORDER | WS_DISABLED), before & ~(WS_BORDER | WS_DISABLED));
    EXPECT_FALSE(SetWindowStyleBits(nullptr, WS_BORDER, WS_BORDER));
}

TEST_F(WindowHelpersTest, FilesCarryNoIconsHere) {
    EXPECT_EQ(ExtractFileIcon(L"/bin/sh", 0, 1), nullptr);
    EXPECT_EQ(ExtractFileIcon(L"/bin/sh", 0, 0), nullptr);
}

} // namespace
