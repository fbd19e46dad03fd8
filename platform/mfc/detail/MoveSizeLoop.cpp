/*
 * Runs a window drag as state driven by mouse and key events, not as a blocking loop.
 * StartMoveSizeLoop fills g_drag and takes the capture; MoveSizeLoopMouse then has Step offer the
 * window a rectangle and place it there, until a release, Escape or a lost capture leads to
 * Finish. A non-null g_drag.hwnd is what marks a drag as running, so there is one at a time. Each
 * step is computed from the starting rectangle, so a window's corrections do not add up from step
 * to step.
 */
#include "platform/mfc/detail/MoveSizeLoop.h"

#include "platform/mfc/MessageMap.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/win/Log.h"

namespace rf::mfc::detail {
namespace {

// start and cursor stay fixed for the whole drag; the offset of each step is measured from them.
struct Drag {
    HWND hwnd = nullptr;
    LRESULT hit = HTNOWHERE;
    RECT start{};
    QPoint cursor;
};

Drag g_drag;

bool IsSizingHit(LRESULT hit) {
    return hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
}

// HTLEFT..HTBOTTOMRIGHT are WMSZ_LEFT..WMSZ_BOTTOMRIGHT moved by 9.
UINT SizingSide(LRESULT hit) {
    // HTBOTTOMRIGHT is 17, so 17 - 10 + 1 gives 8, WMSZ_BOTTOMRIGHT.
    return static_cast<UINT>(hit - HTLEFT + WMSZ_LEFT);
}

void Finish() {
    const HWND hwnd = g_drag.hwnd;
    // Cleared before anything is released or delivered, so handlers run from here on find no drag
    // under way and Finish is not entered twice for one drag.
    g_drag = Drag{};
    CWnd* wnd = LookupWindow(hwnd);
    // Released only while the dragged window still holds it; a capture another window took is left
    // alone.
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    if (!wnd)
        return;
    WndState& s = WndAccess::State(wnd);
    if (s.widget && HasWindowSystem())
        s.widget->releaseKeyboard();
    Deliver(wnd, WM_EXITSIZEMOVE, 0, 0);
}

void PlaceWindow(CWnd* wnd, const RECT& rect) {
    wnd->SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                      SWP_NOZORDER | SWP_NOACTIVATE);
}

void Step(QPoint global) {
    CWnd* wnd = LookupWindow(g_drag.hwnd);
    if (!wnd) {
        Finish();
        return;
    }
    const QPoint delta = global - g_drag.cursor;
    // The handler edits this local rectangle in place through lParam, and the edited one is what
    // gets placed.
    RECT proposed = ProposedDragRect(g_drag.start, g_drag.hit, delta.x(), delta.y());
    if (IsSizingHit(g_drag.hit))
        Deliver(wnd, WM_SIZING, SizingSide(g_drag.hit), reinterpret_cast<LPARAM>(&proposed));
    else
        Deliver(wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    // The handler may have destroyed the window, and wnd would then dangle, so the handle is
    // checked again.
    if (IsLiveWindow(g_drag.hwnd))
        PlaceWindow(wnd, proposed);
}

} // namespace

bool WantsOwnMoveSizeLoop(CWnd* wnd) {
    // Walks from the window's own map up through its base maps; an entry with message 0 ends each
    // table.
    for (const AFX_MSGMAP* map = WndAccess::MessageMap(wnd); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage; ++e)
            if (e->nMessage == WM_MOVING || e->nMessage == WM_SIZING ||
                e->nMessage == WM_WINDOWPOSCHANGING)
                return true;
        if (!map->pfnGetBaseMap)
            break;
    }
    return false;
}

// Start (100, 100, 300, 200) with HTTOPLEFT, dx 10 and dy -5 gives (110, 95, 300, 200): the
// opposite edges stay put.
RECT ProposedDragRect(const RECT& start, LRESULT hit, int dx, int dy) {
    RECT r = start;
    if (hit == HTCAPTION) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        return r;
    }
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT)
        r.left += dx;
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT)
        r.right += dx;
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT)
        r.top += dy;
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT)
        r.bottom += dy;
    return r;
}

bool StartMoveSizeLoop(CWnd* wnd, LRESULT hit, QPoint cursor) {
    if (g_drag.hwnd || !wnd || !wnd->m_hWnd || (hit != HTCAPTION && !IsSizingHit(hit)))
        return false;
    // A press posted after its button already went up drags nothing, or the drag would wait
    // for the next release.
    if (::GetKeyState(VK_LBUTTON) >= 0) {
        LogInfo("mfc", "move loop: the button is up already, no drag");
        return false;
    }
    WndState& s = WndAccess::State(wnd);
    // Set before WM_ENTERSIZEMOVE, so that its handler already sees a running drag and a nested
    // start is refused.
    g_drag.hwnd = wnd->m_hWnd;
    g_drag.hit = hit;
    g_drag.start = s.windowRect;
    g_drag.cursor = cursor;
    Deliver(wnd, WM_ENTERSIZEMOVE, 0, 0);
    // The WM_ENTERSIZEMOVE handler may destroy the window; the state is then reset, or it would
    // block later drags.
    if (!IsLiveWindow(g_drag.hwnd)) {
        g_drag = Drag{};
        return false;
    }
    ::SetCapture(wnd->m_hWnd);
    // Escape must reach the drag wherever the keyboard focus is.
    if (s.widget && HasWindowSystem())
        s.widget->grabKeyboard();
    return true;
}

bool MoveSizeLoopRunning() {
    return g_drag.hwnd != nullptr;
}

bool MoveSizeLoopMouse(QEvent::Type type, Qt::MouseButton button, QPoint global) {
    if (!g_drag.hwnd)
        return false;
    if (::GetCapture() != g_drag.hwnd) {
        // Someone else took the mouse: the drag ends where it is.
        LogInfo("mfc", "move loop: the capture went elsewhere, the drag ends");
        Finish();
        return false;
    }
    if (type == QEvent::MouseMove) {
        Step(global);
    } else if (type == QEvent::MouseButtonRelease && button == Qt::LeftButton) {
        // A last step at the release point, so the window ends there even if no move event
        // reported that position.
        Step(global);
        Finish();
    }
    // Presses and releases of other buttons are also claimed while the drag runs.
    return true;
}

bool MoveSizeLoopKey(int qtKey, bool down) {
    if (!g_drag.hwnd)
        return false;
    // Escape restores the starting rectangle directly, without offering it through WM_MOVING or
    // WM_SIZING. Other keys are claimed but do nothing.
    if (down && qtKey == Qt::Key_Escape) {
        if (CWnd* wnd = LookupWindow(g_drag.hwnd))
            PlaceWindow(wnd, g_drag.start);
        Finish();
    }
    return true;
}

} // namespace rf::mfc::detail
