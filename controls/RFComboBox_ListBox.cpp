/*
 * The list paints its rows, background and frame from public colour, font and data fields, and
 * reports to the owner window by message. Hiding is sent synchronously, while a right click is
 * posted, so the list finishes its own handling of the release before the owner reacts. The index
 * travels in WPARAM, so the receiver must cast it back to int to see -1.
 */
#include "controls/RFComboBox_ListBox.h"

#include "controls/ComboboxDataManager.h"
#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/ResourcePictures.h"

CRFComboBox_ListBox::CRFComboBox_ListBox() : font(CUITheme::FontTahoma14) {}

int CRFComboBox_ListBox::ItemFromPoint(CPoint point) const {
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CRect rc;
        // Rows scrolled out of view have rectangles outside the client area, so a client point
        // cannot match them; an empty list falls through to -1.
        if (GetItemRect(i, &rc) != LB_ERR && rc.PtInRect(point))
            return i;
    }
    return -1;
}

void CRFComboBox_ListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // The row is composed off screen and reaches the list's DC at the Flush below, so coordinates
    // from here on start at the row's own corner.
    CMemoryPaint paint(*CDC::FromHandle(dis->hDC), CRect(dis->rcItem));
    CDC& dc = paint.dc();
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dc.FillSolidRect(paint.Rect(), selected ? selectedBackgroundColor : backgroundColor);
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    dc.SetTextColor(selected ? selectedTextColor : textColor);
    dc.SetBkMode(TRANSPARENT);
    const int index = static_cast<int>(dis->itemID);
    const HICON icon =
        dataManager && dataManager->HasIcons() ? dataManager->GetItemIcon(index) : nullptr;
    int textLeft = CDpiScale::ScaleX(4);
    if (icon) {
        ICONINFO info{};
        int half = 0;
        // GetIconInfo creates two bitmaps that the caller must delete, or every painted row would
        // leak them. An icon's hotspot is its centre, so a 16-pixel icon in a 20-pixel row is
        // drawn at 10 - 8 = 2.
        if (GetIconInfo(icon, &info)) {
            half = static_cast<int>(info.yHotspot);
            ::DeleteObject(info.hbmColor);
            ::DeleteObject(info.hbmMask);
        }
        DrawIconEx(dc.GetSafeHdc(), CDpiScale::ScaleX(4), paint.Height() / 2 - half, icon, 0, 0, 0,
                   nullptr, DI_NORMAL);
        textLeft = CDpiScale::ScaleX(24);
    }
    CString text;
    GetText(index, text);
    CRect rc(textLeft, 1, paint.Width() - 8, paint.Height() - 2);
    dc.DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (old)
        dc.SelectObject(old);
    paint.Flush();
}

BOOL CRFComboBox_ListBox::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, backgroundColor);
    return TRUE;
}

void CRFComboBox_ListBox::OnNcPaint() {
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    // A window DC starts at the window's corner, so the client rectangle is moved from screen to
    // window coordinates before it is cut out. The final fill then colours just the border.
    client.OffsetRect(-window.left, -window.top);
    const CRect whole(0, 0, window.Width(), window.Height());
    dc.ExcludeClipRect(&client);
    // A scroll bar outside the client area keeps its own look.
    if (whole.Width() - client.Width() >= GetSystemMetrics(SM_CXVSCROLL))
        dc.ExcludeClipRect(client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL),
                           client.bottom);
    dc.FillSolidRect(&whole, frameColor);
}

void CRFComboBox_ListBox::OnShowWindow(BOOL show, UINT status) {
    CListBox::OnShowWindow(show, status);
    if (!show)
        ::SendMessage(owner, WM_RFCOMBO_LIST_HIDDEN, 0, 0);
}

void CRFComboBox_ListBox::OnRButtonUp(UINT flags, CPoint point) {
    ::PostMessage(owner, WM_RFCOMBO_LIST_RCLICK, static_cast<WPARAM>(ItemFromPoint(point)), 0);
    CListBox::OnRButtonUp(flags, point);
}
