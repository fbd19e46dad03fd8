/*
 * Checks which window is active and has the focus, and which thread and process own a window. Both
 * tests use real popup windows and finish by passing a destroyed window's handle, which must be
 * refused.
 */
#include "platform/mfc/Edit.h"
#include "platform/win/Thread.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <unistd.h>

using namespace rf::mfc;

TEST_F(WindowTest, TheForegroundWindowIsTheActiveOneAndSettingItMovesTheFocusThere) {
    RecordingWnd first, second;
    ASSERT_TRUE(first.CreatePopup(RECT{100, 100, 300, 250}));
    ASSERT_TRUE(second.CreatePopup(RECT{350, 100, 550, 250}));
    CEdit field;
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 30}, &second, 1));
    // Puts the first window in front, so that the later change to the second one can be seen.
    first.SetFocus();
    EXPECT_EQ(GetForegroundWindow(), first.m_hWnd);
    // A child names its top-level window.
    EXPECT_TRUE(SetForegroundWindow(field));
    EXPECT_EQ(GetForegroundWindow(), second.m_hWnd);
    EXPECT_EQ(CWnd::GetFocus(), &second);
    // Focus already inside stays where it is.
    field.SetFocus();
    EXPECT_EQ(SetActiveWindow(second), second.m_hWnd);
    EXPECT_EQ(CWnd::GetFocus(), &field);
    // The handle is saved beforehand because m_hWnd no longer holds it once the window is
    // destroyed.
    const HWND gone = first.m_hWnd;
    first.DestroyWindow();
    EXPECT_FALSE(SetForegroundWindow(gone));
}

TEST_F(WindowTest, EveryWindowBelongsToTheMainThreadOfThisProcess) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(RECT{100, 100, 300, 250}));
    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(wnd, &process), GetCurrentThreadId());
    EXPECT_EQ(process, static_cast<DWORD>(getpid()));
    EXPECT_TRUE(AttachThreadInput(GetCurrentThreadId(), GetCurrentThreadId(), TRUE));
    const HWND gone = wnd.m_hWnd;
    wnd.DestroyWindow();
    // A result of 0 means the handle names no window.
    EXPECT_EQ(GetWindowThreadProcessId(gone, &process), 0u);
}
