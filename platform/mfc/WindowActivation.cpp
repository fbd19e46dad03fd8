/*
 * Answers the Win32 activation calls. The active window is worked out from the keyboard focus, and
 * the foreground window is simply the active one. SetActiveWindow goes through
 * SetForegroundWindow, which raises the top-level widget and then moves the focus there if needed.
 * GetLastActivePopup climbs the parent chains of live windows to find a usable pop-up. MessageBeep
 * also keeps a count that BeepCount reads.
 */
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"

#include <QApplication>
#include <atomic>
#include <unistd.h>

using namespace rf::mfc::detail;

HWND GetForegroundWindow() {
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND hwnd) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    CWnd* top = wnd ? wnd->GetTopLevelParent() : nullptr;
    if (!top)
        return FALSE;
    if (QWidget* widget = WndAccess::State(top).widget) {
        widget->raise();
        widget->activateWindow();
    }
    // Focus moves only when another top-level window is active, so a focused control inside this
    // one keeps its focus.
    if (GetActiveWindow() != top->GetSafeHwnd())
        top->SetFocus();
    return IsWindow(hwnd);
}

namespace {

bool IsOwnedBy(HWND window, HWND owner) {
    for (HWND w = GetParent(window); w; w = GetParent(w))
        if (w == owner)
            return true;
    return false;
}

bool CanTakeActivation(HWND window) {
    return IsWindowVisible(window) && IsWindowEnabled(window);
}

} // namespace

HWND GetLastActivePopup(HWND hwnd) {
    if (!IsWindow(hwnd))
        return nullptr;
    // The active window wins over the table's order; when neither search finds a visible, enabled
    // pop-up, the window itself is the answer.
    if (const HWND active = GetActiveWindow();
        active && IsOwnedBy(active, hwnd) && CanTakeActivation(active))
        return active;
    for (HWND window : LiveWindows()) {
        CWnd* wnd = CWnd::FromHandle(window);
        if (wnd && !(wnd->GetStyle() & WS_CHILD) && IsOwnedBy(window, hwnd) &&
            CanTakeActivation(window))
            return window;
    }
    return hwnd;
}

HWND SetActiveWindow(HWND hwnd) {
    // Read before the switch, which changes the answer. A null result can mean failure or that
    // nothing was active.
    const HWND previous = GetActiveWindow();
    if (!SetForegroundWindow(hwnd))
        return nullptr;
    return previous;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) {
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (!IsWindow(hwnd))
        return 0;
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return MainThreadId();
}

namespace {
std::atomic<int> g_beeps{0};
} // namespace

int rf::mfc::test::BeepCount() {
    return g_beeps.load();
}

BOOL MessageBeep(UINT) {
    ++g_beeps;
    QApplication::beep();
    return TRUE;
}
