// CTabPage: what fills the library pane: the vertical tab strip on the left and, right of it,
// the page container that shows one library page at a time. It makes the ten pages and their
// tabs once, lays the strip and the container out at the widths the layout manager keeps,
// switches the page shown when a tab is chosen, and tells the main frame when the strip's width
// changed. Main thread only.
#pragma once

#include "platform/mfc/MessageMap.h"
#include "platform/mfc/Wnd.h"

#include <array>
#include <memory>
#include <vector>

class CTabPageItem;
class CTabPageItemBaseWnd;
class CTabPageItemContainerWnd;
class CTabPageTitle;
class CThemeImage;

inline constexpr const wchar_t* kTabPageClass = L"KestraRFTabPage";
inline constexpr UINT kTabPageId = 2003;

// One row of the page table, in the strip's order.
struct TabPageRow {
    int id;
    // The string ids are "IDS_TABPAGE_" + key + "_TITLE" and "_TOOLTIP" in section "TabPage".
    const wchar_t* key;
    const wchar_t* title;
    const wchar_t* tooltip;
    // The key that shows the page, appended to the tooltip's title.
    const wchar_t* suffix;
    std::unique_ptr<CTabPageItemBaseWnd> (*makePage)();
    UINT controlId;
    CThemeImage* (*icon)();
};
const std::array<TabPageRow, 10>& TabPageTable();

class CTabPage : public CWnd {
public:
    CTabPage();
    // Deletes every item (first to last, each with its page window), then the container, then
    // the strip.
    ~CTabPage() override;

    // Places the strip and the container for the client rectangle; nothing while either has no
    // window.
    void LayoutChildren(const CRect& client);

    CTabPageTitle* GetStrip() const { return m_strip.get(); }
    CTabPageItemContainerWnd* GetContainer() const { return m_container.get(); }
    const std::vector<CTabPageItem*>& GetItems() const { return m_itemList; }
    // The first item of the page id, or null.
    CTabPageItem* FindItem(int id) const;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

    // 1229 from the strip: lParam points to the splitter's offset {dx, dy}.
    LRESULT OnStripResized(WPARAM wParam, LPARAM lParam);
    // 1232: lParam is the item whose page to show, or null.
    LRESULT OnShowPage(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void CreatePages();

    std::unique_ptr<CTabPageTitle> m_strip;
    std::unique_ptr<CTabPageItemContainerWnd> m_container;
    std::vector<std::unique_ptr<CTabPageItem>> m_items;
    // The same items, as the strip takes them.
    std::vector<CTabPageItem*> m_itemList;
};
