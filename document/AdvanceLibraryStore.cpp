#include "document/AdvanceLibraryStore.h"

#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/LibraryItems.h"

#include <mutex>

namespace {

struct StoreSlot {
    std::mutex lock;
    std::unique_ptr<CAdvanceLibraryStore> store;
};

StoreSlot& Slot() {
    static StoreSlot slot;
    return slot;
}

} // namespace

HBITMAP CAnnotationItem::GetImage() const {
    if (m_annotationType != kMosaicType)
        return nullptr;
    const CThemeImage* image = CUITheme::GetMosaicThumbnailImage();
    return image != nullptr ? image->GetBitmap() : nullptr;
}

CAdvanceLibraryStore::CAdvanceLibraryStore() {
    int index = 0;
    for (const LibraryItemInfo& row : AdvanceLibraryItems) {
        const LibraryItemKind kind = AdvanceItemKind(row.type);
        if (kind == LibraryItemKind::Advance)
            m_items.push_back(std::make_unique<CAdvanceItem>(index, row.type,
                                                             GetLibraryItemDisplayName(kind, row)));
        else if (kind == LibraryItemKind::Annotation)
            m_items.push_back(std::make_unique<CAnnotationItem>(
                index, row.type, GetLibraryItemDisplayName(kind, row)));
        ++index;
    }
}

CAdvanceLibraryStore* CAdvanceLibraryStore::Instance() {
    StoreSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    if (!slot.store)
        slot.store.reset(new CAdvanceLibraryStore());
    return slot.store.get();
}

void CAdvanceLibraryStore::DestroyInstance() {
    StoreSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    slot.store.reset();
}

const CAdvanceItem* CAdvanceLibraryStore::FindItem(int type) const {
    for (const std::unique_ptr<CAdvanceItem>& item : m_items)
        if (item->GetTypeId() == type)
            return item.get();
    return nullptr;
}

CString CAdvanceLibraryStore::GetItemText(int type) const {
    const CAdvanceItem* item = FindItem(type);
    return item != nullptr ? item->GetCaption() : CString();
}

const CAnnotationItem* CAdvanceLibraryStore::FindAnnotationItem(int annotationType) const {
    const CAdvanceItem* item = FindItem(annotationType);
    return item != nullptr ? item->AsAnnotation() : nullptr;
}
