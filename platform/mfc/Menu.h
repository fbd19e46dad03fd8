// Menus and accelerator tables: menus are handles to item lists (commands, separators and
// pop-ups), loaded from the program's resources or built in code; TrackPopupMenu shows one as
// a pop-up menu of the window system. Main thread only.
#pragma once

#include "platform/mfc/WinControls.h"
#include "platform/win/String.h"

class CWnd;
class CBitmap;

struct HACCEL__ {
    int unused;
};
using HACCEL = HACCEL__*;

// A resource id in the place of a resource name, as MAKEINTRESOURCE makes it.
inline LPCWSTR MAKEINTRESOURCE(UINT id) {
    return reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(static_cast<WORD>(id)));
}

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its pop-ups.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// A copy of the resource's menu; null when there is no such menu. The caller destroys it.
HMENU LoadMenu(HINSTANCE instance, LPCWSTR name);
// For MF_POPUP, item is the pop-up's HMENU, which the menu then owns.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text);
// RemoveMenu keeps a removed pop-up alive; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// The previous state (MF_GRAYED/MF_DISABLED or MF_CHECKED), or -1 (0xFFFFFFFF) when there is
// no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
// -1 for a pop-up or a missing item; 0 for a separator.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);

// The parts of an item that Get/SetMenuItemInfoW read and write: the id, the pop-up and the text.
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_STRING = 0x0040;
struct MENUITEMINFOW {
    UINT cbSize = sizeof(MENUITEMINFOW);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    ULONG_PTR dwItemData = 0;
    LPWSTR dwTypeData = nullptr;
    UINT cch = 0;
};
// A pop-up item keeps its pop-up when only its id or text is set; its id is then what
// GetMenuItemInfoW reports (GetMenuItemID still answers -1 for a pop-up).
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
// For MIIM_STRING, dwTypeData receives at most cch - 1 characters and cch becomes the length.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);

// Sends WM_INITMENUPOPUP to the owner (unless TPM_NONOTIFY), then shows the menu until the user
// picks an item or dismisses it. With TPM_RETURNCMD the picked command is returned (0 for none);
// otherwise the command is posted to the owner as WM_COMMAND and the result is TRUE when an item
// was picked.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void* params);

// The colours pop-up menus are drawn in: the program's theme, as the toolkit's style gives them
// on Windows.
struct PopupMenuColors {
    COLORREF background;
    COLORREF text;
    COLORREF disabledText;
    COLORREF highlight;
    COLORREF highlightText;
    COLORREF separator;
};
// From now on every pop-up menu shows in these colours; null: the window system's own.
void SetPopupMenuColors(const PopupMenuColors* colors);
// Closes the pop-up menu being tracked, as if dismissed; its TrackPopupMenu returns with no
// pick. FALSE when no menu is showing.
BOOL EndMenu();

// A top-level window's menu bar: the menu's items as titles in a band between the title band and
// the client area (WM_NCCALCSIZE leaves room for it). A click on a title opens its pop-up below
// it; the pick reaches the window as WM_COMMAND. Null takes the bar away. The window does not own
// the menu.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Draws the bar again after its titles changed.
BOOL DrawMenuBar(HWND hwnd);
struct MenuBarColors {
    COLORREF background;
    COLORREF text;
    COLORREF disabledText;
};
// From now on every menu bar shows in these colours; null: the system colours.
void SetMenuBarColors(const MenuBarColors* colors);
// The mark a pop-up item shows when checked (unchecked: nothing is shown); the caller keeps the
// bitmaps alive as long as the menu shows them.
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked);

// The window's system commands (WM_SYSCOMMAND wParam).
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT SC_SCREENSAVE = 0xF140;
constexpr UINT SC_MONITORPOWER = 0xF170;

// The window's own copy of the system menu (Restore, Move, Size, Minimize, Maximize, Close),
// made on first use with the items that fit the window's state enabled; the window owns it.
// With revert the copy is dropped and null returned.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// A copy of the resource's table; null when there is none. Tables live as long as the program.
HACCEL LoadAccelerators(HINSTANCE instance, LPCWSTR name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// For a key-down that matches an entry (key and exactly its Shift, Ctrl and Alt), sends the
// entry's command to the window as WM_COMMAND with 1 in the high word; TRUE then.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

class CMenu {
public:
    CMenu() = default;
    // Destroys the menu it holds, as MFC's does; Detach first to keep it.
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // A window-less stand-in for a handle the object does not own (pop-ups of a held menu).
    static CMenu* FromHandle(HMENU menu);

    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT flags, UINT_PTR item = 0, LPCWSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR item = 0, LPCWSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR item = 0, LPCWSTR text = nullptr);
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags);
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const;
    BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
    BOOL SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked,
                            const CBitmap* checked);

private:
    bool m_owned = true; // false for FromHandle's stand-ins
};
