/*
 * Implements a scroll bar control that does its own layout, hit testing and input and leaves the
 * drawing to DrawScrollBar. Scroll-bar messages set range, page and position; Normalize then
 * clamps them and RecalcRects turns them into rectangles for arrows, channels and thumb, in that
 * order. Mouse, keyboard, wheel and menu input become WM_HSCROLL or WM_VSCROLL notifications to
 * the parent. Input does not change the position itself: the parent has to answer with SBM_SETPOS
 * or SBM_SETSCROLLINFO, or the thumb returns to its old place after a drag.
 */
#include "controls/XeScrollBarBase.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr LPCWSTR kClassName = L"XeScrollBarWndClass";

// Truncates and moves one away from zero only when the dropped fraction exceeds one half.
int RoundHalfTowardZero(double value) {
    // The cast drops the fraction: 2.5 gives 2, 2.6 gives 3 and -2.6 gives -3.
    int whole = static_cast<int>(value);
    const double rest = value - whole;
    if (rest > 0.5)
        ++whole;
    else if (rest < -0.5)
        --whole;
    return whole;
}

void RegisterScrollBarClass() {
    WNDCLASS wc{};
    const HINSTANCE instance = AfxGetInstanceHandle();
    if (GetClassInfo(instance, kClassName, &wc))
        return;
    wc = WNDCLASS{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = nullptr;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // With no class brush nothing clears the window before painting, so the drawing has to cover
    // the whole client area.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kClassName;
    if (!RegisterClass(&wc)) {
        LogError("controls", "register scroll-bar class: the name was refused");
        // Create therefore has two ways to fail: this exception for the class, and FALSE for the
        // window.
        AfxThrowResourceException();
    }
}

} // namespace

BOOL CXeScrollBarBase::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    RegisterScrollBarClass();
    // These fields are set before the window exists because messages sent during creation, such as
    // WM_SIZE, already lead to RecalcRects, which reads them.
    m_horizontal = (style & SBS_VERT) ? 0 : 1;
    m_enabled = (style & WS_DISABLED) ? 0 : 1;
    m_notifyTarget = parent;
    m_notifyHwnd = parent ? parent->GetSafeHwnd() : nullptr;
    if (!CWnd::Create(kClassName, L"", style, rect, parent, id)) {
        LogError("controls", "create scroll bar %u: the window was refused", id);
        return FALSE;
    }
    RecalcRects();
    return TRUE;
}

// Draws nothing here; a derived class overrides it and paints from the rectangles and the zone
// state.
void CXeScrollBarBase::DrawScrollBar(CDC*) {}

// --- geometry ---------------------------------------------------------------------------------

void CXeScrollBarBase::RecalcRects() {
    if (GetSafeHwnd())
        GetClientRect(&m_clientRect);
    m_thumbRect.SetRectEmpty();
    // Work in (along, across) and map back, so that one layout serves both orientations.
    const int start = m_horizontal ? m_clientRect.left : m_clientRect.top;
    const int end = m_horizontal ? m_clientRect.right : m_clientRect.bottom;
    const int across0 = m_horizontal ? m_clientRect.top : m_clientRect.left;
    const int across1 = m_horizontal ? m_clientRect.bottom : m_clientRect.right;
    const int length = end - start;
    auto make = [&](int a0, int a1) {
        return m_horizontal ? CRect(a0, across0, a1, across1) : CRect(across0, a0, across1, a1);
    };
    // Without a set arrow size the arrows are square, as long as the bar is thick.
    int arrow = m_arrowSize > 0 ? m_arrowSize : across1 - across0;
    // A bar too short for both arrows splits its length between them: at length 20 and arrow 17
    // each gets 10, and no channel is left.
    if (length < 2 * arrow)
        arrow = length / 2;
    m_arrow1Rect = make(start, start + arrow);
    m_arrow2Rect = make(end - arrow, end);
    const int channelStart = start + arrow;
    const int channelEnd = end - arrow;
    const int n = channelEnd - channelStart;
    int offset = 0;
    int size = 0;
    if (!CalcThumb(n, offset, size)) {
        // Without a thumb the whole channel becomes the first one, and the empty second one can
        // never be hit.
        m_channel1Rect = make(channelStart, channelEnd);
        m_channel2Rect.SetRectEmpty();
        return;
    }
    m_thumbRect = make(channelStart + offset, channelStart + offset + size);
    m_channel1Rect = make(channelStart, channelStart + offset);
    m_channel2Rect = make(channelStart + offset + size, channelEnd);
}

// Finds the thumb's offset and size within a channel of n pixels. For n 200, range 0 to 99, page
// 10 and position 50, a unit is 2 pixels, the offset 100 and the size 20. False means no thumb:
// the bar is disabled or the channel is no longer than the smallest thumb.
bool CXeScrollBarBase::CalcThumb(int n, int& offset, int& size) {
    if (m_minThumbSize >= n || !m_enabled)
        return false;
    // Both ends of the range count, hence the 1, which also keeps the divisor above zero when
    // minimum and maximum are equal.
    m_pixelsPerUnit = static_cast<double>(n) / (std::abs(m_maximum - m_minimum) + 1.0);
    offset = RoundHalfTowardZero((m_position - m_minimum) * m_pixelsPerUnit);
    size = RoundHalfTowardZero(m_page * m_pixelsPerUnit);
    if (size < m_minThumbSize) {
        // Enlarging the thumb shortens its travel, so the offset shrinks in proportion. With a
        // smallest size of 30 in the example above, 10 / 200 x 100 takes 5 off, giving 95.
        offset -= RoundHalfTowardZero(static_cast<double>(m_minThumbSize - size) / n * offset);
        size = m_minThumbSize;
    }
    // Rounding can still push the thumb past the end: position 90 in that example gives 171, which
    // is cut to 170.
    offset = std::max(0, std::min(n - size, offset));
    if (offset + size > n)
        size = n - offset;
    return true;
}

// Neighbouring zones share an edge without overlapping, since PtInRect leaves out the right and
// bottom edges.
int CXeScrollBarBase::ZoneAt(CPoint point) const {
    if (!m_clientRect.PtInRect(point))
        return ZoneNone;
    if (m_thumbRect.PtInRect(point))
        return ZoneThumb;
    if (m_arrow1Rect.PtInRect(point))
        return ZoneArrow1;
    if (m_arrow2Rect.PtInRect(point))
        return ZoneArrow2;
    if (m_channel1Rect.PtInRect(point))
        return ZoneChannel1;
    if (m_channel2Rect.PtInRect(point))
        return ZoneChannel2;
    return ZoneNone;
}

// --- range and position -----------------------------------------------------------------------

int CXeScrollBarBase::Normalize() {
    // The order matters: the page is limited by the corrected range, the last position by the
    // page, and the position by both. Range 0 to 99 with page 10 ends at position 90, where the
    // last page is fully in view.
    m_maximum = std::max(m_maximum, m_minimum);
    m_page = std::min(m_page, std::abs(m_maximum - m_minimum) + 1);
    m_maxPosition = m_page == 0 ? m_maximum : m_maximum + 1 - m_page;
    const int old = m_position;
    m_position = std::max(m_minimum, std::min(m_position, m_maxPosition));
    // Gives the position from before the clamping if it had to move, otherwise 0; the range
    // messages return this to their sender.
    return m_position != old ? old : 0;
}

void CXeScrollBarBase::SetBarEnabled(bool enable) {
    m_enabled = enable ? 1 : 0;
    // EnableWindow leads back to OnEnable, which lays out and repaints; the comparison skips that
    // when the window already agrees.
    if (GetSafeHwnd() && (IsWindowEnabled() ? 1 : 0) != m_enabled)
        EnableWindow(enable);
}

LRESULT CXeScrollBarBase::OnSetScrollInfo(BOOL redraw, const SCROLLINFO* info) {
    // A structure of another size is refused before any other field is read.
    if (!info || info->cbSize != sizeof(SCROLLINFO))
        return 0;
    if (info->fMask & SIF_PAGE)
        m_page = static_cast<int>(info->nPage);
    if (info->fMask & SIF_RANGE) {
        m_minimum = info->nMin;
        m_maximum = info->nMax;
    }
    if (info->fMask & SIF_POS)
        m_position = info->nPos;
    if (info->fMask & SIF_DISABLENOSCROLL) {
        // Disabled only when no step is left: the page covers the whole range.
        const bool noScroll = m_page > m_maximum - m_minimum;
        // With range 0 to 99, page 99 still leaves one step, as 99 > 99 is false; page 100 leaves
        // none.
        if (noScroll) {
            // Remembers that the bar disabled itself, so that a later range or position can enable
            // it again.
            m_autoDisabled = 1;
            SetBarEnabled(false);
        } else {
            SetBarEnabled(true);
        }
    } else if (m_autoDisabled && !m_enabled) {
        m_autoDisabled = 0;
        SetBarEnabled(true);
    }
    // The layout reads the clamped page and position, so Normalize has to run first.
    Normalize();
    RecalcRects();
    if (redraw && GetSafeHwnd()) {
        Invalidate();
        UpdateWindow();
    }
    return m_position;
}

LRESULT CXeScrollBarBase::OnGetScrollBarInfo(SCROLLBARINFO* info) const {
    if (!info || info->cbSize != sizeof(SCROLLBARINFO))
        return 0;
    CRect screen = m_clientRect;
    ClientToScreen(&screen);
    info->rcScrollBar = screen;
    info->dxyLineButton = m_horizontal ? m_arrow1Rect.Width() : m_arrow1Rect.Height();
    info->xyThumbTop = m_horizontal ? m_thumbRect.left : m_thumbRect.top;
    info->xyThumbBottom = m_horizontal ? m_thumbRect.right : m_thumbRect.bottom;
    const DWORD unavailable = m_enabled ? 0 : STATE_SYSTEM_UNAVAILABLE;
    info->rgstate[0] = unavailable;
    // The order is fixed by SCROLLBARINFO: rgstate[0] is the bar itself and entries 1 to 5 run
    // from the first arrow to the last. Arrows are never reported invisible, even when their
    // rectangle is empty.
    const struct {
        int zone;
        const CRect* rect;
        bool mayHide;
    } parts[] = {{ZoneArrow1, &m_arrow1Rect, false},
                 {ZoneChannel1, &m_channel1Rect, true},
                 {ZoneThumb, &m_thumbRect, true},
                 {ZoneChannel2, &m_channel2Rect, true},
                 {ZoneArrow2, &m_arrow2Rect, false}};
    for (int i = 0; i < 5; ++i) {
        DWORD state = unavailable;
        if (parts[i].mayHide && parts[i].rect->IsRectEmpty())
            state |= STATE_SYSTEM_INVISIBLE;
        if (m_pressedZone == parts[i].zone)
            state |= STATE_SYSTEM_PRESSED;
        info->rgstate[i + 1] = state;
    }
    return 1;
}

LRESULT CXeScrollBarBase::OnGetDlgCode(const MSG* msg) const {
    const bool tabStop = (GetStyle() & WS_TABSTOP) != 0;
    if (!msg)
        return tabStop ? DLGC_WANTTAB : DLGC_STATIC;
    LRESULT code = 0;
    // Tab is left out so that the dialog can still use it to move the focus.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam != VK_TAB) {
        const WPARAM key = msg->wParam;
        const bool ownArrow =
            m_horizontal ? (key == VK_LEFT || key == VK_RIGHT) : (key == VK_UP || key == VK_DOWN);
        // Without WS_TABSTOP the bar claims just the arrow keys along its own direction.
        if (tabStop || ownArrow)
            code |= DLGC_WANTMESSAGE;
    }
    return code;
}

LRESULT CXeScrollBarBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case SBM_SETPOS: {
        const int previous = m_position;
        m_position = static_cast<int>(wParam);
        if (m_autoDisabled && !m_enabled) {
            m_autoDisabled = 0;
            SetBarEnabled(true);
        }
        Normalize();
        RecalcRects();
        if (lParam)
            Invalidate();
        return previous;
    }
    case SBM_GETPOS:
        return m_position;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        m_minimum = static_cast<int>(wParam);
        m_maximum = static_cast<int>(lParam);
        const LRESULT moved = Normalize();
        if (m_autoDisabled && !m_enabled) {
            m_autoDisabled = 0;
            SetBarEnabled(true);
        }
        RecalcRects();
        if (message == SBM_SETRANGEREDRAW)
            Invalidate();
        return moved;
    }
    case SBM_GETRANGE:
        // Either pointer may be null if the caller wants only one end.
        if (wParam)
            *reinterpret_cast<int*>(wParam) = m_minimum;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = m_maximum;
        return 0;
    case SBM_ENABLE_ARROWS:
        // There is one enabled flag for the whole bar, so disabling either arrow disables all of
        // it.
        SetBarEnabled((wParam & ESB_DISABLE_BOTH) == 0);
        RecalcRects();
        Invalidate();
        return TRUE;
    case SBM_SETSCROLLINFO:
        return OnSetScrollInfo(static_cast<BOOL>(wParam),
                               reinterpret_cast<const SCROLLINFO*>(lParam));
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info || info->cbSize != sizeof(SCROLLINFO))
            return 0;
        // All fields are filled whatever fMask asks for.
        info->nMin = m_minimum;
        info->nMax = m_maximum;
        info->nPage = static_cast<UINT>(m_page);
        info->nPos = m_position;
        info->nTrackPos = m_trackPosition;
        return 1;
    }
    case SBM_GETSCROLLBARINFO:
        return OnGetScrollBarInfo(reinterpret_cast<SCROLLBARINFO*>(lParam));
    case WM_GETDLGCODE:
        return OnGetDlgCode(reinterpret_cast<const MSG*>(lParam));
    default:
        break;
    }
    return CScrollBar::WindowProc(message, wParam, lParam);
}

// --- notifications ----------------------------------------------------------------------------

void CXeScrollBarBase::Notify(WORD code, int position) {
    // The handle was stored at creation and its window may be gone by now.
    if (!m_notifyHwnd || !::IsWindow(m_notifyHwnd))
        return;
    const UINT message = m_horizontal ? WM_HSCROLL : WM_VSCROLL;
    // The message has 16 bits for the position, so 70000 arrives as 4464. A parent with larger
    // ranges reads the full value from nTrackPos through SBM_GETSCROLLINFO.
    const WPARAM wParam = MAKEWPARAM(code, (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
                                               ? static_cast<WORD>(position)
                                               : 0);
    const LPARAM lParam = reinterpret_cast<LPARAM>(GetSafeHwnd());
    // Steps are sent, so the parent has handled them before this returns and the next hit test
    // sees any new layout. Thumb and end codes are posted; being queued, SB_ENDSCROLL stays behind
    // the thumb messages posted before it.
    if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK || code == SB_ENDSCROLL)
        ::PostMessage(m_notifyHwnd, message, wParam, lParam);
    else
        ::SendMessage(m_notifyHwnd, message, wParam, lParam);
}

// The vertical codes serve both directions, because SB_LINELEFT, SB_PAGELEFT and their partners
// have the same values. The thumb and the outside have no code and give -1.
int CXeScrollBarBase::CodeOfZone(int zone) {
    switch (zone) {
    case ZoneArrow1:
        return SB_LINEUP;
    case ZoneArrow2:
        return SB_LINEDOWN;
    case ZoneChannel1:
        return SB_PAGEUP;
    case ZoneChannel2:
        return SB_PAGEDOWN;
    default:
        return -1;
    }
}

// --- painting and layout ----------------------------------------------------------------------

void CXeScrollBarBase::OnPaint() {
    CPaintDC dc(this);
    DrawScrollBar(&dc);
}

void CXeScrollBarBase::OnSize(UINT type, int cx, int cy) {
    CScrollBar::OnSize(type, cx, cy);
    RecalcRects();
}

void CXeScrollBarBase::OnEnable(BOOL enable) {
    // Windows has already changed the state, so only the flag follows. The layout is redone
    // because a disabled bar has no thumb.
    m_enabled = enable ? 1 : 0;
    RecalcRects();
    Invalidate();
}

// --- mouse ------------------------------------------------------------------------------------

void CXeScrollBarBase::OnLButtonDown(UINT, CPoint point) {
    // With the mouse captured, moves and the release arrive even when the pointer leaves the bar.
    SetCapture();
    if (GetStyle() & WS_TABSTOP)
        SetFocus();
    m_pressedZone = ZoneAt(point);
    const int code = CodeOfZone(m_pressedZone);
    if (code >= 0) {
        // The first step goes out at once; the timer adds further ones while the button stays
        // down.
        Notify(static_cast<WORD>(code));
        m_scrollActive = 1;
        SetTimer(kTimerFirstRepeat, kFirstRepeatMs);
    } else if (m_pressedZone == ZoneThumb) {
        // Keeps the grip point: a thumb starting at 40 and pressed at 47 gives 7, so it does not
        // jump to the pointer on the first move.
        m_dragOffset = Along(point) - (m_horizontal ? m_thumbRect.left : m_thumbRect.top);
    }
    Invalidate();
}

void CXeScrollBarBase::OnTimer(UINT_PTR id) {
    if (id == kTimerFirstRepeat || id == kTimerRepeat) {
        if (id == kTimerFirstRepeat) {
            // The first delay runs once and then hands over to the repeat timer.
            KillTimer(kTimerFirstRepeat);
            SetTimer(kTimerRepeat, kRepeatMs);
        }
        CPoint cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        // Repeating pauses while the pointer is off the pressed zone and resumes when it returns.
        // It also stops paging once the thumb has arrived under the pointer.
        if (ZoneAt(cursor) == m_pressedZone) {
            const int code = CodeOfZone(m_pressedZone);
            if (code >= 0)
                Notify(static_cast<WORD>(code));
        }
        return;
    }
    if (id == kTimerBlink) {
        const int before = m_thumbShown;
        // The thumb stays visible while scrolling is active; otherwise each tick flips it.
        m_thumbShown = m_scrollActive ? 1 : !m_thumbShown;
        if (m_thumbShown != before)
            Invalidate();
        return;
    }
    CScrollBar::OnTimer(id);
}

void CXeScrollBarBase::OnMouseMove(UINT, CPoint point) {
    // Windows reports a leave once per request, so OnMouseLeave clears the flag and the next move
    // asks again.
    if (!m_trackingMouse) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        m_trackingMouse = ::TrackMouseEvent(&track) ? 1 : 0;
    }
    const int hot = ZoneAt(point);
    bool repaint = hot != m_hotZone;
    m_hotZone = hot;
    if (m_pressedZone == ZoneThumb && m_pixelsPerUnit > 0) {
        const bool first = !m_thumbTracking;
        m_thumbTracking = 1;
        const int trailing = m_horizontal ? m_arrow1Rect.right : m_arrow1Rect.bottom;
        // Reverses the mapping of CalcThumb. With the arrow ending at 17, grip 7, 2 pixels per
        // unit and minimum 0, a pointer at 124 gives (124 - 7 - 17) / 2 = 50.
        int position = m_minimum + RoundHalfTowardZero((Along(point) - m_dragOffset - trailing) /
                                                       m_pixelsPerUnit);
        position = std::max(m_minimum, std::min(position, m_maxPosition));
        // The first move of a drag is reported even if it matches the track position left by an
        // earlier drag.
        if (first || position != m_trackPosition) {
            m_trackPosition = position;
            Notify(SB_THUMBTRACK, position);
            m_scrollActive = 1;
        }
        // The thumb follows the pointer pixel by pixel, kept between the arrows.
        const int size = m_horizontal ? m_thumbRect.Width() : m_thumbRect.Height();
        const int lo = trailing;
        const int hi = (m_horizontal ? m_arrow2Rect.left : m_arrow2Rect.top) - size;
        const int lead = std::max(lo, std::min(Along(point) - m_dragOffset, hi));
        const int oldLead = m_horizontal ? m_thumbRect.left : m_thumbRect.top;
        // The rectangles are moved directly, with both channels kept touching the thumb.
        // RecalcRects would put the thumb back to m_position, which the drag does not change.
        if (lead != oldLead) {
            if (m_horizontal) {
                m_thumbRect.left = lead;
                m_thumbRect.right = lead + size;
                m_channel1Rect.right = lead;
                m_channel2Rect.left = lead + size;
            } else {
                m_thumbRect.top = lead;
                m_thumbRect.bottom = lead + size;
                m_channel1Rect.bottom = lead;
                m_channel2Rect.top = lead + size;
            }
            repaint = true;
        }
    }
    if (repaint)
        Invalidate();
}

void CXeScrollBarBase::EndPress() {
    ::ReleaseCapture();
    // Either timer can be running, depending on how long the button was held.
    KillTimer(kTimerFirstRepeat);
    KillTimer(kTimerRepeat);
    m_pressedZone = ZoneNone;
    if (m_thumbTracking) {
        // The final position goes out before SB_ENDSCROLL below, so the parent learns where the
        // thumb was dropped before the scroll ends.
        Notify(SB_THUMBPOSITION, m_trackPosition);
        m_thumbTracking = 0;
        // Lays the thumb out from m_position again, until the parent sets the new position.
        RecalcRects();
    }
    if (m_scrollActive) {
        Notify(SB_ENDSCROLL);
        m_scrollActive = 0;
    }
    Invalidate();
}

void CXeScrollBarBase::OnLButtonUp(UINT, CPoint) {
    EndPress();
}

void CXeScrollBarBase::OnCancelMode() {
    CScrollBar::OnCancelMode();
    // Without a press in progress, ending one would release a capture this bar does not hold.
    if (m_pressedZone != ZoneNone)
        EndPress();
}

void CXeScrollBarBase::OnMouseLeave() {
    m_trackingMouse = 0;
    m_hotZone = ZoneNone;
    Invalidate();
}

BOOL CXeScrollBarBase::OnMouseWheel(UINT, short delta, CPoint) {
    // Turns below one notch of 120 are dropped, not added up; a delta of 300 makes two steps. A
    // horizontal bar consumes the wheel without scrolling.
    if (m_horizontal || std::abs(delta) < 120)
        return TRUE;
    const WORD code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (int steps = std::abs(delta) / 120; steps > 0; --steps)
        Notify(code);
    Notify(SB_ENDSCROLL);
    return TRUE;
}

// --- keyboard and focus -----------------------------------------------------------------------

void CXeScrollBarBase::OnKeyDown(UINT key, UINT repeatCount, UINT flags) {
    int code = -1;
    switch (key) {
    case VK_PRIOR:
        code = SB_PAGEUP;
        break;
    case VK_NEXT:
        code = SB_PAGEDOWN;
        break;
    case VK_END:
        code = SB_BOTTOM;
        break;
    case VK_HOME:
        code = SB_TOP;
        break;
    // Both arrow pairs work in either orientation.
    case VK_LEFT:
    case VK_UP:
        code = SB_LINEUP;
        break;
    case VK_RIGHT:
    case VK_DOWN:
        code = SB_LINEDOWN;
        break;
    default:
        CScrollBar::OnKeyDown(key, repeatCount, flags);
        return;
    }
    Notify(static_cast<WORD>(code));
    // Holding a key repeats the notification, while the single SB_ENDSCROLL waits for OnKeyUp.
    m_scrollActive = 1;
}

void CXeScrollBarBase::OnKeyUp(UINT, UINT, UINT) {
    if (m_scrollActive) {
        Notify(SB_ENDSCROLL);
        m_scrollActive = 0;
    }
}

void CXeScrollBarBase::OnSetFocus(CWnd*) {
    m_hasFocus = 1;
    // Blinking begins with the thumb hidden, so the focus shows at once; OnKillFocus leaves it
    // visible.
    m_thumbShown = 0;
    SetTimer(kTimerBlink, kBlinkMs);
    Invalidate();
}

void CXeScrollBarBase::OnKillFocus(CWnd*) {
    m_hasFocus = 0;
    m_thumbShown = 1;
    KillTimer(kTimerBlink);
    Invalidate();
}

// --- context menu -----------------------------------------------------------------------------

void CXeScrollBarBase::OnContextMenu(CWnd*, CPoint screenPoint) {
    // Kept in client coordinates for the "Scroll Here" command, which carries no point of its own.
    m_menuPoint = screenPoint;
    ScreenToClient(&m_menuPoint);
    // There is no system scroll-bar menu to borrow here: the bar always builds its own.
    HMENU menu = ::CreatePopupMenu();
    if (!menu) {
        LogError("controls", "scroll-bar menu: the menu could not be made");
        return;
    }
    // The labels follow the orientation but the command ids do not, so OnCommand needs no
    // distinction.
    const bool h = m_horizontal != 0;
    ::AppendMenu(menu, MF_STRING, kMenuScrollHere, L"Scroll Here");
    ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenu(menu, MF_STRING, kMenuTop, h ? L"Left Edge" : L"Top");
    ::AppendMenu(menu, MF_STRING, kMenuBottom, h ? L"Right Edge" : L"Bottom");
    ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenu(menu, MF_STRING, kMenuPageUp, h ? L"Page Left" : L"Page Up");
    ::AppendMenu(menu, MF_STRING, kMenuPageDown, h ? L"Page Right" : L"Page Down");
    ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenu(menu, MF_STRING, kMenuScrollLineUp, h ? L"Scroll Left" : L"Scroll Up");
    ::AppendMenu(menu, MF_STRING, kMenuScrollLineDown, h ? L"Scroll Right" : L"Scroll Down");
    ::TrackPopupMenu(menu, TPM_LEFTBUTTON, screenPoint.x, screenPoint.y, 0, GetSafeHwnd(), nullptr);
    ::DestroyMenu(menu);
}

BOOL CXeScrollBarBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    int code = -1;
    switch (id) {
    case kMenuScrollHere: {
        // Without a thumb there is no scale to turn a point into a position.
        if (m_thumbRect.IsRectEmpty() || m_pixelsPerUnit <= 0)
            return TRUE;
        const int trailing = m_horizontal ? m_arrow1Rect.right : m_arrow1Rect.bottom;
        // Brings the thumb's leading edge, not its middle, to the clicked point. A click on the
        // first arrow counts as 0 and gives the minimum; one beyond the last position is cut
        // below.
        int position = m_minimum + RoundHalfTowardZero(std::max(0, Along(m_menuPoint) - trailing) /
                                                       m_pixelsPerUnit);
        position = std::min(position, m_maxPosition);
        // Set before notifying, so that a parent asking for nTrackPos gets the full value.
        m_trackPosition = position;
        Notify(SB_THUMBPOSITION, position);
        Notify(SB_ENDSCROLL);
        return TRUE;
    }
    case kMenuTop:
        code = SB_TOP;
        break;
    case kMenuBottom:
        code = SB_BOTTOM;
        break;
    case kMenuPageUp:
        code = SB_PAGEUP;
        break;
    case kMenuPageDown:
        code = SB_PAGEDOWN;
        break;
    case kMenuScrollLineUp:
        code = SB_LINEUP;
        break;
    case kMenuScrollLineDown:
        code = SB_LINEDOWN;
        break;
    case 4101:
        return TRUE;
    default:
        return CScrollBar::OnCommand(wParam, lParam);
    }
    Notify(static_cast<WORD>(code));
    // A menu command is a complete scroll in itself, so its end follows at once.
    Notify(SB_ENDSCROLL);
    return TRUE;
}
