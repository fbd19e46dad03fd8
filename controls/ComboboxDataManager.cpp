/*
 * Maps item indexes to icon handles and destroys each handle when it is replaced or cleared.
 */
#include "controls/ComboboxDataManager.h"

#include "platform/mfc/ResourcePictures.h"

CComboboxDataManager::~CComboboxDataManager() {
    ClearItemIcons();
}

void CComboboxDataManager::SetItemIcon(int index, HICON icon) {
    const auto it = m_items.find(index);
    if (it == m_items.end()) {
        m_items.emplace(index, ITEMDATA_RF{0, icon});
        return;
    }
    // Setting the same handle again must not destroy it, or the entry would keep a dead icon.
    if (it->second.icon && it->second.icon != icon)
        DestroyIcon(it->second.icon);
    // A null icon empties the entry, but Count still includes it.
    it->second.icon = icon;
}

HICON CComboboxDataManager::GetItemIcon(int index) const {
    const auto it = m_items.find(index);
    return it == m_items.end() ? nullptr : it->second.icon;
}

void CComboboxDataManager::ClearItemIcons() {
    for (auto& [index, data] : m_items)
        if (data.icon)
            DestroyIcon(data.icon);
    m_items.clear();
}
