// CLibraryItemStore: the items of one effect library, in display order, with the grid they are
// laid out in and the player their previews share. The store outlives the windows that show it;
// the application deletes its items and then the store at exit. UI thread only.
//
// The previews play through the player service of an engine instance of the store's own, so a
// hovered tile and a media preview dialog never open or close each other's clip.
#pragma once

#include "document/RFMiniVideoPreviewCtrl.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>
#include <vector>

class CWnd;

namespace QorVE {
class IQorVideoEngine;
}

// The cell geometry at the screen's scale.
struct LibraryGridMetrics {
    int cellWidth;       // ScaleXByStep(120)
    int cellHeight;      // ScaleYByStep(90)
    int thumbnailHeight; // ScaleYByStep(70)
    int strip;           // ScaleYByStep(2)
    int gap;             // ScaleYByStep(10): row gap, top and bottom margin
    int scrollBarWidth;  // ScaleXByStep(17)
    static LibraryGridMetrics Current();
};

// The columns (at least one, even when the client is narrower than a cell), rows and content
// height of a grid of count cells in a client.
struct LibraryGridShape {
    int columns;
    int rows;
    int contentHeight;
};
LibraryGridShape ComputeLibraryGridShape(const RECT& client, int count);
// The three rectangles of the cell at position in a grid of columns over area, moved up by
// scrollPos: the cells gap apart, a third of the free width as the side margins and between
// columns.
void LayoutLibraryCell(const RECT& area, int columns, int position, int scrollPos, CRect& item,
                       CRect& thumbnail, CRect& caption);

class CLibraryItemStore {
public:
    CLibraryItemStore();
    // The items (each waits for its preview task), then the engine instance.
    virtual ~CLibraryItemStore();
    CLibraryItemStore(const CLibraryItemStore&) = delete;
    CLibraryItemStore& operator=(const CLibraryItemStore&) = delete;

    // Columns (at least one, even when the client is narrower than a cell), rows and the height
    // of the content of the visible items for a client of that size.
    int ComputeContentHeight(const RECT& client);
    // Every visible item's three rectangles in a grid over area, moved up by scrollPos; the
    // columns are those of the last ComputeContentHeight.
    void LayoutItems(const RECT& area, int scrollPos);
    // Moves the highlight to the first visible item whose rectangle holds p and answers its
    // position in the visible list; false, with no item highlighted, when none does.
    bool HitTest(POINT p, int* position);
    // Start or stop the preview of the visible item at position under the library's preview
    // rule; a position outside the visible list is ignored.
    void StartPreviewAt(int position);
    void StopPreviewAt(int position);
    // The caption of the visible item at position; empty outside the visible list.
    CString GetTooltipText(int position) const;
    // Deletes every item (each waits for its preview) and empties the list.
    void DeleteItems();
    // Runs the drag of the visible item at position; false when it has none. The libraries whose
    // drag follows the item under the cursor use the item's own drag.
    virtual bool StartDrag(int position);
    // The first highlighted visible item, or null.
    CRFMiniVideoPreviewCtrl* GetHighlightedItem() const {
        return FindHighlightedVisibleItem(nullptr);
    }

    // Appends the item to all items and to the visible ones.
    void AddItem(std::unique_ptr<CRFMiniVideoPreviewCtrl> item);
    const std::vector<std::unique_ptr<CRFMiniVideoPreviewCtrl>>& GetItems() const {
        return m_items;
    }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // The item at that position of all items; null outside the list.
    CRFMiniVideoPreviewCtrl* GetItem(int position) const;
    // The item whose index is index (its catalogue row or load position); null when none.
    CRFMiniVideoPreviewCtrl* FindItem(int index) const;
    // The items the grid shows, in display order: all items unless a library narrows them.
    const std::vector<CRFMiniVideoPreviewCtrl*>& GetVisibleItems() const { return m_visible; }
    // Null outside the visible list.
    CRFMiniVideoPreviewCtrl* GetVisibleItem(int position) const;
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    CWnd* GetOwnerWindow() const { return m_owner; }
    void SetOwnerWindow(CWnd* owner) { m_owner = owner; }
    LibraryPreviewPlayer* GetPlayer() { return &m_player; }

protected:
    // Exchanges the shown list with another one (a library with several lists); all of the new
    // list is visible.
    void SwapItems(std::vector<std::unique_ptr<CRFMiniVideoPreviewCtrl>>& other);
    // The library's preview rule: whether hovering the item plays its clip.
    virtual bool CanPreview(const CRFMiniVideoPreviewCtrl& item) const;
    // Replaces the visible list (pointers into all items); a hidden item loses its rectangles.
    void SetVisibleItems(std::vector<CRFMiniVideoPreviewCtrl*> visible);
    // The first visible item whose highlighted flag is set and its position; null when none.
    CRFMiniVideoPreviewCtrl* FindHighlightedVisibleItem(int* position) const;

private:
    struct EngineDeleter {
        void operator()(QorVE::IQorVideoEngine* engine) const;
    };

    std::vector<std::unique_ptr<CRFMiniVideoPreviewCtrl>> m_items;
    std::vector<CRFMiniVideoPreviewCtrl*> m_visible; // not owning
    int m_columns = 0;
    int m_rows = 0;
    CWnd* m_owner = nullptr;
    std::unique_ptr<QorVE::IQorVideoEngine, EngineDeleter> m_engine;
    LibraryPreviewPlayer m_player;
};

class CDC;
class CFont;
class COleDataSourceEx;
class CThemeImage;

// The theme's picture as an image buffer of the picture factory; empty without either.
CDIBPtr WrapThemeImage(const CThemeImage* image);
// The thumbnail at its own size at the drag picture's top left; its height, 0 without one.
int DrawLibraryDragThumbnail(CDC* dc, const CDIBPtr& thumbnail);
// A library cell's caption in its band: the font (the theme's caption font when null) and
// the caption colour, centred on one line.
void DrawLibraryCaption(CDC* dc, const CString& caption, const RECT& band, CFont* font = nullptr);
// The yellow frame of a highlighted cell or a drag picture, penWidth pixels wide.
void DrawLibraryFrame(CDC* dc, const RECT& rect, int penWidth);
// The drag picture of a tile at its size: the cell colour, the thumbnail at its own pixel size
// at the top left, the caption centred under it and a yellow frame.
void DrawLibraryTileDragImage(CDC* dc, int width, int height, const CDIBPtr& thumbnail,
                              const CString& caption);

// A data source carrying the 12 bytes [kind, 1, value] as "RF_DRAGDROP"; null when memory is
// short.
std::unique_ptr<COleDataSourceEx> CreateLibraryDataSource(int kind, int value);
// Runs the drag of one library item: the drag manager holds the kind and managerId while it
// lasts, and the current document hears that any drop preview is cleared right before and
// right after the blocking drag. The drop effect is not looked at.
void RunLibraryItemDrag(COleDataSourceEx& source, int kind, int managerId);
