// CRFComboBox_ListBox: the combo box's dropped list. It draws its items (icon and text, the
// selected one highlighted) and its frame, tells the box when it is hidden (1027) and which
// item a right click was released over (1028, -1 for none).
#pragma once

#include "platform/mfc/ListBox.h"

class CComboboxDataManager;
class CFont;

constexpr UINT WM_RFCOMBO_LIST_HIDDEN = WM_USER + 3;
constexpr UINT WM_RFCOMBO_LIST_RCLICK = WM_USER + 4;

class CRFComboBox_ListBox : public CListBox {
public:
    CRFComboBox_ListBox();

    HWND owner = nullptr;
    CFont* font = nullptr;
    CComboboxDataManager* dataManager = nullptr;
    COLORREF frameColor = RGB(0x36, 0x8A, 0xD3);
    COLORREF textColor = RGB(0xCE, 0xD8, 0xDF);
    COLORREF selectedTextColor = RGB(0xCE, 0xD8, 0xDF);
    COLORREF backgroundColor = RGB(0x14, 0x1A, 0x20);
    COLORREF selectedBackgroundColor = RGB(0x33, 0x3C, 0x43);

    // The item whose rectangle holds the client point, -1 for none.
    int ItemFromPoint(CPoint point) const;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void OnNcPaint() override;
    // Rows past the last item show the list's background.
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
};
