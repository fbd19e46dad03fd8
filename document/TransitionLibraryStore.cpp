#include "document/TransitionLibraryStore.h"

#include "document/LibraryItems.h"

#include <memory>
#include <mutex>

namespace {

struct StoreSlot {
    std::mutex lock;
    std::unique_ptr<CTransitionLibraryStore> store;
};

StoreSlot& Slot() {
    static StoreSlot slot;
    return slot;
}

} // namespace

CTransitionLibraryStore::CTransitionLibraryStore() {
    m_items.reserve(TransitionLibraryItems.size());
    int index = 0;
    for (const TransitionItemInfo& row : TransitionLibraryItems)
        m_items.push_back(CTransitionLibraryItem{index++, row.type, &row});
}

CTransitionLibraryStore* CTransitionLibraryStore::Instance() {
    StoreSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    if (!slot.store)
        slot.store.reset(new CTransitionLibraryStore());
    return slot.store.get();
}

void CTransitionLibraryStore::DestroyInstance() {
    StoreSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.lock);
    slot.store.reset();
}

const CTransitionLibraryItem* CTransitionLibraryStore::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return &m_items[static_cast<size_t>(index)];
}

CString CTransitionLibraryStore::GetTransitionName(int type) const {
    for (const CTransitionLibraryItem& item : m_items)
        if (item.type == type && item.info)
            return GetTransitionItemDisplayName(*item.info);
    return CString();
}
