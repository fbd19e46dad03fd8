// CComboboxDataManager: the icons of a combo box's items, by item index. It owns them:
// replacing or clearing an entry destroys its icon, and so does its own end.
#pragma once

#include "platform/mfc/WinUser.h"

#include <unordered_map>

struct ITEMDATA_RF {
    int reserved = 0;
    HICON icon = nullptr;
};

class CComboboxDataManager {
public:
    CComboboxDataManager() = default;
    ~CComboboxDataManager();
    CComboboxDataManager(const CComboboxDataManager&) = delete;
    CComboboxDataManager& operator=(const CComboboxDataManager&) = delete;

    void SetHasIcons(BOOL hasIcons) { m_hasIcons = hasIcons; }
    BOOL HasIcons() const { return m_hasIcons; }
    // Destroys an icon it replaces; an existing entry keeps its reserved value.
    void SetItemIcon(int index, HICON icon);
    // Null when the item has none.
    HICON GetItemIcon(int index) const;
    void ClearItemIcons();
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    int m_hasIcons = 0;
    std::unordered_map<int, ITEMDATA_RF> m_items;
};
