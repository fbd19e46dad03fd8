/*
 * Holds the single store of animation items, fills it and starts drags from it. BuildItems turns
 * each row of the animation table into an item with caption, thumbnail and preview clip. A drag
 * enters through the store, which finds the item at the visible position; the item then packs its
 * animation id into a data source and runs the drag with it.
 */
#include "document/AnimationLibraryStore.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/DragKinds.h"
#include "document/LibraryItems.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DrawDIB.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "settings/OleDataSourceEx.h"

#include <array>

namespace {

// Returning a reference to the pointer lets the same function serve for making, testing and
// resetting the store.
std::unique_ptr<CAnimationLibraryStore>& Store() {
    static std::unique_ptr<CAnimationLibraryStore> store;
    return store;
}

// The thumbnails of the animation ids, in table order.
using ThemeImageGetter = CThemeImage* (*)();
// Functions are listed rather than pictures, so each image is fetched from the theme when its item
// is built. Rows are matched by position: reordering the animation table means reordering this
// list too.
constexpr std::array<ThemeImageGetter, 9> kThumbnails{
    &CUITheme::GetAnimationCustomImage,     &CUITheme::GetAnimationRestoreImage,
    &CUITheme::GetAnimationNoOpacityImage,  &CUITheme::GetAnimationFullOpacityImage,
    &CUITheme::GetAnimationTiltLeftImage,   &CUITheme::GetAnimationTiltRightImage,
    &CUITheme::GetAnimationScaleUpImage,    &CUITheme::GetAnimationScaleDownImage,
    &CUITheme::GetAnimationScaleToFitImage,
};

// The preview length of the animation clips: 2 s 12 frames.
constexpr CTimeStamp kPreviewLength{2, 12, 0, 30};

// A row beyond the list gives a null image instead of a read past the array.
CDIBPtr ThumbnailOf(std::size_t row) {
    return WrapThemeImage(row < kThumbnails.size() ? kThumbnails[row]() : nullptr);
}

} // namespace

CAnimationItem::CAnimationItem(LibraryPreviewPlayer* player, CWnd* owner, int index,
                               std::int32_t animationId)
    : CRFMiniVideoPreviewCtrl(player, owner, index, kCategoryAnimation),
      m_animationId(animationId) {}

std::unique_ptr<COleDataSourceEx> CAnimationItem::CreateDataSource() const {
    return CreateLibraryDataSource(kDragKindAnimation, m_animationId);
}

void CAnimationItem::StartDrag() const {
    // The data source lives until the drag call returns. If none could be made, no drag starts.
    if (const std::unique_ptr<COleDataSourceEx> source = CreateDataSource())
        RunLibraryItemDrag(*source, kDragKindAnimation, m_animationId);
}

void CAnimationItem::RenderDragImage(CDC* dc, int width, int height) const {
    DrawLibraryTileDragImage(dc, width, height, GetThumbnail(), GetCaption());
}

// Single or multiple drag makes no difference here: the picture always has the size of this item's
// cell.
void CAnimationItem::DrawDragImage(CDC* dc, BOOL, int) {
    RenderDragImage(dc, GetItemRect().Width(), GetItemRect().Height());
}

CLibraryItemStore* CAnimationLibraryStore::Instance() {
    if (!Store())
        Store().reset(new CAnimationLibraryStore());
    return Store().get();
}

bool CAnimationLibraryStore::Exists() {
    return Store() != nullptr;
}

// Safe to call without a store: the item deletion is skipped and resetting an empty pointer does
// nothing.
void CAnimationLibraryStore::DestroyInstance() {
    if (Store())
        Store()->DeleteItems();
    Store().reset();
}

bool CAnimationLibraryStore::StartDrag(int position) {
    // The cast gives null both for no item and for an item of another type, so either case reports
    // that no drag took place.
    const auto* item = dynamic_cast<const CAnimationItem*>(GetVisibleItem(position));
    if (!item)
        return false;
    item->StartDrag();
    return true;
}

// Nothing is emptied first, so calling this twice on the same store adds a second set of items.
void BuildItems(CLibraryItemStore& store, CWnd* owner) {
    store.SetOwnerWindow(owner);
    const CString folder = GetThemeAnimationFolder();
    std::size_t row = 0;
    for (const LibraryItemInfo& info : AnimationLibraryItems) {
        // The row number becomes the item's index and picks its thumbnail, while the id that a
        // drag carries comes from the table's type field.
        auto item = std::make_unique<CAnimationItem>(store.GetPlayer(), owner,
                                                     static_cast<int>(row), info.type);
        item->SetPreviewPath(GetLibraryItemPreviewPath(folder, info.previewClip));
        item->SetPreviewLength(kPreviewLength);
        item->SetCaption(GetLibraryItemDisplayName(LibraryItemKind::Animation, info));
        item->SetThumbnail(ThumbnailOf(row));
        store.AddItem(std::move(item));
        ++row;
    }
}
