// The program's resources: dialog templates, menus, accelerator tables, string tables and
// pictures, read from the plain-text files of the resources folder and found by numeric id.
// Main thread only.
#pragma once

#include "platform/win/GlobalMemory.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

namespace rf::mfc {

// Rectangles are in dialog units: left, top, width, height.
struct DialogItemTemplate {
    int id = 0;
    std::wstring className;
    std::wstring text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    UINT id = 0;
    std::wstring caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int pointSize = 8;
    std::wstring fontName = L"MS Shell Dlg";
    std::vector<DialogItemTemplate> items;
};

struct MenuItemTemplate {
    UINT id = 0; // 0 for separators and pop-ups
    std::wstring text;
    UINT flags = 0;                      // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    std::vector<MenuItemTemplate> items; // a pop-up's items
};

struct MenuTemplate {
    UINT id = 0;
    std::vector<MenuItemTemplate> items;
};

struct AcceleratorTemplate {
    BYTE flags = 0; // FVIRTKEY, FSHIFT, FCONTROL, FALT
    WORD key = 0;
    WORD command = 0;
};

enum class PictureKind { Bitmap, Icon };

// A cursor picture with its hot spot in the picture's own pixels.
struct CursorTemplate {
    std::wstring file;
    int hotX = 0;
    int hotY = 0;
};

class ResourceSet {
public:
    // Adds what the text defines; a later definition of an id replaces the earlier one. False,
    // with the line and the reason in error, for text that does not follow the format; nothing
    // of a rejected text is kept. Picture file names are taken relative to folder.
    bool AddText(const std::string& utf8, std::string* error = nullptr,
                 const std::wstring& folder = {});
    // Picture file names are relative to the resource file's folder.
    bool AddFile(const std::wstring& path, std::string* error = nullptr);

    const DialogTemplate* FindDialog(UINT id) const;
    const MenuTemplate* FindMenu(UINT id) const;
    const std::vector<AcceleratorTemplate>* FindAccelerators(UINT id) const;
    const std::wstring* FindString(UINT id) const;
    // The picture file of the id; nullptr when there is none. The file itself is read on use.
    const std::wstring* FindPicture(PictureKind kind, UINT id) const;
    const CursorTemplate* FindCursor(UINT id) const;
    // The file of a raw resource ("PNG <id> file" entries); nullptr when there is none.
    const std::wstring* FindRaw(const std::wstring& type, UINT id) const;

    ResourceSet();
    ~ResourceSet();
    ResourceSet(const ResourceSet&) = delete;
    ResourceSet& operator=(const ResourceSet&) = delete;

private:
    std::vector<DialogTemplate> m_dialogs;
    std::vector<MenuTemplate> m_menus;
    std::vector<std::pair<UINT, std::vector<AcceleratorTemplate>>> m_accelerators;
    std::vector<std::pair<UINT, std::wstring>> m_strings;
    std::vector<std::pair<UINT, std::wstring>> m_bitmaps;
    std::vector<std::pair<UINT, std::wstring>> m_icons;
    std::vector<std::pair<UINT, std::wstring>> m_pngs;
    std::vector<std::pair<UINT, CursorTemplate>> m_cursors;
};

// The program's resources: every "*.rfres" file of the resources folder, loaded at first use.
// The folder is "resources" beside the program, else the source tree's.
ResourceSet& ProgramResources();

} // namespace rf::mfc

// Raw resources of the program, found by type and integer id as on Windows. A resource's bytes
// are read on first load and stay for the life of the process; these calls may come from any
// thread.
struct RfResourceInfo;
using HRSRC = RfResourceInfo*;
// name is MAKEINTRESOURCE(id); only the type "PNG" is kept raw. Null when there is none.
HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type);
// Null when the file cannot be read.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// The string of the id; the number of characters copied, 0 when there is none.
int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
