/*
 * Fits the generic library page classes to transitions: the page creates the category bar and the
 * items window, and the items come from the shared transition store. Bar and page are given the
 * same message id, by which a choice reaches the page.
 */
#include "library/TransitionLibraryWnd.h"

#include "document/LibraryItems.h"
#include "document/TransitionLibraryStore.h"

namespace {

// Follows the order of TransitionCategoryNames, pairing each category's id with its display name.
CLibraryCategoryBar::Entries TransitionCategories() {
    CLibraryCategoryBar::Entries entries;
    for (const TransitionCategoryName& category : TransitionCategoryNames)
        entries.emplace_back(category.category, GetTransitionCategoryDisplayName(category));
    return entries;
}

} // namespace

CTransitionCategorySelectWnd::CTransitionCategorySelectWnd()
    : CLibraryCategoryBar(
          {kTransitionCategoryLabelId, kTransitionCategoryComboId, kMsgTransitionCategory},
          TransitionCategories()) {}

CTransitionLibrarySubWnd::CTransitionLibrarySubWnd()
    : CLibraryItemsWnd(CTransitionLibraryStore::Instance(), kTransitionScrollId) {}

// This window is passed to the store as the one to build for.
void CTransitionLibrarySubWnd::BuildStoreItems() {
    CTransitionLibraryStore::Instance()->Build(this);
}

CTransitionLibraryWnd::CTransitionLibraryWnd()
    : CLibraryCategoryPage(kTransitionItemsWndId, kTransitionCategoryBarId,
                           kMsgTransitionCategory) {}

std::unique_ptr<CLibraryItemsWnd> CTransitionLibraryWnd::MakeItemsWnd() {
    return std::make_unique<CTransitionLibrarySubWnd>();
}

std::unique_ptr<CLibraryCategoryBar> CTransitionLibraryWnd::MakeCategoryBar() {
    return std::make_unique<CTransitionCategorySelectWnd>();
}

void CTransitionLibraryWnd::ApplyCategory(int id) {
    CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    // Choosing the current category again leaves the store untouched.
    if (id == store->GetCurrentCategory())
        return;
    // Must come first, because the store's ApplyCategory takes no id.
    store->SetCurrentCategory(id);
    store->ApplyCategory();
}
