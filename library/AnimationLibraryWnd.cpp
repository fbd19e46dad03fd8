/*
 * Supplies the animation page's grid window, whose items live in a shared store and can pass from
 * one window to the next.
 */
#include "library/AnimationLibraryWnd.h"

#include "document/AnimationLibraryStore.h"
#include "platform/win/Log.h"

#include <algorithm>

CAnimationLibrarySubWnd::CAnimationLibrarySubWnd()
    : CLibraryItemsWnd(CAnimationLibraryStore::Instance(), kAnimationScrollId) {}

void CAnimationLibrarySubWnd::BuildStoreItems() {
    CLibraryItemStore* store = GetStore();
    // Only an empty store is filled; otherwise the same items are pointed at this window, without
    // duplicates.
    if (store->GetItemCount() == 0) {
        BuildItems(*store, this);
        return;
    }
    store->SetOwnerWindow(this);
    for (const auto& item : store->GetItems())
        item->SetOwner(this);
}

CAnimationLibraryWnd::CAnimationLibraryWnd() : CLibraryGridPage(kAnimationItemsWndId) {}

std::unique_ptr<CLibraryItemsWnd> CAnimationLibraryWnd::MakeItemsWnd() {
    return std::make_unique<CAnimationLibrarySubWnd>();
}
