// The Win32 window functions over the window table.
#include "platform/mfc/DC.h"
#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/Gdi.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/TimerService.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/mfc/detail/X11Windows.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <utility>

using namespace rf::mfc::detail;

namespace {

// These are bare handles and can outlive their windows, so GetCapture and GetFocus check them
// against the window table before handing them out.
HWND g_capture = nullptr;
HWND g_updateLocked = nullptr;
HWND g_focus = nullptr;

// There is one caret for the whole program. It is drawn only while hideCount is 0: after creation
// and two HideCaret calls the count is 3, and three ShowCaret calls are needed to bring it back.
struct Caret {
    HWND owner = nullptr;
    QSize size;
    QPoint pos;
    int hideCount = 1; // created hidden, as on Windows
} g_caret;

WndState* StateOf(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    return wnd ? &WndAccess::State(wnd) : nullptr;
}

// QWidget::update only schedules a repaint, so callers return before anything is drawn.
void RequestPaint(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    if (s.widget)
        s.widget->update();
}

// The normal position of a placement counts from the work area's corner of the monitor nearest
// to it, as Windows keeps it.
POINT WorkspaceOffset(const MONITORINFO& info) {
    return POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

bool NearestMonitorInfo(const RECT& rect, MONITORINFO& info) {
    info = MONITORINFO{};
    info.cbSize = sizeof(MONITORINFO);
    return GetMonitorInfo(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info);
}

// Example: on a monitor at 0,0 whose work area starts 30 pixels down, the offset is 0,30 and a
// screen top of 130 becomes 100. FromWorkspace adds the offset back. Without monitor data the
// rectangle passes through unchanged.
RECT ToWorkspace(const RECT& screen) {
    MONITORINFO info;
    if (!NearestMonitorInfo(screen, info))
        return screen;
    const POINT offset = WorkspaceOffset(info);
    return RECT{screen.left - offset.x, screen.top - offset.y, screen.right - offset.x,
                screen.bottom - offset.y};
}

// A rectangle that would lie on no monitor is brought onto the nearest work area, shrunk to fit
// it when larger, so the window can always be seen.
RECT FromWorkspace(const RECT& workspace) {
    MONITORINFO info;
    if (!NearestMonitorInfo(workspace, info))
        return workspace;
    const POINT offset = WorkspaceOffset(info);
    RECT r{workspace.left + offset.x, workspace.top + offset.y, workspace.right + offset.x,
           workspace.bottom + offset.y};
    // Touching any monitor is enough to keep the rectangle as it is, even if part of it lies
    // outside.
    if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL))
        return r;
    NearestMonitorInfo(r, info);
    const RECT& work = info.rcWork;
    const int width = std::min(r.right - r.left, work.right - work.left);
    const int height = std::min(r.bottom - r.top, work.bottom - work.top);
    // The width was limited to the work area first, so the upper bound cannot fall below the lower
    // one, which std::clamp requires. Example: with a work area from 0 to 1920, a window 800 wide
    // at left 3000 is clamped to 1120 and ends at 1920.
    const int left =
        std::clamp(r.left, static_cast<int>(work.left), static_cast<int>(work.right) - width);
    const int top =
        std::clamp(r.top, static_cast<int>(work.top), static_cast<int>(work.bottom) - height);
    return RECT{left, top, left + width, top + height};
}

} // namespace

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    CWnd* wnd = LookupWindow(hwnd);
    // The caller must fill in length beforehand; any other size is refused.
    if (!wnd || !placement || placement->length != sizeof(WINDOWPLACEMENT))
        return FALSE;
    const WndState& s = WndAccess::State(wnd);
    placement->flags = 0;
    // The order matters: a hidden window reports SW_HIDE even when it is also maximized, and
    // maximized is tested before minimized.
    placement->showCmd = !(s.style & WS_VISIBLE) ? SW_HIDE
                         : s.maximized           ? SW_SHOWMAXIMIZED
                         : wnd->IsIconic()       ? SW_SHOWMINIMIZED
                                                 : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    // While maximized, windowRect is not the normal position, so the saved restoreRect is reported
    // instead.
    placement->rcNormalPosition = ToWorkspace(s.maximized ? s.restoreRect : s.windowRect);
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !placement || placement->length != sizeof(WINDOWPLACEMENT))
        return FALSE;
    const RECT rc = FromWorkspace(placement->rcNormalPosition);
    WndState& s = WndAccess::State(wnd);
    // The window leaves the maximized state first, so that the rectangle is applied to a normal
    // window.
    if (s.maximized)
        wnd->ShowWindow(SW_RESTORE);
    // ShowWindow can run message handlers that destroy the window, so the handle is checked before
    // wnd is used again. The same check follows the move below.
    if (!IsLiveWindow(hwnd))
        return FALSE;
    wnd->SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                      SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsLiveWindow(hwnd) && placement->showCmd != SW_HIDE)
        wnd->ShowWindow(static_cast<int>(placement->showCmd));
    return TRUE;
}

namespace {
struct DeferredMove {
    HWND hwnd;
    HWND insertAfter;
    int x, y, cx, cy;
    UINT flags;
};
struct DeferBatch {
    std::vector<DeferredMove> moves;
};
// Owns the open batches. The handle given to callers is the batch's address, and the unique_ptr
// keeps that address fixed while the vector grows.
std::vector<std::unique_ptr<DeferBatch>>& Batches() {
    static std::vector<std::unique_ptr<DeferBatch>> batches;
    return batches;
}
// The handle is compared and not dereferenced, so one that matches no open batch gives null.
DeferBatch* FindBatch(HDWP handle) {
    for (auto& b : Batches())
        if (b.get() == handle)
            return b.get();
    return nullptr;
}
} // namespace

HDWP BeginDeferWindowPos(int count) {
    // A negative count would turn into a huge size in the cast below. The count merely reserves
    // room; a batch may take more moves than announced.
    if (count < 0)
        return nullptr;
    Batches().push_back(std::make_unique<DeferBatch>());
    Batches().back()->moves.reserve(static_cast<size_t>(count));
    return Batches().back().get();
}

HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) {
    DeferBatch* b = FindBatch(batch);
    if (!b)
        return nullptr;
    if (!IsLiveWindow(hwnd)) {
        // Windows gives up the whole batch when one window is bad.
        std::erase_if(Batches(), [b](const auto& p) { return p.get() == b; });
        return nullptr;
    }
    b->moves.push_back({hwnd, insertAfter, x, y, cx, cy, flags});
    return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
    DeferBatch* b = FindBatch(batch);
    if (!b)
        return FALSE;
    // The moves are taken out and the batch is closed before any window moves, so code run by
    // SetWindowPos can open or end other batches without disturbing this loop. Each handle is
    // looked up at its turn, because an earlier move may have destroyed that window.
    const std::vector<DeferredMove> moves = std::move(b->moves);
    std::erase_if(Batches(), [b](const auto& p) { return p.get() == b; });
    for (const DeferredMove& m : moves)
        if (CWnd* wnd = LookupWindow(m.hwnd))
            wnd->SetWindowPos(LookupWindow(m.insertAfter), m.x, m.y, m.cx, m.cy, m.flags);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return IsLiveWindow(hwnd);
}

int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !name || maxCount <= 0)
        return 0;
    const std::wstring& className = WndAccess::State(wnd).className;
    // maxCount includes the terminator. Example: "AfxWnd" with maxCount 4 copies min(6, 3) = 3
    // characters, stores "Afx" and returns 3.
    const int length = std::min(static_cast<int>(className.size()), maxCount - 1);
    std::copy_n(className.begin(), length, name);
    name[length] = L'\0';
    return length;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !IsLiveWindow(hwnd))
        return FALSE;
    // Without a window the message is a thread message of the caller; only the main thread
    // has a message queue.
    if (!hwnd && !IsMainThread())
        return FALSE;
    const MSG msg{hwnd, message, wParam, lParam, 0, {0, 0}};
    return Enqueue(msg, QueuePriority::Posted);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows of other processes are tried first, and calls from other threads are handed over
    // next, so the table lookup and direct delivery below run on the main thread. An unknown
    // window answers 0, which a handler may also return.
    if (LRESULT answer = 0; SendToOtherProcessWindow(hwnd, message, wParam, lParam, &answer))
        return answer;
    if (!IsMainThread())
        return SendFromOtherThread(hwnd, message, wParam, lParam);
    CWnd* wnd = LookupWindow(hwnd);
    return wnd ? Deliver(wnd, message, wParam, lParam) : 0;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the main thread has a queue. Zero is refused separately, so it fails even if
    // MainThreadId() is itself zero.
    if (threadId != MainThreadId() || threadId == 0)
        return FALSE;
    const MSG msg{nullptr, message, wParam, lParam, 0, {0, 0}};
    return Enqueue(msg, QueuePriority::Posted);
}

void PostQuitMessage(int exitCode) {
    // Ends Qt's event loop with the exit code rather than queueing a message, and does nothing
    // when there is no application object.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->exit(exitCode);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, void*) {
    if (!IsMainThread())
        return 0;
    if (hwnd && !IsLiveWindow(hwnd))
        return 0;
    TimerService& timers = TimerService::Instance();
    // A timer without a window gets an id of the system's choice; its WM_TIMER is a thread
    // message for the application.
    const UINT_PTR timerId =
        hwnd ? id
             : (id && timers.Exists(nullptr, TimerKind::Window, id) ? id
                                                                    : timers.FreeThreadTimerId());
    // The callback holds the handle and the id by value, not a window pointer, because the timer
    // may fire after the window is gone.
    timers.Set(hwnd, TimerKind::Window, timerId, elapseMs, [hwnd, timerId] {
        if (!hwnd) {
            const MSG msg{nullptr, WM_TIMER, timerId, 0, 0, {0, 0}};
            Enqueue(msg, QueuePriority::Timer);
            return;
        }
        // The state is looked up afresh on each tick. Inserting into timersQueued fails while this
        // id is still waiting there, and the tick is then dropped, so a slow handler does not face
        // a pile of old ticks.
        WndState* s = StateOf(hwnd);
        // One WM_TIMER per timer waits in the queue at most, as on Windows.
        if (!s || !s->timersQueued.insert(timerId).second)
            return;
        const MSG msg{hwnd, WM_TIMER, timerId, 0, 0, {0, 0}};
        Enqueue(msg, QueuePriority::Timer);
    });
    // A window timer set with id 0 still returns a nonzero value, since 0 tells the caller that
    // the call failed.
    return hwnd ? (id ? id : 1) : timerId;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    if (hwnd && !IsLiveWindow(hwnd))
        return FALSE;
    return TimerService::Instance().Kill(hwnd, TimerKind::Window, id);
}

HWND SetCapture(HWND hwnd) {
    if (!IsLiveWindow(hwnd))
        return nullptr;
    const HWND old = g_capture;
    if (old == hwnd)
        return old;
    // Stored before the old owner hears of it, so that GetCapture inside its WM_CAPTURECHANGED
    // handler already names the new window.
    g_capture = hwnd;
    if (CWnd* o = LookupWindow(old))
        Deliver(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    // The state is fetched after the message, whose handler may have destroyed the new window. Qt
    // can grab the mouse only for a visible widget.
    if (WndState* s = StateOf(hwnd); s && s->widget && s->widget->isVisible())
        if (HasWindowSystem())
            s->widget->grabMouse();
    // The old window may have died in its handler, so it is returned only if it is still alive.
    return IsLiveWindow(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
    const HWND old = g_capture;
    // Cleared before the message goes out, so the handler sees no capture. The call succeeds even
    // when no window held it.
    g_capture = nullptr;
    if (WndState* s = StateOf(old); s && s->widget && HasWindowSystem())
        s->widget->releaseMouse();
    if (CWnd* o = LookupWindow(old))
        Deliver(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return IsLiveWindow(g_capture) ? g_capture : nullptr;
}

// A null handle takes the focus away from every window. A null result means either that no live
// window had the focus or that hwnd is dead.
HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsLiveWindow(hwnd))
        return nullptr;
    const HWND old = IsLiveWindow(g_focus) ? g_focus : nullptr;
    if (old == hwnd)
        return old;
    // Changed before WM_KILLFOCUS, so that GetFocus in the handler already gives the new window.
    g_focus = hwnd;
    if (CWnd* o = LookupWindow(old))
        Deliver(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may destroy the new window or move the focus elsewhere. WM_SETFOCUS
    // is then left out, since it would tell a window about focus it does not have.
    if (CWnd* n = LookupWindow(hwnd); n && g_focus == hwnd) {
        if (WndState& s = WndAccess::State(n); s.widget)
            s.widget->setFocus(Qt::OtherFocusReason);
        Deliver(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus() {
    return IsLiveWindow(g_focus) ? g_focus : nullptr;
}

// Activation has no state of its own: without a live focus window there is no active window
// either.
HWND GetActiveWindow() {
    CWnd* focus = LookupWindow(GetFocus());
    CWnd* top = focus ? focus->GetTopLevelParent() : nullptr;
    return top ? top->m_hWnd : nullptr;
}

BOOL GetClientRect(HWND hwnd, RECT* rc) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !rc)
        return FALSE;
    // Moved so that its corner is 0,0: a client area from 8,30 to 408,330 is reported as
    // 0,0,400,300.
    const RECT c = ClientAreaOf(wnd);
    *rc = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !rc)
        return FALSE;
    const WndState& s = WndAccess::State(wnd);
    // The position comes from the screen origin, while the stored windowRect supplies just the
    // width and height.
    const QPoint o = WindowOriginOnScreen(wnd);
    *rc = RECT{o.x(), o.y(), o.x() + s.windowRect.right - s.windowRect.left,
               o.y() + s.windowRect.bottom - s.windowRect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !pt)
        return FALSE;
    const QPoint o = ClientOriginOnScreen(wnd);
    pt->x += o.x();
    pt->y += o.y();
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !pt)
        return FALSE;
    const QPoint o = ClientOriginOnScreen(wnd);
    pt->x -= o.x();
    pt->y -= o.y();
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return FALSE;
    WndState& s = WndAccess::State(wnd);
    // Invalid areas are kept in client coordinates and clipped to the client size. Example: in a
    // client of 100 by 50, a rectangle from 90,40 to 120,60 adds only 90,40 to 100,50. A null
    // rectangle stands for the whole client area.
    const QRect client(QPoint(0, 0), ToQRect(s.clientArea).size());
    const QRect r = rc ? ToQRect(*rc) & client : client;
    if (!r.isEmpty())
        s.invalid += r;
    if (erase)
        s.erasePending = true;
    RequestPaint(wnd);
    return TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    CWnd* wnd = LookupWindow(hwnd);
    auto* data = FindGdi<RegionData>(region, GdiKind::Region);
    if (!wnd || !data)
        return ERROR;
    // This is a copy; the window's invalid region stays as it was. The caller must pass a region
    // that already exists.
    data->region = WndAccess::State(wnd).invalid;
    return RegionType(data->region);
}

BOOL ValidateRect(HWND hwnd, const RECT* rc) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return FALSE;
    // Validation only shrinks the invalid region. A pending erase stays pending, and no repaint is
    // requested.
    WndState& s = WndAccess::State(wnd);
    if (!rc)
        s.invalid = QRegion();
    else
        s.invalid -= ToQRect(*rc);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return FALSE;
    // Only a visible window paints, and only what is invalid.
    if (IsWindowVisible(hwnd)) {
        // Paints at once instead of waiting for the queue. The paint handler may destroy the
        // window, hence the check before the next use of wnd.
        PaintPending(wnd);
        if (IsLiveWindow(hwnd))
            RequestPaint(wnd);
    }
    return TRUE;
}

BOOL LockWindowUpdate(HWND hwnd) {
    if (!hwnd) {
        // The lock is cleared before the redraw, so IsUpdateLocked no longer reports the window
        // while it and its children are brought up to date.
        const HWND unlocked = std::exchange(g_updateLocked, nullptr);
        if (LookupWindow(unlocked))
            RedrawWindow(unlocked, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return TRUE;
    }
    // One window can be locked at a time. Locking the same one again succeeds, and there is no
    // count, so a single unlock releases it.
    if (!LookupWindow(hwnd) || (g_updateLocked && g_updateLocked != hwnd))
        return FALSE;
    g_updateLocked = hwnd;
    return TRUE;
}

bool rf::mfc::detail::IsUpdateLocked(HWND hwnd) {
    // A child is locked along with its parent. The climb ends at the first window without
    // WS_CHILD, so a pop-up is not locked through its owner.
    for (HWND at = hwnd; at && g_updateLocked; at = StateOf(at) ? StateOf(at)->parent : nullptr) {
        if (at == g_updateLocked)
            return true;
        if (!StateOf(at) || !(StateOf(at)->style & WS_CHILD))
            break;
    }
    return false;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN region, UINT flags) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return FALSE;
    WndState& s = WndAccess::State(wnd);
    if (flags & RDW_INVALIDATE) {
        // A valid region takes the place of rc, which is then not used for invalidating.
        if (auto* r = FindGdi<RegionData>(region, GdiKind::Region))
            s.invalid += r->region;
        else
            InvalidateRect(hwnd, rc, (flags & RDW_ERASE) != 0);
        // InvalidateRect has already noted this for a rectangle; the region branch needs it here.
        if (flags & RDW_ERASE)
            s.erasePending = true;
        if (flags & RDW_FRAME)
            s.framePending = true;
    }
    if (flags & RDW_VALIDATE)
        ValidateRect(hwnd, rc);
    // Children are redrawn whole, as rc and region are in this window's coordinates. RDW_UPDATENOW
    // is withheld from the recursion, so the loop at the end serves it, after this window has
    // painted.
    if (flags & RDW_ALLCHILDREN)
        for (HWND child : LiveWindows())
            if (CWnd* c = LookupWindow(child);
                c && WndAccess::State(c).parent == hwnd && (WndAccess::State(c).style & WS_CHILD))
                RedrawWindow(child, nullptr, nullptr, flags & ~RDW_UPDATENOW);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hwnd);
    if ((flags & RDW_UPDATENOW) && (flags & RDW_ALLCHILDREN))
        for (HWND child : LiveWindows())
            if (CWnd* c = LookupWindow(child); c && WndAccess::State(c).parent == hwnd)
                UpdateWindow(child);
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
    CWnd* wnd = LookupWindow(hwnd);
    return wnd ? wnd->ShowWindow(command) : FALSE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !(wnd->GetExStyle() & WS_EX_LAYERED))
        return FALSE;
    // Each output pointer may be null. Only the opacity is real state here; the colour key is
    // reported as 0 and the flags as LWA_ALPHA.
    if (key)
        *key = 0;
    if (alpha)
        *alpha = WndAccess::State(wnd).opacity;
    if (flags)
        *flags = LWA_ALPHA;
    return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
    // Visible means this window and every parent carry WS_VISIBLE.
    for (CWnd* w = LookupWindow(hwnd); w;) {
        const WndState& s = WndAccess::State(w);
        if (!(s.style & WS_VISIBLE))
            return FALSE;
        // A window without WS_CHILD ends the climb, so a hidden owner does not make its pop-ups
        // invisible.
        if (!(s.style & WS_CHILD))
            return TRUE;
        w = LookupWindow(s.parent);
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    WndState* s = StateOf(hwnd);
    // Looks at the window's own style alone; a disabled parent does not count.
    return s && !(s->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return FALSE;
    WndState& s = WndAccess::State(wnd);
    const BOOL wasDisabled = (s.style & WS_DISABLED) != 0;
    // Nothing changes when the state is already as asked: disabling a disabled window compares 1
    // with !0 and returns without a WM_ENABLE message. The result is the earlier disabled state,
    // not success or failure.
    if (wasDisabled == !enable)
        return wasDisabled;
    if (enable)
        s.style &= ~WS_DISABLED;
    else
        s.style |= WS_DISABLED;
    if (s.widget)
        s.widget->setEnabled(enable != FALSE);
    // A disabled window must not keep the keyboard, so the focus is dropped before WM_ENABLE is
    // delivered.
    if (!enable && (GetFocus() == hwnd))
        SetFocus(nullptr);
    Deliver(wnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL DestroyWindow(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    return wnd ? wnd->DestroyWindow() : FALSE;
}

HWND GetParent(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    CWnd* parent = wnd ? wnd->GetParent() : nullptr;
    return parent ? parent->m_hWnd : nullptr;
}

BOOL IsChild(HWND parent, HWND child) {
    // Only child windows lead up to a parent; an owned pop-up is no one's child.
    for (HWND w = child; parent && w && (GetWindowLong(w, GWL_STYLE) & WS_CHILD);) {
        // The step up comes before the comparison, so a window is not its own child.
        w = GetParent(w);
        if (w == parent)
            return TRUE;
    }
    return FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return FALSE;
    return wnd->SetWindowPos(CWnd::FromHandle(insertAfter), x, y, cx, cy, flags);
}

BOOL IsIconic(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    return wnd ? wnd->IsIconic() : FALSE;
}

HWND WindowFromPoint(POINT pt) {
    CWnd* wnd = WindowAt(QPoint(pt.x, pt.y));
    return wnd ? wnd->m_hWnd : nullptr;
}

LONG GetWindowLong(HWND hwnd, int index) {
    WndState* s = StateOf(hwnd);
    if (!s)
        return 0;
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG>(s->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(s->exStyle);
    case GWL_ID:
        return s->id;
    default:
        return 0;
    }
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return 0;
    WndState& s = WndAccess::State(wnd);
    const LONG old = GetWindowLong(hwnd, index);
    switch (index) {
    case GWL_STYLE: {
        const DWORD next = static_cast<DWORD>(value);
        const bool visibleChanged = ((s.style ^ next) & WS_VISIBLE) != 0;
        // The visible bit is held at its old value and the change is left to ShowWindow, which
        // then finds a real change to carry out. SW_SHOWNA shows the window without activating it.
        s.style = next & ~WS_VISIBLE;
        s.style |= (old & WS_VISIBLE);
        if (visibleChanged)
            wnd->ShowWindow((next & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
        if (s.widget && ((static_cast<DWORD>(old) ^ next) & WS_DISABLED))
            s.widget->setEnabled(!(next & WS_DISABLED));
        break;
    }
    case GWL_EXSTYLE: {
        // Stored first, because the two calls below receive only the window and must find the new
        // style in its state.
        s.exStyle = static_cast<DWORD>(value);
        ApplyLayeredOpacity(wnd);
        if ((static_cast<DWORD>(old) ^ s.exStyle) & WS_EX_APPWINDOW)
            ApplyAppWindowStyle(wnd);
        break;
    }
    case GWL_ID:
        s.id = value;
        break;
    default:
        return 0;
    }
    return old;
}

// --- device contexts of windows ------------------------------------------------------------------

namespace {

HDC WindowDc(HWND hwnd, DcKind kind) {
    if (!hwnd) {
        // No screen before the application exists (a model used from a worker or a test):
        // callers then take their defaults, as on a system without a display.
        if (!qApp)
            return nullptr;
        auto screen = NewDcData(DcKind::Screen);
        return AddDc(std::move(screen));
    }
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return nullptr;
    WndState& s = WndAccess::State(wnd);
    auto dc = NewDcData(kind);
    dc->hwnd = hwnd;
    // The origin places the DC on the window's surface. With a client area starting at 8,30,
    // client point 0,0 lies at 8,30 there, while a whole-window DC starts at 0,0. Paint DCs take
    // the client branch.
    if (kind == DcKind::Window) {
        dc->deviceOrigin = QPoint(0, 0);
        dc->bounds = QRect(QPoint(0, 0), ToQRect(s.windowRect).size());
    } else {
        dc->deviceOrigin = QPoint(s.clientArea.left, s.clientArea.top);
        dc->bounds = ToQRect(s.clientArea);
    }
    // Painting stays inside the window's shape.
    if (auto* shape = FindGdi<RegionData>(s.windowRegion, GdiKind::Region))
        dc->paintClip = shape->region;
    return AddDc(std::move(dc));
}

} // namespace

HDC GetDC(HWND hwnd) {
    return WindowDc(hwnd, DcKind::Client);
}
HDC GetWindowDC(HWND hwnd) {
    return hwnd ? WindowDc(hwnd, DcKind::Window) : WindowDc(nullptr, DcKind::Screen);
}

int ReleaseDC(HWND, HDC dc) {
    DcData* d = FindDc(dc);
    // Paint DCs are ended by EndPaint and memory DCs do not come from a window, so both are
    // refused.
    if (!d || d->kind == DcKind::Memory || d->kind == DcKind::Paint)
        return 0;
    // Read before RemoveDc, after which d may no longer be used.
    const HWND hwnd = d->hwnd;
    RemoveDc(dc);
    ShowSurface(hwnd);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !ps)
        return nullptr;
    WndState& s = WndAccess::State(wnd);
    HDC hdc = WindowDc(hwnd, DcKind::Paint);
    DcData* d = FindDc(hdc);
    // Copied before the state is reset below. The copy in client coordinates gives rcPaint, and
    // the one shifted by the DC's origin becomes the clip, narrowed further by the window's shape
    // if it has one.
    const QRegion update = s.invalid;
    const QRegion updateOnSurface = update.translated(d->deviceOrigin);
    d->paintClip = d->paintClip ? (*d->paintClip & updateOnSurface) : updateOnSurface;
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    ps->rcPaint = ToRect(update.boundingRect());
    const bool erase = s.erasePending;
    // Reset before WM_ERASEBKGND is delivered, so whatever that handler invalidates is kept for
    // the next paint instead of being lost.
    s.invalid = QRegion();
    s.erasePending = false;
    ps->fErase = FALSE;
    if (erase) {
        // TRUE from WM_ERASEBKGND means the background is done; otherwise the painter must.
        const LRESULT erased = Deliver(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        ps->fErase = erased ? FALSE : TRUE;
    }
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps)
        return FALSE;
    DcData* d = FindDc(ps->hdc);
    if (!d || d->kind != DcKind::Paint)
        return FALSE;
    // The DC goes even if the window was destroyed while painting. The invalid region is left
    // alone, since BeginPaint has already cleared it and anything in it now is new.
    RemoveDc(ps->hdc);
    if (CWnd* wnd = LookupWindow(hwnd))
        RequestPaint(wnd);
    return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    CWnd* wnd = LookupWindow(hwnd);
    auto* data = region ? FindGdi<RegionData>(region, GdiKind::Region) : nullptr;
    // The window takes ownership of the region, so one that already has a system owner is refused.
    // Without this, setting the current region again would delete it just below and then store the
    // dead handle.
    if (!wnd || (region && (!data || data->systemOwner)))
        return 0;
    WndState& s = WndAccess::State(wnd);
    if (s.windowRegion)
        DeleteSystemOwned(s.windowRegion);
    s.windowRegion = region;
    if (data)
        data->systemOwner = hwnd;
    if (s.widget && HasWindowSystem()) {
        if (data)
            s.widget->setMask(data->region);
        else
            s.widget->clearMask();
        // An empty region stands for no shape, matching clearMask above.
        SetInputShape(s.widget, data ? data->region : QRegion());
    }
    if (redraw)
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN dst) {
    WndState* s = StateOf(hwnd);
    if (!s || !s->windowRegion)
        return ERROR;
    // The caller gets a copy in its own existing region; the window's region stays owned by the
    // window.
    return CombineRgn(dst, s->windowRegion, nullptr, RGN_COPY);
}

// --- caret --------------------------------------------------------------------------------------

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!IsLiveWindow(hwnd))
        return FALSE;
    // Removes the single caret from its previous owner, which is then repainted without it.
    DestroyCaret();
    // A width or height of 0 becomes 1, so the caret has at least one pixel to draw.
    g_caret = Caret{hwnd, QSize(std::max(1, width), std::max(1, height)), QPoint(0, 0), 1};
    return TRUE;
}

BOOL DestroyCaret() {
    // Saved before the reset, so the former owner can be repainted once no caret is left to draw.
    const HWND owner = g_caret.owner;
    g_caret = Caret{};
    if (CWnd* wnd = LookupWindow(owner))
        RequestPaint(wnd);
    return owner != nullptr;
}

BOOL SetCaretPos(int x, int y) {
    if (!g_caret.owner)
        return FALSE;
    g_caret.pos = QPoint(x, y);
    if (CWnd* wnd = LookupWindow(g_caret.owner))
        RequestPaint(wnd);
    return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
    if (!pt || !g_caret.owner)
        return FALSE;
    *pt = POINT{g_caret.pos.x(), g_caret.pos.y()};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    // A null window means whichever window owns the caret; a window that does not own it cannot
    // change it.
    if (!g_caret.owner || (hwnd && hwnd != g_caret.owner))
        return FALSE;
    // The count stops at 0, so extra ShowCaret calls are not saved up against a later HideCaret.
    if (g_caret.hideCount > 0)
        --g_caret.hideCount;
    if (CWnd* wnd = LookupWindow(g_caret.owner))
        RequestPaint(wnd);
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!g_caret.owner || (hwnd && hwnd != g_caret.owner))
        return FALSE;
    ++g_caret.hideCount;
    if (CWnd* wnd = LookupWindow(g_caret.owner))
        RequestPaint(wnd);
    return TRUE;
}

namespace rf::mfc::detail {
void DrawCaret(CWnd* wnd, QWidget* on) {
    if (g_caret.owner != wnd->m_hWnd || g_caret.hideCount > 0)
        return;
    const RECT c = ClientAreaOf(wnd);
    QPainter p(on);
    // Exclusive-or with white inverts what lies beneath, so the caret shows on both light and dark
    // backgrounds.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // The caret position counts from the client area: a client corner at 8,30 and a position of
    // 5,10 put it at 13,40 on the widget.
    p.fillRect(QRect(QPoint(c.left, c.top) + g_caret.pos, g_caret.size), Qt::white);
}
} // namespace rf::mfc::detail

void CWnd::CreateSolidCaret(int width, int height) {
    ::CreateCaret(m_hWnd, nullptr, width, height);
}
// The leading :: in these wrappers is needed, as the bare name would find the member function of
// the same name.
void CWnd::ShowCaret() {
    ::ShowCaret(m_hWnd);
}
void CWnd::HideCaret() {
    ::HideCaret(m_hWnd);
}
void CWnd::SetCaretPos(POINT point) {
    ::SetCaretPos(point.x, point.y);
}
