/*
 * Stacks captions and link rows in one window, paints them and turns mouse input into click
 * reports. Reposition stores a rectangle in each caption and item; painting and hit testing read
 * those rectangles, so a group or item added later stays unplaced until the next Reposition or
 * resize. The groups own their items, while the hot and pressed marks are plain pointers into
 * them. A click is a press and a release on the same item.
 */
#include "controls/LinkGroupList.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"

CLinkGroupItem* CLinkGroup::AddLinkItem(int id, const CString& caption) {
    // The vector holds pointers, so the returned item stays at its address when the vector grows.
    m_items.push_back(std::make_unique<CLinkGroupItem>(id, caption));
    return m_items.back().get();
}

CLinkGroupItem* CLinkGroup::GetAt(int index) const {
    return index >= 0 && index < GetItemCount() ? m_items[index].get() : nullptr;
}

BOOL CLinkGroupList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create(nullptr, L"", style, rect, parent, id)) {
        LogError("controls", "create link-group list %u: the window was refused", id);
        return FALSE;
    }
    return TRUE;
}

CLinkGroup* CLinkGroupList::AddGroup(const CString& caption) {
    m_groups.push_back(std::make_unique<CLinkGroup>(caption));
    return m_groups.back().get();
}

CLinkGroup* CLinkGroupList::GetAt(int index) const {
    return index >= 0 && index < GetGroupCount() ? m_groups[index].get() : nullptr;
}

void CLinkGroupList::Reposition() {
    CRect client(0, 0, 0, 0);
    // Without a window the client width stays zero and the item rectangles come out inverted, so
    // nothing can be hit until a later layout with a window.
    if (GetSafeHwnd())
        GetClientRect(&client);
    const int pad = CDpiScale::ScaleX(8);
    const int captionHeight = CDpiScale::ScaleY(26);
    const int itemHeight = CDpiScale::ScaleY(22);
    int y = pad;
    // If scaling leaves the sizes at 8, 26 and 22, a first group with two items has its caption at
    // y 8 to 34 and its rows at 34 to 56 and 56 to 78; the next caption starts at 86.
    for (const auto& group : m_groups) {
        group->m_captionRect = CRect(pad, y, client.right - pad, y + captionHeight);
        y += captionHeight;
        for (const auto& item : group->m_items) {
            item->m_rect = CRect(2 * pad, y, client.right - pad, y + itemHeight);
            y += itemHeight;
        }
        y += pad;
    }
    if (GetSafeHwnd())
        Invalidate();
}

void CLinkGroupList::SelectOnly(int identifier) {
    // Items sharing the identifier are marked together, and an identifier that no item has clears
    // the selection.
    for (const auto& group : m_groups)
        for (const auto& item : group->m_items)
            item->SetItemSelected(item->GetID() == identifier);
    if (GetSafeHwnd())
        Invalidate();
}

CLinkGroupItem* CLinkGroupList::HitTestItem(CPoint point) const {
    for (const auto& group : m_groups)
        for (const auto& item : group->m_items)
            if (item->m_rect.PtInRect(point))
                return item.get();
    return nullptr;
}

void CLinkGroupList::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Reposition();
}

void CLinkGroupList::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // OnEraseBkgnd paints nothing, so this fill is what clears the old content.
    dc.FillSolidRect(&client, CUITheme::GetColor021());
    CFont* old = m_font ? dc.SelectObject(m_font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    for (const auto& group : m_groups) {
        CRect caption = group->m_captionRect;
        dc.SetTextColor(CUITheme::GetColor116());
        dc.DrawText(group->m_caption, &caption, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        for (const auto& item : group->m_items) {
            // Selection wins over hover, so a selected row looks the same under the mouse.
            if (item->m_selected)
                dc.FillSolidRect(&item->m_rect, CUITheme::GetColor080());
            else if (item.get() == m_hot)
                dc.FillSolidRect(&item->m_rect, CUITheme::GetColor026());
            CRect text = item->m_rect;
            text.left += CDpiScale::ScaleX(6);
            dc.SetTextColor(RGB(255, 255, 255));
            dc.DrawText(item->m_caption, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        }
    }
    if (old)
        dc.SelectObject(old);
}

void CLinkGroupList::OnMouseMove(UINT, CPoint point) {
    // Windows drops a leave request once it has delivered WM_MOUSELEAVE, so OnMouseLeave clears
    // the flag and the next move asks again.
    if (!m_tracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        m_tracking = ::TrackMouseEvent(&track) != FALSE;
    }
    CLinkGroupItem* hot = HitTestItem(point);
    if (hot != m_hot) {
        m_hot = hot;
        Invalidate();
    }
}

void CLinkGroupList::OnMouseLeave() {
    m_tracking = false;
    if (m_hot) {
        m_hot = nullptr;
        Invalidate();
    }
}

void CLinkGroupList::OnLButtonDown(UINT, CPoint point) {
    m_pressed = HitTestItem(point);
    // Capture brings the button-up here even when the mouse is released outside the window.
    if (m_pressed)
        SetCapture();
}

void CLinkGroupList::OnLButtonUp(UINT, CPoint point) {
    // The press is cleared before the parent is called, so messages handled during that call don't
    // find it still pending.
    CLinkGroupItem* pressed = m_pressed;
    m_pressed = nullptr;
    if (GetCapture() == this)
        ::ReleaseCapture();
    CLinkGroupItem* item = HitTestItem(point);
    if (!pressed || item != pressed)
        return;
    // The owner decides what a click selects; the list only reports it.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_LINKGROUP_NOTIFY, LINKGROUP_NOTIFY_CLICK,
                            reinterpret_cast<LPARAM>(item));
}
