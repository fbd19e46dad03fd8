/*
 * Shows the filter tiles as a scrolled grid and starts a drag when one is pulled away. Layout
 * writes a rectangle into each item of the shared filter list, and painting and hit testing both
 * work from those rectangles, so they hold only after a layout. The highlight flags live in the
 * same items and serve two ends: the frame drawn around a tile and the choice of the tile to drag.
 * A press arms the drag, a long enough move starts it, and the drag itself ends the press.
 */
#include "library/ImageFilterLibraryWnd.h"

#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/DragKinds.h"
#include "document/FilterItem.h"
#include "document/LibraryItemStore.h"
#include "imaging/DrawDIB.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "settings/DragDropWnd.h"
#include "settings/OleDataSourceEx.h"

#include <algorithm>
#include <cstdlib>

CImageFilterLibrarySubWnd::CImageFilterLibrarySubWnd()
    : CLibraryItemsWnd(nullptr, kImageFilterScrollId), m_list(AcquireFilterItemList()) {}

// Keeps the column count for LayoutContent, so it has to run before the tiles are placed for a new
// client size or item count.
int CImageFilterLibrarySubWnd::ComputeContentHeight(const CRect& client) {
    const LibraryGridShape shape =
        ComputeLibraryGridShape(client, static_cast<int>(m_list->items.size()));
    m_columns = shape.columns;
    return shape.contentHeight;
}

void CImageFilterLibrarySubWnd::LayoutContent(const CRect& area, int scrollPosition) {
    int i = 0;
    CRect thumbnail, caption;
    // Only the whole cell is stored; the thumbnail and caption rectangles are dropped, and OnPaint
    // derives its own from the cell.
    for (FILTER_ITEM& item : m_list->items)
        LayoutLibraryCell(area, m_columns, i++, scrollPosition, item.rect, thumbnail, caption);
}

FILTER_ITEM* CImageFilterLibrarySubWnd::GetHighlightedItem() const {
    for (FILTER_ITEM& item : m_list->items)
        if (item.highlighted)
            return &item;
    return nullptr;
}

// Rewrites the flags of the whole list in one pass, and the first hit wins, so at most one tile
// ends up highlighted. Moving from tile 2 to tile 3 clears one flag and sets another, which
// reports a change; staying on tile 3 reports none. The return value tells only whether a tile was
// hit.
bool CImageFilterLibrarySubWnd::HighlightAt(CPoint point, bool* changed) {
    bool any = false;
    bool moved = false;
    for (FILTER_ITEM& item : m_list->items) {
        const int now = !any && item.rect.PtInRect(point) ? 1 : 0;
        any |= now != 0;
        moved |= now != item.highlighted;
        item.highlighted = now;
    }
    if (changed)
        *changed = moved;
    return any;
}

// Does not repaint; that is left to the caller.
void CImageFilterLibrarySubWnd::ClearHighlights() {
    for (FILTER_ITEM& item : m_list->items)
        item.highlighted = 0;
}

void CImageFilterLibrarySubWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), CUITheme::GetColor040());
    const LibraryGridMetrics m = LibraryGridMetrics::Current();
    CFont* oldFont = m_list->font ? dc.SelectObject(m_list->font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(CUITheme::GetColor036());
    for (const FILTER_ITEM& item : m_list->items) {
        CRect shown;
        // Tiles scrolled wholly out of the client area are skipped.
        if (!::IntersectRect(&shown, &item.rect, &client))
            continue;
        dc.FillSolidRect(&item.rect, CUITheme::GetColor043());
        // From top to bottom a tile is the picture, a thin strip and the caption band, which takes
        // what is left of the cell.
        const CRect picture(item.rect.left, item.rect.top, item.rect.left + m.cellWidth,
                            item.rect.top + m.thumbnailHeight);
        if (item.thumbnail) {
            const COLORREF background = 255;
            DrawDIBToDC(item.thumbnail, dc.GetSafeHdc(), picture, 0, &background);
        }
        dc.FillSolidRect(item.rect.left, picture.bottom, item.rect.Width(), m.strip,
                         CUITheme::GetColor127());
        if (item.highlighted) {
            CPen pen(PS_SOLID, 2, CUITheme::GetColor044());
            CPen* oldPen = dc.SelectObject(&pen);
            // The null brush leaves the picture inside the frame untouched.
            CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
            dc.Rectangle(item.rect.left + 1, item.rect.top + 1, item.rect.right, item.rect.bottom);
            // The pen is a local of this block and must be out of the device context before it is
            // destroyed.
            dc.SelectObject(oldPen);
            if (oldBrush)
                dc.SelectObject(oldBrush->GetSafeHandle());
        }
        CRect band(item.rect.left, picture.bottom + m.strip, item.rect.right, item.rect.bottom);
        dc.DrawText(item.name, &band,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    if (oldFont)
        dc.SelectObject(oldFont);
    paint.Flush();
}

BOOL CImageFilterLibrarySubWnd::OnSetCursor(CWnd*, UINT hitTest, UINT) {
    if (hitTest != HTCLIENT)
        return FALSE;
    // The message carries no position, so the pointer is read in screen coordinates and converted
    // for the hit test.
    POINT point{};
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    const bool over = HighlightAt(point);
    ::SetCursor(::LoadCursor(nullptr, over ? IDC_SIZEALL : IDC_ARROW));
    Invalidate(FALSE);
    return TRUE;
}

void CImageFilterLibrarySubWnd::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    // With the capture, moves keep arriving when the pointer leaves the window before the drag has
    // started.
    SetCapture();
    m_pressPoint = point;
    m_pressed = true;
    bool changed = false;
    if (HighlightAt(point, &changed))
        m_armed = true;
    if (changed)
        Invalidate(FALSE);
    CWnd::OnLButtonDown(flags, point);
}

void CImageFilterLibrarySubWnd::OnLButtonUp(UINT flags, CPoint point) {
    ::ReleaseCapture();
    m_pressed = false;
    CWnd::OnLButtonUp(flags, point);
}

void CImageFilterLibrarySubWnd::OnMouseMove(UINT flags, CPoint point) {
    if (m_pressed && (flags & MK_LBUTTON) && m_armed) {
        FILTER_ITEM* item = GetHighlightedItem();
        // The distance counts per axis and must exceed the threshold: after a press at x = 100, a
        // move to 103 does nothing and one to 104 starts the drag.
        if (item && (std::abs(point.x - m_pressPoint.x) > kDragThreshold ||
                     std::abs(point.y - m_pressPoint.y) > kDragThreshold))
            StartFilterDrag(*item);
        // Returning here leaves the highlight on the pressed tile, which is the one to be dragged,
        // even when the pointer is already over another.
        return;
    }
    ClearHighlights();
    if (HighlightAt(point))
        Invalidate(FALSE);
}

// Hands the tile to the drag manager and runs the drag to its end before it returns. The press
// state is reset first, so moves after the drag cannot start a second one.
void CImageFilterLibrarySubWnd::StartFilterDrag(FILTER_ITEM& item) {
    m_armed = false;
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    CRect screen = item.rect;
    ClientToScreen(&screen);
    manager->m_rcItem = screen;
    // This points into the filter list, not at a copy, so the item has to stay in place while the
    // manager uses it.
    manager->m_pRender = &item;
    // The drop takes the button's release: no WM_LBUTTONUP follows the drag.
    m_pressed = false;
    ::ReleaseCapture();
    // Without a data source no drag runs, but the highlight is still cleared below.
    if (const std::unique_ptr<COleDataSourceEx> source =
            CreateLibraryDataSource(kDragKindFilter, item.type))
        RunLibraryItemDrag(*source, kDragKindFilter, item.type);
    ClearHighlights();
    Invalidate(TRUE);
    UpdateWindow();
}

void CImageFilterLibrarySubWnd::OnMouseHover(UINT flags, CPoint point) {
    CWnd::OnMouseHover(flags, point);
}

void CImageFilterLibrarySubWnd::OnMouseLeave() {
    CWnd::OnMouseLeave();
}

CImageFilterLibraryWnd::CImageFilterLibraryWnd() : CLibraryGridPage(kImageFilterItemsWndId) {}

// Called by CLibraryGridPage::OnCreate, which creates the window; GetItemsWnd's cast relies on
// this exact type.
std::unique_ptr<CLibraryItemsWnd> CImageFilterLibraryWnd::MakeItemsWnd() {
    return std::make_unique<CImageFilterLibrarySubWnd>();
}
