// CAnimationLibraryStore: the items of the animation library, one per animation preset.
#pragma once

#include <vector>

struct LibraryItemInfo;

// One item: its position in the library (from 0), its animation preset id, its table row.
struct CAnimationLibraryItem {
    int index = 0;
    int type = 0;
    const LibraryItemInfo* info = nullptr;
};

// The process-wide store, created on first use with every preset of the animation table in
// table order. Main thread.
class CAnimationLibraryStore {
public:
    static CAnimationLibraryStore* Instance();
    // Whether the store exists now (without making it).
    static bool Exists();
    // Shutdown: clears the store, deletes it and forgets it; the next Instance makes a new one.
    static void DestroyInstance();

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // Null outside 0 to GetItemCount() - 1.
    const CAnimationLibraryItem* GetItem(int index) const;
    void Clear() { m_items.clear(); }

private:
    CAnimationLibraryStore();

    std::vector<CAnimationLibraryItem> m_items;
};
