#include "document/FilterItem.h"

#include <memory>

namespace {

std::unique_ptr<std::vector<FILTER_ITEM>>& Items() {
    static std::unique_ptr<std::vector<FILTER_ITEM>> items;
    return items;
}

} // namespace

std::vector<FILTER_ITEM>* GetFilterItems() {
    return Items().get();
}

std::vector<FILTER_ITEM>& CreateFilterItems() {
    if (!Items())
        Items() = std::make_unique<std::vector<FILTER_ITEM>>();
    return *Items();
}

void DestroyFilterItems() {
    Items().reset();
}

CString FindFilterItemName(int subId) {
    if (const std::vector<FILTER_ITEM>* items = GetFilterItems())
        for (const FILTER_ITEM& item : *items)
            if (item.subId == subId)
                return item.name;
    return CString();
}
