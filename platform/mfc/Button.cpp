/*
 * Implements a button's drawing and input in one window procedure. The public accessors send
 * messages rather than touch the fields, so a subclass that handles those messages sees the calls
 * as well. A mouse press takes the capture and sets the pushed state; a release inside the button,
 * like the space key, goes through BM_CLICK, which updates the check and then notifies the parent.
 * The type is taken from the window style at each message or paint, so a style change takes effect
 * without other bookkeeping.
 */
#include "platform/mfc/Button.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/detail/ControlSupport.h"

using namespace rf::mfc::detail;

namespace {

bool IsCheckStyle(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
           type == BS_AUTORADIOBUTTON;
}

bool IsRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

} // namespace

BOOL CButton::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The classes are registered first so that the class name below can be found.
    RegisterControlClasses();
    return CWnd::Create(L"Button", caption, style, rect, parent, id);
}

int CButton::GetCheck() const {
    return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0));
}
void CButton::SetCheck(int check) {
    ::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}
UINT CButton::GetState() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0));
}
void CButton::SetState(BOOL highlight) {
    ::SendMessage(m_hWnd, BM_SETSTATE, static_cast<WPARAM>(highlight), 0);
}
// The low 16 bits hold the button's own styles; the WS_ styles lie above them.
UINT CButton::GetButtonStyle() const {
    return GetStyle() & 0xFFFF;
}
void CButton::SetButtonStyle(UINT style, BOOL redraw) {
    ::SendMessage(m_hWnd, BM_SETSTYLE, style, redraw);
}
void CButton::Click() {
    ::SendMessage(m_hWnd, BM_CLICK, 0, 0);
}

// Draws nothing by default; it is the fallback of Paint for a subclass to override.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Clears the other automatic radio buttons of this button's group, in the order ChildWindows
// gives. With WS_GROUP on children 0 and 3 and this button at 2, the scan starts at 0, clears 0
// and 1 if they are of that type, and stops at 3.
void CButton::UncheckGroupSiblings() {
    CWnd* parent = GetParent();
    if (!parent)
        return;
    // The group runs from the nearest WS_GROUP control at or before this one to the next.
    const std::vector<CWnd*> siblings = ChildWindows(parent);
    std::size_t self = 0;
    while (self < siblings.size() && siblings[self] != this)
        ++self;
    // Not being found among the parent's children leaves nothing to clear.
    if (self == siblings.size())
        return;
    std::size_t first = self;
    while (first > 0 && !(siblings[first]->GetStyle() & WS_GROUP))
        --first;
    for (std::size_t i = first; i < siblings.size(); ++i) {
        // The group's first control carries WS_GROUP itself, so only a later one ends the scan.
        if (i > first && (siblings[i]->GetStyle() & WS_GROUP))
            break;
        if (i != self && (siblings[i]->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            ::SendMessage(siblings[i]->m_hWnd, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void CButton::Paint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const DWORD type = GetStyle() & BS_TYPEMASK;
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (m_pushed ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED) |
                        (CWnd::GetFocus() == this ? ODS_FOCUS : 0);
        dis.hwndItem = m_hWnd;
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = rc;
        // The parent is asked first; the button's own DrawItem runs only when SendDrawItem reports
        // that it was not handled.
        if (!SendDrawItem(this, dis))
            DrawItem(&dis);
        return;
    }
    CString text;
    GetWindowText(text);
    // Push buttons take only the text colour; check boxes, radio buttons and group boxes ask
    // as statics do and fill with the brush (a group box leaves what it frames alone).
    const bool push = !IsCheckStyle(type) && type != BS_GROUPBOX;
    const HBRUSH brush = ControlColors(this, dc, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    if (brush && IsCheckStyle(type))
        ::FillRect(dc.GetSafeHdc(), &rc, brush);
    dc.SetBkMode(TRANSPARENT);
    // Comes after ControlColors so that grey replaces any text colour chosen there for a disabled
    // button.
    if (!IsWindowEnabled())
        dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    const ControlFont font(this, dc);
    if (IsCheckStyle(type)) {
        // A 13-pixel square, centred vertically: in a height of 21 it runs from 4 to 17. The mark
        // below is 7 pixels with a margin of 3 on each side.
        CRect box(rc.left, rc.top + (rc.Height() - 13) / 2, rc.left + 13,
                  rc.top + (rc.Height() + 13) / 2);
        dc.FillSolidRect(&box, GetSysColor(COLOR_WINDOW));
        if (m_check == BST_CHECKED)
            dc.FillSolidRect(box.left + 3, box.top + 3, 7, 7, GetSysColor(COLOR_WINDOWTEXT));
        // The label starts after the 13-pixel box and a gap of 4.
        rc.left += 17;
        DrawLabel(dc, text, rc, DT_LEFT);
        return;
    }
    if (type == BS_GROUPBOX) {
        dc.DrawText(text, &rc, DT_LEFT | DT_TOP | DT_SINGLELINE);
        return;
    }
    dc.FillSolidRect(&rc, GetSysColor(m_pushed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    DrawLabel(dc, text, rc, DT_CENTER);
}

void CButton::DrawLabel(CDC& dc, const CString& text, const CRect& rc, UINT defaultAlign) {
    const DWORD style = GetStyle();
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so it serves as the mask and the three
    // cases must be compared for equality, not tested bit by bit.
    const DWORD align = style & BS_CENTER;
    const UINT horizontal = align == BS_CENTER  ? DT_CENTER
                            : align == BS_LEFT  ? DT_LEFT
                            : align == BS_RIGHT ? DT_RIGHT
                                                : defaultAlign;
    if (!(style & BS_MULTILINE)) {
        CRect line = rc;
        dc.DrawText(text, &line, horizontal | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    // Wrapped lines, the block centred vertically.
    CRect block = rc;
    // DT_CALCRECT only measures: it sets the block's height to that of the wrapped text. In a
    // height of 40, a block of 26 is then drawn 7 pixels down.
    dc.DrawText(text, &block, horizontal | DT_WORDBREAK | DT_CALCRECT);
    CRect lines(rc.left, rc.top + (rc.Height() - block.Height()) / 2, rc.right, rc.bottom);
    dc.DrawText(text, &lines, horizontal | DT_WORDBREAK);
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD type = GetStyle() & BS_TYPEMASK;
    switch (message) {
    case BM_GETCHECK:
        // Types without a check always answer unchecked, and BM_SETCHECK ignores them.
        return IsCheckStyle(type) ? m_check : BST_UNCHECKED;
    case BM_SETCHECK:
        // An unchanged value causes no repaint. The parent is not notified here, so code can set
        // checks without BN_CLICKED coming back.
        if (IsCheckStyle(type) && m_check != static_cast<int>(wParam)) {
            m_check = static_cast<int>(wParam);
            Invalidate();
        }
        return 0;
    case BM_GETSTATE:
        return (IsCheckStyle(type) ? m_check : 0) | (m_pushed ? BST_PUSHED : 0) |
               (CWnd::GetFocus() == this ? BST_FOCUS : 0);
    case BM_SETSTATE:
        m_pushed = wParam != 0;
        Invalidate();
        return 0;
    case BM_SETSTYLE:
        // Replaces the low 16 bits as a whole and leaves the WS_ styles alone; the button may
        // become another type by it.
        ModifyStyle(0xFFFF, static_cast<DWORD>(wParam) & 0xFFFF);
        if (lParam)
            Invalidate();
        return 0;
    case WM_SETTEXT: {
        // As the system's buttons do: a new caption is drawn at once.
        const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
        Invalidate();
        return result;
    }
    case BM_CLICK:
        if (!IsWindowEnabled())
            return 0;
        // Only the automatic types change their own check; for BS_CHECKBOX and BS_RADIOBUTTON that
        // is left to whoever handles the click.
        if (type == BS_AUTOCHECKBOX)
            SetCheck(m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        else if (type == BS_AUTORADIOBUTTON) {
            SetCheck(BST_CHECKED);
            UncheckGroupSiblings();
        }
        // Sent last, so that a handler reading GetCheck finds the new state and the rest of the
        // radio group already cleared.
        NotifyParent(this, BN_CLICKED);
        return 0;
    // Tells the dialog's keyboard handling what kind of button this is, such as which one is the
    // default.
    case WM_GETDLGCODE:
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        if (IsRadio(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and is handled as an ordinary
    // press, so each release can click.
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX)
            break;
        SetFocus();
        // With the capture, the button-up arrives here even when the mouse has left the button.
        SetCapture();
        m_tracking = true;
        SetState(TRUE);
        return 0;
    case WM_LBUTTONUP:
        if (m_tracking) {
            // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be taken for
            // a cancelled press.
            m_tracking = false;
            ReleaseCapture();
            SetState(FALSE);
            CRect rc;
            GetClientRect(&rc);
            // The coordinates are signed because a captured mouse may be left of or above the
            // client area; releasing out there cancels the click.
            if (rc.PtInRect(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))))
                Click();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture ends a press without a click, as a button that lets go of the
        // mouse itself before its own button-up expects.
        if (m_tracking && reinterpret_cast<HWND>(lParam) != m_hWnd) {
            m_tracking = false;
            SetState(FALSE);
        }
        break;
    case WM_KEYUP:
        // Clicks on release of the key, so holding it down does not repeat the click.
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            Click();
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
