// CLibraryItemsWnd: the body of an effect library page: the library store's items in a scrolling
// grid of equal cells, the cell under the mouse highlighted, its name in the shared tip window
// and its preview clip playing after the mouse has rested on it for 200 ms, and a drag of the
// item as soon as the mouse moves over it with the left button down. Each library gives its
// store, its item builder and its control ids. Main thread only.
#pragma once

#include "controls/RFScrollControl.h"
#include "platform/mfc/Wnd.h"

class CLibraryItemStore;

class CLibraryItemsWnd : public CWnd {
public:
    // The store outlives the window; scrollId is the scroll control's id.
    CLibraryItemsWnd(CLibraryItemStore* store, UINT scrollId);
    ~CLibraryItemsWnd() override;

    // Places the scroll control, updates the scroll information and lays the items out.
    void Relayout();
    // Shows the scroll control when the content is taller than the client and keeps the
    // scroll position inside the content; writes the control only when a value changed.
    void UpdateScrollInfo(const CRect& client);

    // Stops the hovered item's preview and forgets it, before the store shows another list.
    void StopHoveredPreview();
    // The scroll position the next Relayout starts from.
    void SetScrollPosition(int position) { m_scrollPosition = position; }

    CLibraryItemStore* GetStore() const { return m_store; }
    CRFScrollControl& GetScrollControl() { return m_scrollControl; }
    bool IsScrollBarShown() const { return m_scrollBarShown; }
    int GetScrollPosition() const { return m_scrollPosition; }
    int GetHoveredIndex() const { return m_hoveredIndex; }

protected:
    // The library's item builder, run once from WM_CREATE with this window as owner.
    virtual void BuildStoreItems() = 0;
    // The grid's height for the client, and its layout over area at the scroll position: the
    // store's visible items unless a library lays out tiles of its own.
    virtual int ComputeContentHeight(const CRect& client);
    virtual void LayoutContent(const CRect& area, int scrollPosition);

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnVScroll(UINT code, int thumbPosition);
    // Repaints the cell of the item whose index the preview task posted.
    void OnPreviewFrame(int index);
    void StartItemDrag(int index);
    void HideTip();
    // Relayout without the final update.
    void PlaceAndLayout();

    CLibraryItemStore* m_store; // not owned
    UINT m_scrollId;
    CRFScrollControl m_scrollControl;
    bool m_scrollBarShown = false;
    int m_scrollPosition = 0;
    int m_hoveredIndex = -1;
    bool m_buttonDown = false;
    // Where the press was: the drag takes that tile however far the first move went.
    CPoint m_pressPoint;
};
