// CRFComboBox_Edit: the combo box's edit child. It stays hidden: it keeps the cue text, tells
// the box when the mouse enters (1025) and leaves (1026) it, and while read-only hands presses
// to the box and keeps neither focus nor selection.
#pragma once

#include "platform/mfc/Edit.h"

constexpr UINT WM_RFCOMBO_EDIT_ENTER = WM_USER + 1;
constexpr UINT WM_RFCOMBO_EDIT_LEAVE = WM_USER + 2;

class CRFComboBox_Edit : public CEdit {
public:
    HWND owner = nullptr;
    int mouseInside = 0;
    int showingCue = 0;
    CString cueText;

    bool IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
