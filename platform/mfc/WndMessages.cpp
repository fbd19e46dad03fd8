// CWnd's dispatch of the standard messages to its handlers, and the default window procedure.
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/MenuBar.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/MoveSizeLoop.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"

#include <QWindow>
#include <cstring>

using namespace rf::mfc::detail;

namespace {

// The macros sign-extend each 16-bit half, so points left of or above the origin survive: a low
// word of 0xFFF6 gives x = -10, where LOWORD would give 65526.
CPoint PointOf(LPARAM lp) {
    return CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
}
UINT Flags(WPARAM wp) {
    return static_cast<UINT>(wp);
}
UINT RepeatCount(LPARAM lp) {
    return static_cast<UINT>(lp & 0xFFFF);
}
// The shift is done on the unsigned type and then masked, so the upper half of a 64-bit LPARAM
// cannot leak in. For 0xC01E0001 this gives 0xC01E, while RepeatCount gives 1.
UINT KeyFlagsOf(LPARAM lp) {
    return static_cast<UINT>((static_cast<DWORD_PTR>(lp) >> 16) & 0xFFFF);
}

// The frame a window gets from its styles when it does not answer WM_NCCALCSIZE itself.
RECT DefaultClient(DWORD style, DWORD exStyle, bool menuBar, RECT rc) {
    // A sizing frame takes precedence, so a window with both WS_THICKFRAME and WS_BORDER is inset
    // once, by the wider value.
    int border = 0;
    if (style & WS_THICKFRAME)
        border = GetSystemMetrics(SM_CXSIZEFRAME);
    else if (style & (WS_BORDER | WS_DLGFRAME))
        border = 1;
    rc.left += border;
    rc.right -= border;
    rc.bottom -= border;
    rc.top += border;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set. A plain
    // WS_BORDER window must not get a title band.
    if ((style & WS_CAPTION) == WS_CAPTION)
        rc.top += GetSystemMetrics(SM_CYCAPTION);
    if (menuBar)
        rc.top += GetSystemMetrics(SM_CYMENU);
    if (exStyle & WS_EX_CLIENTEDGE)
        rc.left += 2, rc.top += 2, rc.right -= 2, rc.bottom -= 2;
    // A window smaller than its frame gets an empty client area, not an inverted one: with a
    // border of 4, a span of 0 to 5 becomes 4 to 1 and is then clamped to 4 to 4.
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    return rc;
}

// Hit codes that are not sizing edges give an empty set, which the WM_NCLBUTTONDOWN default takes
// as "nothing to resize".
Qt::Edges EdgesOf(LRESULT hit) {
    switch (hit) {
    case HTLEFT:
        return Qt::LeftEdge;
    case HTRIGHT:
        return Qt::RightEdge;
    case HTTOP:
        return Qt::TopEdge;
    case HTBOTTOM:
        return Qt::BottomEdge;
    case HTTOPLEFT:
        return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT:
        return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

// A child's widget leads to its top-level widget, since that is the one the window system moves
// and sizes. The result is null without a widget, or while the top-level one has no native window
// yet, so callers must test it.
QWindow* NativeWindowOf(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    if (!s.widget)
        return nullptr;
    QWidget* top = s.widget->window();
    return top ? top->windowHandle() : nullptr;
}

} // namespace

// Unpacks wParam and lParam into the typed arguments of the matching handler. The result alone
// cannot tell "handled, answer 0" from "not a standard message", so that is reported through
// handled, which only the default branch sets to false.
LRESULT CWnd::DispatchStandard(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (message) {
    case WM_NCCREATE:
        return OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_CREATE:
        return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    // PostNcDestroy runs inside this handler and an override may delete the object there, so no
    // member may be touched after the call.
    case WM_NCDESTROY:
        OnNcDestroy();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    case WM_SIZE:
        // Sizes are unsigned words, while WM_MOVE below needs the signed macros because a position
        // can be negative.
        OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)),
               HIWORD(static_cast<DWORD_PTR>(lParam)));
        return 0;
    case WM_MOVE:
        OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_MOVING:
        // lParam points at the rectangle being dragged. The handler corrects it in place, and TRUE
        // tells the sender that the message was processed.
        OnMoving(static_cast<UINT>(wParam), reinterpret_cast<LPRECT>(lParam));
        return TRUE;
    case WM_SIZING:
        OnSizing(static_cast<UINT>(wParam), reinterpret_cast<LPRECT>(lParam));
        return TRUE;
    case WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        return 0;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_MBUTTONDOWN:
        OnMButtonDown(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_MBUTTONUP:
        OnMButtonUp(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_MOUSEWHEEL:
        // The low word holds the key flags and the high word the signed wheel delta, so Flags()
        // would mix the two. The point is in screen coordinates, unlike that of the button
        // messages above.
        return OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), PointOf(lParam));
    case WM_MOUSEHOVER:
        OnMouseHover(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        // The four messages differ only in the kind of control, which the single OnCtlColor
        // handler receives as a CTLCOLOR_ code.
        const UINT kind = message == WM_CTLCOLOREDIT      ? CTLCOLOR_EDIT
                          : message == WM_CTLCOLORLISTBOX ? CTLCOLOR_LISTBOX
                          : message == WM_CTLCOLORBTN     ? CTLCOLOR_BTN
                                                          : CTLCOLOR_STATIC;
        // wParam is the DC to set colours on and lParam the control asking. The brush travels back
        // as the message result.
        return reinterpret_cast<LRESULT>(
            OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                       CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), kind));
    }
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam), RepeatCount(lParam), KeyFlagsOf(lParam));
        return 0;
    case WM_KEYUP:
        OnKeyUp(static_cast<UINT>(wParam), RepeatCount(lParam), KeyFlagsOf(lParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), RepeatCount(lParam), KeyFlagsOf(lParam));
        return 0;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(static_cast<UINT>(wParam), RepeatCount(lParam), KeyFlagsOf(lParam));
        return 0;
    case WM_SYSKEYUP:
        OnSysKeyUp(static_cast<UINT>(wParam), RepeatCount(lParam), KeyFlagsOf(lParam));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_SETCURSOR:
        return OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                           LOWORD(static_cast<DWORD_PTR>(lParam)),
                           HIWORD(static_cast<DWORD_PTR>(lParam)));
    case WM_CONTEXTMENU:
        OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), PointOf(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        // The window gaining the capture comes in lParam, whereas the focus messages carry the
        // other window in wParam.
        OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
        return 0;
    case WM_CANCELMODE:
        OnCancelMode();
        return 0;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_NCCALCSIZE:
        // With wParam FALSE, lParam really points at a single RECT, so a handler must check its
        // first argument before using any NCCALCSIZE_PARAMS member beyond the first rectangle.
        OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        return 0;
    case WM_NCPAINT:
        OnNcPaint();
        return 0;
    case WM_NCHITTEST:
        return OnNcHitTest(PointOf(lParam));
    case WM_NCACTIVATE:
        return OnNcActivate(static_cast<BOOL>(wParam));
    case WM_NCMOUSEMOVE:
        // For the non-client mouse messages wParam is a hit code such as HTCAPTION, not key flags,
        // and the point is in screen coordinates.
        OnNcMouseMove(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_NCLBUTTONDOWN:
        OnNcLButtonDown(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_NCLBUTTONUP:
        OnNcLButtonUp(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_NCLBUTTONDBLCLK:
        OnNcLButtonDblClk(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_NCRBUTTONDOWN:
        OnNcRButtonDown(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_NCRBUTTONUP:
        OnNcRButtonUp(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_NCMOUSEHOVER:
        OnNcMouseHover(Flags(wParam), PointOf(lParam));
        return 0;
    case WM_NCMOUSELEAVE:
        OnNcMouseLeave();
        return 0;
    default:
        handled = false;
        return 0;
    }
}

// Gives the built-in answer to a message, working mostly on the WndState of this window. Several
// cases send a further message instead of acting directly, so that handlers for that message still
// get their say. Messages not listed return 0.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a handle there is no window to act on, so a message arriving before creation or
    // after destruction is answered with 0.
    if (!m_hWnd)
        return 0;
    WndState& s = WndAccess::State(this);
    switch (message) {
    // Zero would make window creation fail, so the default has to agree.
    case WM_NCCREATE:
        return TRUE;
    case WM_NCACTIVATE:
        return TRUE;
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        // A null pointer clears the text; constructing a string from it directly would be
        // undefined behaviour.
        s.text = text ? text : L"";
        // Only a top-level window has a title for the window system to show. A child's text lives
        // in the state alone.
        if (s.widget && !(s.style & WS_CHILD))
            s.widget->setWindowTitle(QString::fromStdWString(s.text));
        // WM_NCPAINT draws s.text in the title band, so a new text leaves the painted frame out of
        // date.
        s.framePending = true;
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        const auto size = static_cast<size_t>(wParam);
        // A zero size leaves no room even for the terminator, and size - 1 below would wrap to a
        // huge count.
        if (!buffer || size == 0)
            return 0;
        // One place is kept for the terminator: a text of 10 characters read into a buffer of 8
        // copies 7, ends at index 7 and returns 7.
        const size_t n = std::min(size - 1, s.text.size());
        std::wmemcpy(buffer, s.text.data(), n);
        buffer[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        // The terminator is not counted, so a caller must allocate one more than this for
        // WM_GETTEXT.
        return static_cast<LRESULT>(s.text.size());
    case WM_SETFONT:
        // Just the handle is stored, with no copy of the font, so the font has to outlive its use
        // by this window.
        s.font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            Invalidate();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s.font);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        // The system's look: window colours for entry fields, button face for the rest.
        const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
        const HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
        // System colour brushes belong to the system, so the receiver must not delete this one.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_PAINT: {
        // Nothing is drawn, but the pair still has to run: BeginPaint validates the update region,
        // and an invalid region would keep asking for WM_PAINT.
        PAINTSTRUCT ps{};
        ::BeginPaint(m_hWnd, &ps);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Zero reports that the background was not erased, which leaves it to the painting code.
        if (!s.classBackground)
            return 0;
        RECT rc{};
        GetClientRect(&rc);
        ::FillRect(reinterpret_cast<HDC>(wParam), &rc, s.classBackground);
        return 1;
    }
    case WM_NCCALCSIZE: {
        // Both forms turn a window rectangle into the client rectangle in place. With wParam set
        // it is the first of the three in the structure, otherwise lParam is the rectangle itself.
        if (wParam) {
            auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
            if (params)
                params->rgrc[0] =
                    DefaultClient(s.style, s.exStyle, HasMenuBar(this), params->rgrc[0]);
        } else if (auto* rc = reinterpret_cast<RECT*>(lParam)) {
            *rc = DefaultClient(s.style, s.exStyle, HasMenuBar(this), *rc);
        }
        return 0;
    }
    case WM_NCPAINT: {
        // A plain frame: the border and title band in the button-face colour, the title text.
        HDC dc = ::GetWindowDC(m_hWnd);
        // A window DC has its origin at the window's top left corner, so the rectangle starts at
        // 0,0 and takes only its size from windowRect.
        RECT whole{0, 0, s.windowRect.right - s.windowRect.left,
                   s.windowRect.bottom - s.windowRect.top};
        CDC* cdc = CDC::FromHandle(dc);
        // The client area is cut out of the clip region first; otherwise the fill below would
        // paint over the window's contents.
        cdc->ExcludeClipRect(&s.clientArea);
        ::FillRect(dc, &whole, ::GetSysColorBrush(COLOR_BTNFACE));
        // A thin border of its own shows as a line, as a bordered field's does on Windows.
        if ((s.style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)) == WS_BORDER)
            ::FrameRect(dc, &whole, ::GetSysColorBrush(COLOR_BTNSHADOW));
        // A window whose own WM_NCCALCSIZE answer leaves no space above the client area has no
        // band to draw a title in, whatever its style.
        if ((s.style & WS_CAPTION) == WS_CAPTION && s.clientArea.top > 0) {
            RECT title{s.clientArea.left + 4, 0, s.clientArea.right, s.clientArea.top};
            cdc->SetBkMode(TRANSPARENT);
            cdc->SelectStockObject(DEFAULT_GUI_FONT);
            // The title is centred vertically, so its rectangle must end where the menu bar begins
            // or the text would slip down into the bar.
            if (HasMenuBar(this))
                title.bottom = MenuBarRect(this).top;
            cdc->DrawText(s.text.c_str(), -1, &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        // The bar comes after the fill, which would otherwise erase it.
        PaintMenuBar(this, cdc);
        ::ReleaseDC(m_hWnd, dc);
        return 0;
    }
    case WM_NCHITTEST: {
        // Client area, then the sizing band, then the title band; the rest is border.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT window{};
        ::GetWindowRect(m_hWnd, &window);
        if (!::PtInRect(&window, pt))
            return HTNOWHERE;
        // The client area and the menu bar are kept relative to the window's corner, so the screen
        // point is shifted to match before any further test.
        const POINT local{pt.x - window.left, pt.y - window.top};
        if (::PtInRect(&s.clientArea, local))
            return HTCLIENT;
        const int w = window.right - window.left, h = window.bottom - window.top;
        if ((s.style & WS_THICKFRAME) && !s.maximized) {
            // The band is at least the system frame, and up to 8 pixels where the window leaves a
            // wider margin on the left. With a frame of 4, a margin of 20 gives 8 and a margin of
            // 2 gives 4.
            const int band = std::max<int>(GetSystemMetrics(SM_CXSIZEFRAME),
                                           std::min<int>(s.clientArea.left, 8));
            // Corners reach further along an edge than the band is deep, which makes them easier
            // to grab. With a band of 4 and a corner of 20, the point 15,2 is HTTOPLEFT, not
            // HTTOP, so corners must be tested before plain edges.
            const int corner = GetSystemMetrics(SM_CYCAPTION);
            const bool left = local.x < band, right = local.x >= w - band;
            const bool top = local.y < band, bottom = local.y >= h - band;
            const bool nearLeft = local.x < corner, nearRight = local.x >= w - corner;
            const bool nearTop = local.y < corner, nearBottom = local.y >= h - corner;
            if ((top && nearLeft) || (left && nearTop))
                return HTTOPLEFT;
            if ((top && nearRight) || (right && nearTop))
                return HTTOPRIGHT;
            if ((bottom && nearLeft) || (left && nearBottom))
                return HTBOTTOMLEFT;
            if ((bottom && nearRight) || (right && nearBottom))
                return HTBOTTOMRIGHT;
            if (left)
                return HTLEFT;
            if (right)
                return HTRIGHT;
            if (top)
                return HTTOP;
            if (bottom)
                return HTBOTTOM;
        }
        // The sizing band has been tested already, so it wins where it overlaps the menu bar.
        if (const RECT bar = MenuBarRect(this); ::PtInRect(&bar, local))
            return HTMENU;
        // Whatever remains above the client area and within its width acts as the title band, with
        // no look at WS_CAPTION.
        if (local.y < s.clientArea.top && local.x >= s.clientArea.left &&
            local.x < s.clientArea.right)
            return HTCAPTION;
        return HTBORDER;
    }
    case WM_NCLBUTTONDOWN: {
        // Moving and sizing are the window system's, started from the hit code, unless the
        // window corrects the dragged rectangle: then the layer drags it.
        if (s.style & WS_CHILD)
            return 0;
        if (wParam == static_cast<WPARAM>(HTMENU)) {
            RECT window{};
            ::GetWindowRect(m_hWnd, &window);
            // The message carries a screen point, while the menu bar is laid out relative to the
            // window's corner.
            const CPoint at = PointOf(lParam);
            OpenMenuBarTitle(this,
                             MenuBarTitleAt(this, POINT{at.x - window.left, at.y - window.top}));
            return 0;
        }
        // This precedes the native window lookup because the layer's own loop works from the hit
        // code and cursor position alone.
        if (WantsOwnMoveSizeLoop(this)) {
            StartMoveSizeLoop(this, static_cast<LRESULT>(wParam), LastCursorPos());
            return 0;
        }
        QWindow* native = NativeWindowOf(this);
        if (!native)
            return 0;
        // Where the window system cannot drag a window itself (no window manager, the
        // offscreen platform), the layer's own loop does.
        const LRESULT hit = static_cast<LRESULT>(wParam);
        // Codes that are neither the caption nor an edge, such as HTBORDER, give no edges and
        // start nothing.
        if (hit == HTCAPTION) {
            if (!native->startSystemMove())
                StartMoveSizeLoop(this, hit, LastCursorPos());
        } else if (const Qt::Edges edges = EdgesOf(hit); edges) {
            if (!native->startSystemResize(edges))
                StartMoveSizeLoop(this, hit, LastCursorPos());
        }
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        // A double click on the title toggles between maximized and restored, but only for windows
        // that offer a maximize box.
        if (wParam == static_cast<WPARAM>(HTCAPTION) && (s.style & WS_MAXIMIZEBOX))
            ShowWindow(s.maximized ? SW_RESTORE : SW_SHOWMAXIMIZED);
        return 0;
    // TRUE means the cursor has been settled. A parent that falls through to this same code
    // returns FALSE, so the child goes on to set its own cursor afterwards.
    case WM_SETCURSOR: {
        // The parent has the first say for its children.
        if ((s.style & WS_CHILD))
            if (CWnd* parent = GetParent())
                if (parent->SendMessage(WM_SETCURSOR, wParam, lParam))
                    return TRUE;
        // Hit codes are signed: HTERROR is -2 and would read as 65534 without the SHORT cast.
        const LRESULT hit = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        switch (hit) {
        case HTCLIENT:
            // Without a class cursor the current one stays, so a cursor set elsewhere is not
            // overwritten.
            if (s.classCursor)
                ::SetCursor(s.classCursor);
            break;
        case HTLEFT:
        case HTRIGHT:
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
            break;
        case HTTOP:
        case HTBOTTOM:
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
            break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENWSE));
            break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENESW));
            break;
        default:
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
            break;
        }
        return FALSE;
    }
    case WM_RBUTTONUP: {
        // WM_CONTEXTMENU carries screen coordinates, so the client point is converted. The WORD
        // casts keep the low 16 bits, from which PointOf recovers negative values: -10 is packed
        // as 0xFFF6 and read back as -10.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(m_hWnd, &pt);
        return SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd),
                           MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    }
    case WM_NCRBUTTONUP:
        // Non-client messages already hold a screen point, so lParam passes through unchanged.
        return SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), lParam);
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // Unhandled, these travel up to the parent.
        if (s.style & WS_CHILD)
            if (CWnd* parent = GetParent())
                return parent->SendMessage(message, wParam, lParam);
        return 0;
    case WM_CLOSE:
        // The object may be deleted during this call by a PostNcDestroy override, so the state
        // must not be used after it.
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off: 0xF012
        // is matched as SC_MOVE, 0xF010.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Going through WM_CLOSE rather than DestroyWindow lets an OnClose handler keep the
            // window open.
            return SendMessage(WM_CLOSE);
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(SW_SHOWMAXIMIZED);
            return 0;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            return 0;
        case SC_MOVE:
            if (QWindow* native = NativeWindowOf(this))
                native->startSystemMove();
            return 0;
        case SC_SIZE:
            // The command names no edge to drag, so the bottom right corner is used, which leaves
            // the window's top left in place.
            if (QWindow* native = NativeWindowOf(this))
                native->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            return 0;
        default:
            return 0;
        }
    case WM_SYSKEYDOWN:
        // Alt+F4 takes the same path as the close command, through SC_CLOSE and then WM_CLOSE. A
        // child window ignores it.
        if (wParam == 0x73 /* VK_F4 */ && !(s.style & WS_CHILD))
            return SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_GETMINMAXINFO:
        return 0;
    default:
        return 0;
    }
}

// --- default handlers
// -----------------------------------------------------------------------------

BOOL CWnd::OnNcCreate(LPCREATESTRUCT) {
    // These handlers leave their parameters unnamed because Default() takes none. An override that
    // passes changed values to the base handler therefore does not alter what the default
    // processing sees.
    return static_cast<BOOL>(Default());
}
int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    Default();
    // The order matters: default processing comes first, then the layer finishes with the window,
    // and PostNcDestroy comes last because an override may delete the object there.
    WndAccess::Finish(this);
    PostNcDestroy();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnMoving(UINT, LPRECT) {
    Default();
}
void CWnd::OnSizing(UINT, LPRECT) {
    Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnClose() {
    // The default destroys the window, so an override that does not call this keeps it open.
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnEnable(BOOL) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    // The default turns the release into WM_CONTEXTMENU, so an override that skips it also
    // suppresses the context menu.
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnMouseHover(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseLeave() {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnContextMenu(CWnd*, CPoint) {
    Default();
}
HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // The control is asked first, so it can colour itself without its parent knowing about it. The
    // check against this keeps a window from being treated as its own child control. A null brush
    // means no opinion, and the default colours apply.
    if (wnd && wnd != this)
        if (HBRUSH brush = wnd->CtlColor(dc, ctlColor))
            return brush;
    return reinterpret_cast<HBRUSH>(Default());
}
HBRUSH CWnd::CtlColor(CDC*, UINT) {
    return nullptr;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    // Sent as a message so that a window with its own WM_SETFONT handling sees it. A null font
    // clears the stored handle, and redraw lands in the low word, where the default looks for it.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr),
                MAKELPARAM(redraw, 0));
}

CFont* CWnd::GetFont() const {
    // Asked by message too, so a control that keeps its font elsewhere can answer. Null means no
    // font has been set.
    const auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    return font ? CFont::FromHandle(font) : nullptr;
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}
void CWnd::OnCancelMode() {
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
    Default();
}
void CWnd::OnNcPaint() {
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}
BOOL CWnd::OnNcActivate(BOOL) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnNcMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnNcLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnNcLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnNcLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnNcRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnNcRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnNcMouseHover(UINT, CPoint) {
    Default();
}
void CWnd::OnNcMouseLeave() {
    Default();
}
