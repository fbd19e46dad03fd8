// CTransitionLibraryWnd: the "Transitions" page of the library: the header, the category bar
// and the grid of the 30 transitions (CTransitionLibrarySubWnd over the transition store),
// dragged onto the ends of clips. Main thread only.
#pragma once

#include "library/LibraryCategoryBar.h"
#include "library/LibraryItemsWnd.h"

inline constexpr UINT kTransitionItemsWndId = 2063;
inline constexpr UINT kTransitionScrollId = 2064;
inline constexpr UINT kTransitionCategoryBarId = 33901;
inline constexpr UINT kTransitionCategoryLabelId = 33902;
inline constexpr UINT kTransitionCategoryComboId = 33903;
// Category bar -> page: WPARAM = the chosen category id.
inline constexpr UINT kMsgTransitionCategory = 0x0400 + 250;

class CTransitionCategorySelectWnd : public CLibraryCategoryBar {
public:
    // The six transition categories, "All" selected.
    CTransitionCategorySelectWnd();
};

class CTransitionLibrarySubWnd : public CLibraryItemsWnd {
public:
    CTransitionLibrarySubWnd();

protected:
    // The store builds its items for this window, or hands over those it has.
    void BuildStoreItems() override;
};

class CTransitionLibraryWnd : public CLibraryCategoryPage {
public:
    CTransitionLibraryWnd();

protected:
    std::unique_ptr<CLibraryItemsWnd> MakeItemsWnd() override;
    std::unique_ptr<CLibraryCategoryBar> MakeCategoryBar() override;
    // A new category is stored and applied; the current one is only laid out again.
    void ApplyCategory(int id) override;
};
