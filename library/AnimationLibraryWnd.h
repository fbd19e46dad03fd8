// CAnimationLibraryWnd: the "Animations" page of the library: the header and, below it, the grid
// of the nine animations (CAnimationLibrarySubWnd over the animation store), dragged onto clips.
// Main thread only.
#pragma once

#include "library/LibraryItemsWnd.h"
#include "library/TabPageItemBaseWnd.h"

#include <memory>

inline constexpr UINT kAnimationItemsWndId = 3028;
inline constexpr UINT kAnimationScrollId = 3029;

class CAnimationLibrarySubWnd : public CLibraryItemsWnd {
public:
    CAnimationLibrarySubWnd();

protected:
    // The animation items for this window; a store that has them already hands them over.
    void BuildStoreItems() override;
};

class CAnimationLibraryWnd : public CTabPageItemBaseWnd {
public:
    CAnimationLibraryWnd();
    ~CAnimationLibraryWnd() override;

    void Refresh() override;
    // The items window from the header down, full width.
    void LayoutChildren(const RECT& client) override;

    CAnimationLibrarySubWnd* GetItemsWnd() const { return m_itemsWnd.get(); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;

private:
    std::unique_ptr<CAnimationLibrarySubWnd> m_itemsWnd;
};
