// The system's file, folder and colour dialogs, over the window system's own. In tests the next
// dialog can be answered by script (ModalAnswers.h). Main thread only.
#pragma once

#include "platform/mfc/WinControls.h"
#include "platform/win/String.h"

#include <string>
#include <vector>

class CWnd;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;

struct OPENFILENAME {
    DWORD Flags = 0;
    LPCWSTR lpstrInitialDir = nullptr;
    LPCWSTR lpstrTitle = nullptr;
    DWORD nFilterIndex = 1; // one-based, as on Windows; the user's pick once the dialog ended
    // Used when the constructor was given none; with or without its dot.
    LPCWSTR lpstrDefExt = nullptr;
};

using POSITION = void*;

class CFileDialog {
public:
    // filter: "Projects (*.rfpjx)|*.rfpjx|All files (*.*)|*.*||"; patterns of one entry are
    // separated by ';'. defaultExt comes with or without its dot.
    CFileDialog(BOOL openFileDialog, LPCWSTR defaultExt = nullptr, LPCWSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
    virtual ~CFileDialog() = default;

    OPENFILENAME m_ofn;

    // IDOK with at least one path, else IDCANCEL.
    virtual INT_PTR DoModal();
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFolderPath() const;
    // Walks the chosen paths, for multi-selection.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& position) const;

    // The window system's filter list of a "|"-separated filter.
    static std::vector<std::wstring> QtFilters(const std::wstring& filter);

private:
    bool m_open;
    std::wstring m_defaultExt;
    std::wstring m_fileName;
    std::wstring m_filter;
    CWnd* m_parent;
    std::vector<std::wstring> m_paths;
};

class CFolderPickerDialog {
public:
    explicit CFolderPickerDialog(LPCWSTR folder = nullptr, DWORD flags = 0, CWnd* parent = nullptr,
                                 DWORD size = 0);
    virtual ~CFolderPickerDialog() = default;
    virtual INT_PTR DoModal();
    CString GetPathName() const { return CString(m_path); }
    CString GetFolderPath() const { return CString(m_path); }
    // The browser window's caption and the text of its accept button; the system's own when
    // none is set.
    void SetCaption(LPCWSTR caption) { m_caption = caption ? caption : L""; }
    void SetAcceptText(LPCWSTR text) { m_acceptText = text ? text : L""; }
    // The text beside the chosen folder's name (the shell browser's text above its tree).
    void SetPrompt(LPCWSTR text) { m_prompt = text ? text : L""; }

private:
    std::wstring m_caption;
    std::wstring m_acceptText;
    std::wstring m_prompt;
    std::wstring m_folder;
    std::wstring m_path;
    CWnd* m_parent;
};

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color;
    CWnd* m_parent;
};

// The shell's folder browser, over the window system's folder dialog, which offers folders only.
// An item list is a folder path of ours, freed with ILFree.
struct ITEMIDLIST;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
// The browser's callback: (browser window, message, item of BFFM_SELCHANGED, lParam of the
// BROWSEINFOW); answers 0.
using BFFCALLBACK = int (*)(HWND browser, UINT message, LPARAM item, LPARAM data);

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
// Sent to the browser: lParam TRUE enables OK, FALSE disables it.
constexpr UINT BFFM_ENABLEOK = 0x0400 + 101;
// Sent to the browser: wParam TRUE with a path in lParam, FALSE with an item list.
constexpr UINT BFFM_SETSELECTIONW = 0x0400 + 103;

struct BROWSEINFOW {
    HWND hwndOwner = nullptr;
    PCIDLIST_ABSOLUTE pidlRoot = nullptr; // null: the desktop, the whole file system
    LPWSTR pszDisplayName = nullptr;      // MAX_PATH characters, or null
    LPCWSTR lpszTitle = nullptr;
    UINT ulFlags = 0;
    BFFCALLBACK lpfn = nullptr;
    LPARAM lParam = 0;
    int iImage = 0;
};

// Runs the browser modally: the callback hears BFFM_INITIALIZED before the user sees it and
// BFFM_SELCHANGED for the folder chosen. The chosen folder's item list (while OK is enabled),
// or null when the user cancels.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
// The item's path into path (MAX_PATH characters); FALSE for a path that does not fit.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, LPWSTR path);
void ILFree(PIDLIST_ABSOLUTE item);
