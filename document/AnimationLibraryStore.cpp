#include "document/AnimationLibraryStore.h"

#include "document/LibraryItems.h"

#include <memory>

namespace {

std::unique_ptr<CAnimationLibraryStore>& Store() {
    static std::unique_ptr<CAnimationLibraryStore> store;
    return store;
}

} // namespace

CAnimationLibraryStore::CAnimationLibraryStore() {
    m_items.reserve(AnimationLibraryItems.size());
    int index = 0;
    for (const LibraryItemInfo& row : AnimationLibraryItems)
        m_items.push_back(CAnimationLibraryItem{index++, row.type, &row});
}

CAnimationLibraryStore* CAnimationLibraryStore::Instance() {
    if (!Store())
        Store().reset(new CAnimationLibraryStore());
    return Store().get();
}

bool CAnimationLibraryStore::Exists() {
    return Store() != nullptr;
}

void CAnimationLibraryStore::DestroyInstance() {
    if (Store())
        Store()->Clear();
    Store().reset();
}

const CAnimationLibraryItem* CAnimationLibraryStore::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return &m_items[static_cast<size_t>(index)];
}
