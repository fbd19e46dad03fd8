/*
 * Keeps the items of one effect library, works out the grid they are shown in, and runs their
 * hover previews and drags. Items live in an owning list, while a second list of plain pointers
 * holds those on show; positions passed to layout, hit testing, previews and tooltips count in
 * that second list. ComputeContentHeight stores the column count that LayoutItems then uses, and
 * HitTest reads the rectangles LayoutItems gave out. The free functions at the end build the drag
 * payload, run the blocking drag and paint the drag picture.
 */
#include "document/LibraryItemStore.h"

#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DrawDIB.h"
#include "platform/mfc/Clipboard.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Log.h"
#include "settings/DragDropWnd.h"
#include "settings/OleDataSourceEx.h"
#include "settings/OleDropSourceEx.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

LibraryGridMetrics LibraryGridMetrics::Current() {
    return LibraryGridMetrics{CDpiScale::ScaleXByStep(120), CDpiScale::ScaleYByStep(90),
                              CDpiScale::ScaleYByStep(70),  CDpiScale::ScaleYByStep(2),
                              CDpiScale::ScaleYByStep(10),  CDpiScale::ScaleXByStep(17)};
}

void CLibraryItemStore::EngineDeleter::operator()(QorVE::IQorVideoEngine* engine) const {
    QorVE::DestroyQorVedioEngine(engine);
}

// The player only borrows its service from the engine, which the store owns. Without an engine the
// grid and the drags still work.
CLibraryItemStore::CLibraryItemStore()
    : m_engine(QorVE::CreateQorVedioEngine(QorVE::kEngineModelMain)) {
    if (m_engine)
        m_player.service = m_engine->GetPlayerService();
    else
        LogError("library", "library store: no engine instance; previews stay still");
}

// The items must go here, while the player and the engine still exist. Members are destroyed in
// reverse order of declaration, so m_items, declared first, would otherwise go after both.
CLibraryItemStore::~CLibraryItemStore() {
    DeleteItems();
}

// With cells of 120 by 90, a gap of 10 and a scroll bar of 17, seven items in a client 500 wide
// give (500 - 17) / 120 = 4 columns, 2 rows and a height of 10 + 180 + 20 = 210.
LibraryGridShape ComputeLibraryGridShape(const RECT& client, int count) {
    const LibraryGridMetrics m = LibraryGridMetrics::Current();
    // A client narrower than one cell still shows its items, one under the other.
    const int columns = std::max(1, (client.right - client.left - m.scrollBarWidth) / m.cellWidth);
    // Rounds up, so a partly filled last row counts. No items give 0 rows and a content height of
    // one gap.
    const int rows = (count + columns - 1) / columns;
    return {columns, rows, (rows - 1) * m.gap + rows * m.cellHeight + 2 * m.gap};
}

// Call this before LayoutItems whenever the client size or the visible list changes, since the
// column count is remembered here.
int CLibraryItemStore::ComputeContentHeight(const RECT& client) {
    const LibraryGridShape shape =
        ComputeLibraryGridShape(client, static_cast<int>(m_visible.size()));
    m_columns = shape.columns;
    m_rows = shape.rows;
    return shape.contentHeight;
}

// With an area 300 wide at the origin, 2 columns of 120 and a row gap of 10, the side gap is 60 /
// 3 = 20. Position 3 is row 1, column 1, so its left is 20 + 140 = 160 and its top 10 + 100 = 110,
// less scrollPos.
void LayoutLibraryCell(const RECT& area, int columns, int position, int scrollPos, CRect& item,
                       CRect& thumbnail, CRect& caption) {
    const LibraryGridMetrics m = LibraryGridMetrics::Current();
    // Keeps the division and remainder below from dividing by zero when no column count has been
    // computed yet.
    columns = std::max(1, columns);
    // A third of the free width, whatever the number of columns; none when there is none.
    const int gap = std::max(0, (area.right - area.left - m.cellWidth * columns) / 3);
    const CRect inner(area.left + gap, area.top + m.gap, area.right - gap, area.bottom - m.gap);
    const int row = position / columns;
    const int column = position % columns;
    const int top = inner.top + row * (m.cellHeight + m.gap) - scrollPos;
    const int left = inner.left + column * (gap + m.cellWidth);
    item = CRect(left, top, left + m.cellWidth, top + m.cellHeight);
    thumbnail = CRect(item.left, item.top, item.right, item.top + m.thumbnailHeight);
    caption = CRect(item.left, thumbnail.bottom + m.strip, item.right, item.bottom);
}

// The cell follows from the position in the visible list, so filtered-out items leave no holes.
// Items scrolled out of the area get rectangles too.
void CLibraryItemStore::LayoutItems(const RECT& area, int scrollPos) {
    for (int i = 0; i < static_cast<int>(m_visible.size()); ++i) {
        CRect item, thumbnail, caption;
        LayoutLibraryCell(area, m_columns, i, scrollPos, item, thumbnail, caption);
        m_visible[static_cast<size_t>(i)]->SetRects(item, thumbnail, caption);
    }
}

bool CLibraryItemStore::HitTest(POINT p, int* position) {
    // Clears all items, not just the visible ones, so a hidden item can't keep an old highlight.
    for (const auto& item : m_items)
        item->SetHighlighted(0);
    for (std::size_t i = 0; i < m_visible.size(); ++i) {
        if (m_visible[i]->GetItemRect().PtInRect(p)) {
            m_visible[i]->SetHighlighted(1);
            if (position)
                *position = static_cast<int>(i);
            return true;
        }
    }
    // On a miss, position is left as the caller set it.
    return false;
}

CRFMiniVideoPreviewCtrl* CLibraryItemStore::GetItem(int position) const {
    if (position < 0 || position >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(position)].get();
}

// A linear search by the item's own index, which need not match its position; the first match
// wins.
CRFMiniVideoPreviewCtrl* CLibraryItemStore::FindItem(int index) const {
    for (const auto& item : m_items)
        if (item->GetIndex() == index)
            return item.get();
    return nullptr;
}

CRFMiniVideoPreviewCtrl* CLibraryItemStore::GetVisibleItem(int position) const {
    if (position < 0 || position >= static_cast<int>(m_visible.size()))
        return nullptr;
    return m_visible[static_cast<size_t>(position)];
}

// The pointers must belong to m_items, as nothing here takes ownership. Hidden items get empty
// rectangles, so no stale cell remains from an earlier layout.
void CLibraryItemStore::SetVisibleItems(std::vector<CRFMiniVideoPreviewCtrl*> visible) {
    m_visible = std::move(visible);
    for (const auto& item : m_items)
        if (std::find(m_visible.begin(), m_visible.end(), item.get()) == m_visible.end())
            item->SetRects(CRect(), CRect(), CRect());
}

CRFMiniVideoPreviewCtrl* CLibraryItemStore::FindHighlightedVisibleItem(int* position) const {
    for (std::size_t p = 0; p < m_visible.size(); ++p) {
        if (m_visible[p]->IsHighlighted()) {
            if (position)
                *position = static_cast<int>(p);
            return m_visible[p];
        }
    }
    return nullptr;
}

bool CLibraryItemStore::CanPreview(const CRFMiniVideoPreviewCtrl& item) const {
    return !item.GetPreviewPath().IsEmpty();
}

void CLibraryItemStore::StartPreviewAt(int position) {
    if (CRFMiniVideoPreviewCtrl* item = GetVisibleItem(position); item && CanPreview(*item))
        item->StartPreview();
}

// Asks the same rule as StartPreviewAt. An override of CanPreview that changed its answer between
// the two calls would leave a started preview running.
void CLibraryItemStore::StopPreviewAt(int position) {
    if (CRFMiniVideoPreviewCtrl* item = GetVisibleItem(position); item && CanPreview(*item))
        item->StopPreview();
}

CString CLibraryItemStore::GetTooltipText(int position) const {
    const CRFMiniVideoPreviewCtrl* item = GetVisibleItem(position);
    return item ? item->GetCaption() : CString();
}

void CLibraryItemStore::DeleteItems() {
    // The plain pointers go first, so the visible list never points at deleted items.
    m_visible.clear();
    m_items.clear();
}

bool CLibraryItemStore::StartDrag(int) {
    return false;
}

// The caller's vector receives the former items and their ownership. The visible list is rebuilt
// because its pointers refer to those items; lay the grid out again afterwards.
void CLibraryItemStore::SwapItems(std::vector<std::unique_ptr<CRFMiniVideoPreviewCtrl>>& other) {
    m_items.swap(other);
    m_visible.clear();
    for (const auto& item : m_items)
        m_visible.push_back(item.get());
}

void CLibraryItemStore::AddItem(std::unique_ptr<CRFMiniVideoPreviewCtrl> item) {
    // The pointer has to be taken before the move empties item. It stays valid when m_items grows,
    // since only the owning pointers are relocated.
    m_visible.push_back(item.get());
    m_items.push_back(std::move(item));
}

std::unique_ptr<COleDataSourceEx> CreateLibraryDataSource(int kind, int value) {
    const std::int32_t words[3] = {kind, 1, value};
    // OLE passes global memory as a movable block, so it must be locked to get an address for the
    // copy.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(words));
    if (!block) {
        LogError("library", "drag of kind %d: no memory for the payload", kind);
        return nullptr;
    }
    std::memcpy(GlobalLock(block), words, sizeof(words));
    GlobalUnlock(block);
    auto source = std::make_unique<COleDataSourceEx>();
    // Registering the same name gives the same format id in every process, so a drop target finds
    // the data by name. The block is handed to the data source and not freed here.
    source->CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP")),
                            block);
    return source;
}

void RunLibraryItemDrag(COleDataSourceEx& source, int kind, int managerId) {
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    // Set before DoDragDrop, which returns only when the drag has ended, so code running meanwhile
    // can read what is being dragged.
    manager->m_bDragging = 1;
    manager->m_nKind = kind;
    manager->m_nItemId = managerId;
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyDropPreviewCleared();
    COleDropSourceEx dropSource;
    source.DoDragDrop(DROPEFFECT_COPY, nullptr, &dropSource);
    // The manager and the document are looked up again because messages are handled during the
    // drag and the current document may have changed.
    manager = CDragDropWndManager::GetInstance();
    manager->m_bDragging = 0;
    manager->m_nKind = 0;
    manager->m_nItemId = -1;
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyDropPreviewCleared();
}

// The order matters: the fill would cover anything drawn earlier, and the frame comes last to stay
// on top at the edges. Without a thumbnail t is 0 and the caption is centred in the whole tile.
void DrawLibraryTileDragImage(CDC* dc, int width, int height, const CDIBPtr& thumbnail,
                              const CString& caption) {
    dc->FillSolidRect(0, 0, width, height, CUITheme::GetColor067());
    const int t = DrawLibraryDragThumbnail(dc, thumbnail);
    DrawLibraryCaption(dc, caption, CRect(0, t, width, height));
    DrawLibraryFrame(dc, CRect(0, 0, width, height), 1);
}

// An empty result is fine for DrawLibraryDragThumbnail, which then draws nothing and returns 0.
CDIBPtr WrapThemeImage(const CThemeImage* image) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!image || !image->GetBitmap() || !factory)
        return CDIBPtr();
    return factory->GetDIBFromBitmap(image->GetBitmap());
}

int DrawLibraryDragThumbnail(CDC* dc, const CDIBPtr& thumbnail) {
    if (!thumbnail)
        return 0;
    const CRect at(0, 0, thumbnail->GetWidth(), thumbnail->GetHeight());
    // Pictures with alpha are flattened over the grid's own background colour.
    const COLORREF background = 255;
    DrawDIBToDC(thumbnail, dc->GetSafeHdc(), at, 0, &background);
    return at.Height();
}

// The text colour and the transparent background mode stay set on dc; only the font is put back.
void DrawLibraryCaption(CDC* dc, const CString& caption, const RECT& band, CFont* font) {
    if (!font)
        font = CUITheme::FontTahoma15;
    // If the theme has no caption font either, the text is drawn with the font already selected in
    // dc.
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    dc->SetTextColor(CUITheme::GetColor068());
    dc->SetBkMode(TRANSPARENT);
    CRect box(band);
    dc->DrawText(caption, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (oldFont)
        dc->SelectObject(oldFont);
}

void DrawLibraryFrame(CDC* dc, const RECT& rect, int penWidth) {
    CPen pen(PS_SOLID, penWidth, CUITheme::GetColor044());
    CPen* oldPen = dc->SelectObject(&pen);
    // With the null brush, Rectangle draws only the outline and leaves the picture and caption
    // inside it intact.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&rect);
    // The pen is a local object and must be out of dc before it is destroyed.
    dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush->GetSafeHandle());
}
