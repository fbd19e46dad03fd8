/*
 * Runs two kinds of list behind one window procedure. The public methods only send LB_* messages
 * to the window, and DefWindowProc answers them: for a plain list from m_items, m_cursel and
 * m_top, for the drop-down list of a combo box through ComboListProc, which keeps no items and
 * asks the box each time. Changes to a plain list end in Invalidate, and the next WM_PAINT draws
 * the rows from m_top down. In a combo list the mouse is turned into WM_VSCROLL messages, whose
 * handler moves the box's top index, or into a pick that the box carries out.
 */
#include "platform/mfc/ListBox.h"

#include "platform/mfc/ComboBox.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/detail/ControlSupport.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"

#include <algorithm>

using namespace rf::mfc::detail;

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The "ListBox" class has to be registered before a window of it can be made.
    RegisterControlClasses();
    return CWnd::Create(L"ListBox", L"", style, rect, parent, id);
}

// Goes through the window like the other wrappers, not straight to m_items, so the window
// procedure sees the call first.
int CListBox::AddString(LPCWSTR text) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CListBox::InsertString(int index, LPCWSTR text) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_INSERTSTRING, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(text)));
}
int CListBox::DeleteString(UINT index) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_DELETESTRING, index, 0));
}
void CListBox::ResetContent() {
    ::SendMessage(m_hWnd, LB_RESETCONTENT, 0, 0);
}
int CListBox::GetCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCOUNT, 0, 0));
}
int CListBox::GetCurSel() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCURSEL, 0, 0));
}
// An index outside the list, such as -1, clears the selection and still returns LB_ERR.
int CListBox::SetCurSel(int index) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0));
}
int CListBox::GetText(int index, CString& text) const {
    return GetListItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}
DWORD_PTR CListBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(
        ::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_SETITEMDATA, static_cast<WPARAM>(index),
                                          static_cast<LPARAM>(data)));
}
int CListBox::GetItemRect(int index, LPRECT rect) const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(rect)));
}
int CListBox::SetItemHeight(int index, UINT height) {
    return static_cast<int>(
        ::SendMessage(m_hWnd, LB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
}
int CListBox::GetItemHeight(int index) const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0));
}
int CListBox::GetTopIndex() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETTOPINDEX, 0, 0));
}
int CListBox::SetTopIndex(int index) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0));
}

// The default for lists no subclass draws: a combo list hands the row to its box, a plain
// owner-drawn list draws nothing.
void CListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    if (CComboBox* combo = OwningCombo())
        combo->PaintItem(dis->hDC, static_cast<int>(dis->itemID), dis->rcItem,
                         (dis->itemState & ODS_SELECTED) != 0, false);
}

// Decided anew on each call from the class name and the owner. Null before the window exists, and
// also for a "ComboLBox" whose owner is not a CComboBox, which then behaves as a plain list.
CComboBox* CListBox::OwningCombo() const {
    if (!m_hWnd || WndAccess::State(const_cast<CListBox*>(this)).className != L"ComboLBox")
        return nullptr;
    return dynamic_cast<CComboBox*>(GetOwner());
}

namespace {

// The vertical bar of a dropped list that holds more rows than it shows: a strip at the right
// of the client area with an arrow box at each end and a thumb between them.
struct ListBar {
    int count = 0;
    int top = 0;
    int rows = 1; // rows in view
    RECT strip{};

    ListBar(const RECT& client, int itemCount, int firstShown, int rowHeight) {
        count = itemCount;
        top = firstShown;
        // A row cut off at the bottom does not count as in view. The caller passes a rowHeight of
        // at least 1, and at least one row is assumed so that paging always moves.
        rows = std::max(1, static_cast<int>(client.bottom - client.top) / rowHeight);
        const int width = GetSystemMetrics(SM_CXVSCROLL);
        strip = RECT{client.right - width, client.top, client.right, client.bottom};
    }
    bool Shown() const { return count > rows; }
    int MaxTop() const { return std::max(0, count - rows); }
    // Square boxes, cut to half the height in a low strip so that the two do not overlap; at a
    // height of 20 each gets 10 and the track is 0.
    int Arrow() const { return std::min<int>(strip.right - strip.left, Height() / 2); }
    int Height() const { return static_cast<int>(strip.bottom - strip.top); }
    // The thumb's top and length within the track between the arrows.
    int Track() const { return std::max(0, Height() - 2 * Arrow()); }
    // The share of the rows in view, at least 8 high but never longer than the track. In the
    // example the track is 160 - 32 = 128 and the thumb 128 * 10 / 40 = 32.
    int ThumbLength() const {
        return std::min(Track(), std::max(8, Track() * rows / std::max(1, count)));
    }
    // Maps top rows 0 to MaxTop onto the travel left beside the thumb. In the example the travel
    // is 128 - 32 = 96, so top row 15 puts the thumb at 16 + 96 * 15 / 30 = 64.
    int ThumbTop() const {
        const int travel = Track() - ThumbLength();
        return static_cast<int>(strip.top) + Arrow() +
               (MaxTop() == 0 ? 0 : travel * top / MaxTop());
    }
    // The first row for a thumb whose top lies at y.
    int TopForThumbAt(int y) const {
        // The inverse of ThumbTop. Without travel there is nothing to divide by, hence row 0.
        const int travel = Track() - ThumbLength();
        if (travel <= 0)
            return 0;
        const int offset = std::clamp(y - static_cast<int>(strip.top) - Arrow(), 0, travel);
        // Half the travel is added to round to the nearest row: in the example y = 66 gives offset
        // 50 and (50 * 30 + 48) / 96 = 16, while y = 64 gives 15, the row ThumbTop started from.
        return (offset * MaxTop() + travel / 2) / travel;
    }
    // The scroll code of a press at y in the strip.
    WORD CodeAt(int y) const {
        // The arrows are tested first, then the track around the thumb. With the thumb at 64 in
        // the example, y below 16 is line up, 16 to 63 page up, 64 to 95 the thumb, 96 to 143 page
        // down and from 144 line down.
        if (y < strip.top + Arrow())
            return SB_LINEUP;
        if (y >= strip.bottom - Arrow())
            return SB_LINEDOWN;
        if (y < ThumbTop())
            return SB_PAGEUP;
        if (y >= ThumbTop() + ThumbLength())
            return SB_PAGEDOWN;
        return SB_THUMBTRACK;
    }
};

} // namespace

// Answers for the box's list. Everything above the switch is read from the box on entry, so top
// and bar are out of date once scrollTo has run; the cases that call it return without using them
// again.
LRESULT CListBox::ComboListProc(CComboBox* combo, UINT message, WPARAM wParam, LPARAM lParam) {
    const int count = combo->GetCount();
    // At least 1, as the height divides in ListBar and in the hit test.
    const int height = std::max(1, combo->GetItemHeight(0));
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    const HWND box = combo->GetSafeHwnd();
    CRect client;
    GetClientRect(&client);
    const int top = static_cast<int>(::SendMessage(box, CB_GETTOPINDEX, 0, 0));
    const ListBar bar(client, count, top, height);
    // Rows end where the bar begins, so that item painting and LB_GETITEMRECT leave the strip
    // free.
    const LONG rowRight = bar.Shown() ? bar.strip.left : client.right;
    // Keeps the last page full: with 40 items and 10 rows in view, a request for row 35 shows row
    // 30 at the top. The box is not told when nothing changes.
    auto scrollTo = [&](int first) {
        first = std::clamp(first, 0, bar.MaxTop());
        if (first != top)
            ::SendMessage(box, CB_SETTOPINDEX, static_cast<WPARAM>(first), 0);
    };
    switch (message) {
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        return combo->GetCurSel();
    case LB_GETTEXTLEN:
        return ::SendMessage(box, CB_GETLBTEXTLEN, wParam, lParam);
    case LB_GETTEXT:
        return ::SendMessage(box, CB_GETLBTEXT, wParam, lParam);
    case LB_GETITEMDATA:
        return ::SendMessage(box, CB_GETITEMDATA, wParam, lParam);
    case LB_GETITEMHEIGHT:
        return height;
    case LB_GETTOPINDEX:
        return top;
    case LB_SETTOPINDEX:
        if (index < 0 || index >= count)
            return LB_ERR;
        scrollTo(index);
        return LB_OKAY;
    // Rows scrolled out of view get a rectangle too: with top 15 and height 16, row 17 spans 32 to
    // 48 and row 14 spans -16 to 0.
    case LB_GETITEMRECT: {
        if (index < 0 || index >= count || !lParam)
            return LB_ERR;
        *reinterpret_cast<LPRECT>(lParam) =
            RECT{0, (index - top) * height, rowRight, (index - top + 1) * height};
        return LB_OKAY;
    }
    // Reports the background as erased; WM_PAINT does the filling, which avoids painting it twice.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        CPaintDC dc(this);
        const bool ownerDrawn = (combo->GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
        if (!ownerDrawn)
            dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
        // Goes on while a row starts inside the client area, so a row cut off at the bottom is
        // still drawn.
        for (int i = top; i < count && (i - top) * height < client.bottom; ++i) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(combo->GetDlgCtrlID());
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = i == combo->GetCurSel() ? ODS_SELECTED : 0;
            dis.hwndItem = box;
            dis.hDC = dc.GetSafeHdc();
            dis.rcItem = RECT{0, (i - top) * height, rowRight, (i - top + 1) * height};
            dis.itemData = combo->GetItemData(i);
            DrawItem(&dis);
            // DrawItem can run a subclass's or the box's own code. If that destroyed the box,
            // combo must not be touched again.
            if (!::IsWindow(box))
                return 0;
        }
        if (bar.Shown()) {
            dc.FillSolidRect(&bar.strip, GetSysColor(COLOR_BTNFACE));
            const int x = bar.strip.left, w = bar.strip.right - bar.strip.left;
            dc.FillSolidRect(x, bar.strip.top, w, bar.Arrow(), GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(x, bar.strip.bottom - bar.Arrow(), w, bar.Arrow(),
                             GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(x + 2, bar.ThumbTop(), w - 4, bar.ThumbLength(),
                             GetSysColor(COLOR_BTNSHADOW));
        }
        return 0;
    }
    // A turn of one notch (120) moves the top from 15 to 12, and -120 moves it to 18. Multiplying
    // before dividing lets a finer wheel count: 40 moves one row.
    case WM_MOUSEWHEEL:
        // Three rows a notch, as the system's lists scroll.
        scrollTo(top - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_VSCROLL: {
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            scrollTo(top - 1);
            break;
        case SB_LINEDOWN:
            scrollTo(top + 1);
            break;
        case SB_PAGEUP:
            scrollTo(top - bar.rows);
            break;
        case SB_PAGEDOWN:
            scrollTo(top + bar.rows);
            break;
        // The high word carries a row number, not a pixel position; TopForThumbAt has already
        // converted it.
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            scrollTo(static_cast<short>(HIWORD(wParam)));
            break;
        case SB_TOP:
            scrollTo(0);
            break;
        case SB_BOTTOM:
            scrollTo(bar.MaxTop());
            break;
        // SB_ENDSCROLL lands here and moves nothing; it only marks the end of a scroll for code
        // that watches WM_VSCROLL.
        default:
            break;
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // The list holds the capture while dropped: a press outside it closes it.
        const CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (!client.PtInRect(at)) {
            combo->ShowDropDown(FALSE);
        } else if (bar.Shown() && at.x >= bar.strip.left) {
            const WORD code = bar.CodeAt(at.y);
            if (code == SB_THUMBTRACK) {
                // The distance from the thumb's top to the press, so the thumb does not jump under
                // the pointer. A press at 70 on a thumb at 64 keeps 6; moving to 72 then asks for
                // a thumb at 66.
                m_thumbGrab = at.y - bar.ThumbTop();
                m_draggingThumb = true;
                m_dragTop = top;
            } else {
                // Sent through the window instead of calling scrollTo, so arrows, pages and thumb
                // drags share the WM_VSCROLL path.
                SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), 0);
                SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
            }
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_draggingThumb) {
            const int first = bar.TopForThumbAt(GET_Y_LPARAM(lParam) - m_thumbGrab);
            // Many mouse positions fall on the same row; a message goes out only when the row
            // changes.
            if (first != m_dragTop) {
                m_dragTop = first;
                SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, first), 0);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        const CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (m_draggingThumb) {
            // Cleared before the messages go out, so a mouse move handled during them no longer
            // drags. The return below keeps the end of a drag from picking a row, wherever the
            // button is released.
            m_draggingThumb = false;
            SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, m_dragTop), 0);
            SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
            return 0;
        }
        // A release outside the rows leaves the list open; closing on an outside click is done by
        // the press.
        if (!client.PtInRect(at) || (bar.Shown() && at.x >= bar.strip.left))
            return 0;
        // A row is picked on release, not on press. Empty space below the last row gives a row of
        // count or more and closes the list without a pick.
        const int row = top + at.y / height;
        if (row >= 0 && row < count)
            combo->PickFromList(row);
        else
            combo->ShowDropDown(FALSE);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Messages without a case above, such as LB_ADDSTRING and LB_SETCURSEL, go to the base class
    // and do not touch m_items.
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// In client coordinates; rows above m_top get a negative top.
RECT CListBox::RowRect(int index) const {
    CRect client;
    GetClientRect(&client);
    const int top = (index - m_top) * m_itemHeight;
    return RECT{0, top, client.right, top + m_itemHeight};
}

// An index of -1 means an added string. A null text becomes an empty one, and a negative insertion
// point leaves the list as it was.
int CListBox::Insert(int index, const wchar_t* text) {
    Item item{text ? text : L"", 0};
    const int at = InsertionPoint(m_items, index, (GetStyle() & LBS_SORT) != 0, item.text);
    if (at < 0)
        return static_cast<int>(LB_ERR);
    m_items.insert(m_items.begin() + at, std::move(item));
    // Keeps the same item selected when the new one lands at or before it: with row 3 selected, an
    // insert at 3 makes it row 4. Without a selection -1 stays -1.
    if (m_cursel >= at)
        ++m_cursel;
    Invalidate();
    return at;
}

void CListBox::Paint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const bool ownerDrawn = (GetStyle() & LBS_OWNERDRAWFIXED) != 0;
    // Must come before GetTextColor, so that a text colour set in the DC during this call is the
    // one the rows use.
    const HBRUSH brush = ControlColors(this, dc, WM_CTLCOLORLISTBOX);
    if (!ownerDrawn && brush)
        ::FillRect(dc.GetSafeHdc(), &client, brush);
    const COLORREF textColor = dc.GetTextColor();
    const ControlFont font(this, dc);
    for (int i = m_top; i < static_cast<int>(m_items.size()); ++i) {
        const RECT row = RowRect(i);
        if (row.top >= client.bottom)
            break;
        const bool selected = i == m_cursel;
        if (ownerDrawn) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_LISTBOX;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED);
            dis.hwndItem = m_hWnd;
            dis.hDC = dc.GetSafeHdc();
            dis.rcItem = row;
            dis.itemData = m_items[static_cast<std::size_t>(i)].data;
            // The list's own DrawItem runs only when SendDrawItem reports that the item was not
            // drawn.
            if (!SendDrawItem(this, dis))
                DrawItem(&dis);
            continue;
        }
        if (selected)
            dc.FillSolidRect(&row, GetSysColor(COLOR_BTNSHADOW));
        RECT text = row;
        text.left += 2;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(textColor);
        const std::wstring& s = m_items[static_cast<std::size_t>(i)].text;
        dc.DrawText(s.c_str(), static_cast<int>(s.size()), &text,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Asked before anything else, so a combo list never reads or changes its own m_items.
    if (CComboBox* combo = OwningCombo())
        return ComboListProc(combo, message, wParam, lParam);
    const int count = static_cast<int>(m_items.size());
    // Through INT_PTR a negative index survives the trip in wParam: InsertString(-1, ...) arrives
    // here as -1.
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    const bool valid = index >= 0 && index < count;
    switch (message) {
    case LB_ADDSTRING:
        return Insert(-1, reinterpret_cast<LPCWSTR>(lParam));
    case LB_INSERTSTRING:
        // A negative index appends by becoming count, so only LB_ADDSTRING reaches Insert with -1.
        return Insert(index < 0 ? count : index, reinterpret_cast<LPCWSTR>(lParam));
    case LB_DELETESTRING:
        if (!valid)
            return LB_ERR;
        m_items.erase(m_items.begin() + index);
        // The selection goes with its item: deleting row 2 clears a selection on 2 and turns one
        // on 5 into 4. The answer is the number of items left.
        if (m_cursel == index)
            m_cursel = -1;
        else if (m_cursel > index)
            --m_cursel;
        Invalidate();
        return static_cast<LRESULT>(m_items.size());
    case LB_RESETCONTENT:
        m_items.clear();
        m_cursel = -1;
        m_top = 0;
        Invalidate();
        return LB_OKAY;
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        return m_cursel;
    case LB_SETCURSEL:
        // Silent, as for the combo box: only the user's picks notify.
        m_cursel = valid ? index : -1;
        Invalidate();
        return valid ? index : LB_ERR;
    case LB_GETTEXTLEN:
        return valid ? static_cast<LRESULT>(m_items[static_cast<std::size_t>(index)].text.size())
                     : LB_ERR;
    // No buffer size is passed: the caller must provide room for LB_GETTEXTLEN characters plus the
    // terminating null.
    case LB_GETTEXT: {
        if (!valid || !lParam)
            return LB_ERR;
        const std::wstring& s = m_items[static_cast<std::size_t>(index)].text;
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy(s.begin(), s.end(), out);
        out[s.size()] = L'\0';
        return static_cast<LRESULT>(s.size());
    }
    // Data of -1 looks the same as LB_ERR, so a caller that stores it must check the index itself.
    case LB_GETITEMDATA:
        return valid ? static_cast<LRESULT>(m_items[static_cast<std::size_t>(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid)
            return LB_ERR;
        m_items[static_cast<std::size_t>(index)].data = static_cast<DWORD_PTR>(lParam);
        return LB_OKAY;
    case LB_GETITEMRECT:
        if (!valid || !lParam)
            return LB_ERR;
        *reinterpret_cast<LPRECT>(lParam) = RowRect(index);
        return LB_OKAY;
    // One height for all rows; the index is ignored. The range 1 to 255 keeps m_itemHeight above
    // zero.
    case LB_SETITEMHEIGHT:
        if (lParam <= 0 || lParam > 255)
            return LB_ERR;
        m_itemHeight = static_cast<int>(lParam);
        Invalidate();
        return LB_OKAY;
    case LB_GETITEMHEIGHT:
        return m_itemHeight;
    case LB_GETTOPINDEX:
        return m_top;
    // Index 0 is accepted for an empty list too. Unlike in a combo list, the row is not held back
    // to keep the last page full.
    case LB_SETTOPINDEX:
        if (!valid && !(index == 0 && count == 0))
            return LB_ERR;
        m_top = index;
        Invalidate();
        return LB_OKAY;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // A double-click takes the same path, so it can send LBN_SELCHANGE before LBN_DBLCLK.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus();
        const int row = m_top + GET_Y_LPARAM(lParam) / std::max(1, m_itemHeight);
        // The new selection is stored before the parent is told, so a handler that asks for
        // LB_GETCURSEL gets the new row. A click on the selected row sends no LBN_SELCHANGE.
        if (row >= 0 && row < count && row != m_cursel) {
            m_cursel = row;
            Invalidate();
            if (GetStyle() & LBS_NOTIFY)
                NotifyParent(this, LBN_SELCHANGE);
        }
        if (message == WM_LBUTTONDBLCLK && (GetStyle() & LBS_NOTIFY) && row >= 0 && row < count)
            NotifyParent(this, LBN_DBLCLK);
        return 0;
    }
    case WM_PAINT:
        Paint();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
