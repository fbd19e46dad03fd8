/*
 * Fits the generic library page classes to overlays by giving them a category list, the overlay
 * store and the control ids. The page creates the items window and the category bar through its
 * two Make methods. Bar and page are constructed with the same kMsgOverlayCategory, which must
 * stay equal for a choice to arrive; ApplyCategory then hands the id to the store.
 */
#include "library/OverlayLibraryWnd.h"

#include "document/OverlayLibraryStore.h"
#include "shell/MultiLanguage.h"

#include <array>

namespace {

struct OverlayCategoryName {
    int id;
    const wchar_t* stringId;
    const wchar_t* englishName;
};

// The size is written out, so a new row needs it raised: a row too many does not compile, and a
// row too few leaves an entry with id 0 and null strings.
constexpr std::array<OverlayCategoryName, 14> kOverlayCategories{{
    {0, L"IDS_LIBRARY_OVERLAY_CATEGORY_ALL", L"All"},
    {1, L"IDS_LIBRARY_OVERLAY_CATEGORY_LIGHT_LEAKS", L"Light Leaks"},
    {2, L"IDS_LIBRARY_OVERLAY_CATEGORY_FILM", L"Film"},
    {3, L"IDS_LIBRARY_OVERLAY_CATEGORY_GAME", L"Game"},
    {4, L"IDS_LIBRARY_OVERLAY_CATEGORY_PARTICLES", L"Particles"},
    {5, L"IDS_LIBRARY_OVERLAY_CATEGORY_SCRATCH", L"Scratch"},
    {6, L"IDS_LIBRARY_OVERLAY_CATEGORY_SNOW_LOOP", L"Snow Loop"},
    {7, L"IDS_LIBRARY_OVERLAY_CATEGORY_SPRING", L"Spring"},
    {8, L"IDS_LIBRARY_OVERLAY_CATEGORY_WASH_PAINTING", L"Wash Painting"},
    {9, L"IDS_LIBRARY_OVERLAY_CATEGORY_Festival", L"Festival"},
    {10, L"IDS_LIBRARY_OVERLAY_CATEGORY_FRAME", L"Frame"},
    {11, L"IDS_LIBRARY_OVERLAY_CATEGORY_TROPICAL", L"Tropical"},
    {12, L"IDS_LIBRARY_OVERLAY_CATEGORY_ACTION", L"Action"},
    {13, L"IDS_LIBRARY_OVERLAY_CATEGORY_COUNT_DOWN", L"Count Down"},
}};

// Keeps the table's order. The texts are looked up when the bar is constructed.
CLibraryCategoryBar::Entries OverlayCategories() {
    CLibraryCategoryBar::Entries entries;
    for (const OverlayCategoryName& category : kOverlayCategories)
        entries.emplace_back(category.id,
                             GetMultiLanguage()->GetString(L"LibraryOverlay", category.stringId,
                                                           category.englishName));
    return entries;
}

} // namespace

COverlayCategorySelectWnd::COverlayCategorySelectWnd()
    : CLibraryCategoryBar({kOverlayCategoryLabelId, kOverlayCategoryComboId, kMsgOverlayCategory},
                          OverlayCategories()) {}

COverlayLibrarySubWnd::COverlayLibrarySubWnd()
    : CLibraryItemsWnd(COverlayLibraryStore::Instance(), kOverlayScrollId) {}

// Creates no items. The store is told its owner window first, then each item in its visible list
// is given the same owner.
void COverlayLibrarySubWnd::BuildStoreItems() {
    CLibraryItemStore* store = GetStore();
    store->SetOwnerWindow(this);
    for (CRFMiniVideoPreviewCtrl* item : store->GetVisibleItems())
        item->SetOwner(this);
}

COverlayLibraryWnd::COverlayLibraryWnd()
    : CLibraryCategoryPage(kOverlayItemsWndId, kOverlayCategoryBarId, kMsgOverlayCategory) {}

std::unique_ptr<CLibraryItemsWnd> COverlayLibraryWnd::MakeItemsWnd() {
    return std::make_unique<COverlayLibrarySubWnd>();
}

std::unique_ptr<CLibraryCategoryBar> COverlayLibraryWnd::MakeCategoryBar() {
    return std::make_unique<COverlayCategorySelectWnd>();
}

// Passes each choice on without comparing it with the category already applied.
void COverlayLibraryWnd::ApplyCategory(int id) {
    COverlayLibraryStore::Instance()->ApplyCategory(id);
}
