// CListBox: a single-selection list behind the list box messages (LB_*). LB_SETCURSEL is silent;
// a click of the user selects and, with LBS_NOTIFY, sends LBN_SELCHANGE. Owner-drawn fixed items
// paint through DrawItem unless the parent draws them. A "ComboLBox" window is the list of the
// combo box that owns it: it shows and reports that box's items, and its DrawItem, unless a
// subclass draws, hands each item to the box.
#pragma once

#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/String.h"

#include <string>
#include <vector>

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_HASSTRINGS = 0x0040;

constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;

constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;

constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

class CComboBox;

class CListBox : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int AddString(LPCWSTR text);
    int InsertString(int index, LPCWSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetText(int index, CString& text) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int GetItemRect(int index, LPRECT rect) const;
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    int GetTopIndex() const;
    int SetTopIndex(int index);

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Item {
        std::wstring text;
        DWORD_PTR data = 0;
    };
    int Insert(int index, const wchar_t* text);
    RECT RowRect(int index) const;
    void Paint();
    // The combo box whose list this window is; null for a plain list box.
    CComboBox* OwningCombo() const;
    LRESULT ComboListProc(CComboBox* combo, UINT message, WPARAM wParam, LPARAM lParam);

    std::vector<Item> m_items;
    int m_cursel = -1;
    int m_top = 0;
    int m_itemHeight = 16;
    // A combo list's thumb drag: where the thumb was grabbed and the row it shows now.
    bool m_draggingThumb = false;
    int m_thumbGrab = 0;
    int m_dragTop = 0;
};
