// CImageFilterLibraryWnd: the "Filters" page of the library: the header and the grid of the 23
// filter tiles (CImageFilterLibrarySubWnd), which light up under the mouse and are dragged onto
// clips once the pointer has moved more than 3 pixels from the press. The grid holds the filter
// list and with it the filter names the rest of the editor reads. Main thread only.
#pragma once

#include "library/LibraryGridPage.h"
#include "library/LibraryItemsWnd.h"

#include <memory>

struct CFilterItemList;
struct FILTER_ITEM;

inline constexpr UINT kImageFilterItemsWndId = 2090;
inline constexpr UINT kImageFilterScrollId = 2064;

class CImageFilterLibrarySubWnd : public CLibraryItemsWnd {
public:
    // A press moves farther than this in x or y before the drag starts.
    static constexpr int kDragThreshold = 3;

    // Takes the filter list, which is made now when no other holder keeps it.
    CImageFilterLibrarySubWnd();

    const std::shared_ptr<CFilterItemList>& GetFilterList() const { return m_list; }
    // The first highlighted tile; null when none is.
    FILTER_ITEM* GetHighlightedItem() const;

protected:
    void BuildStoreItems() override {}
    int ComputeContentHeight(const CRect& client) override;
    void LayoutContent(const CRect& area, int scrollPosition) override;

    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    // The tiles play nothing and show no tip.
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;

private:
    // Highlights the tile under the point alone; whether a tile is there. changed: whether a
    // flag changed.
    bool HighlightAt(CPoint point, bool* changed = nullptr);
    void ClearHighlights();
    void StartFilterDrag(FILTER_ITEM& item);

    std::shared_ptr<CFilterItemList> m_list;
    int m_columns = 1; // of the last content height
    CPoint m_pressPoint;
    bool m_pressed = false;
    bool m_armed = false;
};

class CImageFilterLibraryWnd : public CLibraryGridPage {
public:
    CImageFilterLibraryWnd();

    CImageFilterLibrarySubWnd* GetItemsWnd() const {
        return static_cast<CImageFilterLibrarySubWnd*>(GetGrid());
    }

protected:
    std::unique_ptr<CLibraryItemsWnd> MakeItemsWnd() override;
};
