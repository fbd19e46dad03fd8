/*
 * Keeps one process-wide set of library items, filled from a static table when the store is first
 * asked for. BuildItems turns table rows into advance or annotation items, and the lookups then
 * search that list by type id. Because the items exist before any window does, AttachItemsToWindow
 * later supplies the owner and the thumbnails still lacking. A drag maps the highlighted item's
 * type to a payload and hands it to the shared drag code. The slot's lock covers making and
 * destroying the store, not the use of the pointer Instance returns.
 */
#include "document/AdvanceLibraryStore.h"

#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/DragKinds.h"
#include "document/LibraryItems.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "settings/OleDataSourceEx.h"

#include <mutex>

namespace {

struct StoreSlot {
    std::mutex lock;
    std::unique_ptr<CAdvanceLibraryStore> store;
};

// A function-local static is initialised once even when several threads arrive together, so the
// mutex exists before anyone locks it.
StoreSlot& Slot() {
    static StoreSlot slot;
    return slot;
}

// The preview length of the advance clips: 2 s 12 frames.
constexpr CTimeStamp kPreviewLength{2, 12, 0, 30};

const CThemeImage* ThumbnailImageOf(int typeId) {
    switch (typeId) {
    case 1:
        return CUITheme::GetAdvanceRemoveColorImage();
    case 2:
        return CUITheme::GetAdvanceClipSpeedImage();
    case 3:
        return CUITheme::GetAdvanceColorLUTImage();
    case CAnnotationItem::kMosaicType:
        return CUITheme::GetAdvanceMosaicImage();
    default:
        return nullptr;
    }
}

// Such a path names the folder but no clip, so CanPreview refuses it.
bool IsBareFolder(const CString& path, const CString& folder) {
    return path == folder + L"/" || path == folder + L"\\";
}

} // namespace

CAdvanceItem::CAdvanceItem(LibraryPreviewPlayer* player, CWnd* owner, int index,
                           std::int32_t typeId)
    : CRFMiniVideoPreviewCtrl(player, owner, index, kCategoryAdvance), m_typeId(typeId) {}

void CAdvanceItem::RenderDragImage(CDC* dc, int width, int height) const {
    dc->FillSolidRect(0, 0, width, height, CUITheme::GetColor067());
    // The returned t is the height at which the strip and the caption area begin. The frame is
    // drawn last so that the fills do not cover its edges.
    const int t = DrawLibraryDragThumbnail(dc, GetThumbnail());
    dc->FillSolidRect(0, t, width, CDpiScale::ScaleYByStep(2), CUITheme::GetColor129());
    DrawLibraryCaption(dc, GetCaption(), CRect(0, t, width, height));
    DrawLibraryFrame(dc, CRect(0, 0, width, height), 1);
}

void CAdvanceItem::DrawDragImage(CDC* dc, BOOL, int) {
    RenderDragImage(dc, GetItemRect().Width(), GetItemRect().Height());
}

HBITMAP CAnnotationItem::GetImage() const {
    if (m_annotationType != kMosaicType)
        return nullptr;
    const CThemeImage* image = CUITheme::GetMosaicThumbnailImage();
    return image != nullptr ? image->GetBitmap() : nullptr;
}

// The outputs are written only on a match, so a caller that ignores the result must set them
// first. Types 1 and 3 share the filter kind and differ by id, 24 and 23.
bool GetAdvanceDragPayload(int typeId, int* kind, int* id) {
    struct Payload {
        int typeId, kind, id;
    };
    static constexpr Payload kPayloads[] = {
        {1, kDragKindFilter, 24},
        {3, kDragKindFilter, 23},
        {2, kDragKindClipSpeed, 0},
        {CAnnotationItem::kMosaicType, kDragKindAnnotation, CAnnotationItem::kMosaicType},
    };
    for (const Payload& p : kPayloads) {
        if (p.typeId == typeId) {
            *kind = p.kind;
            *id = p.id;
            return true;
        }
    }
    return false;
}

CAdvanceLibraryStore::CAdvanceLibraryStore() {
    // Made at once, without a window: the names and annotation kinds are asked for before the
    // library exists.
    BuildItems(*this, nullptr);
}

// The pointer stays owned by the slot and is valid until DestroyInstance. The constructor runs
// under the lock, which is not recursive, so nothing BuildItems reaches may call Instance.
CAdvanceLibraryStore* CAdvanceLibraryStore::Instance() {
    StoreSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    // The constructor is private, which rules out std::make_unique here.
    if (!slot.store)
        slot.store.reset(new CAdvanceLibraryStore());
    return slot.store.get();
}

// The items go while the store is still whole. Item pointers taken earlier, from FindItem for
// example, dangle afterwards.
void CAdvanceLibraryStore::DestroyInstance() {
    StoreSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    if (slot.store)
        slot.store->DeleteItems();
    slot.store.reset();
}

// A linear search in list order; the cast skips entries that are not advance items.
const CAdvanceItem* CAdvanceLibraryStore::FindItem(int type) const {
    for (const auto& each : GetItems())
        if (const auto* item = dynamic_cast<const CAdvanceItem*>(each.get());
            item && item->GetTypeId() == type)
            return item;
    return nullptr;
}

CString CAdvanceLibraryStore::GetItemText(int type) const {
    const CAdvanceItem* item = FindItem(type);
    return item != nullptr ? item->GetCaption() : CString();
}

// An annotation item's type id and annotation type are set from the same value, so the search by
// type id serves both. Type 1 finds an item, but its AsAnnotation gives null.
const CAnnotationItem* CAdvanceLibraryStore::FindAnnotationItem(int annotationType) const {
    const CAdvanceItem* item = FindItem(annotationType);
    return item != nullptr ? item->AsAnnotation() : nullptr;
}

// Every item gets the new owner, but a thumbnail already present is kept, so a repeated call only
// fills gaps.
void CAdvanceLibraryStore::AttachItemsToWindow(CWnd* owner) {
    SetOwnerWindow(owner);
    for (const auto& each : GetItems()) {
        each->SetOwner(owner);
        if (const auto* item = dynamic_cast<const CAdvanceItem*>(each.get());
            item && !each->GetThumbnail())
            each->SetThumbnail(WrapThemeImage(ThumbnailImageOf(item->GetTypeId())));
    }
}

// BuildItems sets a preview path on advance items only, not on annotation items.
bool CAdvanceLibraryStore::CanPreview(const CRFMiniVideoPreviewCtrl& item) const {
    const CString path = item.GetPreviewPath();
    return !path.IsEmpty() && !IsBareFolder(path, GetThemeAdvanceFolder());
}

bool CAdvanceLibraryStore::StartDrag(int) {
    const auto* item = dynamic_cast<const CAdvanceItem*>(GetHighlightedItem());
    int kind = 0;
    int id = 0;
    // The null test must come first, as the payload lookup reads the item's type.
    if (!item || !GetAdvanceDragPayload(item->GetTypeId(), &kind, &id))
        return false;
    const std::unique_ptr<COleDataSourceEx> source = CreateLibraryDataSource(kind, id);
    if (!source)
        return false;
    // The source is passed by reference and stays owned here until the drag call returns.
    RunLibraryItemDrag(*source, kind, -1);
    return true;
}

// Appends without clearing, so a second call on the same store would duplicate the items, and
// FindItem would go on returning the first set.
void BuildItems(CAdvanceLibraryStore& store, CWnd* owner) {
    store.SetOwnerWindow(owner);
    const CString folder = GetThemeAdvanceFolder();
    int row = 0;
    for (const LibraryItemInfo& info : AdvanceLibraryItems) {
        const LibraryItemKind kind = AdvanceItemKind(info.type);
        std::unique_ptr<CAdvanceItem> item;
        if (kind == LibraryItemKind::Advance) {
            item = std::make_unique<CAdvanceItem>(store.GetPlayer(), owner, row, info.type);
            item->SetPreviewPath(GetLibraryItemPreviewPath(folder, info.previewClip));
            item->SetPreviewLength(kPreviewLength);
        } else if (kind == LibraryItemKind::Annotation) {
            item = std::make_unique<CAnnotationItem>(store.GetPlayer(), owner, row, info.type);
        }
        // The row advances before the skip, so an item's index is its table row and not its place
        // in the list: if row 1 yields no item, row 2 still gets index 2 although it is the second
        // item.
        ++row;
        if (!item)
            continue;
        item->SetCaption(GetLibraryItemDisplayName(kind, info));
        item->SetThumbnail(WrapThemeImage(ThumbnailImageOf(info.type)));
        // The item is moved into the store here, so everything set through this pointer has to
        // come before.
        store.AddItem(std::move(item));
    }
}
