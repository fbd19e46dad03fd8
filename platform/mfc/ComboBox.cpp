/*
 * Keeps a combo box's items, selection and scroll position, and answers the combo box messages
 * from them. The public methods mostly send a CB_* message to the box's own window, and
 * DefWindowProc does the work, so callers with only a window handle get the same behaviour.
 * WM_CREATE builds the edit child and the list pop-up, which are afterwards looked up by window
 * and not through the objects that first wrapped them. Picks by mouse or keyboard go through
 * SelectByUser, which notifies the parent; CB_SETCURSEL changes the same state without a
 * notification.
 */
#include "platform/mfc/ComboBox.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/Edit.h"
#include "platform/mfc/ListBox.h"
#include "platform/mfc/detail/ControlSupport.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"

#include <algorithm>

using namespace rf::mfc::detail;

namespace {

// Windows' id of a combo box's edit child.
constexpr int kEditId = 1001;

} // namespace

CComboBox::CComboBox() = default;
// Runs while m_listObject still exists, so the list's window goes before the object that wraps it.
// ListWindow gives null when the box has no window any more.
CComboBox::~CComboBox() {
    if (HWND list = ListWindow())
        ::DestroyWindow(list);
}

// The handle is kept in the window's state and tested with IsWindow, because the list can be
// destroyed before the box. Callers must be ready for null.
HWND CComboBox::ListWindow() const {
    if (!m_hWnd)
        return nullptr;
    const HWND list = WndAccess::State(const_cast<CComboBox*>(this)).listPart;
    return ::IsWindow(list) ? list : nullptr;
}

// The low two style bits hold the kind of box; a CBS_DROPDOWNLIST box has no edit. The lookup by
// child id still finds the edit after a program has subclassed it.
HWND CComboBox::EditWindow() const {
    const DWORD type = GetStyle() & 3;
    if (type != CBS_DROPDOWN && type != CBS_SIMPLE)
        return nullptr;
    CWnd* edit = GetDlgItem(kEditId);
    return edit ? edit->GetSafeHwnd() : nullptr;
}

// Each part is made only if it is missing, so a second call does no harm. The box must already
// have its window, which becomes the parent of the edit.
void CComboBox::CreateParts() {
    RegisterControlClasses();
    CRect client;
    GetClientRect(&client);
    if (!EditWindow() && ((GetStyle() & 3) == CBS_DROPDOWN || (GetStyle() & 3) == CBS_SIMPLE)) {
        m_editObject = std::make_unique<CEdit>();
        const int arrow = GetSystemMetrics(SM_CXVSCROLL);
        // The edit sits one pixel inside the client area and leaves room for the arrow. With a
        // client area of 100 by 20 and an arrow 17 wide it is 81 by 18. WM_SIZE and
        // CB_GETCOMBOBOXINFO use the same margins, so the three must change together.
        m_editObject->CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1, 1,
                               std::max(0, client.Width() - arrow - 2),
                               std::max(0, client.Height() - 2), m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)));
    }
    if (!ListWindow()) {
        m_listObject = std::make_unique<CListBox>();
        // Created with no size: a height of 0 tells ShowList that nobody has chosen one yet.
        if (m_listObject->CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"ComboLBox", L"",
                                   WS_POPUP | WS_BORDER, 0, 0, 0, 0, m_hWnd, nullptr)) {
            // Pop-ups are owned by top-level windows; the list answers to the box itself.
            m_listObject->SetOwner(this);
            WndAccess::State(this).listPart = m_listObject->GetSafeHwnd();
        }
    }
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    RegisterControlClasses();
    return CWnd::Create(L"ComboBox", L"", style, rect, parent, id);
}

int CComboBox::AddString(LPCWSTR text) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CComboBox::InsertString(int index, LPCWSTR text) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(text)));
}
int CComboBox::DeleteString(UINT index) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_DELETESTRING, index, 0));
}
void CComboBox::ResetContent() {
    ::SendMessage(m_hWnd, CB_RESETCONTENT, 0, 0);
}
int CComboBox::GetCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0));
}
int CComboBox::GetCurSel() const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0));
}
int CComboBox::SetCurSel(int index) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}
int CComboBox::FindString(int startAfter, LPCWSTR text) const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRING, static_cast<WPARAM>(startAfter),
                                          reinterpret_cast<LPARAM>(text)));
}

int CComboBox::GetLBText(int index, CString& text) const {
    return GetListItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}
DWORD_PTR CComboBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(
        ::SendMessage(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(index),
                                          static_cast<LPARAM>(data)));
}
int CComboBox::SetItemHeight(int index, UINT height) {
    return static_cast<int>(
        ::SendMessage(m_hWnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
}
int CComboBox::GetItemHeight(int index) const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0));
}
void CComboBox::ShowDropDown(BOOL show) {
    ::SendMessage(m_hWnd, CB_SHOWDROPDOWN, show, 0);
}
BOOL CComboBox::GetDroppedState() const {
    return static_cast<BOOL>(::SendMessage(m_hWnd, CB_GETDROPPEDSTATE, 0, 0));
}
int CComboBox::SetDroppedWidth(UINT width) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_SETDROPPEDWIDTH, width, 0));
}
int CComboBox::GetDroppedWidth() const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETDROPPEDWIDTH, 0, 0));
}
CWnd* CComboBox::GetDroppedList() const {
    const HWND list = ListWindow();
    return list && ::IsWindowVisible(list) ? CWnd::FromHandle(list) : nullptr;
}
BOOL CComboBox::GetComboBoxInfo(PCOMBOBOXINFO info) const {
    return ::GetComboBoxInfo(m_hWnd, info);
}

BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
    // The caller must set cbSize before the call; any other size is refused before the message is
    // sent.
    if (!info || info->cbSize != sizeof(COMBOBOXINFO) || !IsWindow(combo))
        return FALSE;
    return static_cast<BOOL>(
        ::SendMessage(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}

// Calls the base class directly for the box's own copy, because sending WM_SETTEXT to the box
// would also forward it to the edit, outside the m_settingText guard.
void CComboBox::SetFieldText(const std::wstring& text) {
    CWnd::DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (HWND edit = EditWindow()) {
        // The edit reports its change while SendMessage is still running. The flag makes the
        // WM_COMMAND case ignore that report, so text set by the box is not announced as typing.
        m_settingText = true;
        ::SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        m_settingText = false;
    }
}

void CComboBox::ShowList(bool show) {
    const HWND list = ListWindow();
    if (!list)
        return;
    CWnd* wnd = CWnd::FromHandle(list);
    if (show) {
        CRect box;
        GetWindowRect(&box);
        CRect current;
        wnd->GetWindowRect(&current);
        // A height the program gave the list stays; otherwise one row per item.
        int height = current.Height();
        // A height equal to m_autoListHeight was chosen here earlier, so it is worked out again
        // for the present item count. Five items of 16 pixels give 5 * 16 + 2 = 82, and an empty
        // box still gets one row, 18. If a program then sets 200, it matches neither test and is
        // kept.
        if (height == 0 || height == m_autoListHeight)
            height = m_autoListHeight = std::max(1, GetCount()) * m_itemHeight + 2;
        wnd->SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), box.left, box.bottom,
                          std::max(m_droppedWidth, box.Width()), height,
                          SWP_NOACTIVATE | SWP_SHOWWINDOW);
        // The selection in view, and no empty rows below the last item.
        CRect client;
        wnd->GetClientRect(&client);
        // The item height can be set to 0 by message, so the divisor is kept at 1 or more; a very
        // low list still counts as one row.
        const int rows = std::max(1, client.Height() / std::max(1, m_itemHeight));
        if (m_cursel >= 0 && (m_cursel < m_listTop || m_cursel >= m_listTop + rows))
            m_listTop = m_cursel;
        // With 10 items and 4 rows the top may be at most 6. A selection at 8 first makes the top
        // 8, and the clamp brings it back to 6, so rows 6 to 9 show.
        m_listTop = std::clamp(m_listTop, 0, std::max(0, GetCount() - rows));
        wnd->Invalidate();
        // With the capture the list also receives clicks made outside it, which it needs in order
        // to close on them.
        wnd->SetCapture();
    } else {
        // Released only if the list still holds it, so that a capture taken by another window
        // meanwhile is not lost.
        if (::GetCapture() == list)
            ::ReleaseCapture();
        wnd->ShowWindow(SW_HIDE);
    }
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

// Serves both the selection field and the rows of the list. An index outside the items, such as -1
// for no selection, is allowed: the plain style then paints only the background, and an
// owner-drawn box gets item data 0.
void CComboBox::PaintItem(HDC hdc, int index, const RECT& rc, bool selected, bool forField) {
    CDC* dc = CDC::FromHandle(hdc);
    const DWORD style = GetStyle();
    const ControlFont font(this, *dc);
    if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        // No selection (-1) reaches the drawing code as 0xFFFFFFFF, which it must check before
        // using the value as an index.
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (forField ? ODS_COMBOBOXEDIT : 0) |
                        (IsWindowEnabled() ? 0 : ODS_DISABLED);
        dis.hwndItem = m_hWnd;
        dis.hDC = hdc;
        dis.rcItem = rc;
        dis.itemData = index >= 0 && index < static_cast<int>(m_items.size())
                           ? m_items[static_cast<std::size_t>(index)].data
                           : 0;
        // The parent is asked first; the virtual DrawItem is the fallback for classes that draw
        // themselves.
        if (!SendDrawItem(this, dis))
            DrawItem(&dis);
        return;
    }
    dc->FillSolidRect(&rc, GetSysColor(selected ? COLOR_BTNSHADOW : COLOR_WINDOW));
    if (index >= 0 && index < static_cast<int>(m_items.size())) {
        RECT text = rc;
        text.left += 2;
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        const std::wstring& s = m_items[static_cast<std::size_t>(index)].text;
        // DT_NOPREFIX shows an ampersand in an item as it is, not as an underline under the next
        // letter.
        dc->DrawText(s.c_str(), static_cast<int>(s.size()), &text,
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CComboBox::Paint() {
    // Constructing the paint DC validates the update region; without it WM_PAINT would keep
    // coming.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    PaintItem(dc.GetSafeHdc(), m_cursel, rc, CWnd::GetFocus() == this, true);
}

// Null text is stored as an empty string. Returns the row the item really took, which can differ
// from the one asked for, or CB_ERR when InsertionPoint gives a negative position.
int CComboBox::Insert(int index, const wchar_t* text) {
    Item item{text ? text : L"", 0};
    const int at = InsertionPoint(m_items, index, (GetStyle() & CBS_SORT) != 0, item.text);
    if (at < 0)
        return static_cast<int>(CB_ERR);
    m_items.insert(m_items.begin() + at, std::move(item));
    // Keeps the same item selected: with row 2 selected, an insertion at row 1 moves the selection
    // to 3. No selection (-1) is below any valid position and stays.
    if (m_cursel >= at)
        ++m_cursel;
    Invalidate();
    if (CWnd* list = GetDroppedList())
        list->Invalidate();
    return at;
}

// Out-of-range rows and the row already selected are ignored without a notification; the arrow
// keys rely on this at both ends of the list. The selection and the field's text are updated
// before CBN_SELCHANGE, so the parent's handler reads the new values.
void CComboBox::SelectByUser(int index) {
    if (index < 0 || index >= static_cast<int>(m_items.size()) || index == m_cursel)
        return;
    m_cursel = index;
    SetFieldText(m_items[static_cast<std::size_t>(index)].text);
    Invalidate();
    if (CWnd* list = GetDroppedList()) {
        // Keep the pick in view.
        CRect client;
        list->GetClientRect(&client);
        const int rows = std::max(1, client.Height() / std::max(1, m_itemHeight));
        // Scrolls only as far as needed. With 4 rows, picking row 7 from above makes the top 7 - 4
        // + 1 = 4, so the pick is the last row shown.
        if (index < m_listTop)
            m_listTop = index;
        else if (index >= m_listTop + rows)
            m_listTop = index - rows + 1;
        list->Invalidate();
    }
    NotifyParent(this, CBN_SELCHANGE);
}

// The list is closed first, so the parent gets CBN_CLOSEUP, then CBN_SELCHANGE if the row is a new
// one, then CBN_SELENDOK even when the same row was picked again.
void CComboBox::PickFromList(int index) {
    ShowDropDown(FALSE);
    SelectByUser(index);
    NotifyParent(this, CBN_SELENDOK);
}

// Cases that return have dealt with the message completely; those that break pass it on to CWnd as
// well.
LRESULT CComboBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const int count = static_cast<int>(m_items.size());
    // Going through INT_PTR keeps a -1 sent as WPARAM negative. The value is an index only for
    // messages that carry one in wParam.
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    const bool valid = index >= 0 && index < count;
    switch (message) {
    case CB_ADDSTRING:
        return Insert(-1, reinterpret_cast<LPCWSTR>(lParam));
    case CB_INSERTSTRING:
        return Insert(index < 0 ? count : index, reinterpret_cast<LPCWSTR>(lParam));
    case CB_DELETESTRING:
        if (!valid)
            return CB_ERR;
        m_items.erase(m_items.begin() + index);
        // Deleting the selected row leaves no selection. Deleting one above it moves the selection
        // up with its item: row 3 becomes 2 when row 1 goes.
        if (m_cursel == index)
            m_cursel = -1;
        else if (m_cursel > index)
            --m_cursel;
        Invalidate();
        return static_cast<LRESULT>(m_items.size());
    case CB_RESETCONTENT:
        m_items.clear();
        m_cursel = -1;
        m_listTop = 0;
        Invalidate();
        return CB_OKAY;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return m_cursel;
    case CB_SETCURSEL:
        // Silent: the program's own selection is no pick by the user.
        if (!valid) {
            // Passing -1 is the way to clear the selection, so CB_ERR is the normal answer to it.
            m_cursel = -1;
            Invalidate();
            return CB_ERR;
        }
        m_cursel = index;
        SetFieldText(m_items[static_cast<std::size_t>(index)].text);
        Invalidate();
        return index;
    case CB_GETLBTEXTLEN:
        return valid ? static_cast<LRESULT>(m_items[static_cast<std::size_t>(index)].text.size())
                     : CB_ERR;
    case CB_GETLBTEXT:
        if (!valid || !lParam)
            return CB_ERR;
        {
            const std::wstring& s = m_items[static_cast<std::size_t>(index)].text;
            // The buffer's size is not known here. The caller must provide room for the length
            // from CB_GETLBTEXTLEN plus one for the terminator.
            std::copy(s.begin(), s.end(), reinterpret_cast<LPWSTR>(lParam));
            reinterpret_cast<LPWSTR>(lParam)[s.size()] = L'\0';
            return static_cast<LRESULT>(s.size());
        }
    case CB_FINDSTRING: {
        // The first row that begins with the text, case aside, after row wParam, wrapping.
        const std::wstring wanted = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        const int after = static_cast<int>(static_cast<INT_PTR>(wParam));
        for (int n = 0; n < count; ++n) {
            // With 5 items and a start after row 3 the order is 4, 0, 1, 2, 3, so the starting row
            // itself comes last. An empty box never enters the loop, which keeps the remainder
            // from dividing by zero.
            const int i = ((after < 0 ? -1 : after) + 1 + n) % count;
            const std::wstring& text = m_items[static_cast<std::size_t>(i)].text;
            if (text.size() >= wanted.size() &&
                EqualIgnoringCase(text.substr(0, wanted.size()), wanted))
                return i;
        }
        return CB_ERR;
    }
    case CB_FINDSTRINGEXACT: {
        const std::wstring wanted = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        for (int i = 0; i < count; ++i) {
            if (EqualIgnoringCase(m_items[static_cast<std::size_t>(i)].text, wanted))
                return i;
        }
        return CB_ERR;
    }
    case CB_GETITEMDATA:
        // CB_ERR is -1, so item data of -1 looks the same as a bad index.
        return valid ? static_cast<LRESULT>(m_items[static_cast<std::size_t>(index)].data) : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid)
            return CB_ERR;
        m_items[static_cast<std::size_t>(index)].data = static_cast<DWORD_PTR>(lParam);
        return CB_OKAY;
    // Index -1 means the selection field; any other index sets the one height shared by all rows.
    case CB_SETITEMHEIGHT:
        (index == -1 ? m_fieldHeight : m_itemHeight) = static_cast<int>(lParam);
        return CB_OKAY;
    case CB_GETITEMHEIGHT:
        return index == -1 ? m_fieldHeight : m_itemHeight;
    case CB_GETDROPPEDSTATE:
        return GetDroppedList() != nullptr;
    case CB_SETDROPPEDWIDTH:
        // The fall-through answers with the width now in effect. Setting 80 on a box 120 wide
        // returns 120, but the 80 is remembered; 0 goes back to the box's width.
        if (static_cast<int>(wParam) < 0)
            return CB_ERR;
        m_droppedWidth = static_cast<int>(wParam);
        [[fallthrough]];
    case CB_GETDROPPEDWIDTH: {
        CRect box;
        GetWindowRect(&box);
        return std::max(m_droppedWidth, box.Width());
    }
    case CB_SHOWDROPDOWN:
        // Nothing is sent when the list is already in the wanted state. CBN_DROPDOWN goes out
        // before the list is shown, so items the parent adds in its handler count towards the
        // list's height; CBN_CLOSEUP follows the hiding.
        if (wParam && !GetDroppedList()) {
            NotifyParent(this, CBN_DROPDOWN);
            ShowList(true);
        } else if (!wParam && GetDroppedList()) {
            ShowList(false);
            NotifyParent(this, CBN_CLOSEUP);
        }
        return TRUE;
    case CB_GETTOPINDEX:
        return m_listTop;
    case CB_SETTOPINDEX:
        if (!valid)
            return CB_ERR;
        m_listTop = index;
        if (HWND list = ListWindow())
            ::InvalidateRect(list, nullptr, TRUE);
        return CB_OKAY;
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<PCOMBOBOXINFO>(lParam);
        if (!info)
            return FALSE;
        CRect client;
        GetClientRect(&client);
        const int arrow = GetSystemMetrics(SM_CXVSCROLL);
        // For a client area of 100 by 20 and an arrow 17 wide, the field is (1, 1, 82, 19) and the
        // button (83, 0, 100, 20). The field is the same area the edit child covers.
        info->rcItem = RECT{1, 1, std::max<LONG>(1, client.right - arrow - 1), client.bottom - 1};
        info->rcButton =
            RECT{std::max<LONG>(0, client.right - arrow), 0, client.right, client.bottom};
        info->stateButton = GetDroppedList() ? STATE_SYSTEM_PRESSED_BUTTON : 0;
        info->hwndCombo = m_hWnd;
        info->hwndItem = EditWindow();
        info->hwndList = ListWindow();
        return TRUE;
    }
    case WM_CREATE:
        CreateParts();
        return 0;
    // Both the box and the edit take the text, so that the box's own copy follows; the edit's
    // answer is returned.
    case WM_SETTEXT:
        if (HWND edit = EditWindow()) {
            CWnd::DefWindowProc(message, wParam, lParam);
            return ::SendMessage(edit, message, wParam, lParam);
        }
        break;
    // Typing changes only the edit, so its text is the current one and the box's own copy may be
    // old.
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        if (HWND edit = EditWindow())
            return ::SendMessage(edit, message, wParam, lParam);
        break;
    case WM_SETFONT:
        // The parts draw in the box's font.
        if (HWND edit = EditWindow())
            ::SendMessage(edit, message, wParam, lParam);
        if (HWND list = ListWindow())
            ::SendMessage(list, message, wParam, lParam);
        break;
    case WM_SIZE:
        // The edit may not exist yet when a size message arrives; CreateParts then places it from
        // the client size.
        if (HWND edit = EditWindow()) {
            const int arrow = GetSystemMetrics(SM_CXVSCROLL);
            CWnd::FromHandle(edit)->MoveWindow(1, 1, std::max(0, LOWORD(lParam) - arrow - 2),
                                               std::max(0, HIWORD(lParam) - 2));
        }
        break;
    // The second EditWindow test matters for boxes without an edit: a command with lParam 0 would
    // otherwise equal the null handle. Commands end here and are not routed on.
    case WM_COMMAND:
        // The edit child's changes are the box's, as typing.
        if (reinterpret_cast<HWND>(lParam) == EditWindow() && EditWindow() && !m_settingText) {
            if (HIWORD(wParam) == EN_CHANGE)
                NotifyParent(this, CBN_EDITCHANGE);
            else if (HIWORD(wParam) == EN_UPDATE)
                NotifyParent(this, CBN_EDITUPDATE);
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        // The new row may lie outside the list, for example 3 after the last of three items, or -1
        // above the first. SelectByUser drops it, and the key still counts as handled.
        if (wParam == VK_DOWN || wParam == VK_UP || wParam == VK_HOME || wParam == VK_END) {
            int next = m_cursel;
            if (wParam == VK_DOWN)
                next = m_cursel < 0 ? 0 : m_cursel + 1;
            else if (wParam == VK_UP)
                next = m_cursel - 1;
            else if (wParam == VK_HOME)
                next = 0;
            else
                next = count - 1;
            SelectByUser(next);
            return 0;
        }
        // Escape is taken only while the list is down; otherwise it goes on to the base class.
        if (wParam == VK_ESCAPE && GetDroppedList()) {
            ShowDropDown(FALSE);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        SetFocus();
        ShowDropDown(!GetDroppedList());
        return 0;
    case WM_SETFOCUS:
        NotifyParent(this, CBN_SETFOCUS);
        // Paint shows the field as selected while the box has the focus, so gaining or losing it
        // needs a repaint.
        Invalidate();
        break;
    case WM_KILLFOCUS:
        NotifyParent(this, CBN_KILLFOCUS);
        Invalidate();
        break;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_DESTROY:
        // The list is a pop-up and not a child of the box, so it does not go away with the box's
        // children as the edit does.
        if (HWND list = ListWindow())
            ::DestroyWindow(list);
        break;
    default:
        break;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
