// CAdvanceLibraryWnd: the "Advanced Effects" page of the library: the header and, a small band
// below it, the grid of the four advance tools (CAdvanceLibrarySubWnd over the advance store),
// dragged onto clips. Main thread only.
#pragma once

#include "library/LibraryItemsWnd.h"
#include "library/TabPageItemBaseWnd.h"

#include <memory>

inline constexpr UINT kAdvanceItemsWndId = 34037;
inline constexpr UINT kAdvanceScrollId = 2064;

class CAdvanceLibrarySubWnd : public CLibraryItemsWnd {
public:
    CAdvanceLibrarySubWnd();

protected:
    // The store's items, handed to this window.
    void BuildStoreItems() override;
};

class CAdvanceLibraryWnd : public CTabPageItemBaseWnd {
public:
    CAdvanceLibraryWnd();
    ~CAdvanceLibraryWnd() override;

    void Refresh() override;
    // The items window from 40 stepped units down, full width.
    void LayoutChildren(const RECT& client) override;

    CAdvanceLibrarySubWnd* GetItemsWnd() const { return m_itemsWnd.get(); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;

private:
    std::unique_ptr<CAdvanceLibrarySubWnd> m_itemsWnd;
};
