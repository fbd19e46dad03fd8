/*
 * Keeps every menu and accelerator table as a plain list in one table of the process, under a
 * handle that is the list's own address. The free functions look a handle up there before they
 * touch a list, so an unknown or null handle ends in a failure result, and CMenu's methods forward
 * to them. TrackPopupMenu builds a Qt menu from the list for each showing, after the owner has had
 * its chance to change the items, and turns the picked action back into a command id. Nothing here
 * locks the shared table, so all calls belong on the main thread.
 */
#include "platform/mfc/Menu.h"

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/Gdi.h"
#include "platform/mfc/detail/MenuColors.h"
#include "platform/mfc/detail/ModalWatch.h"

#include <QAction>
#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace rf::mfc;

namespace {

// The menu TrackPopupMenu shows now, for EndMenu.
QPointer<QMenu> g_trackedMenu;

// One entry of a menu. A pop-up is named by handle only: its own list sits in the table like any
// other menu, and lives on until DestroyMenu takes it out.
struct MenuItem {
    UINT id = 0;
    std::wstring text;
    UINT flags = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, MF_DEFAULT
    HMENU popup = nullptr;
    HBITMAP checkedMark = nullptr; // SetMenuItemBitmaps'
};

// Items lie by value in the vector, so a MenuItem pointer from Locate is good only until the next
// insert or erase in the same menu.
struct MenuData {
    std::vector<MenuItem> items;
};

// The owner of all lists, and of the CMenu objects that FromHandle hands out, one for each handle
// asked for.
struct MenuTable {
    std::map<HMENU, std::unique_ptr<MenuData>> menus;
    std::map<HMENU, std::unique_ptr<CMenu>> standIns;
    std::map<HACCEL, std::unique_ptr<std::vector<ACCEL>>> accelerators;
};

// Made on the first call, so menus can be built from other files' static initialisers too.
MenuTable& Table() {
    static MenuTable table;
    return table;
}

// The handle is only compared as a key and not dereferenced, so null or the handle of a destroyed
// menu gives null.
MenuData* Find(HMENU menu) {
    auto it = Table().menus.find(menu);
    return it == Table().menus.end() ? nullptr : it->second.get();
}

// The handle is read before the pointer is moved into the map. The move leaves the list where it
// is, so the handle stays right however much the table grows.
HMENU NewMenu() {
    auto data = std::make_unique<MenuData>();
    auto handle = reinterpret_cast<HMENU>(data.get());
    Table().menus.emplace(handle, std::move(data));
    return handle;
}

// The item a command id or position names; a command is searched in the pop-ups too.
MenuItem* Locate(HMENU menu, UINT item, UINT flags, MenuData** owner = nullptr,
                 std::size_t* index = nullptr) {
    // Owner and index are written on success only; InsertMenu relies on this for its preset
    // values.
    MenuData* data = Find(menu);
    if (!data)
        return nullptr;
    // MF_BYCOMMAND is 0, so a missing MF_BYPOSITION means a search by command. Positions count in
    // this menu alone, and -1 passed as UINT is past any end.
    if (flags & MF_BYPOSITION) {
        if (item >= data->items.size())
            return nullptr;
        if (owner)
            *owner = data;
        if (index)
            *index = item;
        return &data->items[item];
    }
    for (std::size_t i = 0; i < data->items.size(); ++i) {
        MenuItem& m = data->items[i];
        // Separators are passed over because their id is 0 and would answer a search for command
        // 0. Pop-ups are passed over too, even when SetMenuItemInfoW gave them an id.
        if (!(m.flags & MF_POPUP) && !(m.flags & MF_SEPARATOR) && m.id == item) {
            if (owner)
                *owner = data;
            if (index)
                *index = i;
            return &m;
        }
        // Depth first, in item order, so the first match wins. Owner becomes the pop-up's list
        // here, and index counts in that list.
        if (m.flags & MF_POPUP)
            if (MenuItem* found = Locate(m.popup, item, flags, owner, index))
                return found;
    }
    return nullptr;
}

// The item argument has two meanings: a pop-up's handle with MF_POPUP, otherwise a command id. A
// separator takes neither and keeps id 0.
MenuItem MakeItem(UINT flags, UINT_PTR item, LPCWSTR text) {
    MenuItem m;
    // Only bits that describe the item are kept; those that say how to find it, such as
    // MF_BYPOSITION, must not stay in its state.
    m.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_DEFAULT |
                       MF_OWNERDRAW);
    if (flags & MF_POPUP)
        m.popup = reinterpret_cast<HMENU>(item);
    else if (!(flags & MF_SEPARATOR))
        m.id = static_cast<UINT>(item);
    // For an owner-drawn item the text argument is the program's own value and need not point to a
    // string, so it is not read.
    if (text && !(flags & MF_OWNERDRAW))
        m.text = text;
    return m;
}

// Makes one table entry for each level: a template with two commands and one pop-up gives two
// menus, the second named by the first's third item.
HMENU Build(const std::vector<MenuItemTemplate>& items) {
    HMENU menu = NewMenu();
    for (const MenuItemTemplate& t : items) {
        MenuItem m;
        m.flags = t.flags;
        m.id = t.id;
        m.text = t.text;
        if (t.flags & MF_POPUP)
            m.popup = Build(t.items);
        Find(menu)->items.push_back(std::move(m));
    }
    return menu;
}

// Leaves out MF_OWNERDRAW, which MakeItem stores but callers of GetMenuState do not get.
UINT StateOf(const MenuItem& m) {
    return m.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_DEFAULT);
}

// Goes through Locate, so a command deep in a pop-up counts, and a menu destroyed in the meantime
// simply has no pickable command.
bool IsPickable(HMENU menu, UINT command) {
    MenuItem* m = Locate(menu, command, MF_BYCOMMAND);
    return m && !(m->flags & (MF_GRAYED | MF_DISABLED));
}

// "&Open\tCtrl+O": the ampersand marks the mnemonic as in Qt; the tab part is the shortcut text.
void Fill(QMenu& qmenu, HMENU menu) {
    MenuData* data = Find(menu);
    if (!data)
        return;
    for (const MenuItem& m : data->items) {
        if (m.flags & MF_SEPARATOR) {
            qmenu.addSeparator();
            continue;
        }
        const QString text = QString::fromStdWString(m.text);
        if (m.flags & MF_POPUP) {
            // The new sub-menu belongs to qmenu and goes with it.
            QMenu* sub = qmenu.addMenu(text);
            sub->setEnabled(!(m.flags & (MF_GRAYED | MF_DISABLED)));
            Fill(*sub, m.popup);
            continue;
        }
        QAction* action = qmenu.addAction(text);
        // The command id travels in the action's data; TrackPopupMenu reads it back from the
        // picked action.
        action->setData(static_cast<uint>(m.id));
        action->setEnabled(!(m.flags & (MF_GRAYED | MF_DISABLED)));
        if (m.flags & MF_CHECKED) {
            // The bitmap is looked up at each showing. Without a mark, or when its handle no
            // longer leads to an image, the item falls back to Qt's own check mark.
            const auto* mark = m.checkedMark
                                   ? rf::mfc::detail::FindGdi<rf::mfc::detail::BitmapData>(
                                         m.checkedMark, rf::mfc::detail::GdiKind::Bitmap)
                                   : nullptr;
            if (mark && !mark->image.isNull()) {
                action->setIcon(QIcon(QPixmap::fromImage(mark->image)));
            } else {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
        if (m.flags & MF_DEFAULT) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
    }
}

// Empty means that no colours were set and the menus keep their native look.
std::optional<PopupMenuColors>& MenuColors() {
    static std::optional<PopupMenuColors> colors;
    return colors;
}

// A COLORREF has red in its lowest byte, the reverse of CSS order, so the channels are taken out
// one by one: 0x000080FF becomes "#ff8000".
QString CssColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c)).name();
}

// The sheet reaches the sub-menus too, which are children of the menu.
void ApplyMenuColors(QMenu& qmenu) {
    const std::optional<PopupMenuColors>& colors = MenuColors();
    if (!colors)
        return;
    // The arguments fill %1 to %6 in the order given, whatever their order in the sheet; the
    // separator colour, %6, also draws the border.
    qmenu.setStyleSheet(
        QString("QMenu { background-color: %1; color: %2; border: 1px solid %6; }"
                "QMenu::item { padding: 4px 24px 4px 20px; background-color: transparent; }"
                "QMenu::item:selected { background-color: %4; color: %5; }"
                "QMenu::item:disabled { color: %3; }"
                "QMenu::separator { height: 1px; background-color: %6; margin: 3px 6px; }")
            .arg(CssColor(colors->background), CssColor(colors->text),
                 CssColor(colors->disabledText), CssColor(colors->highlight),
                 CssColor(colors->highlightText), CssColor(colors->separator)));
}

} // namespace

// The colours are copied, so the caller's struct may go. They are read when a menu is about to
// show; one already open keeps its look.
void SetPopupMenuColors(const PopupMenuColors* colors) {
    if (colors)
        MenuColors() = *colors;
    else
        MenuColors().reset();
}

std::optional<PopupMenuColors> rf::mfc::detail::GetPopupMenuColors() {
    return MenuColors();
}

HMENU CreateMenu() {
    return NewMenu();
}
HMENU CreatePopupMenu() {
    return NewMenu();
}

BOOL DestroyMenu(HMENU menu) {
    MenuData* data = Find(menu);
    if (!data)
        return FALSE;
    // The pop-ups' handles are gathered first, because the erase below frees the list that names
    // them.
    std::vector<HMENU> popups;
    for (const MenuItem& m : data->items)
        if (m.flags & MF_POPUP)
            popups.push_back(m.popup);
    // Erased before the pop-ups are visited, so a menu reached again through its own pop-ups is no
    // longer found and the recursion ends.
    Table().menus.erase(menu);
    // Pointers that FromHandle gave for this menu end here as well.
    Table().standIns.erase(menu);
    for (HMENU p : popups)
        DestroyMenu(p);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return Find(menu) != nullptr;
}

HMENU LoadMenu(HINSTANCE, LPCWSTR name) {
    const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
    // Only numeric ids are served, as MAKEINTRESOURCE makes them; it cannot make a value above
    // 0xFFFF.
    if (id > 0xFFFF)
        return nullptr;
    const MenuTemplate* t = ProgramResources().FindMenu(id);
    return t ? Build(t->items) : nullptr;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text) {
    MenuData* data = Find(menu);
    // A pop-up must be a live menu, otherwise nothing is added.
    if (!data || ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(item))))
        return FALSE;
    data->items.push_back(MakeItem(flags, item, text));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text) {
    MenuData* data = Find(menu);
    if (!data || ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(item))))
        return FALSE;
    // These defaults mean "at the end of this menu". A search by command may replace both, and the
    // new item then goes in front of the found one, inside the pop-up that holds it.
    MenuData* owner = data;
    std::size_t index = data->items.size();
    if ((flags & MF_BYPOSITION) && position >= data->items.size()) {
        // Past the end, or -1: appended, as on Windows.
    } else if (!Locate(menu, position, flags, &owner, &index)) {
        return FALSE;
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index),
                        MakeItem(flags, item, text));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text) {
    MenuItem* m = Locate(menu, position, flags);
    if (!m)
        return FALSE;
    // Destroying the old pop-up removes its own table entry and leaves this menu's list alone, so
    // m still points to the item replaced below. The new item starts afresh: an earlier check or
    // mark bitmap is not carried over.
    if ((m->flags & MF_POPUP) && !(flags & MF_POPUP))
        DestroyMenu(m->popup);
    *m = MakeItem(flags, item, text);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    MenuData* owner = nullptr;
    std::size_t index = 0;
    if (!Locate(menu, position, flags, &owner, &index))
        return FALSE;
    // Only the item goes. A pop-up's table entry stays, and its handle is then the caller's to
    // destroy or to insert elsewhere.
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    MenuData* owner = nullptr;
    std::size_t index = 0;
    MenuItem* m = Locate(menu, position, flags, &owner, &index);
    if (!m)
        return FALSE;
    // Read before the erase, after which m no longer points to this item.
    const HMENU popup = (m->flags & MF_POPUP) ? m->popup : nullptr;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (popup)
        DestroyMenu(popup);
    return TRUE;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* m = Locate(menu, item, flags);
    if (!m)
        return 0xFFFFFFFF;
    const UINT previous = m->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so MF_ENABLED, which is 0, clears them. A checked and
    // grayed item then returns MF_GRAYED and is left with MF_CHECKED.
    m->flags = (m->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* m = Locate(menu, item, flags);
    if (!m)
        return 0xFFFFFFFF;
    const DWORD previous = m->flags & MF_CHECKED;
    // MF_UNCHECKED is 0, so flags without MF_CHECKED take the check away.
    m->flags = (m->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* m = Locate(menu, item, flags);
    // The answer for a missing item has every bit set, so it must be ruled out before single flags
    // are tested; otherwise the item seems grayed and checked at once.
    return m ? StateOf(*m) : 0xFFFFFFFF;
}

int GetMenuItemCount(HMENU menu) {
    MenuData* data = Find(menu);
    return data ? static_cast<int>(data->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    // The sign is tested before the cast, so a negative position is a missing item.
    MenuItem* m = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
    if (!m || (m->flags & MF_POPUP))
        return 0xFFFFFFFF;
    return m->id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    MenuItem* m = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return m && (m->flags & MF_POPUP) ? m->popup : nullptr;
}

int GetMenuString(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags) {
    MenuItem* m = Locate(menu, item, flags);
    if (!m)
        return 0;
    // Without a buffer the answer is the full length, which CMenu::GetMenuString uses to size its
    // own.
    if (!buffer || maxCount <= 0)
        return static_cast<int>(m->text.size());
    // One place is kept for the terminator: "Open" with a maxCount of 3 gives "Op" and returns 2.
    const int n = std::min(static_cast<int>(m->text.size()), maxCount - 1);
    std::copy_n(m->text.data(), n, buffer);
    buffer[n] = L'\0';
    return n;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
    MenuItem* m = info ? Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND) : nullptr;
    if (!m)
        return FALSE;
    // Handled first, so that a bad sub-menu handle fails before the id or the text has changed.
    if (info->fMask & MIIM_SUBMENU) {
        if (info->hSubMenu && !Find(info->hSubMenu))
            return FALSE;
        // As on Windows, a sub-menu put in another's place stays alive: its caller owns it.
        m->popup = info->hSubMenu;
        // The flag follows the handle, since the other functions trust MF_POPUP and not the
        // pointer to tell a pop-up.
        m->flags = info->hSubMenu ? (m->flags | MF_POPUP) : (m->flags & ~UINT(MF_POPUP));
    }
    if (info->fMask & MIIM_ID)
        m->id = info->wID;
    if (info->fMask & MIIM_STRING)
        m->text = info->dwTypeData ? info->dwTypeData : L"";
    return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
    MenuItem* m = info ? Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND) : nullptr;
    if (!m)
        return FALSE;
    if (info->fMask & MIIM_ID)
        info->wID = m->id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = (m->flags & MF_POPUP) ? m->popup : nullptr;
    if (info->fMask & MIIM_STRING) {
        // On entry cch is the buffer's size with the terminator, and zero is kept out because cch
        // - 1 would wrap. "Save" with a cch of 3 gives "Sa", and cch leaves as 4, which tells the
        // caller that the text was cut.
        if (info->dwTypeData && info->cch > 0) {
            const std::size_t n = std::min<std::size_t>(m->text.size(), info->cch - 1);
            std::copy_n(m->text.data(), n, info->dwTypeData);
            info->dwTypeData[n] = L'\0';
        }
        info->cch = static_cast<UINT>(m->text.size());
    }
    return TRUE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
    MenuData* data = Find(menu);
    if (!data)
        return FALSE;
    MenuItem* target = nullptr;
    // 0xFFFFFFFF only takes the default away. Any other item is looked up before the old default
    // is cleared, so a miss changes nothing.
    if (item != 0xFFFFFFFF) {
        target = Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
        if (!target)
            return FALSE;
    }
    for (MenuItem& m : data->items)
        m.flags &= ~MF_DEFAULT;
    if (target)
        target->flags |= MF_DEFAULT;
    return TRUE;
}

BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP, HBITMAP checked) {
    MenuItem* m = Locate(menu, position, flags);
    if (!m)
        return FALSE;
    // Just the handle is stored; Fill fetches the image when the menu shows.
    m->checkedMark = checked;
    return TRUE;
}

BOOL CMenu::SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked,
                               const CBitmap* checked) {
    return ::SetMenuItemBitmaps(m_hMenu, position, flags,
                                unchecked ? static_cast<HBITMAP>(unchecked->m_hObject) : nullptr,
                                checked ? static_cast<HBITMAP>(checked->m_hObject) : nullptr);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!Find(menu) || !IsWindow(owner))
        return FALSE;
    if (!(flags & TPM_NONOTIFY))
        SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    // The owner's handler ran inside SendMessage and may have destroyed the menu. It may also have
    // changed the items, which is why Fill comes only after it.
    if (!Find(menu))
        return FALSE;
    UINT command = 0;
    // A prepared answer stands in for the user: no menu is shown, and its command goes through the
    // same checks as a real pick.
    if (auto answer = rf::mfc::detail::TakePopupMenuAnswer()) {
        command = answer(menu);
    } else {
        QMenu qmenu;
        Fill(qmenu, menu);
        ApplyMenuColors(qmenu);
        QPoint at(x, y);
        // The size is known only once the items and the style sheet are in. With x at 300 and a
        // width of 120, right alignment starts the menu at 180 and centring at 240.
        const QSize size = qmenu.sizeHint();
        if (flags & TPM_RIGHTALIGN)
            at.rx() -= size.width();
        else if (flags & TPM_CENTERALIGN)
            at.rx() -= size.width() / 2;
        if (flags & TPM_BOTTOMALIGN)
            at.ry() -= size.height();
        // Another menu may already be tracked further up the stack. It is kept here and put back
        // afterwards, so EndMenu closes the innermost one.
        QPointer<QMenu> outer = std::exchange(g_trackedMenu, &qmenu);
        // Declared after qmenu, so it is gone before the menu that both its callbacks refer to.
        const rf::mfc::detail::UnansweredModalWatch watch(
            [&qmenu] {
                std::wstring shown = L"Pop-up menu:";
                for (const QAction* action : qmenu.actions())
                    if (!action->isSeparator())
                        shown += L" [" + action->text().toStdWString() + L"]";
                return shown;
            },
            [&qmenu] { qmenu.close(); });
        // Runs an event loop of its own until a pick or a dismissal. A dismissal gives null and
        // leaves the command at 0, so an item with id 0 cannot be told from no pick.
        if (QAction* picked = qmenu.exec(at))
            command = picked->data().toUInt();
        g_trackedMenu = outer;
    }
    // Only an enabled command of this menu counts as a pick.
    if (command != 0 && !IsPickable(menu, command))
        command = 0;
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(command);
    // The owner may have gone while the menu was open. The command is posted, so this function
    // returns before the owner handles it; the zero high word marks a menu pick, where
    // TranslateAccelerator sends 1.
    if (command != 0 && IsWindow(owner))
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    return command != 0;
}

BOOL EndMenu() {
    if (!g_trackedMenu)
        return FALSE;
    g_trackedMenu->close();
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void*) {
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// --- accelerators -------------------------------------------------------------------------------

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0)
        return nullptr;
    // The entries are copied, so the caller's array may go; the handle is the copy's address, as
    // with menus.
    auto table = std::make_unique<std::vector<ACCEL>>(entries, entries + count);
    auto handle = reinterpret_cast<HACCEL>(table.get());
    Table().accelerators.emplace(handle, std::move(table));
    return handle;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    return Table().accelerators.erase(table) > 0;
}

HACCEL LoadAccelerators(HINSTANCE, LPCWSTR name) {
    const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
    if (id > 0xFFFF)
        return nullptr;
    const std::vector<AcceleratorTemplate>* t = ProgramResources().FindAccelerators(id);
    if (!t || t->empty())
        return nullptr;
    std::vector<ACCEL> entries;
    // The order is kept, because TranslateAccelerator stops at the first match.
    for (const AcceleratorTemplate& a : *t)
        entries.push_back(ACCEL{a.flags, a.key, a.command});
    return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
    auto it = Table().accelerators.find(table);
    if (it == Table().accelerators.end() || !msg || !IsWindow(hwnd))
        return 0;
    // With Alt held, keys arrive as WM_SYSKEYDOWN, so both messages are needed.
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return 0;
    // The high bit of GetKeyState says that a key is down; the held keys are gathered as the flags
    // that the entries use.
    BYTE held = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        held |= FSHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        held |= FCONTROL;
    if (GetKeyState(VK_MENU) & 0x8000)
        held |= FALT;
    for (const ACCEL& a : *it->second) {
        // Entries without FVIRTKEY name a character and not a key, so they do not match here.
        if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam)
            continue;
        // The modifiers must be equal, not merely included: Ctrl+Shift+S does not set off an entry
        // for Ctrl+S.
        if ((a.fVirt & (FSHIFT | FCONTROL | FALT)) != held)
            continue;
        // The handler runs to its end inside this call and may even destroy the table, so the loop
        // must not go on after it.
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

// --- CMenu --------------------------------------------------------------------------------------

CMenu::~CMenu() {
    if (m_owned && m_hMenu)
        ::DestroyMenu(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU menu) {
    if (!Find(menu))
        return nullptr;
    // The same object is returned for a handle as long as its menu lives.
    auto& standIn = Table().standIns[menu];
    if (!standIn) {
        standIn = std::make_unique<CMenu>();
        standIn->m_hMenu = menu;
        standIn->m_owned = false;
    }
    return standIn.get();
}

BOOL CMenu::Attach(HMENU menu) {
    // Refused while a menu is held, since its handle would be lost.
    if (m_hMenu || !Find(menu))
        return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    const HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}
BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}
BOOL CMenu::LoadMenu(UINT id) {
    HMENU menu = ::LoadMenu(nullptr, MAKEINTRESOURCE(id));
    if (!menu)
        return FALSE;
    // The object already holds a menu, so the fresh copy has no owner and is destroyed here.
    if (!Attach(menu)) {
        ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}
BOOL CMenu::DestroyMenu() {
    const BOOL ok = ::DestroyMenu(m_hMenu);
    // Cleared so that the destructor does not destroy the handle a second time.
    m_hMenu = nullptr;
    return ok;
}
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR item, LPCWSTR text) {
    return ::AppendMenu(m_hMenu, flags, item, text);
}
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR item, LPCWSTR text) {
    return ::InsertMenu(m_hMenu, position, flags, item, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR item, LPCWSTR text) {
    return ::ModifyMenu(m_hMenu, position, flags, item, text);
}
BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    return ::RemoveMenu(m_hMenu, position, flags);
}
BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    return ::DeleteMenu(m_hMenu, position, flags);
}
UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
    return ::EnableMenuItem(m_hMenu, item, flags);
}
UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
    return ::CheckMenuItem(m_hMenu, item, flags);
}
UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    return ::GetMenuState(m_hMenu, item, flags);
}
int CMenu::GetMenuItemCount() const {
    return ::GetMenuItemCount(m_hMenu);
}
UINT CMenu::GetMenuItemID(int position) const {
    return ::GetMenuItemID(m_hMenu, position);
}
int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    // The first call asks only for the length. A missing item gives 0, and the text ends up empty.
    const int n = ::GetMenuString(m_hMenu, item, nullptr, 0, flags);
    std::wstring buffer(static_cast<std::size_t>(n) + 1, L'\0');
    ::GetMenuString(m_hMenu, item, buffer.data(), n + 1, flags);
    buffer.resize(static_cast<std::size_t>(n));
    text = CString(std::move(buffer));
    return n;
}
CMenu* CMenu::GetSubMenu(int position) const {
    return FromHandle(::GetSubMenu(m_hMenu, position));
}
BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
    return ::SetMenuDefaultItem(m_hMenu, item, byPosition);
}
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
    // A null owner is no window, so nothing shows and the result is FALSE.
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
}
