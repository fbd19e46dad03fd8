// CButton: push button, check box, radio button, group box and owner-drawn button. The button's
// own behaviour is its window procedure (DefWindowProc), so a subclass's handlers that call
// Default() keep it, as with the system's control.
#pragma once

#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"

class CDC;

class CButton : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    void SetState(BOOL highlight);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    // Clicks the button as the user would: checks follow the style, then BN_CLICKED.
    void Click();

    // Owner-drawn buttons paint here unless the parent answers WM_DRAWITEM.
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    // The caption, placed by BS_LEFT, BS_RIGHT or BS_CENTER (else defaultAlign) and wrapped with
    // BS_MULTILINE.
    void DrawLabel(CDC& dc, const CString& text, const CRect& rc, UINT defaultAlign);
    void UncheckGroupSiblings();

    int m_check = BST_UNCHECKED;
    bool m_pushed = false;
    bool m_tracking = false;
};
