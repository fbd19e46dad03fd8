/*
 * Lists the strip's hidden tabs in a window of its own and turns a click on one into a message for
 * the strip. OnSize cuts the window to its outline and hands each listed item a row, which
 * painting and hit testing then rely on. Press, move and release share m_pressing and
 * m_pressedItem, while hover and pressed flags live in the items, which must outlive their use
 * here.
 */
#include "app/TabPageTitlePopupWnd.h"

#include "app/LibraryMessages.h"
#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/SimpleWindowClass.h"
#include "controls/UITheme.h"
#include "library/TabPageItem.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"

namespace {
int Sx(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Sy(int n) {
    return CDpiScale::ScaleYByStep(n);
}
} // namespace

CTabPageTitlePopupWnd::CTabPageTitlePopupWnd(std::vector<CTabPageItem*> items)
    : m_items(std::move(items)), m_brush(CUITheme::GetColor029()) {}

// m_pressing is still 1 when the window goes between a press and its release; the capture is then
// given back.
CTabPageTitlePopupWnd::~CTabPageTitlePopupWnd() {
    if (m_pressing)
        ::ReleaseCapture();
}

bool CTabPageTitlePopupWnd::CreatePopup(const RECT& rect, CWnd* owner) {
    RegisterSimpleWindowClass(kTabPagePopupClass);
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kTabPagePopupClass, L"", WS_POPUP, rect, owner,
                  0)) {
        LogError("app", "tab pop-up: the window could not be made");
        return false;
    }
    m_ownerWindow = owner ? owner->GetSafeHwnd() : nullptr;
    ShowWindow(SW_SHOWNOACTIVATE);
    return true;
}

// CS_DROPSHADOW belongs to the window class, not to one window; or-ing it in again for a later
// pop-up changes nothing.
int CTabPageTitlePopupWnd::OnCreate(LPCREATESTRUCT cs) {
    ::SetClassLongPtr(m_hWnd, GCL_STYLE, ::GetClassLongPtr(m_hWnd, GCL_STYLE) | CS_DROPSHADOW);
    return CWnd::OnCreate(cs);
}

// With an arrow of 10 and a client area of 170 by 200, the body starts at x 10 and the tip lies at
// (0, 20), its base running from y 10 to 30. The y values assume a client top of 0.
std::array<POINT, 7> CTabPageTitlePopupWnd::RegionPoints(const CRect& client, CRect& b) {
    const int arrow = Sx(kTabPagePopupArrow);
    b = client;
    b.left += arrow;
    return {{{b.left, b.top},
             {b.left, arrow},
             {client.left, 2 * arrow},
             {b.left, 3 * arrow},
             {b.left, b.bottom},
             {b.right, b.bottom},
             {b.right, b.top}}};
}

void CTabPageTitlePopupWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    const std::array<POINT, 7> points = RegionPoints(client, m_bodyRect);
    m_region.DeleteObject();
    m_region.CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING);
    // SetWindowRgn takes over the handle it is given, so it gets a copy and m_region keeps its
    // own. CopyRgn needs an existing region to write to, hence the empty rectangle.
    CRgn copy;
    copy.CreateRectRgn(0, 0, 0, 0);
    copy.CopyRgn(&m_region);
    if (::SetWindowRgn(m_hWnd, static_cast<HRGN>(copy.m_hObject), TRUE))
        copy.Detach(); // the window owns it now
    const int tab = Sy(kTabPageItemHeight);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const int top = static_cast<int>(i) * tab;
        m_items[i]->SetRect(
            CRect(client.left + Sx(kTabPagePopupArrow), top, client.right, top + tab));
    }
    Invalidate(TRUE);
    UpdateWindow();
}

BOOL CTabPageTitlePopupWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CTabPageTitlePopupWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    const CRect all = paint.Rect();
    dc.FillRect(&all, &m_brush);
    for (const CTabPageItem* item : m_items) {
        item->PaintBackground(dc);
        item->PaintContent(dc);
    }
    paint.Flush();
}

CTabPageItem* CTabPageTitlePopupWnd::ItemAt(CPoint point) const {
    for (CTabPageItem* item : m_items)
        if (item->m_rect.PtInRect(point))
            return item;
    return nullptr;
}

void CTabPageTitlePopupWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (CTabPageItem* at = ItemAt(point)) {
        m_pressedItem = at;
        m_pressing = 1;
        SetCapture();
        at->m_pressed = 1;
        Invalidate(FALSE);
    }
    CWnd::OnLButtonDown(flags, point);
}

void CTabPageTitlePopupWnd::OnMouseMove(UINT flags, CPoint point) {
    StartHoverTracking(GetSafeHwnd(), m_hoverTracking);
    CTabPageItem* at = ItemAt(point);
    if (!m_pressing) {
        for (CTabPageItem* item : m_items)
            item->m_hover = item == at ? 1 : 0;
    } else {
        // The pressed look goes when the pointer leaves the pressed tab and returns with it; other
        // tabs never take it.
        for (CTabPageItem* item : m_items)
            item->m_pressed = item == at && item == m_pressedItem ? 1 : 0;
    }
    Invalidate(FALSE);
    CWnd::OnMouseMove(flags, point);
}

// A tab is chosen only when press and release fall on the same one. The message is posted, so the
// strip acts on it after this method has finished.
void CTabPageTitlePopupWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (m_pressing) {
        for (CTabPageItem* item : m_items)
            item->m_pressed = 0;
        CTabPageItem* at = ItemAt(point);
        if (at && at == m_pressedItem && m_ownerWindow)
            ::PostMessage(m_ownerWindow, WM_TAB_POPUP_ITEM_CHOSEN, static_cast<WPARAM>(at->m_index),
                          0);
        m_pressing = 0;
        ::ReleaseCapture();
        Invalidate(FALSE);
    }
    CWnd::OnLButtonUp(flags, point);
}

void CTabPageTitlePopupWnd::OnMouseHover(UINT, CPoint) {
    // The request stays answered until the pointer leaves: no new one on every move.
}

void CTabPageTitlePopupWnd::OnMouseLeave() {
    m_hoverTracking = 0;
    for (CTabPageItem* item : m_items)
        item->m_hover = 0;
    Invalidate(FALSE);
}
