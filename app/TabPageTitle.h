// CTabPageTitle: the library's vertical tab strip. One tab per library page, each a fixed height
// with an icon and a title; a click on a tab shows its page and expands the library, a click on
// the selected tab collapses it. When the strip is too short for every tab, a "More" item at its
// bottom opens a pop-up of the hidden tabs, and the tab of the page being shown always keeps a
// place in the strip. The right edge is a splitter that sets the strip's width. Main thread only.
#pragma once

#include "controls/CustomWnd.h"
#include "platform/mfc/GdiObject.h"

#include <memory>
#include <vector>

class CTabPageItem;
class CTabPageTitlePopupWnd;

inline constexpr const wchar_t* kTabPageTitleClass = L"KestraRFTabPageTitle";
inline constexpr UINT kTabPageTitleId = 2004;
// The strip's width limits at 96 DPI.
inline constexpr int kTabPageTitleMinWidth = 45;
inline constexpr int kTabPageTitleMaxWidth = 160;

// The strip's "More" item, drawn at its bottom while tabs overflow.
class CTabPageMoreItem {
public:
    explicit CTabPageMoreItem(HWND owner);
    virtual ~CTabPageMoreItem();
    CTabPageMoreItem(const CTabPageMoreItem&) = delete;
    CTabPageMoreItem& operator=(const CTabPageMoreItem&) = delete;

    void Paint(CDC& dc);

    HWND m_owner;
    CRect m_rect;
    int m_height;
    int m_visible = 0;
    int m_hover = 0;
    int m_pressed = 0;
    CFont m_font;
};

class CTabPageTitle : public CCustomWnd {
public:
    CTabPageTitle();
    ~CTabPageTitle() override;

    // Called once with the tab page's items; selects the first (showing its page when it was
    // not selected) while the library's pages are shown.
    void SetItems(const std::vector<CTabPageItem*>& items);
    // The media import shows the first page; a collapsed library stays collapsed.
    void SelectFirstTab();
    // The frame's page commands: selects the tab of the id and shows its page. False when that
    // tab is already selected or there is none; the caller then leaves the library as it is.
    bool SelectTabById(int id);
    // Places the tabs for a client rectangle whose top is 0.
    void LayoutItems(const CRect& client);
    // A click on "More": opens the pop-up of the hidden tabs, or closes the open one.
    void TogglePopup();

    // The first tab in list order with a place in the strip that contains the point.
    CTabPageItem* ItemAt(CPoint point) const;
    const std::vector<CTabPageItem*>& GetItems() const { return m_items; }
    CTabPageMoreItem* GetMoreItem() const { return m_moreItem.get(); }
    CTabPageTitlePopupWnd* GetPopup() const { return m_popup.get(); }
    // The pop-up's rectangle in screen coordinates for the count of tabs it lists.
    CRect PopupRect(int count) const;

    void BeginSplitterDrag() override;
    void EndSplitterDrag(UINT flags, CPoint point) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    std::vector<CTabPageItem*> m_items;
    CTabPageItem* m_pressedItem = nullptr;
    std::unique_ptr<CTabPageMoreItem> m_moreItem;
    std::unique_ptr<CTabPageTitlePopupWnd> m_popup;
    int m_hoverTracking = 0;
    int m_pressing = 0;
    CTabPageItem* m_lastHoverItem = nullptr;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnDestroy() override;

    // 1230 from the pop-up mouse hook: a press anywhere, lParam the screen point.
    LRESULT OnPopupMouseDown(WPARAM wParam, LPARAM lParam);
    // 1231 from the pop-up: wParam the chosen tab's index.
    LRESULT OnPopupItemChosen(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    bool InSplitterBand(CPoint point) const;
    bool OnMore(CPoint point) const;
    void ClosePopup();
    void SendShowPage(CTabPageItem* item) const;
    void SendShowLibraryPages(int show) const;
};
