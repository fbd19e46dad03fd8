// COverlayLibraryWnd: the "Overlays" page of the library: the header, the category bar and the
// grid of the installed overlays (COverlayLibrarySubWnd over the overlay store), dragged onto a
// track. Main thread only.
#pragma once

#include "library/LibraryCategoryBar.h"
#include "library/LibraryItemsWnd.h"

inline constexpr UINT kOverlayItemsWndId = 34035;
inline constexpr UINT kOverlayScrollId = 2064;
inline constexpr UINT kOverlayCategoryBarId = 33905;
inline constexpr UINT kOverlayCategoryLabelId = 33906;
inline constexpr UINT kOverlayCategoryComboId = 33907;
// Category bar -> page: WPARAM = the chosen category id.
inline constexpr UINT kMsgOverlayCategory = 0x0400 + 251;

class COverlayCategorySelectWnd : public CLibraryCategoryBar {
public:
    // The 14 overlay categories, "All" selected.
    COverlayCategorySelectWnd();
};

class COverlayLibrarySubWnd : public CLibraryItemsWnd {
public:
    COverlayLibrarySubWnd();

protected:
    // The items were loaded at start-up: this window becomes their owner.
    void BuildStoreItems() override;
};

class COverlayLibraryWnd : public CLibraryCategoryPage {
public:
    COverlayLibraryWnd();

protected:
    std::unique_ptr<CLibraryItemsWnd> MakeItemsWnd() override;
    std::unique_ptr<CLibraryCategoryBar> MakeCategoryBar() override;
    void ApplyCategory(int id) override;
};
