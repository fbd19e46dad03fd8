#include "document/LibraryItemStore.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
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

CLibraryItemStore::CLibraryItemStore()
    : m_engine(QorVE::CreateQorVedioEngine(QorVE::kEngineModelMain)) {
    if (m_engine)
        m_player.service = m_engine->GetPlayerService();
    else
        LogError("library", "library store: no engine instance; previews stay still");
}

CLibraryItemStore::~CLibraryItemStore() {
    DeleteItems();
}

LibraryGridShape ComputeLibraryGridShape(const RECT& client, int count) {
    const LibraryGridMetrics m = LibraryGridMetrics::Current();
    // A client narrower than one cell still shows its items, one under the other.
    const int columns = std::max(1, (client.right - client.left - m.scrollBarWidth) / m.cellWidth);
    const int rows = (count + columns - 1) / columns;
    return {columns, rows, (rows - 1) * m.gap + rows * m.cellHeight + 2 * m.gap};
}

CRect LibraryGridCellRect(const RECT& area, int columns, int i, int scrollPos) {
    const LibraryGridMetrics m = LibraryGridMetrics::Current();
    columns = std::max(1, columns);
    // A third of the free width, whatever the number of columns; none when there is none.
    const int gap = std::max(0, (area.right - area.left - m.cellWidth * columns) / 3);
    const int top = area.top + m.gap + (i / columns) * (m.cellHeight + m.gap) - scrollPos;
    const int left = area.left + gap + (i % columns) * (gap + m.cellWidth);
    return CRect(left, top, left + m.cellWidth, top + m.cellHeight);
}

int CLibraryItemStore::ComputeContentHeight(const RECT& client) {
    const LibraryGridShape shape =
        ComputeLibraryGridShape(client, static_cast<int>(m_visible.size()));
    m_columns = shape.columns;
    m_rows = shape.rows;
    return shape.contentHeight;
}

void CLibraryItemStore::LayoutItems(const RECT& area, int scrollPos) {
    const LibraryGridMetrics m = LibraryGridMetrics::Current();
    for (int i = 0; i < static_cast<int>(m_visible.size()); ++i) {
        const CRect item = LibraryGridCellRect(area, m_columns, i, scrollPos);
        const CRect thumbnail(item.left, item.top, item.right, item.top + m.thumbnailHeight);
        const CRect caption(item.left, thumbnail.bottom + m.strip, item.right, item.bottom);
        m_visible[static_cast<size_t>(i)]->SetRects(item, thumbnail, caption);
    }
}

bool CLibraryItemStore::HitTest(POINT p, int* index) {
    for (const auto& item : m_items)
        item->SetHighlighted(0);
    for (CRFMiniVideoPreviewCtrl* item : m_visible) {
        if (item->GetItemRect().PtInRect(p)) {
            item->SetHighlighted(1);
            if (index)
                *index = item->GetIndex();
            return true;
        }
    }
    return false;
}

CRFMiniVideoPreviewCtrl* CLibraryItemStore::GetItem(int position) const {
    if (position < 0 || position >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(position)].get();
}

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

void CLibraryItemStore::StartPreviewAt(int index) {
    if (CRFMiniVideoPreviewCtrl* item = FindItem(index); item && CanPreview(*item))
        item->StartPreview();
}

void CLibraryItemStore::StopPreviewAt(int index) {
    if (CRFMiniVideoPreviewCtrl* item = FindItem(index); item && CanPreview(*item))
        item->StopPreview();
}

CString CLibraryItemStore::GetTooltipText(int index) const {
    const CRFMiniVideoPreviewCtrl* item = FindItem(index);
    return item ? item->GetCaption() : CString();
}

void CLibraryItemStore::DeleteItems() {
    m_visible.clear();
    m_items.clear();
}

bool CLibraryItemStore::StartDrag(int) {
    return false;
}

void CLibraryItemStore::AddItem(std::unique_ptr<CRFMiniVideoPreviewCtrl> item) {
    m_visible.push_back(item.get());
    m_items.push_back(std::move(item));
}

std::unique_ptr<COleDataSourceEx> CreateLibraryDataSource(int kind, int value) {
    const std::int32_t words[3] = {kind, 1, value};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(words));
    if (!block) {
        LogError("library", "drag of kind %d: no memory for the payload", kind);
        return nullptr;
    }
    std::memcpy(GlobalLock(block), words, sizeof(words));
    GlobalUnlock(block);
    auto source = std::make_unique<COleDataSourceEx>();
    source->CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP")),
                            block);
    return source;
}

void RunLibraryItemDrag(COleDataSourceEx& source, int kind, int managerId) {
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    manager->m_bDragging = 1;
    manager->m_nKind = kind;
    manager->m_nItemId = managerId;
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyDropPreviewCleared();
    COleDropSourceEx dropSource;
    source.DoDragDrop(DROPEFFECT_COPY, nullptr, &dropSource);
    manager = CDragDropWndManager::GetInstance();
    manager->m_bDragging = 0;
    manager->m_nKind = 0;
    manager->m_nItemId = -1;
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyDropPreviewCleared();
}

void DrawLibraryTileDragImage(CDC* dc, int width, int height, const CDIBPtr& thumbnail,
                              const CString& caption, CFont* font, bool prefix) {
    dc->FillSolidRect(0, 0, width, height, CUITheme::GetColor067());
    const int t = thumbnail ? thumbnail->GetHeight() : 0;
    if (thumbnail) {
        const CRect at(0, 0, thumbnail->GetWidth(), t);
        const COLORREF background = 255;
        DrawDIBToDC(thumbnail, dc->GetSafeHdc(), at, 0, &background);
    }
    DrawLibraryDragCaptionAndFrame(dc, width, height, t, caption, font, prefix);
}

void DrawLibraryDragCaptionAndFrame(CDC* dc, int width, int height, int captionTop,
                                    const CString& caption, CFont* font, bool prefix) {
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    dc->SetTextColor(CUITheme::GetColor068());
    dc->SetBkMode(TRANSPARENT);
    CRect band(0, captionTop, width, height);
    dc->DrawText(caption, &band,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS |
                     (prefix ? 0u : static_cast<UINT>(DT_NOPREFIX)));
    if (oldFont)
        dc->SelectObject(oldFont);
    CPen pen(PS_SOLID, 1, CUITheme::GetColor044());
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(0, 0, width, height);
    dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush->GetSafeHandle());
}
