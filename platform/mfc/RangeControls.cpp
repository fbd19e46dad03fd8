/*
 * Implements three controls whose state changes in their DefWindowProc; the public methods mostly
 * just send the matching message to the control's own window. Code that sends raw messages and
 * code that calls the methods therefore meet the same clamping and repainting. The slider and
 * progress bar re-clamp the position whenever their range changes and share one painter. The
 * up-down control has a second source for its number, the buddy's text, which it reads back before
 * a step and rewrites after it. Its steps also call out to the parent, which may veto them, change
 * them or destroy the control.
 */
#include "platform/mfc/RangeControls.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/detail/ControlSupport.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>

using namespace rf::mfc::detail;

namespace {

// Accepts the ends in either order, since std::clamp requires low not above high and the up-down
// range normally runs downward: Between(150, 100, 0) is 100.
int Between(int value, int a, int b) {
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

void PaintBar(CWnd* wnd, int minimum, int maximum, int pos, bool vertical) {
    // Constructed before any early return, because painting through CPaintDC validates the window;
    // without it WM_PAINT would keep coming.
    CPaintDC dc(wnd);
    CRect rc;
    wnd->GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    // Computed in 64 bits, as the distance between two int limits can exceed int. An empty or
    // reversed range leaves only the background and avoids dividing by zero.
    const long long span = static_cast<long long>(maximum) - minimum;
    if (span <= 0)
        return;
    const long long done = static_cast<long long>(pos) - minimum;
    if (vertical) {
        // The filled part grows up from the bottom edge. At 200 pixels and position 25 in 0 to
        // 100, it is 50 pixels high.
        const int h = static_cast<int>(rc.Height() * done / span);
        dc.FillSolidRect(rc.left, rc.bottom - h, rc.Width(), h, GetSysColor(COLOR_BTNSHADOW));
    } else {
        dc.FillSolidRect(rc.left, rc.top, static_cast<int>(rc.Width() * done / span), rc.Height(),
                         GetSysColor(COLOR_BTNSHADOW));
    }
}

} // namespace

// --- trackbar -----------------------------------------------------------------------------------

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The window class has to be registered before a window can be created from its name.
    RegisterControlClasses();
    return CWnd::Create(L"msctls_trackbar32", L"", style, rect, parent, id);
}
int CSliderCtrl::GetPos() const {
    return static_cast<int>(::SendMessage(m_hWnd, TBM_GETPOS, 0, 0));
}
void CSliderCtrl::SetPos(int pos) {
    ::SendMessage(m_hWnd, TBM_SETPOS, TRUE, pos);
}
// Sends the two ends separately, as TBM_SETRANGE has just 16 bits for each, and lets only the
// second message redraw. The position is clamped after both: going from 0..100 at 50 to 200..300,
// it moves to 100 and then to 200.
void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
    ::SendMessage(m_hWnd, TBM_SETRANGEMIN, FALSE, minimum);
    ::SendMessage(m_hWnd, TBM_SETRANGEMAX, redraw, maximum);
}
void CSliderCtrl::GetRange(int& minimum, int& maximum) const {
    minimum = static_cast<int>(::SendMessage(m_hWnd, TBM_GETRANGEMIN, 0, 0));
    maximum = static_cast<int>(::SendMessage(m_hWnd, TBM_GETRANGEMAX, 0, 0));
}

void CSliderCtrl::Paint() {
    PaintBar(this, m_min, m_max, m_pos, (GetStyle() & TBS_VERT) != 0);
}

LRESULT CSliderCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TBM_GETPOS:
        return m_pos;
    case TBM_GETRANGEMIN:
        return m_min;
    case TBM_GETRANGEMAX:
        return m_max;
    case TBM_SETPOS:
        // Here lParam is the position and wParam tells whether to redraw.
        m_pos = Between(static_cast<int>(lParam), m_min, m_max);
        if (wParam)
            Invalidate();
        return 0;
    case TBM_SETRANGE:
        // The SHORT cast restores the sign of each packed word: 0xFFF6 becomes -10, not 65526.
        m_min = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        m_max = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        m_pos = Between(m_pos, m_min, m_max);
        if (wParam)
            Invalidate();
        return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        (message == TBM_SETRANGEMIN ? m_min : m_max) = static_cast<int>(lParam);
        // With one end changed the range may be reversed for a moment, which Between tolerates.
        m_pos = Between(m_pos, m_min, m_max);
        if (wParam)
            Invalidate();
        return 0;
    case TBM_SETPAGESIZE:
        // Setting a size returns the one it replaces.
        return std::exchange(m_page, static_cast<int>(lParam));
    case TBM_GETPAGESIZE:
        return m_page;
    case TBM_SETLINESIZE:
        return std::exchange(m_line, static_cast<int>(lParam));
    case TBM_GETLINESIZE:
        return m_line;
    case WM_PAINT:
        Paint();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// --- progress bar -------------------------------------------------------------------------------

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    RegisterControlClasses();
    return CWnd::Create(L"msctls_progress32", L"", style, rect, parent, id);
}
int CProgressCtrl::GetPos() const {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_GETPOS, 0, 0));
}
int CProgressCtrl::SetPos(int pos) {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0));
}
void CProgressCtrl::SetRange32(int lower, int upper) {
    ::SendMessage(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}
int CProgressCtrl::SetStep(int step) {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_SETSTEP, static_cast<WPARAM>(step), 0));
}
int CProgressCtrl::StepIt() {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_STEPIT, 0, 0));
}

void CProgressCtrl::Paint() {
    PaintBar(this, m_min, m_max, m_pos, false);
}

LRESULT CProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Saved before the switch, because the messages that move the bar return the position it had
    // before.
    const int previous = m_pos;
    switch (message) {
    case PBM_SETRANGE: {
        const LRESULT old = MAKELONG(static_cast<WORD>(m_min), static_cast<WORD>(m_max));
        m_min = LOWORD(static_cast<DWORD_PTR>(lParam));
        m_max = HIWORD(static_cast<DWORD_PTR>(lParam));
        m_pos = Between(m_pos, m_min, m_max);
        Invalidate();
        return old;
    }
    case PBM_SETRANGE32: {
        // The old limits are returned in 16 bits each, so an upper limit of 100000 comes back as
        // 34464. PBM_GETRANGE returns the full values.
        const LRESULT old = MAKELONG(static_cast<WORD>(m_min), static_cast<WORD>(m_max));
        // WPARAM is unsigned; going through INT_PTR brings back the negative number that
        // SetRange32 widened into it.
        m_min = static_cast<int>(static_cast<INT_PTR>(wParam));
        m_max = static_cast<int>(lParam);
        m_pos = Between(m_pos, m_min, m_max);
        Invalidate();
        return old;
    }
    case PBM_GETRANGE:
        return wParam ? m_min : m_max;
    case PBM_SETPOS:
        m_pos = Between(static_cast<int>(static_cast<INT_PTR>(wParam)), m_min, m_max);
        Invalidate();
        return previous;
    case PBM_DELTAPOS:
        m_pos = Between(m_pos + static_cast<int>(static_cast<INT_PTR>(wParam)), m_min, m_max);
        Invalidate();
        return previous;
    case PBM_SETSTEP:
        return std::exchange(m_step, static_cast<int>(static_cast<INT_PTR>(wParam)));
    case PBM_STEPIT:
        // Past the end the bar starts over from the beginning.
        m_pos += m_step;
        // Range 0 to 100, position 95, step 10: 105 is past the end by 5, so the bar goes to 5.
        // Landing exactly on 100 stays there until the next step. The clamp afterwards catches
        // negative steps and steps longer than the range.
        if (m_pos > m_max)
            m_pos = m_min + (m_pos - m_max);
        m_pos = Between(m_pos, m_min, m_max);
        Invalidate();
        return previous;
    case PBM_GETPOS:
        return m_pos;
    case WM_PAINT:
        Paint();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// --- up-down ------------------------------------------------------------------------------------

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    RegisterControlClasses();
    return CWnd::Create(L"msctls_updown32", L"", style, rect, parent, id);
}
// When error comes back TRUE, the buddy's text was no valid number and the result is the last
// stored position.
int CSpinButtonCtrl::GetPos32(BOOL* error) const {
    return static_cast<int>(
        ::SendMessage(m_hWnd, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
}
int CSpinButtonCtrl::SetPos32(int pos) {
    return static_cast<int>(::SendMessage(m_hWnd, UDM_SETPOS32, 0, pos));
}
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    ::SendMessage(m_hWnd, UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    ::SendMessage(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                  reinterpret_cast<LPARAM>(&upper));
}
// Returns the previous buddy. A null argument detaches the current one.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(
        ::SendMessage(m_hWnd, UDM_SETBUDDY,
                      reinterpret_cast<WPARAM>(buddy ? buddy->GetSafeHwnd() : nullptr), 0)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessage(m_hWnd, UDM_GETBUDDY, 0, 0)));
}

int CSpinButtonCtrl::Clamp(int pos) const {
    return Between(pos, m_min, m_max);
}

// Acts only with UDS_SETBUDDYINT and a buddy window that still exists. The temporary string lives
// until SendMessage returns, so the receiver must not keep the pointer.
void CSpinButtonCtrl::ShowInBuddy() {
    if ((GetStyle() & UDS_SETBUDDYINT) && IsWindow(m_buddy))
        ::SendMessage(m_buddy, WM_SETTEXT, 0,
                      reinterpret_cast<LPARAM>(std::to_wstring(m_pos).c_str()));
}

void CSpinButtonCtrl::Step(bool upArrow) {
    // A buddy's number is the position, as the user may have typed it.
    if ((GetStyle() & UDS_SETBUDDYINT) && IsWindow(m_buddy)) {
        // Text that is no number in the range leaves m_pos as it was, and the step starts from
        // there.
        BOOL error = FALSE;
        const int typed =
            static_cast<int>(DefWindowProc(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
        if (!error)
            m_pos = typed;
    }
    // In the default range of 100 down to 0 this is -1, so the up arrow lowers the number.
    const int towardMax = m_max >= m_min ? 1 : -1;
    NMUPDOWN nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = m_pos;
    nm.iDelta = upArrow ? towardMax : -towardMax;
    // Kept in a local because the parent's handler may destroy the control; the handle can then be
    // tested without touching members.
    const HWND self = m_hWnd;
    if (CWnd* parent = GetParent())
        if (parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) != 0)
            return; // the parent refused the change
    if (!IsWindow(self))
        return;
    // Uses iDelta as the parent left it, so a handler can change the size or direction of the
    // step.
    int next = m_pos + nm.iDelta;
    const int lo = std::min(m_min, m_max);
    const int hi = std::max(m_min, m_max);
    // Wrapping jumps to the opposite end whatever the overshoot: in 0 to 10, a step from 10 to 11
    // gives 0. Without UDS_WRAP the clamp below holds it at 10.
    if ((GetStyle() & UDS_WRAP) && (next < lo || next > hi))
        next = next < lo ? hi : lo;
    m_pos = Clamp(next);
    ShowInBuddy();
    Invalidate();
    // Comes after the buddy was updated, so a scroll handler already finds the new number there.
    // The message carries only 16 bits of the position, 70000 arriving as 4464; GetPos32 gives all
    // of it. The end message is skipped if the first one destroyed the control.
    if (CWnd* parent = GetParent()) {
        const UINT scroll = (GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        parent->SendMessage(scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(m_pos)),
                            reinterpret_cast<LPARAM>(self));
        if (IsWindow(self))
            parent->SendMessage(scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(m_pos)),
                                reinterpret_cast<LPARAM>(self));
    }
}

void CSpinButtonCtrl::Paint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    // The line marks the border between the two arrow halves, at the same midpoint the mouse
    // handling uses; change both together.
    if (GetStyle() & UDS_HORZ)
        dc.FillSolidRect(rc.left + rc.Width() / 2, rc.top, 1, rc.Height(),
                         GetSysColor(COLOR_BTNSHADOW));
    else
        dc.FillSolidRect(rc.left, rc.top + rc.Height() / 2, rc.Width(), 1,
                         GetSysColor(COLOR_BTNSHADOW));
}

LRESULT CSpinButtonCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UDM_SETRANGE:
        // The high word is the minimum, the low word the maximum.
        m_max = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        m_min = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        return 0;
    case UDM_GETRANGE:
        // Packed as UDM_SETRANGE takes it: the default range gives 0 in the low word and 100 in
        // the high word.
        return MAKELONG(static_cast<WORD>(m_max), static_cast<WORD>(m_min));
    case UDM_SETRANGE32:
        // Unlike in the other two controls, a new range leaves m_pos alone; the next position set
        // or step clamps it.
        m_min = static_cast<int>(static_cast<INT_PTR>(wParam));
        m_max = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = m_min;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = m_max;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int previous = m_pos;
        // UDM_SETPOS carries a signed 16-bit position in the low word, UDM_SETPOS32 a full int.
        m_pos =
            Clamp(message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)))
                                        : static_cast<int>(lParam));
        ShowInBuddy();
        Invalidate();
        return previous;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        bool error = false;
        int pos = m_pos;
        if ((GetStyle() & UDS_SETBUDDYINT) && IsWindow(m_buddy)) {
            wchar_t text[64] = {};
            ::SendMessage(m_buddy, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
            std::wstring digits;
            // Commas count as thousands separators and are dropped, so "1,250" reads as 1250. With
            // UDS_NOTHOUSANDS they stay in, stop the conversion and make the text an error.
            for (const wchar_t* c = text; *c; ++c)
                if (*c != L',' || (GetStyle() & UDS_NOTHOUSANDS))
                    digits += *c;
            wchar_t* end = nullptr;
            const long v = std::wcstol(digits.c_str(), &end, 10);
            // Rejects empty text, anything left after the number and values outside the range: in
            // 0 to 100, "150" clamps to 100 and differs. Comparing with the uncast v also catches
            // numbers too large for int.
            error = digits.empty() || *end != L'\0' || v != Clamp(static_cast<int>(v));
            if (!error)
                pos = static_cast<int>(v);
        }
        if (message == UDM_GETPOS32) {
            if (lParam)
                *reinterpret_cast<BOOL*>(lParam) = error;
            return pos;
        }
        // The short form has no error pointer, so it reports the error as 1 in the high word.
        return MAKELONG(static_cast<WORD>(pos), error ? 1 : 0);
    }
    case UDM_SETBUDDY: {
        const HWND previous = m_buddy;
        // Only the handle is stored, not ownership of the window, so later uses test it with
        // IsWindow. The new buddy shows the current position at once.
        m_buddy = reinterpret_cast<HWND>(wParam);
        ShowInBuddy();
        return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(IsWindow(m_buddy) ? m_buddy : nullptr);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: { // quick clicks are steps each, not double clicks
        CRect rc;
        GetClientRect(&rc);
        const CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Up is the right half of a horizontal control and the top half of a vertical one: at
        // height 20, y = 9 steps up and y = 10 down.
        const bool up = (GetStyle() & UDS_HORZ) ? at.x >= rc.Width() / 2 : at.y < rc.Height() / 2;
        Step(up);
        return 0;
    }
    case WM_KEYDOWN:
        // Without UDS_ARROWKEYS the arrow keys go on to the default handling, as other keys do.
        if ((GetStyle() & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
            Step(wParam == VK_UP);
            return 0;
        }
        break;
    case WM_PAINT:
        Paint();
        return 0;
    default:
        break;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
