// CComboBox: a selection field with a list that drops down, behind the combo box messages
// (CB_*) and notifications (CBN_*). CB_SETCURSEL is silent; only the user's picks send
// CBN_SELCHANGE. Owner-drawn styles paint every item through DrawItem (after the parent's
// WM_DRAWITEM, when the parent does not draw it). As on Windows the box has real parts that
// GetComboBoxInfo names and a program may subclass: an edit child (id 1001) for CBS_DROPDOWN
// and CBS_SIMPLE, holding the box's text, and a hidden "ComboLBox" list pop-up that shows the
// box's items while dropped down and closes on a click outside it.
#pragma once

#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/String.h"

#include <memory>

class CEdit;
class CListBox;
#include <string>
#include <vector>

class CComboBox : public CWnd {
public:
    CComboBox();
    ~CComboBox() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int AddString(LPCWSTR text);
    int InsertString(int index, LPCWSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, CString& text) const;
    // The first row after startAfter (-1: from the top) that begins with text, case aside,
    // wrapping round; CB_ERR when none does.
    int FindString(int startAfter, LPCWSTR text) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;
    // The dropped list is at least this wide, and never narrower than the box; CB_ERR for a
    // negative width.
    int SetDroppedWidth(UINT width);
    int GetDroppedWidth() const;
    // The list window while it is dropped down, else null.
    CWnd* GetDroppedList() const;
    BOOL GetComboBoxInfo(PCOMBOBOXINFO info) const;

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The dropped list reports the user's pick here.
    void PickFromList(int index);
    // Paints item index (or the selection field when forField) into the DC.
    void PaintItem(HDC dc, int index, const RECT& rc, bool selected, bool forField);

private:
    struct Item {
        std::wstring text;
        DWORD_PTR data = 0;
    };
    int Insert(int index, const wchar_t* text);
    void SelectByUser(int index);
    void Paint();
    void CreateParts();
    HWND ListWindow() const;
    HWND EditWindow() const;
    // The field's text: the edit child's, when there is one, and the box's own.
    void SetFieldText(const std::wstring& text);
    void ShowList(bool show);

    std::vector<Item> m_items;
    int m_cursel = -1;
    int m_itemHeight = 16;
    int m_fieldHeight = 18;
    int m_droppedWidth = 0;
    int m_autoListHeight = 0; // the list height the box last chose itself
    int m_listTop = 0;        // the first item the list shows
    bool m_settingText = false;
    // The parts' first window objects; a program that subclasses a part takes its window over.
    std::unique_ptr<CListBox> m_listObject;
    std::unique_ptr<CEdit> m_editObject;
};
