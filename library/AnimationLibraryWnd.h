// CAnimationLibraryWnd: the "Animations" page of the library: the header and, below it, the grid
// of the nine animations (CAnimationLibrarySubWnd over the animation store), dragged onto clips.
// Main thread only.
#pragma once

#include "library/LibraryGridPage.h"
#include "library/LibraryItemsWnd.h"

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

class CAnimationLibraryWnd : public CLibraryGridPage {
public:
    CAnimationLibraryWnd();

    CAnimationLibrarySubWnd* GetItemsWnd() const {
        return static_cast<CAnimationLibrarySubWnd*>(GetGrid());
    }

protected:
    std::unique_ptr<CLibraryItemsWnd> MakeItemsWnd() override;
};
