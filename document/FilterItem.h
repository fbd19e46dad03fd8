// FILTER_ITEM: one entry of the filter library's item list.
#pragma once

#include "platform/win/String.h"

#include <vector>

struct FILTER_ITEM {
    int position = 0;
    int subId = 0;
    CString name;
};

// The process-wide item list; null until the filter library panel creates it.
std::vector<FILTER_ITEM>* GetFilterItems();
// Creates the list (empty) when it does not exist yet and answers it.
std::vector<FILTER_ITEM>& CreateFilterItems();
// Drops the list, so that lookups see none again.
void DestroyFilterItems();
// The name of the first item with that sub-id; empty without a list or such an item.
CString FindFilterItemName(int subId);
