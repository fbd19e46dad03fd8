/*
 * Holds the wording of the frame's menus as one constant table and turns a row of it into the
 * string that an item shows. MenuTextTable hands out the table, and MenuItemText looks a row's
 * texts up in the language it is given. A row says which item it belongs to, where its text is
 * found in the language data and what it reads in English, with the same three fields again for a
 * shortcut. The functions share no changing state, so they can be called in any order; putting the
 * finished text on a menu is left to the caller.
 */
#include "app/MenuTexts.h"

#include "app/ReelforgeFrame.h"
#include "shell/MultiLanguage.h"

#include <array>

namespace {

// Section of all item texts but three: Produce and Share, Produce Timeline Selection as... and
// Project Display Area Settings name other sections. In the rows below, a third field of -1 means
// that the item is found by its command. The four rows with a position (Recent Projects, Select,
// Canvas, Timeline) depend on the order of the menu itself: positions count from 0, so with New
// Project at 0 and Open Project at 1, Recent Projects is at 2. An item inserted ahead of one of
// them in the menu moves it, and its row has to follow.
constexpr wchar_t kMenu[] = L"Menu";
// Used by the Produce and Share row alone, for both its text and its shortcut. Section names and
// keys are looked up in the language data, so renaming one here without renaming it there loses
// the translation.
constexpr wchar_t kTitle[] = L"Application_Title";

using R = MenuTextRow;

// clang-format off
const std::array kRows = {
    // File
    R{kFileMenuId, 135, -1, kMenu, L"IDS_FILE_NEWPROJECT", L"New Project", kMenu, L"IDS_FILE_NEWPROJECT_SHORTCUT", L"Ctrl+N"},
    R{kFileMenuId, 136, -1, kMenu, L"IDS_FILE_OPENPROJECT", L"Open Project", kMenu, L"IDS_FILE_OPENPROJECT_SHORTCUT", L"Ctrl+O"},
    R{kFileMenuId, 137, 2, kMenu, L"IDS_FILE_RECENTPROJECTS", L"Recent Projects", nullptr, nullptr, nullptr},
    R{kFileMenuId, 138, -1, kMenu, L"IDS_FILE_SAVEPROJECT", L"Save Project", kMenu, L"IDS_FILE_SAVEPROJECT_SHORTCUT", L"Ctrl+S"},
    R{kFileMenuId, 139, -1, kMenu, L"IDS_FILE_SAVEPROJECTAS", L"Save Project as...", nullptr, nullptr, nullptr},
    R{kFileMenuId, 140, -1, kTitle, L"IDS_APPLICATION_TITLE_PRODUCE", L"Produce and Share", kTitle, L"IDS_APPLICATION_TITLE_PRODUCE_SHORTCUT", L"Ctrl+P"},
    R{kFileMenuId, 141, -1, L"TrackElementMenu", L"IDS_POPMENU_PRODUCE_SELECTION_AS", L"Produce Timeline Selection as...", nullptr, nullptr, nullptr},
    R{kFileMenuId, 34129, -1, kMenu, L"IDS_FILE_MENU_NEWRECORDING", L"New Recording", kMenu, L"IDS_FILE_MENU_NEWRECORDING_SHORTCUT", L"Ctrl+R"},
    R{kFileMenuId, 142, -1, kMenu, L"IDS_FILE_IMPORTMEDIA", L"Import media", nullptr, nullptr, nullptr},
    R{kFileMenuId, 171, -1, kMenu, L"IDS_FILE_EXPORT_AS_ZIP", L"Export as Zip", nullptr, nullptr, nullptr},
    R{kFileMenuId, 172, -1, kMenu, L"IDS_FILE_IMPORT_ZIPPED_PROJECT", L"Import Zipped Project", nullptr, nullptr, nullptr},
    R{kFileMenuId, 143, -1, kMenu, L"IDS_FILE_EXIT", L"Exit", kMenu, L"IDS_FILE_EXIT_SHORTCUT", L"Ctrl+W"},
    // Edit
    R{kEditMenuId, 162, -1, kMenu, L"IDS_EDITMENU_UNDO", L"Undo", kMenu, L"IDS_EDITMENU_UNDO_SHORTCUT", L"Ctrl+Z"},
    R{kEditMenuId, 163, -1, kMenu, L"IDS_EDITMENU_REDO", L"Redo", kMenu, L"IDS_EDITMENU_REDO_SHORTCUT", L"Ctrl+Y"},
    R{kEditMenuId, 165, -1, kMenu, L"IDS_EDITMENU_CUT", L"Cut", kMenu, L"IDS_EDITMENU_CUT_SHORTCUT", L"Ctrl+X"},
    R{kEditMenuId, 164, -1, kMenu, L"IDS_EDITMENU_COPY", L"Copy", kMenu, L"IDS_EDITMENU_COPY_SHORTCUT", L"Ctrl+C"},
    R{kEditMenuId, 166, -1, kMenu, L"IDS_EDITMENU_PASTE", L"Paste", kMenu, L"IDS_EDITMENU_PASTE_SHORTCUT", L"Ctrl+V"},
    R{kEditMenuId, 167, -1, kMenu, L"IDS_EDITMENU_SPLIT", L"Split", kMenu, L"IDS_EDITMENU_SPLIT_SHORTCUT", L"Ctrl+Shift+S"},
    R{kEditMenuId, 168, -1, kMenu, L"IDS_EDITMENU_DELETE", L"Delete", kMenu, L"IDS_EDITMENU_DELETE_SHORTCUT", L"Del"},
    R{kEditMenuId, 169, -1, kMenu, L"IDS_EDITMENU_RIPPLE_DELETE", L"Forward Delete", kMenu, L"IDS_EDITMENU_RIPPLE_DELETE_SHORTCUT", L"Ctrl+Delete"},
    R{kEditMenuId, 10, 10, kMenu, L"IDS_EDIT_MENU_SELECT", L"Select", nullptr, nullptr, nullptr},
    R{kEditMenuId, 34130, -1, kMenu, L"IDS_EDIT_MENU_SELECT_SELECTALL", L"Select All", kMenu, L"IDS_EDIT_MENU_SELECT_SELECTALL_SHORTCUT", L"Ctrl+A"},
    R{kEditMenuId, 34131, -1, kMenu, L"IDS_EDIT_MENU_SELECT_PRECEDINGMEDIA", L"Preceding Media", kMenu, L"IDS_EDIT_MENU_SELECT_PRECEDINGMEDIA_SHORTCUT", L"Alt+Left Arrow"},
    R{kEditMenuId, 34132, -1, kMenu, L"IDS_EDIT_MENU_SELECT_SUCCEEDINGMEDIA", L"Succeeding Media", kMenu, L"IDS_EDIT_MENU_SELECT_SUCCEEDINGMEDIA_SHORTCUT", L"Alt+Right Arrow"},
    R{kEditMenuId, 174, -1, kMenu, L"IDS_EDITMENU_DESELECT_ALL", L"Deselect All", kMenu, L"IDS_EDITMENU_DESELECT_ALL_SHORTCUT", L"Ctrl+D"},
    R{kEditMenuId, 3014, -1, kMenu, L"IDS_EDITMENU_COPY_PROPERTIES", L"Copy Properties", kMenu, L"IDS_EDITMENU_COPY_PROPERTIES_SHORTCUT", L"Ctrl+Alt+C"},
    R{kEditMenuId, 3015, -1, kMenu, L"IDS_EDITMENU_PASTE_PROPERTIES", L"Paste Properties", kMenu, L"IDS_EDITMENU_PASTE_PROPERTIES_SHORTCUT", L"Ctrl+Alt+P"},
    R{kEditMenuId, 34133, -1, kMenu, L"IDS_EDIT_MENU_ADD_CAPTION", L"Add Caption", kMenu, L"IDS_EDIT_MENU_ADD_CAPTION_SHORTCUT", L"Shift+C"},
    // The shortcut is part of this item's own text.
    R{kEditMenuId, 176, -1, kMenu, L"IDS_EDITMENU_REMOVE_ALL_TIMELINE", L"Remove All from Timeline\tCtrl+Alt+T", nullptr, nullptr, nullptr},
    R{kEditMenuId, 177, -1, kMenu, L"IDS_EDITMENU_REMOVE_ALL_MEDIAS", L"Remove All from Media Bin", kMenu, L"IDS_EDITMENU_REMOVE_ALL_MEDIAS_SHORTCUT", L"Ctrl+Alt+R"},
    R{kEditMenuId, 170, -1, kMenu, L"IDS_EDITMENU_REMOVE_ALL_CAPTIONS", L"Remove All Captions", kMenu, L"IDS_EDITMENU_REMOVE_ALL_CAPTIONS_SHORTCUT", L"Ctrl+Alt+S"},
    // Tools
    R{kToolsMenuId, 175, -1, kMenu, L"IDS_TOOLS_OPTIONS", L"Options...", kMenu, L"IDS_TOOLS_OPTIONS_SHORTCUT", L"Alt+O"},
    R{kToolsMenuId, 34144, -1, kMenu, L"IDS_TOOLS_MENU_SNAPSHOT", L"Snapshot", kMenu, L"IDS_TOOLS_MENU_SNAPSHOT_SHORTCUT", L"S"},
    // View
    R{kViewMenuId, 34146, -1, kMenu, L"IDS_VIEW_MENU_HIDE_LIBRARY", L"Hide Library Pane", kMenu, L"IDS_VIEW_MENU_HIDE_LIBRARY_SHORTCUT", L"Ctrl+1", R::kLibraryShown},
    R{kViewMenuId, 34146, -1, kMenu, L"IDS_VIEW_MENU_SHOW_LIBRARY", L"Show Library Pane", kMenu, L"IDS_VIEW_MENU_SHOW_LIBRARY_SHORTCUT", L"Ctrl+1", R::kLibraryHidden},
    R{kViewMenuId, 1, 1, kMenu, L"IDS_VIEW_MENU_CANVAS", L"Canvas", nullptr, nullptr, nullptr},
    R{kViewMenuId, 34147, -1, kMenu, L"IDS_VIEW_MENU_CANVAS_ZOOM_IN", L"Zoom In", kMenu, L"IDS_VIEW_MENU_CANVAS_ZOOM_IN_SHORTCUT", L"Ctrl+Plus(+)"},
    R{kViewMenuId, 34148, -1, kMenu, L"IDS_VIEW_MENU_CANVAS_ZOOM_OUT", L"Zoom Out", kMenu, L"IDS_VIEW_MENU_CANVAS_ZOOM_OUT_SHORTCUT", L"Ctrl+Minus(-)"},
    R{kViewMenuId, 2, 2, kMenu, L"IDS_VIEW_MENU_TIMELINE", L"Timeline", nullptr, nullptr, nullptr},
    R{kViewMenuId, 34149, -1, kMenu, L"IDS_VIEW_MENU_TIMELINE_ZOOM_IN", L"Zoom In", kMenu, L"IDS_VIEW_MENU_TIMELINE_ZOOM_IN_SHORTCUT", L"Ctrl+Shift+Plus(+)"},
    R{kViewMenuId, 34150, -1, kMenu, L"IDS_VIEW_MENU_TIMELINE_ZOOM_OUT", L"Zoom Out", kMenu, L"IDS_VIEW_MENU_TIMELINE_ZOOM_OUT_SHORTCUT", L"Ctrl+Shift+Minus(-)"},
    R{kViewMenuId, 34151, -1, kMenu, L"IDS_VIEW_MENU_TIMELINE_INCREASE_TRACK_HEIGHT", L"Increase Track Heights", kMenu, L"IDS_VIEW_MENU_TIMELINE_INCREASE_TRACK_HEIGHT_SHORTCUT", L"Alt+Plus(+)"},
    R{kViewMenuId, 34152, -1, kMenu, L"IDS_VIEW_MENU_TIMELINE_DECREASE_TRACK_HEIGHT", L"Decrease Track Heights", kMenu, L"IDS_VIEW_MENU_TIMELINE_DECREASE_TRACK_HEIGHT_SHORTCUT", L"Alt+Minus(-)"},
    // Help
    R{kHelpMenuId, 180, -1, kMenu, L"IDS_APP_ABOUT", L"About Kestra Reelforge 4...", nullptr, nullptr, nullptr},
    R{kHelpMenuId, 181, -1, kMenu, L"IDS_HELP_TOPICS", L"Help &Contents", nullptr, nullptr, nullptr},
    R{kHelpMenuId, 182, -1, kMenu, L"IDS_HELP_CHECK_UPDATE", L"Check for &Updates", nullptr, nullptr, nullptr},
    R{kHelpMenuId, 183, -1, kMenu, L"IDS_HELP_CHECK_MESSAGES", L"Check for Mess&ages", nullptr, nullptr, nullptr},
    R{kHelpMenuId, 188, -1, kMenu, L"IDS_HELP_PRODUCTSUPPORT", L"Product &Support and Resources", kMenu, L"IDS_HELP_PRODUCTSUPPORT_SHORTCUT", L"F1"},
    R{kHelpMenuId, 189, -1, kMenu, L"IDS_HELP_CUSTOMERSUPPORT", L"Cus&tomer Support", nullptr, nullptr, nullptr},
    R{kHelpMenuId, 190, -1, kMenu, L"IDS_HELP_QORPRODUCT", L"Qo&r Products", nullptr, nullptr, nullptr},
    R{kHelpMenuId, 191, -1, kMenu, L"IDS_HELP_QOR_COMMUNITY", L"Kestra Communit&y", nullptr, nullptr, nullptr},
    R{kHelpMenuId, 192, -1, kMenu, L"IDS_HELP_FACEBOOK", L"&Facebook", nullptr, nullptr, nullptr},
    R{kHelpMenuId, 193, -1, kMenu, L"IDS_HELP_TWITTER", L"T&witter", nullptr, nullptr, nullptr},
    // Display-area zoom; the presets keep the resource's texts.
    R{kZoomMenuId, 10007, -1, kMenu, L"IDS_CANVAS_DIMENSION_SETTING_FIT", L"Fit", nullptr, nullptr, nullptr},
    R{kZoomMenuId, 10014, -1, L"DimensionDlg", L"IDS_DIMENSION_DLG_TITLE", L"Project Display Area Settings", nullptr, nullptr, nullptr},
};
// clang-format on

} // namespace

// The span looks straight into the constant array, so the rows stay valid for the whole run and
// nobody frees them; the array takes its size from its rows, so adding one needs no count. A
// command is not a unique key: 34146 has two rows, Hide Library Pane for a shown pane and Show
// Library Pane for a hidden one. Whoever walks the table has to test the condition, or the later
// row would overwrite the earlier one.
std::span<const MenuTextRow> MenuTextTable() {
    return kRows;
}

// In English the Save Project row gives "Save Project", a tab and "Ctrl+S", while Import media
// gives its name alone. Remove All from Timeline already carries a tab and its shortcut in its own
// text, and its null shortcut key keeps a second tab from being added.
CString MenuItemText(const CMultiLanguage& language, const MenuTextRow& row) {
    CString shortcut;
    // Only the key is tested, so a row has to fill all three shortcut fields or leave all three
    // null.
    if (row.shortcutKey)
        shortcut = language.GetString(row.shortcutSection, row.shortcutKey, row.shortcutEnglish);
    // The text is passed on unchanged. An ampersand, as in "Help &Contents", stays in it and marks
    // the letter that a Windows menu underlines, so each translation chooses its own.
    CString text = language.GetString(row.section, row.key, row.english);
    // Decided by the key again and not by the text found: a language that answers with an empty
    // shortcut still gets the tab after the name.
    if (row.shortcutKey)
        text += CString(L"\t") + shortcut;
    return text;
}
