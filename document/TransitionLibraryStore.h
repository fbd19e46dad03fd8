// CTransitionLibraryStore: the items of the transition library and the names of their types.
#pragma once

#include "platform/win/String.h"

#include <vector>

struct TransitionItemInfo;

// One item of the library: its position in the catalogue (from 0) and its transition type.
struct CTransitionLibraryItem {
    int index = 0;
    int type = 0;
    const TransitionItemInfo* info = nullptr; // the catalogue row it was made from
};

// The process-wide store, created on first use with every catalogue row as an item in catalogue
// order; it is only read after that, from any thread.
class CTransitionLibraryStore {
public:
    static CTransitionLibraryStore* Instance();
    // Deletes the store at shutdown; the next Instance makes a new one.
    static void DestroyInstance();

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // Null outside 0 to GetItemCount() - 1.
    const CTransitionLibraryItem* GetItem(int index) const;
    const std::vector<CTransitionLibraryItem>& GetItems() const { return m_items; }
    // The display name of the first item with that type; empty when there is none.
    CString GetTransitionName(int type) const;

private:
    CTransitionLibraryStore();

    std::vector<CTransitionLibraryItem> m_items;
};
