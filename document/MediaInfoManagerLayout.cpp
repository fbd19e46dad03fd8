// Geometry, hit tests and selection rules of the two media-bin views.
#include "controls/DpiScale.h"
#include "document/MediaInfoManager.h"

#include <algorithm>

namespace {

// Both rectangles hold unscrolled content coordinates, so callers either shift them by the scroll
// offset or pass a point or rectangle that already includes it. Each is current only if
// LayoutItems last ran for that view, because a layout pass updates one view's rectangles and
// leaves the other's alone.
const CRect& HitRectOf(const CMediaInfo& item, int listView) {
    return listView ? item.m_rowRect : item.m_cellRect;
}

// An empty intersection counts as no meeting, so rectangles that merely share an edge do not meet,
// and an empty rectangle meets nothing.
bool Meets(const CRect& a, const CRect& b) {
    CRect both;
    return both.IntersectRect(&a, &b) != 0;
}

} // namespace

// In thumbnail mode this also stores the column and row counts, and LayoutItems places cells by
// that column count, so call this first whenever the client width changes. List mode and an empty
// list leave both counts as they were.
int CMediaInfoManager::ComputeContentHeight(int listView, int clientWidth) {
    const int n = GetCount();
    if (n == 0)
        return 0;
    if (listView)
        return CDpiScale::ScaleYByStep(30) * n + CDpiScale::ScaleY(40);
    const int cell = CDpiScale::ScaleXByStep(120);
    // The checks keep a negative width from giving negative columns and a zero cell width from
    // being a divisor.
    m_columns = cell > 0 ? std::max(0, clientWidth) / cell : 0;
    // Narrower than one cell: nothing can be placed, so there is no content.
    if (m_columns == 0) {
        m_rows = 0;
        return 0;
    }
    // Rounds up so that a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // rows. At unscaled sizes the height is then 2 * 10 between rows + 3 * 90 + 2 * 10 for the
    // outer margins = 310.
    m_rows = (n + m_columns - 1) / m_columns;
    const int gap = CDpiScale::ScaleYByStep(10);
    return (m_rows - 1) * gap + CDpiScale::ScaleYByStep(90) * m_rows + 2 * gap;
}

void CMediaInfoManager::LayoutItems(int listView, const CRect& client, int scrollOffset) {
    const int n = GetCount();
    if (n == 0)
        return;
    // The icon size is used as given, while the other dimensions here go through the DPI scale.
    const int iconW = m_iconSize.cx;
    const int iconH = m_iconSize.cy;
    if (!listView) {
        // Without a column count from ComputeContentHeight the row and column divisions below
        // would divide by zero.
        if (m_columns <= 0)
            return;
        const int cellW = CDpiScale::ScaleXByStep(120);
        const int cellH = CDpiScale::ScaleYByStep(90);
        const int pitch = CDpiScale::ScaleYByStep(100);
        const int gap = (client.Width() - cellW * m_columns) / 3;
        CRect area = client;
        area.DeflateRect(gap, CDpiScale::ScaleYByStep(10));
        for (int i = 0; i < n; ++i) {
            CMediaInfo& item = *m_items[static_cast<size_t>(i)];
            const int row = i / m_columns;
            const int column = i % m_columns;
            const int left = area.left + column * (cellW + gap);
            const int top = area.top + row * pitch;
            item.m_cellRect = CRect(left, top, left + cellW, top + cellH);
            // The screen rectangle is the scrolled copy; the cell rectangle stays unscrolled for
            // hit tests and visibility checks.
            item.m_thumbScreenRect = item.m_cellRect;
            item.m_thumbScreenRect.OffsetRect(0, -scrollOffset);
            item.m_pictureRect = item.m_cellRect;
            item.m_pictureRect.bottom -= CDpiScale::ScaleYByStep(20);
            const int below = item.m_pictureRect.bottom + CDpiScale::ScaleYByStep(2);
            const int iconLeft = item.m_cellRect.left + CDpiScale::ScaleXByStep(4);
            // Centres the icon in what remains of the caption strip. Unscaled, the strip is 20
            // high and starts 2 lower at below, so a 16 high icon gets (20 - 16 - 2) / 2 = 1 above
            // it and 1 under it.
            const int iconTop = below + (item.m_cellRect.bottom - item.m_pictureRect.bottom -
                                         iconH - CDpiScale::ScaleYByStep(2)) /
                                            2;
            item.m_thumbIconRect = CRect(iconLeft, iconTop, iconLeft + iconW, iconTop + iconH);
            item.m_thumbLabelRect = CRect(item.m_thumbIconRect.right + CDpiScale::ScaleXByStep(4),
                                          below, item.m_cellRect.right, item.m_cellRect.bottom);
        }
        return;
    }
    const int rowH = CDpiScale::ScaleYByStep(30);
    for (int i = 0; i < n; ++i) {
        CMediaInfo& item = *m_items[static_cast<size_t>(i)];
        const int top = client.top + i * rowH;
        item.m_rowRect = CRect(client.left, top, client.right, top + rowH);
        item.m_drawnRowRect = item.m_rowRect;
        item.m_drawnRowRect.OffsetRect(0, -scrollOffset);
        const int iconLeft = item.m_rowRect.left + CDpiScale::ScaleXByStep(12);
        const int iconTop = top + (rowH - iconH) / 2;
        item.m_listIconRect = CRect(iconLeft, iconTop, iconLeft + iconW, iconTop + iconH);
        item.m_listLabelRect =
            CRect(item.m_listIconRect.right + CDpiScale::ScaleXByStep(8), item.m_rowRect.top,
                  item.m_rowRect.right, item.m_rowRect.bottom);
    }
}

std::vector<int> CMediaInfoManager::GetVisibleItems(int listView, const CRect& update,
                                                    int scrollOffset) const {
    std::vector<int> visible;
    for (int i = 0; i < GetCount(); ++i) {
        CRect shown = HitRectOf(*m_items[static_cast<size_t>(i)], listView);
        // Shifts a copy, so the stored rectangle keeps its content coordinates while the update
        // area is compared in view coordinates.
        shown.OffsetRect(0, -scrollOffset);
        if (Meets(shown, update))
            visible.push_back(i);
    }
    return visible;
}

void CMediaInfoManager::DrawVisibleItems(int listView, CDC& dc, const CRect& update,
                                         int scrollOffset) const {
    for (const int index : GetVisibleItems(listView, update, scrollOffset)) {
        const CMediaInfo& item = *m_items[static_cast<size_t>(index)];
        if (listView)
            item.DrawListItem(dc, scrollOffset);
        else
            item.DrawThumbnailItem(dc, scrollOffset);
    }
}

// The point must be in content coordinates, with the scroll offset already added. The first match
// in list order wins, and -1 means the point lies on no item.
int CMediaInfoManager::HitIndex(POINT point, int listView) const {
    for (int i = 0; i < GetCount(); ++i)
        if (HitRectOf(*m_items[static_cast<size_t>(i)], listView).PtInRect(point))
            return i;
    return -1;
}

// Takes the list lock, which is not recursive, so a caller must not already hold it. Callers clear
// first and set the new flag afterwards, or the clearing would wipe it.
void CMediaInfoManager::ClearFlags(bool selected, bool hover) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& item : m_items) {
        if (selected)
            item->m_selected = 0;
        if (hover)
            item->m_hover = 0;
    }
}

// A miss changes nothing, so leaving all items does not end the hover; ClearHover does that. A
// click here selects just the hit item but leaves the range anchor where it was.
bool CMediaInfoManager::HoverOrClick(POINT point, int click, int listView) {
    const int hit = HitIndex(point, listView);
    if (hit < 0)
        return false;
    CMediaInfo& item = *m_items[static_cast<size_t>(hit)];
    if (click) {
        ClearFlags(true, false);
        item.m_selected = 1;
        return true;
    }
    // Moving within the hovered item stops here, so the tooltip text and show count change only
    // when another item becomes hovered.
    if (item.m_hover)
        return true;
    ClearFlags(false, true);
    item.m_hover = 1;
    m_shownTooltip = item.GetTooltipText();
    ++m_tooltipShows;
    return true;
}

bool CMediaInfoManager::HoverOrClickThumbnail(POINT point, int click) {
    return HoverOrClick(point, click, 0);
}

bool CMediaInfoManager::HoverOrClickListRow(POINT point, int click) {
    return HoverOrClick(point, click, 1);
}

void CMediaInfoManager::SelectOnClick(POINT point, int listView) {
    const int hit = HitIndex(point, listView);
    if (hit < 0) {
        ClearFlags(true, true);
        m_anchor = -1;
        return;
    }
    // Set before the early return, so a later Shift click ranges from this item even when the
    // selection was kept.
    m_anchor = hit;
    // A press on a selected item keeps the selection so that all of it can be dragged.
    if (m_items[static_cast<size_t>(hit)]->m_selected)
        return;
    ClearFlags(true, true);
    Select(hit);
}

void CMediaInfoManager::ToggleOnCtrlClick(POINT point, int listView) {
    const int hit = HitIndex(point, listView);
    if (hit < 0)
        return;
    CMediaInfo& item = *m_items[static_cast<size_t>(hit)];
    item.m_selected = item.m_selected ? 0 : 1;
    // The anchor moves here even when the click has just deselected the item.
    m_anchor = hit;
}

void CMediaInfoManager::SelectRangeOnShiftClick(POINT point, int listView) {
    const int hit = HitIndex(point, listView);
    if (hit < 0)
        return;
    // With no usable anchor the hit item is added to the selection and becomes the anchor; the
    // range check also keeps an index past the end of the list out of the loop below.
    if (m_anchor < 0 || m_anchor >= GetCount()) {
        Select(hit);
        m_anchor = hit;
        return;
    }
    if (hit == m_anchor) {
        Select(hit);
        return;
    }
    // The range replaces the selection but the anchor stays, so successive Shift clicks pivot on
    // it: with anchor 5, a click on 2 selects 2 to 5, and a click on 8 then selects 5 to 8.
    ClearFlags(true, true);
    for (int i = std::min(hit, m_anchor); i <= std::max(hit, m_anchor); ++i)
        Select(i);
}

void CMediaInfoManager::AddRangeOnCtrlShiftClick(POINT point, int listView) {
    const int hit = HitIndex(point, listView);
    if (hit < 0)
        return;
    if (m_anchor < 0 || m_anchor >= GetCount()) {
        Select(hit);
        m_anchor = hit;
        return;
    }
    // Unlike the plain Shift click, this leaves the anchor item as it is, so one just toggled off
    // stays off.
    if (hit == m_anchor)
        return;
    // Clears only the hover, so the range joins the existing selection: with 0 selected and anchor
    // 2, a click on 4 gives 0, 2, 3 and 4.
    ClearFlags(false, true);
    for (int i = std::min(hit, m_anchor); i <= std::max(hit, m_anchor); ++i)
        Select(i);
}

// A right click on a selected item keeps the whole selection; on an unselected one it selects that
// item alone, and on empty space it selects nothing. The anchor does not move.
void CMediaInfoManager::SelectOnRightClickThumbnail(POINT point) {
    const int hit = HitIndex(point, 0);
    if (hit >= 0 && m_items[static_cast<size_t>(hit)]->m_selected)
        return;
    ClearFlags(true, false);
    if (hit >= 0)
        Select(hit);
}

void CMediaInfoManager::SelectOnRightClickListRow(POINT point) {
    const int hit = HitIndex(point, 1);
    if (hit >= 0 && m_items[static_cast<size_t>(hit)]->m_selected)
        return;
    ClearFlags(true, false);
    if (hit >= 0)
        Select(hit);
}

// Only adds to the selection: items outside the rectangle keep their state, so a caller that wants
// a fresh selection clears it first. The rectangle is in content coordinates.
void CMediaInfoManager::SelectInRect(int listView, const CRect& rect) {
    for (const auto& item : m_items)
        if (Meets(HitRectOf(*item, listView), rect))
            item->m_selected = 1;
}

void CMediaInfoManager::ClearHover() {
    ClearFlags(false, true);
}

void CMediaInfoManager::SelectAll() {
    // Held across the whole loop, so code taking the same lock never sees the list half selected
    // by this call.
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& item : m_items)
        item->m_selected = 1;
}

void CMediaInfoManager::SelectIndex(int index) {
    if (index < 0 || index >= GetCount())
        return;
    ClearFlags(true, false);
    Select(index);
    m_anchor = index;
}

// Counts the flags on each call, so the selection methods have no separate total to keep in step.
int CMediaInfoManager::GetSelectedCount() const {
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [](const auto& item) { return item->m_selected != 0; }));
}
