/*
 * Runs a scrolling grid of tiles over a store it does not own: the store finds, lays out and
 * previews the items, while the window turns Windows messages into calls on it and paints the
 * result. Size changes and scrolling meet in PlaceAndLayout, which settles the scroll bar and
 * position before it lays the items out, as the bar takes width from them. Mouse moves stop
 * previews or begin a drag; a hover starts a preview and shows the tip. m_hoveredIndex ties these
 * together: an index in the store's visible list, or -1 when no item is hovered.
 */
#include "library/LibraryItemsWnd.h"

#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/LibraryItemStore.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "settings/DragDropWnd.h"
#include "settings/TipWindowText.h"

#include <algorithm>

namespace {

// The mouse rests this long on an item before its tip shows and its preview starts.
constexpr DWORD kHoverTimeMs = 200;

} // namespace

CLibraryItemsWnd::CLibraryItemsWnd(CLibraryItemStore* store, UINT scrollId)
    : m_store(store), m_scrollId(scrollId) {}

CLibraryItemsWnd::~CLibraryItemsWnd() = default;

void CLibraryItemsWnd::OnDestroy() {
    // The items outlive the window: none may go on playing into it.
    if (m_store)
        m_store->StopPreviewAt(m_hoveredIndex);
    m_hoveredIndex = -1;
    CWnd::OnDestroy();
}

// A scroll control that cannot be made is only logged: the window still opens, and PlaceAndLayout
// skips the control and gives the grid the full width.
int CLibraryItemsWnd::OnCreate(LPCREATESTRUCT cs) {
    BuildStoreItems();
    if (!m_scrollControl.Create(WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_RIGHTALIGN, CRect(), this,
                                m_scrollId))
        LogError("library", "library items: the scroll control %u could not be made", m_scrollId);
    SCROLLINFO info{sizeof(SCROLLINFO),
                    SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                    0,
                    100,
                    100,
                    0,
                    0};
    m_scrollControl.SetScrollInfo(&info, FALSE);
    m_scrollControl.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
    return CWnd::OnCreate(cs);
}

void CLibraryItemsWnd::OnSize(UINT type, int cx, int cy) {
    Relayout();
    CWnd::OnSize(type, cx, cy);
}

int CLibraryItemsWnd::ComputeContentHeight(const CRect& client) {
    return m_store ? m_store->ComputeContentHeight(client) : 0;
}

void CLibraryItemsWnd::LayoutContent(const CRect& area, int scrollPosition) {
    if (m_store && !m_store->GetVisibleItems().empty())
        m_store->LayoutItems(area, scrollPosition);
}

// With a client 400 high, content 1000 and position 700, the last useful position is 1000 - 400 =
// 600, so 700 becomes 600. Content of 300 hides the bar, sets the position to 0 and passes 400 as
// the content, so that content and page match. An empty client changes nothing, which keeps the
// position while the window has no size.
void CLibraryItemsWnd::UpdateScrollInfo(const CRect& client) {
    if (client.IsRectEmpty())
        return;
    m_scrollControl.ShowWindow(SW_HIDE);
    int content = ComputeContentHeight(client);
    const bool shown = client.Height() < content;
    m_scrollControl.EnableWindow(shown);
    if (shown)
        m_scrollControl.ShowWindow(SW_SHOW);
    m_scrollBarShown = shown;
    if (!shown) {
        m_scrollPosition = 0;
        content = client.Height();
    } else if (content - client.Height() < m_scrollPosition) {
        m_scrollPosition = content - client.Height();
    }
    m_scrollControl.SetRangeIfChanged(content, client.Height(), m_scrollPosition);
}

void CLibraryItemsWnd::PlaceAndLayout() {
    CRect client;
    GetClientRect(&client);
    const int s = LibraryGridMetrics::Current().scrollBarWidth;
    if (m_scrollControl.GetSafeHwnd())
        m_scrollControl.MoveWindow(client.right - s, client.top, s, client.Height(), TRUE);
    // This has to come before the layout: it decides m_scrollBarShown, which narrows area, and may
    // lower m_scrollPosition, which LayoutContent receives.
    if (m_scrollControl.GetSafeHwnd())
        UpdateScrollInfo(client);
    if (client.IsRectEmpty())
        return;
    CRect area = client;
    if (m_scrollBarShown)
        area.right -= s;
    LayoutContent(area, m_scrollPosition);
}

void CLibraryItemsWnd::Relayout() {
    PlaceAndLayout();
    UpdateWindow();
}

void CLibraryItemsWnd::OnVScroll(UINT code, int thumbPosition) {
    SetFocus();
    const int position = m_scrollControl.PositionFor(code, thumbPosition, CDpiScale::ScaleY(20));
    SCROLLINFO moved{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    m_scrollControl.SetScrollInfo(&moved, TRUE);
    m_scrollPosition = position;
    PlaceAndLayout();
    Invalidate(TRUE);
    UpdateWindow();
}

BOOL CLibraryItemsWnd::OnMouseWheel(UINT flags, short delta, CPoint screenPoint) {
    if (!m_scrollControl.SendWheelLines(*this, delta))
        return FALSE;
    return CWnd::OnMouseWheel(flags, delta, screenPoint);
}

// Reports the background as erased because OnPaint fills the whole client itself; an erase before
// it would flicker, also after Invalidate(TRUE).
BOOL CLibraryItemsWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CLibraryItemsWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    // The cells are drawn through paint and reach the window with Flush at the end, so half-drawn
    // ones do not show.
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), CUITheme::GetColor040());
    if (m_store) {
        for (CRFMiniVideoPreviewCtrl* item : m_store->GetVisibleItems()) {
            CRect visible;
            if (!::IntersectRect(&visible, &item->GetItemRect(), &client))
                continue;
            dc.FillSolidRect(&item->GetItemRect(), CUITheme::GetColor067());
            item->DrawPicture(&dc);
            item->DrawDecoration(&dc);
        }
    }
    paint.Flush();
}

BOOL CLibraryItemsWnd::OnSetCursor(CWnd*, UINT hitTest, UINT) {
    if (hitTest == HTCLIENT && m_store) {
        POINT point{};
        ::GetCursorPos(&point);
        ScreenToClient(&point);
        int index = -1;
        const bool over = m_store->HitTest(point, &index);
        ::SetCursor(::LoadCursor(nullptr, over ? IDC_SIZEALL : IDC_ARROW));
    }
    // The highlight frame follows the mouse.
    Invalidate(FALSE);
    return FALSE;
}

void CLibraryItemsWnd::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    // The capture brings the moves and the release here even when the mouse leaves the window;
    // without it m_buttonDown could stay set after a release outside.
    SetCapture();
    m_buttonDown = true;
    m_pressPoint = point;
    CWnd::OnLButtonDown(flags, point);
}

void CLibraryItemsWnd::OnLButtonUp(UINT flags, CPoint point) {
    ::ReleaseCapture();
    m_buttonDown = false;
    Invalidate(TRUE);
    CWnd::OnLButtonUp(flags, point);
}

void CLibraryItemsWnd::StopHoveredPreview() {
    if (m_store)
        m_store->StopPreviewAt(m_hoveredIndex);
    m_hoveredIndex = -1;
}

void CLibraryItemsWnd::HideTip() {
    if (CTipWindow* tip = GetMainFrameTipWindow())
        HideTipWindowText(tip);
}

void CLibraryItemsWnd::OnMouseMove(UINT flags, CPoint point) {
    // Asked for again on each move, since Windows drops the tracking once it has sent the hover or
    // leave message.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, GetSafeHwnd(),
                          kHoverTimeMs};
    ::TrackMouseEvent(&track);
    int index = -1;
    // A quick drag's first move may already be off the pressed tile: the drag is the pressed
    // tile's (highlighted again, as the stores drag the highlighted one).
    if (m_buttonDown && (flags & MK_LBUTTON) && m_store && m_store->HitTest(m_pressPoint, &index)) {
        StartItemDrag(index);
        CWnd::OnMouseMove(flags, point);
        return;
    }
    // Off the tiles, preview, tip and hovered index all go, so that a return to the same tile
    // counts as a new hover.
    if (!m_store || !m_store->HitTest(point, &index)) {
        if (m_store)
            m_store->StopPreviewAt(m_hoveredIndex);
        HideTip();
        m_hoveredIndex = -1;
        return;
    }
    // Reached with the button down only when the press was not on a tile: a press in a gap
    // followed by a move onto tile 3 drags tile 3.
    if (m_buttonDown && (flags & MK_LBUTTON)) {
        StartItemDrag(index);
        CWnd::OnMouseMove(flags, point);
        return;
    }
    // The hovered index keeps its value until the next hover message.
    if (index != m_hoveredIndex)
        m_store->StopPreviewAt(m_hoveredIndex);
}

// Both callers have a store and an index from a successful HitTest. The drag manager gets the
// item's rectangle and drawing interface before StartDrag runs; the interface is null when the
// item does not implement it.
void CLibraryItemsWnd::StartItemDrag(int index) {
    m_store->StopPreviewAt(m_hoveredIndex);
    CRFMiniVideoPreviewCtrl* item = m_store->GetVisibleItem(index);
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    if (item) {
        manager->m_rcItem = item->GetItemRect();
        manager->m_pRender = dynamic_cast<IDragDropRender*>(item);
    }
    // The press belongs to the drag now: the drag loop ends it.
    m_buttonDown = false;
    ::ReleaseCapture();
    m_store->StartDrag(index);
    for (const auto& each : m_store->GetItems())
        each->SetHighlighted(0);
    Invalidate(TRUE);
    UpdateWindow();
}

// A hover on the tile that is already the hovered one changes nothing. For another tile the order
// matters: the old preview stops while m_hoveredIndex still names it, then the index changes, the
// tip goes to the tile's lower right corner in screen coordinates and the new preview starts.
void CLibraryItemsWnd::OnMouseHover(UINT flags, CPoint point) {
    int index = -1;
    if (!m_store || !m_store->HitTest(point, &index) || index == m_hoveredIndex) {
        CWnd::OnMouseHover(flags, point);
        return;
    }
    m_store->StopPreviewAt(m_hoveredIndex);
    m_hoveredIndex = index;
    if (CRFMiniVideoPreviewCtrl* item = m_store->GetVisibleItem(index)) {
        POINT anchor{item->GetItemRect().right, item->GetItemRect().bottom};
        ClientToScreen(&anchor);
        if (CTipWindow* tip = GetMainFrameTipWindow())
            ShowTipWindowText(tip, anchor, m_store->GetTooltipText(index), L"", 500, 5000, 0);
    }
    m_store->StartPreviewAt(index);
}

void CLibraryItemsWnd::OnMouseLeave() {
    HideTip();
    if (m_store)
        m_store->StopPreviewAt(m_hoveredIndex);
    m_hoveredIndex = -1;
    Invalidate(FALSE);
    CWnd::OnMouseLeave();
}

void CLibraryItemsWnd::OnPreviewFrame(int index) {
    if (!m_store)
        return;
    for (CRFMiniVideoPreviewCtrl* item : m_store->GetVisibleItems()) {
        // Matched by the item's own index, not by its place in the list; a message for an item
        // that is not in the visible list is dropped.
        if (item->GetIndex() == index) {
            InvalidateRect(&item->GetItemRect(), TRUE);
            return;
        }
    }
}

LRESULT CLibraryItemsWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        break;
    case kMsgLibraryPreviewFrame:
        OnPreviewFrame(static_cast<int>(wParam));
        return 0;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
