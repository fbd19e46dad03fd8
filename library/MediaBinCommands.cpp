// The media bin views' commands: the context menu, the keys and what they do with the selection.
#include "document/CurrentDocument.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "library/MediaBinSubWnd.h"
#include "library/MediaDetailsDialogs.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/Process.h"
#include "platform/win/TextConversion.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace {

constexpr wchar_t kSection[] = L"MediaBinMenu";

// One row of a menu: id finds the item in the loaded resource, textId and shortcutId look up the
// strings in kSection, and the English text goes along with each lookup.
struct ItemText {
    UINT id;
    const wchar_t* textId;
    const wchar_t* text;
    const wchar_t* shortcutId; // null without a shortcut
    const wchar_t* shortcut;
};

constexpr ItemText kMenuTexts[] = {
    {MediaBinCmd::kImport, L"IDS_MEDIA_BIN_MENU_IMPORT", L"Import Media...", nullptr, nullptr},
    {MediaBinCmd::kAddToTimeline, L"IDS_MEDIA_BIN_MENU_ADD_TO_TIMELINE",
     L"Add to Timeline at Playhead", L"IDS_MEDIA_BIN_MENU_ADD_TO_TIMELINE_SHORTCUT", L"Alt+A"},
    {MediaBinCmd::kPreview, L"IDS_MEDIA_BIN_MENU_PREVIEW", L"Preview",
     L"IDS_MEDIA_BIN_MENU_PREVIEW_SHORTCUT", L"Alt+P"},
    {MediaBinCmd::kDetails, L"IDS_MEDIA_BIN_MENU_DETAILS", L"Details...",
     L"IDS_MEDIA_BIN_MENU_DETAILS_SHORTCUT", L"Alt+T"},
    {MediaBinCmd::kRemove, L"IDS_MEDIA_BIN_MENU_REMOVE_FROM_MEDIABIN", L"Remove from Media Bin",
     L"IDS_MEDIA_BIN_MENU_REMOVE_FROM_MEDIABIN_SHORTCUT", L"Delete"},
    {MediaBinCmd::kRemoveUnused, L"IDS_MEDIA_BIN_MENU_REMOVE_NOT_ON_TIMELINE",
     L"Remove media not on Timeline", nullptr, nullptr},
    {MediaBinCmd::kOpenLocation, L"IDS_MEDIA_BIN_MENU_LOCATION", L"Open File Location...",
     L"IDS_MEDIA_BIN_MENU_LOCATION_SHORTCUT", L"Ctrl+Alt+O"},
};

constexpr ItemText kSortTexts[] = {
    {MediaBinCmd::kSortByName, L"IDS_MEDIA_BIN_MENU_SORTBY_FILENAME", L"File Name", nullptr,
     nullptr},
    {MediaBinCmd::kSortBySize, L"IDS_MEDIA_BIN_MENU_SORTBY_FILESIZE", L"File Size", nullptr,
     nullptr},
    {MediaBinCmd::kSortByType, L"IDS_MEDIA_BIN_MENU_SORTBY_FILETYPE", L"Media Type", nullptr,
     nullptr},
    {MediaBinCmd::kSortByTime, L"IDS_MEDIA_BIN_MENU_SORTBY_MODIFICATION_TIME", L"Modified Time",
     nullptr, nullptr},
    {MediaBinCmd::kAscending, L"IDS_MEDIA_BIN_MENU_SORTBY_ASCEND", L"Ascending", nullptr, nullptr},
    {MediaBinCmd::kDescending, L"IDS_MEDIA_BIN_MENU_SORTBY_DESCEND", L"Descending", nullptr,
     nullptr},
};

CString Text(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(kSection, id, english);
}

// Replaces the resource's captions in place, the ids staying the same. The tab makes Windows put
// the shortcut in its own column: the preview row is Preview, a tab, then Alt+P in English. The
// shortcut is display text only; nothing here binds the key.
template <size_t N>
void SetTexts(CMenu& menu, const ItemText (&texts)[N]) {
    for (const ItemText& item : texts) {
        CString label = Text(item.textId, item.text);
        if (item.shortcutId)
            label += L"\t" + Text(item.shortcutId, item.shortcut);
        menu.ModifyMenu(item.id, MF_BYCOMMAND | MF_STRING, item.id, label);
    }
}

void Remove(CMenu& menu, std::initializer_list<UINT> ids) {
    for (const UINT id : ids)
        menu.DeleteMenu(id, MF_BYCOMMAND);
}

// Removed items can leave a separator first or two in a row: those go too.
void TidySeparators(CMenu& menu) {
    // Starting with true makes a separator in first place count as a repeated one. After a
    // deletion the next item slides into position i, so i stays. Separator, A, separator,
    // separator, B ends as A, separator, B. A single separator at the end is left, and
    // BuildContextMenu then appends the sort pop-up behind it.
    bool previousWasSeparator = true;
    for (int i = 0; i < static_cast<int>(menu.GetMenuItemCount());) {
        const bool separator = menu.GetMenuItemID(i) == 0 && !menu.GetSubMenu(i);
        if (separator && previousWasSeparator) {
            menu.DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
            continue;
        }
        previousWasSeparator = separator;
        ++i;
    }
}

// The popup of a freshly loaded menu resource; null (logged) when it is missing.
CMenu* Reload(CMenu& holder, UINT resource) {
    // The holder has to give up its former menu before it loads again. The pop-up returned belongs
    // to holder and is valid until the next Reload of it.
    if (holder.GetSafeHmenu())
        holder.DestroyMenu();
    if (!holder.LoadMenu(resource)) {
        LogError("library", "media bin: menu %u cannot be loaded", resource);
        return nullptr;
    }
    CMenu* popup = holder.GetSubMenu(0);
    if (!popup)
        LogError("library", "media bin: menu %u holds no pop-up", resource);
    return popup;
}

struct SortOrder {
    int type = kMediaSortByName;
    int descending = 0;
};

// Turns the stored direction round: mediaSortDirection 0 gives descending 1, any other value gives
// 0. The result feeds the check marks and the commands that change one half of the order.
SortOrder StoredSortOrder() {
    SortOrder order;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        order.type = generic.mediaSortType;
        order.descending = generic.mediaSortDirection == 0 ? 1 : 0;
    });
    return order;
}

bool OpenWithDesktop(const CString& folder) {
    return OpenForUser(folder.GetString());
}

// Never null: it starts with the default, and SetMediaFolderOpener puts the default back when
// given null, so OpenFileLocation calls it unchecked.
MediaFolderOpener g_folderOpener = &OpenWithDesktop;

} // namespace

void SetMediaFolderOpener(MediaFolderOpener opener) {
    g_folderOpener = opener ? opener : &OpenWithDesktop;
}

// Builds the menu afresh from two resources on each call, so items removed for one selection are
// back for the next. The order matters: texts and removals first, then the separators, and the
// sort pop-up is attached last. The returned pop-up belongs to m_contextMenu; the caller must not
// destroy it and may use it until the next call. Null when either menu cannot be loaded.
CMenu* CMediaBinSubWnd::BuildContextMenu(int selectedCount) {
    CMenu* popup = Reload(m_contextMenu, kMediaBinMenu);
    CMenu* sort = Reload(m_sortMenu, kMediaBinSortMenu);
    if (!popup || !sort)
        return nullptr;
    SetTexts(*popup, kMenuTexts);
    SetTexts(*sort, kSortTexts);
    using namespace MediaBinCmd;
    CMediaInfoManager* bin = Bin();
    std::vector<const CMediaInfo*> selected;
    if (bin)
        for (const auto& item : bin->GetItems())
            if (item->m_selected)
                selected.push_back(item.get());
    if (selectedCount <= 0) {
        Remove(*popup, {kAddToTimeline, kPreview, kDetails, kRemove, kOpenLocation});
    } else {
        Remove(*popup, {kImport});
        if (selectedCount == 1) {
            const int state =
                selected.empty() ? MediaLoadState::NotProbed : selected.front()->GetLoadState();
            if (state != MediaLoadState::Loaded)
                Remove(*popup, {kAddToTimeline, kPreview, kDetails});
            if (state == MediaLoadState::Missing)
                Remove(*popup, {kOpenLocation});
        } else {
            const bool allLoaded = std::all_of(selected.begin(), selected.end(), [](auto* item) {
                return item->GetLoadState() == MediaLoadState::Loaded;
            });
            if (!allLoaded)
                Remove(*popup, {kAddToTimeline});
            Remove(*popup, {kPreview, kDetails, kOpenLocation});
        }
    }
    TidySeparators(*popup);
    const SortOrder order = StoredSortOrder();
    // The place in the array is the stored sort type, so type 1 checks kSortBySize and type 3
    // kSortByTime. RunCommand gets the same numbers by subtracting kSortByType, which needs the
    // four ids to be consecutive in this order.
    const UINT typeCommands[] = {kSortByType, kSortBySize, kSortByName, kSortByTime};
    for (int type = 0; type < 4; ++type)
        sort->CheckMenuItem(typeCommands[type],
                            MF_BYCOMMAND | (order.type == type ? MF_CHECKED : MF_UNCHECKED));
    sort->CheckMenuItem(kAscending, MF_BYCOMMAND | (order.descending ? MF_UNCHECKED : MF_CHECKED));
    sort->CheckMenuItem(kDescending, MF_BYCOMMAND | (order.descending ? MF_CHECKED : MF_UNCHECKED));
    // The sort pop-up moves from its own menu into the context menu, which then owns it.
    const HMENU sortPopup = sort->GetSafeHmenu();
    // RemoveMenu detaches the pop-up without destroying it, which DeleteMenu would do. Left
    // attached, the same handle would belong to two menus and be destroyed with both.
    m_sortMenu.RemoveMenu(0, MF_BYPOSITION);
    popup->AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sortPopup),
                      Text(L"IDS_MEDIA_BIN_MENU_SORTBY", L"Sort By"));
    return popup;
}

// Stops at the second selected item, so null stands for no selection, for several items, or for
// one item that is not loaded.
CMediaInfo* CMediaBinSubWnd::SingleLoadedSelection() const {
    const CMediaInfoManager* bin = Bin();
    if (!bin)
        return nullptr;
    CMediaInfo* only = nullptr;
    for (const auto& item : bin->GetItems()) {
        if (!item->m_selected)
            continue;
        if (only)
            return nullptr;
        only = item.get();
    }
    return only && only->GetLoadState() == MediaLoadState::Loaded ? only : nullptr;
}

// The timeline, preview and details commands check the selection again, because a key can bring a
// command that the menu would have left out. Without a bin nothing runs.
void CMediaBinSubWnd::RunCommand(UINT command) {
    using namespace MediaBinCmd;
    CMediaInfoManager* bin = Bin();
    if (!bin)
        return;
    const SortOrder order = StoredSortOrder();
    switch (command) {
    case kAddToTimeline:
        if (bin->GetSelectedCount() > 0)
            if (CTDocument* document = GetCurrentDocument())
                document->AddMediaAtPlayhead();
        break;
    case kPreview:
        if (CMediaInfo* item = SingleLoadedSelection())
            OpenPreview(*item);
        break;
    case kDetails:
        if (CMediaInfo* item = SingleLoadedSelection())
            ShowDetails(*item);
        break;
    case kRemove:
        // Sent to the parent as a click on its button, code 0 being BN_CLICKED, so the command
        // takes the same path as the button.
        if (CWnd* window = GetParent())
            window->SendMessage(WM_COMMAND, MAKEWPARAM(kDeleteButton, 0), 0);
        break;
    case kRemoveUnused:
        bin->RemoveUnusedItems();
        break;
    case kOpenLocation:
        OpenFileLocation();
        break;
    case kImport:
        if (CWnd* window = GetParent())
            window->SendMessage(WM_COMMAND, MAKEWPARAM(kImportButton, 0), 0);
        break;
    case kSortByType:
    case kSortBySize:
    case kSortByName:
    case kSortByTime:
        SetSortOrder(static_cast<int>(command - kSortByType), order.descending);
        break;
    case kAscending:
    case kDescending:
        SetSortOrder(order.type, command == kDescending ? 1 : 0);
        break;
    case kSelectAll:
        bin->SelectAll();
        Invalidate(FALSE);
        break;
    case kLeft:
    case kRight:
    case kUp:
    case kDown:
        MoveSelection(command);
        break;
    case kShiftUp:
        if (bin->GetSelectedCount() == 0)
            ScrollTo(0);
        break;
    case kShiftDown:
        if (bin->GetSelectedCount() == 0)
            ScrollTo(m_contentHeight);
        break;
    default:
        break;
    }
}

void CMediaBinSubWnd::SetSortOrder(int type, int descending) {
    if (CMediaInfoManager* bin = Bin())
        bin->SetSortOrder(type, descending, 0);
    // Also when nothing changed: the views are laid out again.
    if (CWnd* window = GetParent())
        window->SendMessage(kMsgMediaSortChanged, 0, 0);
}

// With nothing selected, Up and Down only scroll, and Left and Right do nothing. Otherwise the
// selection moves from the bin's anchor, and the view follows when the new item is not fully
// visible.
void CMediaBinSubWnd::MoveSelection(UINT command) {
    using namespace MediaBinCmd;
    CMediaInfoManager* bin = Bin();
    if (!bin)
        return;
    if (bin->GetSelectedCount() == 0) {
        if (command == kUp)
            ScrollTo(0);
        else if (command == kDown)
            ScrollTo(m_contentHeight);
        return;
    }
    const int anchor = bin->GetAnchor();
    if (anchor < 0)
        return;
    // Up and Down move two cells in the thumbnail view, whatever its columns.
    int step = 0;
    switch (command) {
    case kLeft:
        step = m_viewMode == 0 ? -1 : 0;
        break;
    case kRight:
        step = m_viewMode == 0 ? 1 : 0;
        break;
    case kUp:
        step = m_viewMode == 0 ? -2 : -1;
        break;
    case kDown:
        step = m_viewMode == 0 ? 2 : 1;
        break;
    default:
        return;
    }
    // The selection stops at the ends instead of wrapping: Up from anchor 1 in the thumbnail view
    // gives 1 - 2 = -1, which becomes 0. Outside that view Left and Right have step 0 and select
    // the anchor again. Something is selected at this point, so the bin is not empty and the upper
    // bound is not below 0, as std::clamp requires.
    const int index = std::clamp(anchor + step, 0, bin->GetCount() - 1);
    bin->SelectIndex(index);
    const CMediaInfo* item = bin->GetAt(index);
    CRect shown = m_viewMode == 0 ? item->m_cellRect : item->m_rowRect;
    shown.OffsetRect(0, -m_scrollPosition);
    CRect client;
    GetClientRect(&client);
    CRect inside;
    inside.IntersectRect(&shown, &client);
    // An item that is even partly cut off is scrolled so that its bottom meets the client's: with
    // the bottom at 600 and a client 250 high, ScrollTo gets 350. ScrollTo is given a content
    // position, so the stored rectangle is used here and not the shifted one.
    if (inside != shown)
        ScrollTo((m_viewMode == 0 ? item->m_cellRect : item->m_rowRect).bottom - client.Height());
    Invalidate(FALSE);
}

void CMediaBinSubWnd::OpenPreview(CMediaInfo& item) {
    m_previews.PreviewMediaBinItem(item, this);
}

void CMediaBinSubWnd::ShowDetails(CMediaInfo& item) {
    switch (item.GetKind()) {
    case kMediaKindVideo: {
        CVideoDetailsDialog dialog(this);
        dialog.SetMediaInfo(dynamic_cast<const CVideoInfo*>(&item));
        dialog.DoModal();
        break;
    }
    case kMediaKindAudio: {
        CAudioDetailsDialog dialog(this);
        dialog.SetMediaInfo(dynamic_cast<const CAudioInfo*>(&item));
        dialog.DoModal();
        break;
    }
    case kMediaKindImage: {
        CImageDetailsDialog dialog(this);
        dialog.SetMediaInfo(dynamic_cast<const CImageInfo*>(&item));
        dialog.DoModal();
        break;
    }
    default:
        break;
    }
}

// Works on the first selected item in the bin's order, even when several are selected. Missing and
// unreadable files end it quietly, while a folder that is not there is logged.
void CMediaBinSubWnd::OpenFileLocation() {
    const CMediaInfoManager* bin = Bin();
    if (!bin)
        return;
    const auto first = std::find_if(bin->GetItems().begin(), bin->GetItems().end(),
                                    [](const auto& item) { return item->m_selected != 0; });
    if (first == bin->GetItems().end())
        return;
    const CMediaInfo& item = **first;
    const int state = item.GetLoadState();
    if (state == MediaLoadState::Missing || state == MediaLoadState::Unreadable)
        return;
    // The folder alone, as one argument and only when it is a folder on this machine: the path
    // may come from a project file and never reaches a shell.
    const std::filesystem::path folder = NativePath(item.GetPath().GetString()).parent_path();
    // With the error code the test does not throw: a folder that cannot be queried just counts as
    // none. A bare file name has an empty parent path and is refused before the test.
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        LogError("library", "media bin: the folder of \"%ls\" is no local folder",
                 item.GetPath().GetString());
        return;
    }
    const CString target(Utf8ToWide(folder.string()).c_str());
    if (!g_folderOpener(target))
        LogError("library", "media bin: the folder \"%s\" could not be opened",
                 folder.string().c_str());
}
