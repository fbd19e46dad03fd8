/*
 * Draws a two-arrow button and turns presses, timer ticks and arrow keys into calls of Step, the
 * one place where the position moves by an increment and the parent is asked and told. A press
 * takes the capture, steps once and starts a timer; OnTimer then repeats the step while the
 * pointer stays on the pressed arrow. Releasing the button or losing the capture leads to
 * EndPress, which stops the timers and reports the end of scrolling. WindowProc maps the up-down
 * messages onto the same methods, so messages and direct calls share one state.
 */
#include "controls/SpinButton.h"

#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"

#include <algorithm>

namespace {

constexpr wchar_t kClassName[] = L"RFSpinButton";
constexpr UINT_PTR kFirstRepeatTimer = 1;
constexpr UINT_PTR kRepeatTimer = 2;

void RegisterSpinClass() {
    WNDCLASS wc{};
    const HINSTANCE instance = AfxGetInstanceHandle();
    if (GetClassInfo(instance, kClassName, &wc))
        return;
    wc = WNDCLASS{};
    wc.style = CS_DBLCLKS;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClass(&wc)) {
        LogError("controls", "register spin button class: the name was refused");
        AfxThrowResourceException();
    }
}

} // namespace

// Each entry pairs seconds held with an increment: 1 at once, 5 from two seconds, 20 from five
// seconds.
CSpinButton::CSpinButton() : m_accel{{0, 1}, {2, 5}, {5, 20}} {}

BOOL CSpinButton::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The class must exist before CWnd::Create names it; a refused registration throws instead of
    // returning FALSE.
    RegisterSpinClass();
    if (!CWnd::Create(kClassName, L"", style, rect, parent, id)) {
        LogError("controls", "create spin button %u: the window was refused", id);
        return FALSE;
    }
    return TRUE;
}

bool CSpinButton::Horizontal() const {
    return (GetStyle() & UDS_HORZ) != 0;
}

void CSpinButton::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // The position stays where it is, as it does in the up-down control; Step clamps it.
    Invalidate();
}

void CSpinButton::GetRange32(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CSpinButton::SetPos32(int pos) {
    // The ends may come reversed, and std::clamp needs low <= high, so they are sorted first: the
    // default 100..0 gives 0 and 100.
    const int low = std::min(m_lower, m_upper), high = std::max(m_lower, m_upper);
    // Returns the position held before. The parent is not notified, and nothing is repainted
    // because the paint does not show the position.
    return std::exchange(m_pos, std::clamp(pos, low, high));
}

CWnd* CSpinButton::SetBuddy(CWnd* buddy) {
    CWnd* previous = GetBuddy();
    m_buddy = buddy ? buddy->GetSafeHwnd() : nullptr;
    const DWORD style = GetStyle();
    if (buddy && (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) && GetParent()) {
        // Beside the buddy, as high as it, and the buddy narrower by our width.
        CRect mine, other;
        GetWindowRect(&mine);
        buddy->GetWindowRect(&other);
        // MoveWindow takes the parent's client coordinates for a child, while GetWindowRect gives
        // screen ones.
        GetParent()->ScreenToClient(&other);
        // The spin button keeps its own width and takes it out of the buddy's. With a buddy from
        // 100 to 160 and a width of 16, right alignment leaves the buddy 100 to 144 and puts the
        // button at 144 to 160. Each further call with the same buddy narrows it again.
        const int width = mine.Width();
        if (style & UDS_ALIGNRIGHT) {
            buddy->MoveWindow(other.left, other.top, std::max(0, other.Width() - width),
                              other.Height());
            MoveWindow(other.right - width, other.top, width, other.Height());
        } else {
            buddy->MoveWindow(other.left + width, other.top, std::max(0, other.Width() - width),
                              other.Height());
            MoveWindow(other.left, other.top, width, other.Height());
        }
    }
    return previous;
}

CWnd* CSpinButton::GetBuddy() const {
    return m_buddy ? CWnd::FromHandle(m_buddy) : nullptr;
}

BOOL CSpinButton::SetAccel(int count, const UDACCEL* accel) {
    // An empty table is refused and the old one kept.
    if (count <= 0 || !accel)
        return FALSE;
    m_accel.assign(accel, accel + count);
    return TRUE;
}

int CSpinButton::GetAccel(int count, UDACCEL* accel) const {
    if (accel)
        for (int i = 0; i < count && i < int(m_accel.size()); ++i)
            accel[i] = m_accel[size_t(i)];
    // The full table size is returned even when fewer entries were copied, so a caller can pass
    // null first to learn how much room it needs.
    return int(m_accel.size());
}

int CSpinButton::Increment() const {
    UINT increment = 1;
    // The last entry whose time has been reached wins, so the table must be in ascending order of
    // seconds. With the default table, 1900 ms gives 1, 2000 ms gives 5 and 5000 ms gives 20.
    for (const UDACCEL& a : m_accel)
        if (m_heldMs >= a.nSec * 1000)
            increment = a.nInc;
    return int(increment);
}

CSpinButton::Arrow CSpinButton::ArrowAt(CPoint point) const {
    CRect client;
    GetClientRect(&client);
    // A captured mouse can report points outside the window; they belong to neither arrow.
    if (!client.PtInRect(point))
        return kNone;
    // Vertical: the upper half counts up. Horizontal: the right half does.
    if (Horizontal())
        return point.x >= client.left + client.Width() / 2 ? kUp : kDown;
    // The split matches the one in OnPaint. In a height of 21 the half is 10, so rows 0 to 9 count
    // up and rows 10 to 20 count down.
    return point.y < client.top + client.Height() / 2 ? kUp : kDown;
}

bool CSpinButton::Step(Arrow arrow, int increment) {
    // The up arrow moves toward the upper end, which lies below the lower one in a reversed
    // range; the delta the parent hears carries that sign.
    const int toward = m_upper >= m_lower ? 1 : -1;
    // In the default range 100..0 toward is -1, so the up arrow with increment 5 gives -5 and
    // moves 50 to 45.
    const int delta = (arrow == kUp ? toward : -toward) * increment;
    NMUPDOWN info{};
    info.hdr.hwndFrom = GetSafeHwnd();
    info.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    info.hdr.code = UDN_DELTAPOS;
    info.iPos = m_pos;
    info.iDelta = delta;
    CWnd* parent = GetParent();
    // The parent is asked before anything changes: a nonzero answer leaves the position alone. It
    // may also rewrite iDelta in the structure, which is why the new position is worked out from
    // info.iDelta and not from delta.
    if (parent && parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()),
                                      reinterpret_cast<LPARAM>(&info)) != 0)
        return false;
    const int low = std::min(m_lower, m_upper), high = std::max(m_lower, m_upper);
    // The sum is made in 64 bits, so a position near the int limits cannot overflow before it is
    // checked.
    long long next = static_cast<long long>(m_pos) + info.iDelta;
    if (next < low || next > high) {
        // With ends 0 and 100, 98 plus 5 gives 103: wrapping goes to 0, not to 2, and without
        // wrapping the position stops at 100.
        if (GetStyle() & UDS_WRAP)
            next = next < low ? high : low;
        else
            next = std::clamp<long long>(next, low, high);
    }
    m_pos = int(next);
    // The notification above ran the parent's code, so its window is checked again. The message is
    // sent even when the limit left the position unchanged, and it carries only the low 16 bits;
    // UDM_GETPOS32 gives the whole value.
    if (parent && ::IsWindow(parent->GetSafeHwnd()))
        parent->SendMessage(Horizontal() ? WM_HSCROLL : WM_VSCROLL,
                            MAKEWPARAM(SB_THUMBPOSITION, WORD(m_pos)),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    return true;
}

void CSpinButton::OnLButtonDown(UINT, CPoint point) {
    const Arrow arrow = ArrowAt(point);
    if (arrow == kNone || !IsWindowEnabled())
        return;
    // With the capture, the button-up and the moves arrive here even when the pointer has left the
    // window.
    SetCapture();
    m_pressed = arrow;
    m_overPressed = true;
    m_heldMs = 0;
    Invalidate();
    Step(arrow, Increment());
    // Step runs the parent's handlers, which may take the capture away and so end the press;
    // starting the timer then would leave it running with no arrow held.
    if (m_pressed != kNone)
        SetTimer(kFirstRepeatTimer, kFirstRepeatMs);
}

void CSpinButton::OnMouseMove(UINT, CPoint point) {
    if (m_pressed == kNone)
        return;
    const bool over = ArrowAt(point) == m_pressed;
    // Repaints only when the pointer enters or leaves the pressed arrow, not on each move.
    if (over != m_overPressed) {
        m_overPressed = over;
        Invalidate();
    }
}

void CSpinButton::OnTimer(UINT_PTR id) {
    if (id == kFirstRepeatTimer) {
        // The first timer serves once, as the longer initial delay, and hands over to the faster
        // one. Held time runs 500, 600, 700 and so on, reaching 2000 at the fifteenth fast tick.
        KillTimer(kFirstRepeatTimer);
        m_heldMs += kFirstRepeatMs;
        SetTimer(kRepeatTimer, kRepeatMs);
    } else if (id == kRepeatTimer) {
        m_heldMs += kRepeatMs;
    } else {
        CWnd::OnTimer(id);
        return;
    }
    // Off the pressed arrow the repeat pauses; the held time still counts.
    if (m_pressed != kNone && m_overPressed)
        Step(m_pressed, Increment());
}

void CSpinButton::EndPress() {
    KillTimer(kFirstRepeatTimer);
    KillTimer(kRepeatTimer);
    if (m_pressed == kNone)
        return;
    // Cleared before the parent is told, so a nested or second call returns above and SB_ENDSCROLL
    // goes out once per press.
    m_pressed = kNone;
    Invalidate();
    if (CWnd* parent = GetParent(); parent && ::IsWindow(parent->GetSafeHwnd()))
        parent->SendMessage(Horizontal() ? WM_HSCROLL : WM_VSCROLL,
                            MAKEWPARAM(SB_ENDSCROLL, WORD(m_pos)),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CSpinButton::OnLButtonUp(UINT, CPoint) {
    if (GetCapture() == this)
        ReleaseCapture();
    // If releasing the capture has already ended the press through OnCaptureChanged, this call
    // finds no pressed arrow and sends nothing.
    EndPress();
}

void CSpinButton::OnCaptureChanged(CWnd* wnd) {
    // Another window taking the capture means the button-up may not come here, so the press ends
    // now.
    if (wnd != this)
        EndPress();
}

void CSpinButton::OnKeyDown(UINT key, UINT repeatCount, UINT flags) {
    if (GetStyle() & UDS_ARROWKEYS) {
        const bool vertical = !Horizontal();
        // Keys step by 1 however long they are held: the acceleration table and the repeat timers
        // serve the mouse only, and no SB_ENDSCROLL follows.
        if (key == (vertical ? VK_UP : VK_RIGHT)) {
            Step(kUp, 1);
            return;
        }
        if (key == (vertical ? VK_DOWN : VK_LEFT)) {
            Step(kDown, 1);
            return;
        }
    }
    CWnd::OnKeyDown(key, repeatCount, flags);
}

LRESULT CSpinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UDM_SETRANGE:
        // The 16-bit form packs the lower end in the high word and the upper end in the low word.
        // The casts to short keep negative ends: 0xFFFF becomes -1.
        SetRange32(short(HIWORD(lParam)), short(LOWORD(lParam)));
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(WORD(m_upper), WORD(m_lower));
    case UDM_SETRANGE32:
        SetRange32(int(wParam), int(lParam));
        return 0;
    case UDM_GETRANGE32:
        if (auto* lower = reinterpret_cast<int*>(wParam))
            *lower = m_lower;
        if (auto* upper = reinterpret_cast<int*>(lParam))
            *upper = m_upper;
        return 0;
    case UDM_SETPOS:
        return LRESULT(WORD(SetPos32(short(LOWORD(lParam)))));
    case UDM_GETPOS:
        // A zero high word tells the caller that the position is valid.
        return MAKELONG(WORD(m_pos), 0);
    case UDM_SETPOS32:
        return SetPos32(int(lParam));
    case UDM_GETPOS32:
        if (auto* error = reinterpret_cast<BOOL*>(lParam))
            *error = FALSE;
        return m_pos;
    case UDM_SETBUDDY: {
        CWnd* previous = SetBuddy(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
        return reinterpret_cast<LRESULT>(previous ? previous->GetSafeHwnd() : nullptr);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(m_buddy);
    case UDM_SETACCEL:
        return SetAccel(int(wParam), reinterpret_cast<const UDACCEL*>(lParam));
    case UDM_GETACCEL:
        return GetAccel(int(wParam), reinterpret_cast<UDACCEL*>(lParam));
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CSpinButton::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const bool enabled = IsWindowEnabled() != FALSE;
    const COLORREF face = CUITheme::GetColor003();
    const COLORREF pressed = CUITheme::GetColor009();
    const COLORREF arrowColor = enabled ? RGB(0xDC, 0xDC, 0xDC) : RGB(0x6E, 0x6E, 0x6E);
    CRect halves[2] = {client, client};
    if (Horizontal()) {
        halves[0].left = client.left + client.Width() / 2; // up (right half)
        halves[1].right = halves[0].left;
    } else {
        halves[0].bottom = client.top + client.Height() / 2; // up (upper half)
        halves[1].top = halves[0].bottom;
    }
    for (int i = 0; i < 2; ++i) {
        const Arrow arrow = i == 0 ? kUp : kDown;
        const bool down = m_pressed == arrow && m_overPressed;
        dc.FillSolidRect(&halves[i], down ? pressed : face);
        // A small solid triangle, drawn as rows of a rectangle stack.
        const CRect& h = halves[i];
        // The triangle's depth is a third of the half's shorter side, but at least one row.
        const int size = std::max(1, std::min(h.Width(), h.Height()) / 3);
        const int cx = h.left + h.Width() / 2, cy = h.top + h.Height() / 2;
        for (int k = 0; k < size; ++k) {
            CRect row;
            if (Horizontal()) {
                const int x = arrow == kUp ? cx - size / 2 + k : cx + size / 2 - k;
                row = CRect(x, cy - (size - k), x + 1, cy + (size - k));
            } else {
                const int y = arrow == kUp ? cy - size / 2 + k : cy + size / 2 - k;
                // Rows widen by two pixels from the tip: size 3 gives widths 1, 3 and 5, downward
                // from the tip for up and upward for down. The horizontal branch instead starts at
                // the base, with column heights 6, 4 and 2.
                row = CRect(cx - k, y, cx + k + 1, y + 1);
            }
            dc.FillSolidRect(&row, arrowColor);
        }
    }
}
