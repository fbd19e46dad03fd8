// CLibraryGridPage: a library page whose body is one grid of tiles (an items window) from the
// header down; each library makes its own grid. Main thread only.
#pragma once

#include "library/TabPageItemBaseWnd.h"

#include <memory>

class CLibraryItemsWnd;

class CLibraryGridPage : public CTabPageItemBaseWnd {
public:
    explicit CLibraryGridPage(UINT gridId);
    ~CLibraryGridPage() override;

    // Invalidates and updates the grid.
    void Refresh() override;
    // The grid from GridTop to the bottom, full width.
    void LayoutChildren(const RECT& client) override;

    CLibraryItemsWnd* GetGrid() const { return m_grid.get(); }

protected:
    virtual std::unique_ptr<CLibraryItemsWnd> MakeItemsWnd() = 0;
    // Where the grid begins: below the header.
    virtual int GridTop() const { return m_headerHeight; }

    int OnCreate(LPCREATESTRUCT cs) override;

private:
    UINT m_gridId;
    std::unique_ptr<CLibraryItemsWnd> m_grid;
};
