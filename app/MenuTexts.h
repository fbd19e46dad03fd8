// The texts of the frame's menus in the user's language: one row per item, in the order the
// pass sets them. An item's name and its shortcut are joined by a tab, so that the shortcut
// stands right-aligned; the keys themselves come from the accelerator table.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <span>

class CMultiLanguage;

struct MenuTextRow {
    // Only while the library pane shows (kShown) or is hidden (kHidden); kAlways otherwise.
    enum Condition : int { kAlways = 0, kLibraryShown = 1, kLibraryHidden = 2 };

    int menuId;   // the menu resource (131, 132, 133, 34145, 134, 379)
    UINT command; // the item's id, or the id a sub-menu item takes
    int position; // >= 0: the sub-menu item at that position of the menu's pop-up
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* english;
    const wchar_t* shortcutSection;
    const wchar_t* shortcutKey; // null: no shortcut of its own
    const wchar_t* shortcutEnglish;
    Condition condition = kAlways;
};

std::span<const MenuTextRow> MenuTextTable();

// The row's text: the item's text, then a tab and the shortcut when the row has one.
CString MenuItemText(const CMultiLanguage& language, const MenuTextRow& row);
