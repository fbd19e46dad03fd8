// The layer's own door into CWnd: the widget, the pump and the window functions reach a window's
// private state through here.
#pragma once

#include "platform/mfc/WinUser.h"

class CWnd;
struct AFX_MSGMAP;

namespace rf::mfc::detail {

struct WndState;

class WndAccess {
public:
    static WndState& State(CWnd* wnd);
    static const AFX_MSGMAP* MessageMap(CWnd* wnd);
    // Runs WindowProc with the message recorded as the current one.
    static LRESULT Deliver(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
    // False when a queued message must be dropped (a timer killed after its WM_TIMER was queued).
    static bool BeforeQueuedDispatch(const MSG& msg);
    static BOOL Destroy(CWnd* wnd);
    // Takes the handle out of the table and lets go of the widget.
    static void Finish(CWnd* wnd);
};

} // namespace rf::mfc::detail
