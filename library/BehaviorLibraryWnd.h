// CBehaviorLibraryWnd: the "Behaviors" page of the library: the header with the In, During and
// Out mode bar over it, and below, the grid of the presets of the chosen phase
// (CBehaviorLibrarySubWnd over the preset manager's current list), dragged onto clips. Main
// thread only.
#pragma once

#include "library/LibraryItemsWnd.h"
#include "library/ModeSwitchBar.h"
#include "library/TabPageItemBaseWnd.h"

#include <memory>

inline constexpr UINT kBehaviorItemsWndId = 3038;
inline constexpr UINT kBehaviorScrollId = 3039;
inline constexpr UINT kBehaviorModeBarId = 34074;
// Posted by the mode bar's buttons to the page: wParam is the phase.
inline constexpr UINT kMsgSelectBehaviorPhase = 0x0400 + 200;

class CBehaviorLibrarySubWnd : public CLibraryItemsWnd {
public:
    // The manager is obtained (and the presets loaded) here when this is its first use.
    CBehaviorLibrarySubWnd();

protected:
    void BuildStoreItems() override;
};

class CBehaviorLibraryWnd : public CTabPageItemBaseWnd {
public:
    CBehaviorLibraryWnd();
    ~CBehaviorLibraryWnd() override;

    // The bar, then the items.
    void Refresh() override;
    // The bar over the header (overlapping the header line), the items from twice the header
    // height down.
    void LayoutChildren(const RECT& client) override;
    // 0 In, 1 During, 2 Out becomes the shown list, from its top; another value keeps the list.
    LRESULT OnSelectPhase(WPARAM phase);

    CBehaviorLibrarySubWnd* GetItemsWnd() const { return m_itemsWnd.get(); }
    CModeSwitchBar& GetModeBar() { return m_modeBar; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CModeSwitchBar m_modeBar;
    std::unique_ptr<CBehaviorLibrarySubWnd> m_itemsWnd;
};
