/*
 * Replaces a combo box's painting and ties the box to its subclassed edit and list. Layout places
 * the edit and records the arrow area, which hit tests and repaints then use. With a read-only
 * edit, OnPaint draws the selected item's icon and text itself. The hot look is fed both by the
 * box's own mouse messages and by messages about the edit and the list, because moving onto a
 * child window counts as leaving the box.
 */
#include "controls/RFComboBox.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/ResourcePictures.h"

#include <algorithm>

// The plain reflect entries handle the focus notifications here without passing them to the
// parent; for the EX entry, the handler's result decides.
BEGIN_MESSAGE_MAP(CRFComboBox, CComboBox)
ON_MESSAGE(WM_RFCOMBO_EDIT_ENTER, OnEditEnter)
ON_MESSAGE(WM_RFCOMBO_EDIT_LEAVE, OnEditLeave)
ON_MESSAGE(WM_RFCOMBO_LIST_HIDDEN, OnListHidden)
ON_MESSAGE(WM_RFCOMBO_LIST_RCLICK, OnListRightClick)
ON_CONTROL_REFLECT(CBN_SETFOCUS, OnFocusReflect)
ON_CONTROL_REFLECT(CBN_KILLFOCUS, OnKillFocusReflect)
ON_CONTROL_REFLECT_EX(CBN_DROPDOWN, OnDropDownReflect)
END_MESSAGE_MAP()

CRFComboBox::CRFComboBox()
    : m_itemHeight(CDpiScale::ScaleY(22)), m_font(CUITheme::FontTahoma14),
      m_dataManager(std::make_unique<CComboboxDataManager>()) {}

CRFComboBox::~CRFComboBox() {
    // The children go before the box, while the manager they read still exists.
    m_edit.DestroyWindow();
    m_list.DestroyWindow();
}

// The image also switches the layout on: Layout returns at once while the handle is null.
void CRFComboBox::SetArrowImage(HBITMAP image, CSize imageSize, int stateCount, int horizontal) {
    m_arrowImage = image;
    m_arrowImageSize = imageSize;
    m_arrowStateCount = stateCount;
    m_arrowHorizontal = horizontal;
    // A box that already has its size takes the layout now rather than at its next resize.
    if (m_hWnd)
        Layout();
}

// Only the pointer is kept, here and in the list, so the caller must keep the font alive. The
// edit's own font does not change.
void CRFComboBox::SetFont(CFont* font) {
    m_font = font;
    m_list.font = font;
}

void CRFComboBox::SetEditReadOnly() {
    if (m_edit.GetSafeHwnd())
        m_edit.SendMessage(EM_SETREADONLY, TRUE, 0);
}

void CRFComboBox::SetCueText(const CString& text) {
    m_edit.cueText = text;
    if (m_edit.showingCue != 1) {
        m_edit.showingCue = 1;
        if (m_edit.GetSafeHwnd())
            m_edit.SetWindowText(text);
    }
}

void CRFComboBox::SetDisabledLook(BOOL disabledLook) {
    m_disabledLook = disabledLook;
    EnableWindow(!disabledLook);
    Invalidate();
}

// Called from both PreSubclassWindow and OnCreate. For a box being created, the first call comes
// before its children exist and the second finds them; for an attached box, the first suffices.
// The handle checks keep a child from being subclassed twice.
void CRFComboBox::AttachChildren() {
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(&info))
        return;
    if (info.hwndItem && !m_edit.GetSafeHwnd() && m_edit.SubclassWindow(info.hwndItem)) {
        m_edit.owner = m_hWnd;
        m_edit.ShowWindow(SW_HIDE);
    }
    if (info.hwndList && !m_list.GetSafeHwnd() && m_list.SubclassWindow(info.hwndList)) {
        m_list.owner = m_hWnd;
        m_list.dataManager = m_dataManager.get();
    }
}

int CRFComboBox::OnCreate(LPCREATESTRUCT cs) {
    const int result = CComboBox::OnCreate(cs);
    if (result != -1)
        AttachChildren();
    return result;
}

void CRFComboBox::PreSubclassWindow() {
    CComboBox::PreSubclassWindow();
    AttachChildren();
}

void CRFComboBox::OnSize(UINT type, int cx, int cy) {
    CComboBox::OnSize(type, cx, cy);
    Layout();
}

void CRFComboBox::Layout() {
    if (!m_edit.GetSafeHwnd() || !m_arrowImage)
        return;
    const StripImage arrow{m_arrowImage, m_arrowImageSize, m_arrowStateCount, m_arrowHorizontal};
    m_arrowFrameWidth = arrow.FrameWidth();
    m_arrowFrameHeight = arrow.FrameHeight();

    CRect client;
    GetClientRect(&client);
    CRect edit;
    m_edit.GetWindowRect(&edit);
    ScreenToClient(&edit);
    TEXTMETRIC tm{};
    {
        CClientDC dc(&m_edit);
        CFont* font = m_edit.GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        dc.GetTextMetrics(&tm);
        if (old)
            dc.SelectObject(old);
    }
    const int height = tm.tmHeight + tm.tmExternalLeading;
    // In a 22-pixel client, a 14-pixel line runs from 4 to 18. The left edge stays where it was,
    // and the right edge stops 2 pixels before the arrow image.
    edit.top = client.top + (client.Height() - height) / 2;
    edit.bottom = edit.top + height;
    edit.right = client.right - m_arrowFrameWidth - 2;
    m_edit.MoveWindow(&edit, FALSE);

    const int x4 = CDpiScale::ScaleX(4);
    // With x4 = 4, a client 100 wide and a 16-pixel arrow, the area runs from 76 to 96.
    const int arrowLeft = client.right - m_arrowFrameWidth - 2 * x4;
    m_arrowRect = CRect(arrowLeft, client.top, arrowLeft + x4 + m_arrowFrameWidth, client.bottom);

    if (m_list.GetSafeHwnd()) {
        CRect list;
        m_list.GetWindowRect(&list);
        // The list's screen rectangle is passed unconverted because a drop-down list is placed in
        // screen coordinates. The height allows for seven rows of 22 scaled pixels.
        m_list.MoveWindow(list.left, list.top, GetDroppedWidth(), 7 * CDpiScale::ScaleY(22), TRUE);
    }
}

bool CRFComboBox::ArrowHitTest(CPoint point) const {
    CRect client;
    GetClientRect(&client);
    // The low style bit is set in CBS_SIMPLE (1) and CBS_DROPDOWNLIST (3) but not in CBS_DROPDOWN
    // (2). Where it is set, the whole client counts as the arrow.
    if (client.PtInRect(point) && (GetStyle() & 1))
        return true;
    const int w = client.Width();
    const int h = client.Height();
    return point.y >= 1 && point.y <= h - 1 && point.x >= w - m_arrowRect.Width() - 1 &&
           point.x <= w - 1;
}

COLORREF CRFComboBox::CurrentTextColor() const {
    // The condition groups as disabled look or no selection, so cue text is dim too.
    return m_disabledLook || GetCurSel() == -1 ? m_dimTextColor : m_textColor;
}

void CRFComboBox::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    const int w = paint.Width();
    const int h = paint.Height();
    dc.FillSolidRect(paint.Rect(), m_backgroundColor);

    const StripImage arrow{m_arrowImage, m_arrowImageSize, m_arrowStateCount, m_arrowHorizontal};
    arrow.DrawFrame(dc, CurrentArrowFrame(), w - m_arrowFrameWidth, (h - m_arrowFrameHeight) / 2,
                    m_blend);

    // An editable box leaves its text to the edit.
    if (m_edit.GetSafeHwnd() && m_edit.IsReadOnly()) {
        const int x4 = CDpiScale::ScaleX(4);
        const int selection = GetCurSel();
        const bool hasIcons = m_dataManager->HasIcons();
        if (hasIcons && selection >= 0)
            if (const HICON icon = m_dataManager->GetItemIcon(selection)) {
                ICONINFO info{};
                int half = 0;
                // GetIconInfo hands out copies of both bitmaps, which must be deleted or each
                // paint would leak them. An icon's hotspot is its centre, so a 16-pixel icon in a
                // 22-pixel box starts at 11 - 8 = 3.
                if (GetIconInfo(icon, &info)) {
                    half = static_cast<int>(info.yHotspot);
                    ::DeleteObject(info.hbmColor);
                    ::DeleteObject(info.hbmMask);
                }
                DrawIconEx(dc.GetSafeHdc(), x4, h / 2 - half, icon, 0, 0, 0, nullptr, DI_NORMAL);
            }
        CString text;
        if (selection == -1)
            text = m_edit.cueText;
        else
            GetLBText(selection, text);
        if (!text.IsEmpty()) {
            CFont* old = m_font ? dc.SelectObject(m_font) : nullptr;
            dc.SetTextColor(CurrentTextColor());
            dc.SetBkMode(TRANSPARENT);
            const int textHeight = dc.GetTextExtent(text).cy;
            const int top = (h - textHeight) / 2;
            // The indent depends on whether the box has icons at all, not on this item's icon, so
            // the texts stay aligned.
            CRect rc(hasIcons ? CDpiScale::ScaleX(24) : x4, top,
                     w + CDpiScale::ScaleX(1) - 2 * x4 - m_arrowFrameWidth, top + textHeight);
            dc.DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            if (old)
                dc.SelectObject(old);
        }
    }

    CPen pen(PS_SOLID, 1, m_hot ? m_hotBorderColor : m_borderColor);
    CPen* oldPen = dc.SelectObject(&pen);
    // The hollow brush keeps the border, drawn last, from painting over the content.
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(paint.Rect());
    dc.SelectObject(oldPen);
    if (oldBrush)
        dc.SelectObject(oldBrush->GetSafeHandle());
    paint.Flush();
}

void CRFComboBox::OnLButtonDown(UINT, CPoint point) {
    SetFocus();
    if (m_edit.GetSafeHwnd()) {
        // A read-only box toggles its list from a press anywhere, and the edit's selection is then
        // cleared; an editable one reacts only to its arrow.
        if (m_edit.IsReadOnly()) {
            ShowDropDown(!GetDroppedState());
            m_edit.SendMessage(EM_SETSEL, 0, 0);
            m_edit.SendMessage(EM_SCROLLCARET, 0, 0);
        } else if (ArrowHitTest(point)) {
            ShowDropDown(!GetDroppedState());
        }
    }
    RedrawWindow(&m_arrowRect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CRFComboBox::OnMouseMove(UINT flags, CPoint point) {
    bool began = false;
    // A leave request is used up by one WM_MOUSELEAVE, so m_tracking stays set until then and is
    // cleared there for the next entry.
    if (!m_tracking) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&tme);
        m_tracking = 1;
        m_hot = 1;
        began = true;
    }
    const int arrowHot = ArrowHitTest(point) ? 1 : 0;
    const bool changed = arrowHot != m_arrowHot;
    m_arrowHot = arrowHot;
    if (changed || began)
        RedrawAll();
    CComboBox::OnMouseMove(flags, point);
}

bool CRFComboBox::CursorOutside() const {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    CRect window;
    GetWindowRect(&window);
    return !window.PtInRect(cursor);
}

void CRFComboBox::OnMouseLeave() {
    m_tracking = 0;
    // While the list is visible the hot look stays; OnListHidden ends it.
    if (!m_list.GetSafeHwnd() || !m_list.IsWindowVisible()) {
        // Leaving the box for its own edit also arrives here, so the cursor is tested against the
        // whole window.
        if (CursorOutside())
            m_hot = 0;
        m_arrowHot = 0;
        RedrawAll();
    }
    CComboBox::OnMouseLeave();
}

LRESULT CRFComboBox::OnEditEnter(WPARAM, LPARAM) {
    if (!m_hot) {
        m_hot = 1;
        RedrawAll();
    }
    return 0;
}

LRESULT CRFComboBox::OnEditLeave(WPARAM, LPARAM) {
    if (CursorOutside() && m_hot) {
        m_hot = 0;
        RedrawAll();
    }
    return 0;
}

LRESULT CRFComboBox::OnListHidden(WPARAM, LPARAM) {
    m_hot = 0;
    m_arrowHot = 0;
    RedrawAll();
    return 0;
}

LRESULT CRFComboBox::OnListRightClick(WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_RFCOMBO_RCLICK, wParam, lParam);
    return 0;
}

void CRFComboBox::OnFocusReflect() {
    m_hasFocus = 1;
    Invalidate(FALSE);
}

void CRFComboBox::OnKillFocusReflect() {
    m_hasFocus = 0;
    Invalidate(FALSE);
}

int CRFComboBox::ComputeDroppedWidth() {
    CClientDC dc(this);
    CFont* old = m_font ? dc.SelectObject(m_font) : nullptr;
    int widest = 0;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CString text;
        GetLBText(i, text);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
    }
    TEXTMETRIC tm{};
    // The metrics must be read while m_font is still selected, as they follow the DC's font.
    dc.GetTextMetrics(&tm);
    if (old)
        dc.SelectObject(old);
    // Taking scaled sizes, a widest text of 80, edges of 2, an average character of 7 and icons of
    // 16 give 80 + 4 + 14 + 16 = 114. A 100-pixel box then drops a list of 114, a 150-pixel box
    // one of 150. The scroll bar's width is added from 31 items on.
    int width = widest;
    if (count > 30)
        width += GetSystemMetrics(SM_CXVSCROLL);
    width += 2 * CDpiScale::ScaleX(GetSystemMetrics(SM_CXEDGE));
    width += 2 * CDpiScale::ScaleX(tm.tmAveCharWidth);
    if (m_dataManager->HasIcons())
        width += GetSystemMetrics(SM_CXSMICON);
    CRect window;
    GetWindowRect(&window);
    return std::max(width, window.Width());
}

BOOL CRFComboBox::OnDropDownReflect() {
    // CBN_DROPDOWN comes before the list is shown, so the width already applies to this opening.
    SetDroppedWidth(static_cast<UINT>(ComputeDroppedWidth()));
    return FALSE; // the parent hears of it too
}
