/*
 * Fills the library with transition tiles, filters them by category, and starts their drags. Build
 * creates the items from the TransitionLibraryItems table and ends with ApplyCategory, which
 * derives the visible list from them. Dragging and GetVisibleTransition work with positions in
 * that visible list, while GetNameByType searches all items. Changing the category takes two
 * calls, SetCurrentCategory and then ApplyCategory, because the setter alone leaves the visible
 * list as it was.
 */
#include "document/TransitionLibraryStore.h"

#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/DragKinds.h"
#include "document/LibraryItems.h"
#include "imaging/DIBFactory.h"
#include "platform/win/Log.h"
#include "settings/OleDataSourceEx.h"

#include <array>
#include <memory>

namespace {

// The holder outlives the store: DestroyInstance only empties the pointer, so a later Instance can
// fill it again.
std::unique_ptr<CTransitionLibraryStore>& Store() {
    static std::unique_ptr<CTransitionLibraryStore> store;
    return store;
}

// The thumbnails by transition type.
using ThemeImageGetter = CThemeImage* (*)();
// The position in this table is the transition type, so the order must not change: type 2 gives
// the barn image. An entry too few would still compile and leave a null pointer at the end, which
// GetTransitionThumbnail would call.
constexpr std::array<ThemeImageGetter, 30> kThumbnails{
    &CUITheme::GetTransSlideLeftImage,    &CUITheme::GetTransSlideRightImage,
    &CUITheme::GetTransBarnImage,         &CUITheme::GetTransInsertImage,
    &CUITheme::GetTransDepositUpImage,    &CUITheme::GetTransBlindsImage,
    &CUITheme::GetTransCheckerboardImage, &CUITheme::GetTransSkewImage,
    &CUITheme::GetTransFoldImage,         &CUITheme::GetTransRoundZoomImage,
    &CUITheme::GetTransFadeImage,         &CUITheme::GetTransZigZagImage,
    &CUITheme::GetTransPixelateImage,     &CUITheme::GetTransFadeThroughBlackImage,
    &CUITheme::GetTransIrisImage,         &CUITheme::GetTransRadialWipeImage,
    &CUITheme::GetTransWheelImage,        &CUITheme::GetTransStripsImage,
    &CUITheme::GetTransSlideTopImage,     &CUITheme::GetTransSlideBottomImage,
    &CUITheme::GetTransPuzzleInImage,     &CUITheme::GetTransPuzzleOutImage,
    &CUITheme::GetTransStretchImage,      &CUITheme::GetTransSpiralImage,
    &CUITheme::GetTransFlipImage,         &CUITheme::GetTransFadeThroughWhiteImage,
    &CUITheme::GetTransRippleImage,       &CUITheme::GetTransCircleStretchImage,
    &CUITheme::GetTransCubeImage,         &CUITheme::GetTransGradientWipeImage,
};

} // namespace

CDIBPtr GetTransitionThumbnail(int type) {
    if (type < 0 || type >= static_cast<int>(kThumbnails.size()))
        return CDIBPtr();
    return WrapThemeImage(kThumbnails[static_cast<std::size_t>(type)]());
}

CTransitionItemEx::CTransitionItemEx(LibraryPreviewPlayer* player, CWnd* owner, int row,
                                     const TransitionItemInfo& info)
    : CRFMiniVideoPreviewCtrl(player, owner, row, kCategoryTransition), m_transitionType(info.type),
      m_categoryId(info.category) {}

// The flags for a single or multiple drag are ignored; the image has the size, thumbnail and
// caption of this one tile.
void CTransitionItemEx::DrawDragImage(CDC* dc, BOOL, int) {
    DrawLibraryTileDragImage(dc, GetItemRect().Width(), GetItemRect().Height(), GetThumbnail(),
                             GetCaption());
}

CTransitionLibraryStore* CTransitionLibraryStore::Instance() {
    if (!Store())
        Store().reset(new CTransitionLibraryStore());
    return Store().get();
}

void CTransitionLibraryStore::DestroyInstance() {
    // The items go while the store is still reachable, so a call to Instance during their deletion
    // finds this store and makes no second one.
    if (Store())
        Store()->DeleteItems();
    Store().reset();
}

void CTransitionLibraryStore::Build(CWnd* listWindow) {
    SetOwnerWindow(listWindow);
    // With items already made, only their owner window changes; the visible list and the category
    // stay as they are.
    if (GetItemCount() > 0) {
        for (const auto& item : GetItems())
            item->SetOwner(listWindow);
        return;
    }
    const CString folder = GetThemeTransitionFolder();
    int row = 0;
    for (const TransitionItemInfo& info : TransitionLibraryItems) {
        auto item = std::make_unique<CTransitionItemEx>(GetPlayer(), listWindow, row, info);
        item->SetPreviewPath(GetLibraryItemPreviewPath(folder, info.previewClip));
        item->SetPreviewLength(kPreviewLength);
        item->SetCaption(GetTransitionItemDisplayName(info));
        item->SetThumbnail(GetTransitionThumbnail(info.type));
        // The move leaves the local pointer empty, so the setters have to run before it.
        AddItem(std::move(item));
        ++row;
    }
    ApplyCategory();
}

void CTransitionLibraryStore::ApplyCategory() {
    // Plain pointers into the item list, which keeps the ownership.
    std::vector<CRFMiniVideoPreviewCtrl*> visible;
    for (const auto& item : GetItems()) {
        // The cast holds because Build adds nothing but CTransitionItemEx items.
        const auto* transition = static_cast<const CTransitionItemEx*>(item.get());
        if (m_currentCategory == 0 || transition->GetCategoryId() == m_currentCategory)
            visible.push_back(item.get());
    }
    SetVisibleItems(std::move(visible));
}

CString CTransitionLibraryStore::GetNameByType(int type) const {
    for (const auto& item : GetItems())
        if (static_cast<const CTransitionItemEx*>(item.get())->GetTransitionType() == type)
            return item->GetCaption();
    return CString();
}

CTransitionItemEx* CTransitionLibraryStore::GetVisibleTransition(int position) const {
    return static_cast<CTransitionItemEx*>(GetVisibleItem(position));
}

bool CTransitionLibraryStore::StartDrag(int) {
    int position = -1;
    if (!FindHighlightedVisibleItem(&position))
        return false;
    // The source is kept in a local because the drag works on a reference to it.
    const std::unique_ptr<COleDataSourceEx> source =
        CreateLibraryDataSource(kDragKindTransition, position);
    if (!source)
        return false;
    RunLibraryItemDrag(*source, kDragKindTransition, -1);
    return true;
}
