/*
 * Runs MFC-style windows on top of Qt widgets: a window's data sits in its WndState, its handle is
 * looked up in a shared window table, and a message goes through Deliver, WindowProc and OnWndMsg,
 * then to DefWindowProc if nothing took it. Creation registers the handle and builds the widget,
 * then sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_MOVE and WM_SIZE in that order before
 * showing. Moves and resizes meet in Reposition, which updates rectangles, surface and widget
 * before it reports them. A handler may destroy its window, which is why handles are checked again
 * after messages.
 */
#include "platform/mfc/Wnd.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/detail/Gdi.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/ModalWatch.h"
#include "platform/mfc/detail/TimerService.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/mfc/detail/X11Windows.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <cstring>

using namespace rf::mfc::detail;

namespace rf::mfc::detail {
namespace {

bool IsChild(const WndState& s) {
    return (s.style & WS_CHILD) != 0;
}

// The widget's geometry inside its Qt parent (child windows) or on the screen (top-level).
QRect WidgetGeometryFor(CWnd* wnd) {
    // A child's windowRect is relative to its parent's client area, while the parent's widget
    // covers the frame too, so the client offset is added. With the parent's client area at (4,
    // 30), a child at (10, 10) has its widget at (14, 40).
    WndState& s = WndAccess::State(wnd);
    QRect r = ToQRect(s.windowRect);
    if (IsChild(s))
        if (CWnd* parent = LookupWindow(s.parent)) {
            const RECT pc = ClientAreaOf(parent);
            r.translate(pc.left, pc.top);
        }
    return r;
}

QImage BlankSurface(QSize size) {
    // At least 1x1, because a QImage of zero size is null, and a null surface means "not made yet"
    // to ResizeSurface and SurfaceOf.
    QImage surface(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    surface.fill(0);
    return surface;
}

// A window's surface is made the first time something draws into it or reads it (SurfaceOf):
// many windows are made hidden (dialog pages, other modes' panels) and some are never drawn.
// One not made yet stays so; it is made at the window's size then.
void ResizeSurface(WndState& s, QSize size) {
    if (s.surface.isNull() || s.surface.size() == size)
        return;
    // The old picture is kept at the top left: growing leaves the new strip transparent, shrinking
    // cuts the rest off. CompositionMode_Source copies pixels with their alpha instead of blending
    // them.
    QImage next = BlankSurface(size);
    QPainter p(&next);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, s.surface);
    // The painter must let go of the image before the image is moved away.
    p.end();
    s.surface = std::move(next);
}

// The frame and the whole client area wait to be painted, the background first.
void InvalidateWhole(WndState& s) {
    s.framePending = true;
    // The invalid region is in client coordinates, so it starts at (0, 0) wherever the client area
    // lies inside the window.
    s.invalid = QRegion(QRect(QPoint(0, 0), ToQRect(s.clientArea).size()));
    s.erasePending = true;
}

// Asks the window for its client area (WM_NCCALCSIZE) and resizes the surface to match.
void RecalcFrame(CWnd* wnd, bool validRects) {
    // With validRects the handler gets NCCALCSIZE_PARAMS holding the new window, the previous
    // window slot and the old client area, and its answer is rgrc[0]. Without it, as on creation,
    // a plain RECT goes in as the window and comes back as the client area. Either way, a handler
    // that changes nothing gets a client area as large as the window.
    WndState& s = WndAccess::State(wnd);
    const RECT window = s.windowRect;
    RECT client = window;
    if (validRects) {
        NCCALCSIZE_PARAMS params{};
        WINDOWPOS pos{wnd->m_hWnd,
                      nullptr,
                      window.left,
                      window.top,
                      window.right - window.left,
                      window.bottom - window.top,
                      0};
        params.rgrc[0] = window;
        params.rgrc[1] = window;
        params.rgrc[2] = s.clientArea;
        params.lppos = &pos;
        Deliver(wnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        client = params.rgrc[0];
    } else {
        Deliver(wnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    }
    // The handler may have destroyed the window, and then s no longer refers to anything usable.
    if (!IsLiveWindow(wnd->m_hWnd))
        return;
    // Client area relative to the window, clamped inside it.
    RECT c{client.left - window.left, client.top - window.top, client.right - window.left,
           client.bottom - window.top};
    // For a window at (100, 100)-(500, 400) and an answer of (104, 130)-(496, 396), c is (4,
    // 30)-(396, 296) inside 400x300. Clamping right against left and bottom against top keeps the
    // area from turning inside out when the window is smaller than its frame.
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;
    c.left = std::clamp<LONG>(c.left, 0, w);
    c.top = std::clamp<LONG>(c.top, 0, h);
    c.right = std::clamp<LONG>(c.right, c.left, w);
    c.bottom = std::clamp<LONG>(c.bottom, c.top, h);
    s.clientArea = c;
    // The surface has the size of the whole window, not of the client area, since the frame is
    // drawn into it as well.
    ResizeSurface(s, QSize(w, h));
    InvalidateWhole(s);
    if (s.widget)
        s.widget->update();
}

// The user's dragging is limited by what WM_GETMINMAXINFO answers; calls that place the window
// are not, as on Windows.
void ApplyTrackingLimits(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    MINMAXINFO info{};
    // Preset to Qt's own maximum, so a window that leaves the structure alone ends up with no
    // effective upper limit and a minimum of 0.
    info.ptMaxTrackSize = POINT{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    Deliver(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!IsLiveWindow(wnd->m_hWnd) || !s.widget)
        return;
    s.widget->setMinimumSize(std::max<LONG>(0, info.ptMinTrackSize.x),
                             std::max<LONG>(0, info.ptMinTrackSize.y));
    s.widget->setMaximumSize(std::min<LONG>(QWIDGETSIZE_MAX, info.ptMaxTrackSize.x),
                             std::min<LONG>(QWIDGETSIZE_MAX, info.ptMaxTrackSize.y));
}

void ApplyWidgetGeometry(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    if (!s.widget)
        return;
    // Comparing first avoids needless Qt geometry events when nothing moved.
    const QRect g = WidgetGeometryFor(wnd);
    if (s.widget->geometry() == g)
        return;
    // Qt would enforce the minimum set by ApplyTrackingLimits on setGeometry too, so it is lowered
    // where the wanted size is below it. With a minimum of 300x200 and a wanted 250x400, the
    // minimum becomes 250x200.
    if (!IsChild(s) && (s.widget->minimumSize().width() > g.width() ||
                        s.widget->minimumSize().height() > g.height()))
        s.widget->setMinimumSize(std::min(s.widget->minimumWidth(), g.width()),
                                 std::min(s.widget->minimumHeight(), g.height()));
    s.widget->setGeometry(g);
}

void SendSizeAndMove(CWnd* wnd, bool moved, bool sized) {
    WndState& s = WndAccess::State(wnd);
    // The handle is copied because wnd itself may be deleted by the WM_MOVE handler; after that,
    // only the copy may be used to ask whether the window lives.
    const HWND hwnd = wnd->m_hWnd;
    if (moved) {
        // WM_MOVE carries the origin of the client area, not of the window: a window at (100, 100)
        // with its client area at (4, 30) reports (104, 130). The cast to WORD keeps the low 16
        // bits, so a negative coordinate is read back as a signed 16-bit value.
        const POINT origin{s.windowRect.left + s.clientArea.left,
                           s.windowRect.top + s.clientArea.top};
        Deliver(wnd, WM_MOVE, 0,
                MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    }
    if (sized && IsLiveWindow(hwnd)) {
        WndState& st = WndAccess::State(wnd);
        // maximized comes from our own state, so ShowWindow must set or clear it before Reposition
        // for the right kind to be sent here.
        const WPARAM kind = st.maximized                              ? SIZE_MAXIMIZED
                            : (st.widget && st.widget->isMinimized()) ? SIZE_MINIMIZED
                                                                      : SIZE_RESTORED;
        Deliver(wnd, WM_SIZE, kind,
                MAKELPARAM(static_cast<WORD>(st.clientArea.right - st.clientArea.left),
                           static_cast<WORD>(st.clientArea.bottom - st.clientArea.top)));
    }
}

// Moves children's widgets after the parent's client area moved inside it.
void RelayoutChildren(CWnd* parent) {
    // Children keep their windowRect, as it is relative to the client area; only the widgets have
    // to shift. Owned top-level windows are placed on the screen and are left out.
    for (HWND h : LiveWindows()) {
        CWnd* c = LookupWindow(h);
        if (c && WndAccess::State(c).parent == parent->m_hWnd && IsChild(WndAccess::State(c)))
            ApplyWidgetGeometry(c);
    }
}

void Reposition(CWnd* wnd, const RECT& rect, bool frameChanged) {
    // The common path for placing an existing window. The old rectangle is read before it is
    // overwritten, because it decides which messages go out. A frame change without a new size
    // recalculates the client area but sends no WM_SIZE.
    WndState& s = WndAccess::State(wnd);
    const RECT old = s.windowRect;
    const bool moved = old.left != rect.left || old.top != rect.top;
    const bool sized = (old.right - old.left) != (rect.right - rect.left) ||
                       (old.bottom - old.top) != (rect.bottom - rect.top);
    // Stored before the widget is touched: when Qt reports the new geometry, AdoptWidgetGeometry
    // finds the same rectangle and returns instead of repositioning again.
    s.windowRect = rect;
    if (sized || frameChanged) {
        RecalcFrame(wnd, true);
        if (!IsLiveWindow(wnd->m_hWnd))
            return;
        // Needed only when the client area may have shifted; in a plain move, Qt carries the child
        // widgets along with their parent.
        RelayoutChildren(wnd);
    }
    ApplyWidgetGeometry(wnd);
    SendSizeAndMove(wnd, moved, sized);
}

} // namespace

QWidget* TopLevelQtParent(CWnd* wnd) {
    // A WS_EX_APPWINDOW window gets no Qt parent even when it has an owner, so that it stands in
    // the task list as a window of its own. The owner stays recorded in s.owner.
    const WndState& s = WndAccess::State(wnd);
    if (s.exStyle & WS_EX_APPWINDOW)
        return nullptr;
    CWnd* owner = LookupWindow(s.owner);
    return owner ? WndAccess::State(owner).widget : nullptr;
}

void ApplyAppWindowStyle(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    if (!s.widget || (s.style & WS_CHILD))
        return;
    QWidget* parent = TopLevelQtParent(wnd);
    // Setting a parent again would hide and show the window for nothing, so an unchanged parent
    // ends here.
    if (s.widget->parentWidget() == parent)
        return;
    const bool visible = s.widget->isVisible();
    const QRect geometry = s.widget->geometry();
    // Setting a parent hides the widget; the window's own state says whether it is shown.
    s.widget->setParent(parent, s.widget->windowFlags());
    s.widget->setGeometry(geometry);
    if (visible)
        s.widget->show();
}

void ApplyLayeredOpacity(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    if (!s.widget)
        return;
    // An alpha of 128 gives 128 / 255, about 0.5. Without WS_EX_LAYERED the stored alpha is
    // ignored and the window is opaque, but the value stays in the state for when the style
    // returns.
    const double opacity = (s.exStyle & WS_EX_LAYERED) ? s.opacity / 255.0 : 1.0;
    // Window opacity works on top-level windows; a child needs a graphics effect instead.
    if (!(s.style & WS_CHILD)) {
        s.widget->setWindowOpacity(opacity);
        return;
    }
    // Removing the effect, which also deletes it, spares an opaque child the off-screen drawing
    // that the effect costs.
    if (opacity >= 1.0) {
        s.widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(s.widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(s.widget);
        s.widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

RECT ClientAreaOf(CWnd* wnd) {
    return WndAccess::State(wnd).clientArea;
}

bool HasWindowSystem() {
    // Worked out at the first call and then kept, so that call belongs after the application
    // object exists. Under the two named platforms there is no real window system, and stacking
    // and input shapes are left alone.
    static const bool real = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                             QGuiApplication::platformName() != QLatin1String("minimal");
    return real;
}

QPoint WindowOriginOnScreen(CWnd* wnd) {
    // Climbs the parent chain together with ClientOriginOnScreen, the two calling each other until
    // a top-level window is reached. A child at (10, 10) in a window at (100, 100) whose client
    // area starts at (4, 30) lies at (114, 140).
    WndState& s = WndAccess::State(wnd);
    if (!IsChild(s))
        return QPoint(s.windowRect.left, s.windowRect.top);
    CWnd* parent = LookupWindow(s.parent);
    if (!parent)
        return QPoint(s.windowRect.left, s.windowRect.top);
    return ClientOriginOnScreen(parent) + QPoint(s.windowRect.left, s.windowRect.top);
}

QPoint ClientOriginOnScreen(CWnd* wnd) {
    const RECT c = ClientAreaOf(wnd);
    return WindowOriginOnScreen(wnd) + QPoint(c.left, c.top);
}

void PaintPending(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    // painting stops a paint from starting inside another one of the same window. While updates
    // are locked, the pending flags and the invalid region stay as they are, so the work is still
    // there after the lock ends.
    if (s.painting || s.destroying || IsUpdateLocked(wnd->m_hWnd))
        return;
    const HWND hwnd = wnd->m_hWnd;
    s.painting = true;
    const RECT c = s.clientArea;
    // True when the client area leaves room on at least one side; a window without a frame skips
    // WM_NCPAINT.
    const bool hasFrame = c.left > 0 || c.top > 0 ||
                          c.right < s.windowRect.right - s.windowRect.left ||
                          c.bottom < s.windowRect.bottom - s.windowRect.top;
    if (s.framePending) {
        // Cleared before delivery, so a request for a new frame made by the handler survives until
        // the next paint.
        s.framePending = false;
        if (hasFrame)
            Deliver(wnd, WM_NCPAINT, 1, 0);
    }
    if (IsLiveWindow(hwnd) && !WndAccess::State(wnd).invalid.isEmpty()) {
        Deliver(wnd, WM_PAINT, 0, 0);
        // A handler that painted nothing still validates: Windows would otherwise repeat it.
        if (IsLiveWindow(hwnd)) {
            WndAccess::State(wnd).invalid = QRegion();
            WndAccess::State(wnd).erasePending = false;
        }
    }
    // The state is fetched again because a handler may have destroyed the window, and its state
    // with it.
    if (IsLiveWindow(hwnd))
        WndAccess::State(wnd).painting = false;
}

void AdoptWidgetGeometry(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    // Takes over geometry that changed from the Qt side, such as a drag by the user. Children are
    // excluded because their place is set from windowRect, not read back from the widget.
    if (!s.widget || IsChild(s) || s.destroying)
        return;
    const QRect g = s.widget->geometry();
    // Left plus width is used because QRect::right() is one less than that, while a RECT's right
    // edge is exclusive.
    const RECT rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    if (std::memcmp(&rect, &s.windowRect, sizeof rect) == 0)
        return;
    Reposition(wnd, rect, false);
}

void OnWidgetShown(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    InvalidateWhole(s);
    if (s.windowRegion && s.widget && HasWindowSystem())
        SetInputShape(s.widget, s.widget->mask());
}

QImage* SurfaceOf(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return nullptr;
    WndState& s = WndAccess::State(wnd);
    // Made on first use at the current window size, transparent until something is drawn. The
    // pointer refers to the window's own image, whose contents ResizeSurface replaces when the
    // size changes.
    if (s.surface.isNull())
        s.surface = BlankSurface(
            QSize(s.windowRect.right - s.windowRect.left, s.windowRect.bottom - s.windowRect.top));
    return &s.surface;
}

void ShowSurface(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return;
    WndState& s = WndAccess::State(wnd);
    // During painting no update is requested, as drawing from the paint handler would otherwise
    // queue yet another paint.
    if (s.widget && !s.painting)
        s.widget->update();
}

// --- WndAccess
// ------------------------------------------------------------------------------------

WndState& WndAccess::State(CWnd* wnd) {
    return *wnd->m_state;
}

const AFX_MSGMAP* WndAccess::MessageMap(CWnd* wnd) {
    return wnd->GetMessageMap();
}

LRESULT WndAccess::Deliver(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The handle is kept aside because the handler may delete wnd; the test after the call
    // compares the table's entry before it touches m_state.
    const HWND hwnd = wnd->m_hWnd;
    // The message goes on a stack, since handlers send further messages. Default and
    // GetCurrentMessage read the top, so it must be the one being handled. Time and cursor
    // position are recorded as zero.
    wnd->m_state->currentMessages.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // The window may have been destroyed, and its object deleted, by the handler.
    if (hwnd && LookupWindow(hwnd) == wnd && !wnd->m_state->currentMessages.empty())
        wnd->m_state->currentMessages.pop_back();
    return result;
}

bool WndAccess::BeforeQueuedDispatch(const MSG& msg) {
    // Messages other than window timers pass. A WM_TIMER with a non-zero lParam passes as well,
    // without being looked up here.
    if (msg.message != WM_TIMER || msg.lParam != 0 || !msg.hwnd)
        return true;
    CWnd* wnd = LookupWindow(msg.hwnd);
    if (!wnd)
        return false;
    // The id leaves timersQueued whether or not the message is then dispatched.
    wnd->m_state->timersQueued.erase(msg.wParam);
    // KillTimer also takes back a WM_TIMER already waiting.
    return TimerService::Instance().Exists(msg.hwnd, TimerKind::Window, msg.wParam);
}

namespace {

void FinishDestroy(CWnd* wnd) {
    // The last step of a window's life, after which the handle is unknown and m_hWnd is null. The
    // handle is copied first because the clean-up steps need it up to UnregisterWindow.
    const HWND hwnd = wnd->m_hWnd;
    WndState& s = WndAccess::State(wnd);
    TimerService::Instance().KillAll(hwnd);
    ForgetWindowInput(hwnd);
    // A modal loop still running for this window is told to stop. RunModalLoop holds the loop and
    // the result on its stack, so the pointers to them are dropped here.
    if (s.modalLoop)
        s.modalLoop->exit(-1);
    s.modalLoop = nullptr;
    s.modalResult = nullptr;
    if (s.widget) {
        // The widget is cut off from the window first, so events that reach it later find no CWnd.
        // deleteLater is used because this code may be running inside one of the widget's own
        // event handlers.
        s.widget->Rebind(nullptr);
        s.widget->hide();
        s.widget->deleteLater();
    }
    s.widget = nullptr;
    if (s.windowRegion)
        DeleteSystemOwned(s.windowRegion);
    s.windowRegion = nullptr;
    UnregisterWindow(hwnd);
    s.currentMessages.clear();
    wnd->m_hWnd = nullptr;
}

void SendDestroy(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return;
    // WM_DESTROY goes to the parent before its children, so a parent's handler still finds them
    // alive. SendNcDestroy goes the other way round.
    Deliver(wnd, WM_DESTROY, 0, 0);
    for (HWND child : LiveWindows()) {
        // Looked up anew for each handle, as an earlier handler may have destroyed this window
        // already.
        CWnd* c = LookupWindow(child);
        if (!c)
            continue;
        const WndState& cs = WndAccess::State(c);
        // Owned pop-ups go with their owner, as on Windows.
        if (cs.parent == hwnd || cs.owner == hwnd) {
            // Marked so that a DestroyWindow call from the child's own handler returns FALSE
            // instead of starting a second destruction.
            WndAccess::State(c).destroying = true;
            SendDestroy(child);
        }
    }
}

void SendNcDestroy(HWND hwnd) {
    // Children finish before their parent, so the parent's handle is still valid during their
    // WM_NCDESTROY.
    for (HWND child : LiveWindows()) {
        CWnd* c = LookupWindow(child);
        if (c && (WndAccess::State(c).parent == hwnd || WndAccess::State(c).owner == hwnd))
            SendNcDestroy(child);
    }
    // Looked up after the children are done, because their handlers may have removed this window.
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return;
    Deliver(wnd, WM_NCDESTROY, 0, 0);
    // A handler that did not reach CWnd::OnNcDestroy still leaves no live handle behind.
    if (CWnd* still = LookupWindow(hwnd))
        FinishDestroy(still);
}

} // namespace

void WndAccess::Finish(CWnd* wnd) {
    FinishDestroy(wnd);
}

BOOL WndAccess::Destroy(CWnd* wnd) {
    // From SendDestroy on, only this copy is used: the object may delete itself while it handles
    // the final messages.
    const HWND hwnd = wnd->m_hWnd;
    if (!hwnd || !IsLiveWindow(hwnd))
        return FALSE;
    WndState& s = *wnd->m_state;
    // A nested call during destruction is refused, so the two message passes run once for the
    // window.
    if (s.destroying)
        return FALSE;
    s.destroying = true;
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    if (s.widget)
        s.widget->hide();
    CWinThread* app = AfxGetApp();
    // Cleared before the messages go out, so that the application does not keep a pointer to an
    // object about to go.
    if (app && app->m_pMainWnd == wnd)
        app->m_pMainWnd = nullptr;
    SendDestroy(hwnd);
    // Focus is dropped if it rests on this window or on a handle that is no longer live. This
    // happens while hwnd is still registered, before WM_NCDESTROY.
    if (::GetFocus() == hwnd || (::GetFocus() && !IsLiveWindow(::GetFocus())))
        ::SetFocus(nullptr);
    SendNcDestroy(hwnd);
    return TRUE;
}

} // namespace rf::mfc::detail

// --- CWnd
// ---------------------------------------------------------------------------------------------

CWnd::CWnd() : m_state(std::make_unique<WndState>()) {}

CWnd::~CWnd() {
    // An object whose window was taken over by SubclassWindow, or which had none, has nothing to
    // destroy.
    if (!m_hWnd || LookupWindow(m_hWnd) != this)
        return;
    if (!m_state->destroying)
        WndAccess::Destroy(this);
    // Deleted from inside its own destruction (PostNcDestroy of a derived class, say).
    if (m_hWnd && LookupWindow(m_hWnd) == this)
        WndAccess::Finish(this);
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    return LookupWindow(hwnd);
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    // The root of the message map chain: a lone terminating entry and no base map, which is where
    // the search in OnWndMsg ends.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void*) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, nullptr);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, LPVOID param) {
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    CREATESTRUCT cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.lpCreateParams = param;
    return CreateWindowInternal(cs, LookupWindow(parent));
}

BOOL CWnd::CreateWindowInternal(CREATESTRUCT& cs, CWnd*) {
    if (m_hWnd || !QApplication::instance() || !IsMainThread())
        return FALSE;
    // May change the structure, so class, style, parent and size are read from cs after this call.
    // That is also why the parent is looked up again from cs.hwndParent.
    if (!PreCreateWindow(cs))
        return FALSE;
    WNDCLASS wc{};
    const wchar_t* className = cs.lpszClass ? cs.lpszClass : kAfxWndClass;
    if (!::GetClassInfo(nullptr, className, &wc))
        return FALSE;
    const DWORD style = static_cast<DWORD>(cs.style);
    CWnd* parent = LookupWindow(cs.hwndParent);
    if ((style & WS_CHILD) && !parent)
        return FALSE;

    // A fresh state, so nothing remains of a window this object held before. The checks that can
    // refuse without clean-up all come earlier.
    m_state = std::make_unique<WndState>();
    WndState& s = *m_state;
    s.className = wc.lpszClassName;
    s.classStyle = wc.style;
    s.classCursor = wc.hCursor;
    s.classBackground = wc.hbrBackground;
    // WS_VISIBLE is held back until ShowWindow at the end; otherwise that call would take the
    // window for visible and send no WM_SHOWWINDOW.
    s.style = style & ~WS_VISIBLE;
    s.exStyle = cs.dwExStyle;
    s.text = cs.lpszName ? cs.lpszName : L"";
    if (style & WS_CHILD) {
        s.parent = cs.hwndParent;
        s.id = static_cast<int>(reinterpret_cast<std::uintptr_t>(cs.hMenu));
    } else if (parent) {
        // A top-level window's "parent" is its owner, and owners are top-level windows.
        CWnd* top = parent->GetTopLevelParent();
        s.owner = top ? top->m_hWnd : parent->m_hWnd;
    }
    // CW_USEDEFAULT and zero sizes become a plain default placement. A top-level window of the
    // default size takes three quarters of the primary work area, as Windows gives it, so that
    // its first layout is not that of a small window.
    const int x = cs.x == CW_USEDEFAULT ? 0 : cs.x;
    const int y = cs.y == CW_USEDEFAULT ? 0 : cs.y;
    // Used for whichever of width and height is CW_USEDEFAULT, each on its own. A work area of
    // 1920x1040 gives 1440x780; a child, or a failed query, gets 640x480. Negative sizes become 0.
    SIZE fallback{640, 480};
    if (!(style & WS_CHILD) && (cs.cx == CW_USEDEFAULT || cs.cy == CW_USEDEFAULT)) {
        RECT work{};
        if (SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left &&
            work.bottom > work.top)
            fallback = SIZE{(work.right - work.left) * 3 / 4, (work.bottom - work.top) * 3 / 4};
    }
    const int cx = cs.cx == CW_USEDEFAULT ? fallback.cx : std::max(0, cs.cx);
    const int cy = cs.cy == CW_USEDEFAULT ? fallback.cy : std::max(0, cs.cy);
    s.windowRect = RECT{x, y, x + cx, y + cy};
    // Provisional: the whole window counts as client area until RecalcFrame has asked the window.
    s.clientArea = RECT{0, 0, cx, cy};

    // Registered before the first message, because Deliver and the liveness checks find the window
    // through its handle.
    m_hWnd = RegisterWindow(this);
    const HWND hwnd = m_hWnd;

    QWidget* qtParent = nullptr;
    Qt::WindowFlags flags = Qt::Widget;
    if (style & WS_CHILD) {
        qtParent = WndAccess::State(parent).widget;
    } else {
        // Frameless, since the frame is painted by the window itself through WM_NCPAINT.
        flags = Qt::Window | Qt::FramelessWindowHint;
        if (s.exStyle & WS_EX_TOOLWINDOW)
            flags = Qt::Tool | Qt::FramelessWindowHint;
        if (s.exStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        qtParent = TopLevelQtParent(this);
    }
    auto widget =
        new WndWidget(this, qtParent, flags); // owned by its Qt parent or deleted in destroy
    s.widget = widget;
    // Closing must not delete the widget, as the state still points to it; FinishDestroy does the
    // deleting.
    if (!qtParent)
        widget->setAttribute(Qt::WA_DeleteOnClose, false);
    if (s.exStyle & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW))
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
    if (style & WS_DISABLED)
        widget->setEnabled(false);
    // Hidden explicitly, so that showing the parent again does not show a child that was
    // never shown, as Windows keeps it hidden.
    if (!(style & WS_VISIBLE))
        widget->hide();
    widget->setGeometry(WidgetGeometryFor(this));
    ResizeSurface(s, QSize(cx, cy));

    // A zero answer refuses the window. The handler may also have destroyed it, so Destroy is
    // called only if the handle is still live.
    if (!Deliver(this, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !IsLiveWindow(hwnd)) {
        if (IsLiveWindow(hwnd))
            WndAccess::Destroy(this);
        return FALSE;
    }
    if (!(style & WS_CHILD))
        ApplyTrackingLimits(this);
    RecalcFrame(this, false);
    if (!IsLiveWindow(hwnd))
        return FALSE;
    // Unlike WM_NCCREATE, WM_CREATE refuses with -1; other values let creation go on.
    const int created =
        static_cast<int>(Deliver(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)));
    if (!IsLiveWindow(hwnd))
        return FALSE;
    m_state->created = true;
    if (created == -1) {
        WndAccess::Destroy(this);
        return FALSE;
    }
    // Both are sent although nothing changed, so that handlers which lay out their contents in
    // OnSize get their first size.
    SendSizeAndMove(this, true, true);
    if (!IsLiveWindow(hwnd))
        return FALSE;
    if (style & WS_MAXIMIZE)
        ShowWindow(SW_SHOWMAXIMIZED);
    else if (style & WS_VISIBLE)
        ShowWindow((s.exStyle & WS_EX_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
    return IsLiveWindow(hwnd);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? WndAccess::Destroy(this) : FALSE;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    CWnd* previous = LookupWindow(hwnd);
    if (!previous || m_hWnd || previous == this)
        return FALSE;
    // The whole state changes hands, with its widget, styles, text and position, and the previous
    // object is left with this one's unused state and no handle. No creation messages are sent;
    // PreSubclassWindow is where a class sets itself up. An object that already has a window is
    // refused.
    std::swap(m_state, previous->m_state);
    m_hWnd = hwnd;
    previous->m_hWnd = nullptr;
    // Table and widget both hold a pointer to the CWnd, so both must be switched before further
    // messages arrive.
    RebindWindow(hwnd, this);
    if (m_state->widget)
        m_state->widget->Rebind(this);
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    if (!msg)
        return FALSE;
    // Offers the message to its target, then to parents in turn, up to and including stop. The
    // climb also ends at the first window without WS_CHILD, so it does not pass from a dialog to
    // its owner.
    for (HWND hwnd = msg->hwnd; hwnd;) {
        CWnd* w = LookupWindow(hwnd);
        if (!w)
            break;
        if (w->PreTranslateMessage(msg))
            return TRUE;
        // The handler may have destroyed the window.
        if (hwnd == stop || !IsLiveWindow(hwnd) || !(w->GetStyle() & WS_CHILD))
            break;
        hwnd = WndAccess::State(w).parent;
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Maps are searched from the most derived class to the base, and the first matching entry
    // wins, so a derived handler hides a base one. A match counts as handled whatever it returns;
    // a base handler runs only if the derived one calls it.
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage; ++e) {
            if (e->nMessage == message && e->pfn) {
                const LRESULT r = (this->*(e->pfn))(wParam, lParam);
                if (result)
                    *result = r;
                return TRUE;
            }
        }
        if (map->pfnGetBaseMap == nullptr)
            break;
    }
    // Reached when no map has an entry for the message itself. A FALSE from OnCommand or OnNotify
    // makes WindowProc go on to DefWindowProc.
    switch (message) {
    case WM_COMMAND:
        if (!OnCommand(wParam, lParam))
            return FALSE;
        if (result)
            *result = 0;
        return TRUE;
    case WM_NOTIFY: {
        LRESULT answer = 0;
        if (!OnNotify(wParam, lParam, &answer))
            return FALSE;
        if (result)
            *result = answer;
        return TRUE;
    }
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam),
                        HIWORD(lParam));
        if (result)
            *result = 0;
        return TRUE;
    default:
        break;
    }
    bool handled = false;
    const LRESULT r = DispatchStandard(message, wParam, lParam, handled);
    if (handled && result)
        *result = r;
    return handled;
}

LRESULT CWnd::Default() {
    if (m_state->currentMessages.empty())
        return 0;
    // Copied rather than referenced, because DefWindowProc may deliver further messages that
    // change the stack. The original parameters are used, even if the handler altered its own
    // copies.
    const MSG m = m_state->currentMessages.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

const MSG* CWnd::GetCurrentMessage() const {
    // Points into the message stack, so it is good only until the next message is delivered or the
    // current handler returns.
    return m_state->currentMessages.empty() ? nullptr : &m_state->currentMessages.back();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

int CWnd::RunModalLoop(DWORD) {
    // Nested modal loops on one window are refused with -1.
    if (!m_hWnd || m_state->modalLoop)
        return -1;
    const HWND hwnd = m_hWnd;
    int result = -1;
    // EndModalLoop was called before the loop began, for example while the dialog was being set
    // up. The flag is used up and no loop runs, as nothing would be left to end it.
    if (m_state->modalEnded) {
        m_state->modalEnded = false;
        return result;
    }
    QEventLoop loop;
    m_state->modalLoop = &loop;
    m_state->modalResult = &result;
    const UnansweredModalWatch watch([hwnd] { return WindowTexts(hwnd); },
                                     [this, hwnd] {
                                         // Both this and hwnd are captured so that the object is
                                         // touched only while the table still links the two.
                                         if (LookupWindow(hwnd) == this)
                                             EndModalLoop(IDCANCEL);
                                     });
    // The answer comes through modalResult rather than from exec. If the window is destroyed
    // meanwhile, FinishDestroy ends the loop and result stays -1.
    loop.exec(QEventLoop::DialogExec);
    // The window, and this object, may be gone: touch them only if still alive.
    if (LookupWindow(hwnd) == this) {
        m_state->modalLoop = nullptr;
        m_state->modalResult = nullptr;
        m_state->modalEnded = false;
    }
    return result;
}

void CWnd::EndModalLoop(int result) {
    // Set even when no loop is running, so that a RunModalLoop that follows returns at once. If
    // called twice before the loop returns, the later result counts.
    m_state->modalEnded = true;
    if (m_state->modalResult)
        *m_state->modalResult = result;
    if (m_state->modalLoop)
        m_state->modalLoop->exit(result);
}

BOOL CWnd::ContinueModal() const {
    return m_state->modalLoop && !m_state->modalEnded;
}

// --- relations ----------------------------------------------------------------------------------

CWnd* CWnd::GetParent() const {
    if (!m_hWnd)
        return nullptr;
    // For a top-level window the owner is the answer, as in Windows; GetOwner instead prefers the
    // owner and falls back to the parent.
    return LookupWindow((m_state->style & WS_CHILD) ? m_state->parent : m_state->owner);
}

CWnd* CWnd::GetOwner() const {
    return LookupWindow(m_state->owner ? m_state->owner : m_state->parent);
}

void CWnd::SetOwner(CWnd* owner) {
    m_state->owner = owner ? owner->m_hWnd : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
    if (!m_hWnd)
        return nullptr;
    // A top-level window yields itself. If a parent can no longer be found, the highest window
    // reached is returned.
    const CWnd* w = this;
    while (w && (WndAccess::State(const_cast<CWnd*>(w)).style & WS_CHILD)) {
        CWnd* p = LookupWindow(WndAccess::State(const_cast<CWnd*>(w)).parent);
        if (!p)
            break;
        w = p;
    }
    return const_cast<CWnd*>(w);
}

CWnd* CWnd::GetDlgItem(int id) const {
    // Looks at direct children only, not deeper ones. If two share an id, the first in the order
    // of LiveWindows is returned.
    for (HWND h : LiveWindows()) {
        CWnd* c = LookupWindow(h);
        if (c && WndAccess::State(c).parent == m_hWnd && (WndAccess::State(c).style & WS_CHILD) &&
            WndAccess::State(c).id == id)
            return c;
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return m_hWnd ? m_state->id : 0;
}

int CWnd::SetDlgCtrlID(int id) {
    return std::exchange(m_state->id, id);
}

CWnd* CWnd::SetParent(CWnd* parent) {
    if (!m_hWnd || !(m_state->style & WS_CHILD) || !parent || !parent->m_hWnd)
        return nullptr;
    CWnd* old = LookupWindow(m_state->parent);
    // The child's windowRect is kept and now counts from the new parent's client area, so the
    // widget's place is worked out again below.
    m_state->parent = parent->m_hWnd;
    if (m_state->widget) {
        // Qt hides a widget when its parent is set, so visibility is noted first and restored
        // after.
        const bool visible = m_state->widget->isVisible();
        m_state->widget->setParent(WndAccess::State(parent).widget);
        ApplyWidgetGeometry(this);
        if (visible)
            m_state->widget->show();
    }
    return old;
}

// --- state, geometry, text ----------------------------------------------------------------------

BOOL CWnd::ShowWindow(int command) {
    if (!m_hWnd)
        return FALSE;
    const HWND hwnd = m_hWnd;
    WndState& s = *m_state;
    // The return value tells whether the window was visible before, not whether the call worked.
    // WS_VISIBLE is the record of it; the widget follows.
    const BOOL wasVisible = (s.style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (!wasVisible)
            return FALSE;
        Deliver(this, WM_SHOWWINDOW, FALSE, 0);
        if (!IsLiveWindow(hwnd))
            return wasVisible;
        m_state->style &= ~WS_VISIBLE;
        if (m_state->widget)
            m_state->widget->hide();
        return wasVisible;
    }
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
        if (m_state->widget)
            m_state->widget->showMinimized();
        m_state->style |= WS_VISIBLE;
        return wasVisible;
    }
    if (!wasVisible) {
        Deliver(this, WM_SHOWWINDOW, TRUE, 0);
        if (!IsLiveWindow(hwnd))
            return wasVisible;
    }
    WndState& st = *m_state;
    st.style |= WS_VISIBLE;
    const bool maximize = command == SW_SHOWMAXIMIZED;
    if (maximize && !(st.style & WS_CHILD) && !st.maximized) {
        // The rectangle is saved before it is replaced, and maximized is set before Reposition so
        // that WM_SIZE says SIZE_MAXIMIZED. A window that is already maximized skips this, which
        // protects the saved rectangle.
        st.restoreRect = st.windowRect;
        st.maximized = true;
        MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
        ::GetMonitorInfo(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
        // rcWork leaves out the space taken by panels such as the task bar.
        Reposition(this, info.rcWork, true);
        if (!IsLiveWindow(hwnd))
            return wasVisible;
    } else if ((command == SW_RESTORE || command == SW_SHOWNORMAL) && m_state->maximized) {
        // Cleared first, so that the WM_SIZE sent by Reposition says SIZE_RESTORED.
        m_state->maximized = false;
        Reposition(this, m_state->restoreRect, true);
        if (!IsLiveWindow(hwnd))
            return wasVisible;
    }
    if (QWidget* w = m_state->widget) {
        const bool noActivate =
            command == SW_SHOWNOACTIVATE || command == SW_SHOWNA || command == SW_SHOWMINNOACTIVE;
        // Set afresh on each showing, so one SW_SHOWNA does not keep later shows from activating.
        // WS_EX_NOACTIVATE overrides the command.
        w->setAttribute(Qt::WA_ShowWithoutActivating,
                        noActivate || (m_state->exStyle & WS_EX_NOACTIVATE));
        if (w->isMinimized())
            w->showNormal();
        w->show();
        if (!(m_state->style & WS_CHILD) && !noActivate && HasWindowSystem())
            w->raise();
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsZoomed() const {
    return m_hWnd && m_state->maximized;
}

BOOL CWnd::IsIconic() const {
    return m_hWnd && m_state->widget && m_state->widget->isMinimized();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    SetWindowPos(nullptr, x, y, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
    if (rect)
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!m_hWnd)
        return FALSE;
    const HWND hwnd = m_hWnd;
    // The window may correct where it goes, as on Windows.
    // HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and HWND_NOTOPMOST are markers, not objects.
    const auto markerOf = [](const CWnd* w) {
        return reinterpret_cast<HWND>(const_cast<CWnd*>(w));
    };
    // Markers are small numbers cast to pointers, so reading m_hWnd through one would crash; they
    // are passed on as they are.
    const bool afterMarker =
        markerOf(insertAfter) == HWND_TOP || markerOf(insertAfter) == HWND_BOTTOM ||
        markerOf(insertAfter) == HWND_TOPMOST || markerOf(insertAfter) == HWND_NOTOPMOST;
    WINDOWPOS pos{
        hwnd, afterMarker ? markerOf(insertAfter) : (insertAfter ? insertAfter->m_hWnd : nullptr),
        x,    y,
        cx,   cy,
        flags};
    Deliver(this, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!IsLiveWindow(hwnd))
        return FALSE;
    // Read back from pos, since the WM_WINDOWPOSCHANGING handler may have changed them.
    x = pos.x;
    y = pos.y;
    cx = pos.cx;
    cy = pos.cy;
    RECT rect = m_state->windowRect;
    if (!(flags & SWP_NOMOVE)) {
        // Moving keeps the current size and sizing keeps the current corner, so the two flags work
        // independently. A negative width or height becomes 0.
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        rect = RECT{x, y, x + w, y + h};
    }
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + std::max(0, cx);
        rect.bottom = rect.top + std::max(0, cy);
    }
    Reposition(this, rect, (flags & SWP_FRAMECHANGED) != 0);
    if (!IsLiveWindow(hwnd))
        return TRUE;
    if (!(flags & SWP_NOZORDER) && m_state->widget && HasWindowSystem()) {
        // HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and HWND_NOTOPMOST are markers, not objects.
        const CWnd* marker = insertAfter;
        const bool isMarker = marker == reinterpret_cast<const CWnd*>(HWND_TOP) ||
                              marker == reinterpret_cast<const CWnd*>(HWND_BOTTOM) ||
                              marker == reinterpret_cast<const CWnd*>(HWND_TOPMOST) ||
                              marker == reinterpret_cast<const CWnd*>(HWND_NOTOPMOST);
        const HWND after = insertAfter && !isMarker ? insertAfter->m_hWnd : nullptr;
        if (marker == reinterpret_cast<const CWnd*>(HWND_BOTTOM))
            m_state->widget->lower();
        else if ((!isMarker && !after) || marker == reinterpret_cast<const CWnd*>(HWND_TOPMOST) ||
                 marker == reinterpret_cast<const CWnd*>(HWND_TOP))
            m_state->widget->raise();
    }
    // Showing or hiding comes last, when size and layout are settled; if both flags are given,
    // showing wins.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

void CWnd::GetClientRect(LPRECT rect) const {
    ::GetClientRect(m_hWnd, rect);
}
void CWnd::GetWindowRect(LPRECT rect) const {
    ::GetWindowRect(m_hWnd, rect);
}
void CWnd::ClientToScreen(LPPOINT point) const {
    ::ClientToScreen(m_hWnd, point);
}
void CWnd::ScreenToClient(LPPOINT point) const {
    ::ScreenToClient(m_hWnd, point);
}
void CWnd::ClientToScreen(LPRECT rect) const {
    // left and top are treated as one POINT and right and bottom as another, which relies on RECT
    // holding its four fields in that order.
    if (!rect)
        return;
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&rect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&rect->right));
}
void CWnd::ScreenToClient(LPRECT rect) const {
    if (!rect)
        return;
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&rect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&rect->right));
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    if (!m_hWnd)
        return;
    RECT rc{};
    GetWindowRect(&rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    RECT area{};
    CWnd* ref = alternateOwner ? alternateOwner : GetParent();
    const bool child = (m_state->style & WS_CHILD) != 0;
    // A child is centred in its parent's client area, in the same coordinates its position uses; a
    // top-level window is centred in screen coordinates.
    if (child && ref) {
        ref->GetClientRect(&area);
    } else if (ref && ref->IsWindowVisible()) {
        ref->GetWindowRect(&area);
    } else {
        // No visible reference window: the screen's work area.
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    }
    // In an area from 0 to 1920, a window 400 wide goes to (0 + 1920 - 400) / 2 = 760. A window
    // larger than the area sticks out equally on both sides.
    const int x = (area.left + area.right - w) / 2;
    const int y = (area.top + area.bottom - h) / 2;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::SetWindowText(LPCWSTR text) {
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
}

void CWnd::GetWindowText(CString& text) const {
    const int length = GetWindowTextLength();
    // One more than the length for the terminating null, then cut to the count that WM_GETTEXT
    // really returned, so no padding ends up in the string.
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowText(buffer.data(), length + 1);
    buffer.resize(static_cast<size_t>(std::max(0, got)));
    text = CString(std::move(buffer));
}

int CWnd::GetWindowText(LPWSTR buffer, int maxCount) const {
    return static_cast<int>(
        SendMessage(WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int CWnd::GetWindowTextLength() const {
    return static_cast<int>(SendMessage(WM_GETTEXTLENGTH));
}

DWORD CWnd::GetStyle() const {
    return m_hWnd ? m_state->style : 0;
}
DWORD CWnd::GetExStyle() const {
    return m_hWnd ? m_state->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    if (!m_hWnd)
        return FALSE;
    const DWORD old = m_state->style;
    // remove is applied before add, so a bit in both ends up set: 0x6 with remove 0x2 and add 0x1
    // gives 0x5. FALSE also means that nothing changed.
    const DWORD next = (old & ~remove) | add;
    if (old == next)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
    // Non-zero flags lead to a SetWindowPos that neither moves nor sizes. SWP_FRAMECHANGED is the
    // useful one, as it makes Reposition ask for the client area again.
    if (flags)
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    if (!m_hWnd)
        return FALSE;
    const DWORD old = m_state->exStyle;
    const DWORD next = (old & ~remove) | add;
    if (old == next)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(next));
    if (flags)
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::SetLayeredWindowAttributes(COLORREF, BYTE alpha, DWORD flags) {
    // WS_EX_LAYERED must be set beforehand, as in Windows; otherwise the alpha is not even stored.
    if (!m_hWnd || !(m_state->exStyle & WS_EX_LAYERED))
        return FALSE;
    if (flags & LWA_ALPHA) {
        m_state->opacity = alpha;
        rf::mfc::detail::ApplyLayeredOpacity(this);
    }
    return TRUE;
}

// --- painting -----------------------------------------------------------------------------------

void CWnd::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) {
    ::InvalidateRect(m_hWnd, rect, erase);
}
void CWnd::ValidateRect(LPCRECT rect) {
    ::ValidateRect(m_hWnd, rect);
}
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::LockWindowUpdate() {
    // A missing window must not reach the system call, because a null handle there means unlock,
    // which is how UnlockWindowUpdate works.
    return m_hWnd ? ::LockWindowUpdate(m_hWnd) : FALSE;
}
void CWnd::UnlockWindowUpdate() {
    ::LockWindowUpdate(nullptr);
}
BOOL CWnd::RedrawWindow(LPCRECT rect, void* region, UINT flags) {
    return ::RedrawWindow(m_hWnd, rect, static_cast<HRGN>(region), flags);
}

BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL) {
    if (!m_hWnd)
        return FALSE;
    // In client coordinates. The return value says whether anything is waiting to be painted, and
    // rect may be null when that is all the caller wants.
    const QRect b = m_state->invalid.boundingRect();
    if (rect)
        *rect = ToRect(b);
    return !b.isEmpty();
}

int CWnd::GetUpdateRgn(CRgn* region, BOOL erase) {
    return m_hWnd && region ? ::GetUpdateRgn(m_hWnd, *region, erase) : ERROR;
}

CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}
CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}
int CWnd::ReleaseDC(CDC* dc) {
    // Hands back a context obtained from GetDC or GetWindowDC; a null one is ignored and answered
    // with 0.
    return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0;
}

// --- input --------------------------------------------------------------------------------------

CWnd* CWnd::SetFocus() {
    // Returns the window that had the focus before, or null if there was none or it has no CWnd.
    return LookupWindow(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus() {
    return LookupWindow(::GetFocus());
}
CWnd* CWnd::SetCapture() {
    return LookupWindow(::SetCapture(m_hWnd));
}
CWnd* CWnd::GetCapture() {
    return LookupWindow(::GetCapture());
}
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void* timerProc) {
    // 0 means failure. Without a window nothing is started, since a null handle would ask for a
    // timer that belongs to no window.
    return m_hWnd ? ::SetTimer(m_hWnd, id, elapseMs, timerProc) : 0;
}
BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}
