// CCaptionLibrarySubWnd: the list of the Captions page: one row per shown caption of the current
// document in the order they start showing, each row a time box and a box with the caption's
// styled text, which the caption draws itself. A click selects the caption, moves the playhead to
// it and opens its text for editing. The rows are the document's own elements; they are kept
// until the next rebuild or clear. Main thread only.
#pragma once

#include "controls/RFScrollControl.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/Wnd.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CTCaption;

inline constexpr UINT kCaptionLibraryListId = 2107;
inline constexpr UINT kCaptionLibraryScrollId = 2105;

class CCaptionLibrarySubWnd : public CWnd {
public:
    using Rows = std::vector<std::shared_ptr<CTCaption>>;

    CCaptionLibrarySubWnd();
    ~CCaptionLibrarySubWnd() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent, UINT id);

    // The rows again from the current document: its enabled captions that show, earliest shown
    // start first; then layout, scroll bar and the selected row brought into view; repainted.
    void RebuildRows();
    // Forgets the rows and repaints.
    void ClearRows();
    // Writes each row's time and text boxes (at scroll 0) from the client width. A row whose
    // text, width and caption are those it was last measured with keeps its measure (moved to
    // its new place); the others are measured again.
    void LayoutRows();
    // Range, page and position from the rows; the bar is shown only when they overflow.
    void UpdateScrollBar();
    // Scrolls the first selected row wholly into view, its top winning over its bottom.
    void ScrollSelectedRowIntoView();
    // The first row whose caption is selected, or null.
    CTCaption* FindSelectedRow() const;

    const Rows& GetRows() const { return m_rows; }
    int GetScrollPosition() const { return m_scrollPosition; }
    // The last text box's bottom and the margin below it; 0 without rows.
    int GetContentHeight() const;
    bool IsScrollBarShown() const { return m_scrollBarShown; }
    CRFScrollControl& GetScrollControl() { return m_scrollControl; }
    const LOGFONTW& GetMeasureFont() const { return m_measureFont; }
    // How many rows the last layout measured.
    int GetRowsMeasured() const { return m_rowsMeasured; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnVScroll(UINT code, int thumbPosition);
    // The position written to the bar when it differs from the one it shows.
    void SetScrollPosition(int position);
    // The row whose text box or time box holds the point (list coordinates at scroll 0).
    std::shared_ptr<CTCaption> RowAt(POINT point) const;
    // The scroll bar hidden and disabled at position 0.
    void HideScrollBar();

    // What a row's text measured, and in what box, for the next layout.
    struct MeasuredRow {
        std::weak_ptr<CTCaption> caption;
        const void* text = nullptr;
        unsigned changes = 0;
        int left = 0;
        int right = 0;
        int top = 0;
        int extent = 0;
    };
    // The measure of the row, from the last layout when it still holds (moved to top), else
    // taken again.
    MeasuredRow MeasureRow(const std::shared_ptr<CTCaption>& caption, CDC& measure, int left,
                           int right, int top);

    CRFScrollControl m_scrollControl;
    int m_scrollPosition = 0;
    Rows m_rows;
    std::unordered_map<const CTCaption*, MeasuredRow> m_measured;
    int m_rowsMeasured = 0;
    LOGFONTW m_measureFont{};
    bool m_scrollBarShown = false;
};
