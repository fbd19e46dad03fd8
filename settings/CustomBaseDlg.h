// CCustomBaseDlg: the frameless base of the editor's own dialogs. It takes the system caption
// and frame away and draws its own: a dark body, a title strip that also drags the window, a
// thin accent border, the window text as the title and a close button in the top right corner.
// Main thread only.
#pragma once

#include "controls/RFButton.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"

class CDC;
class CFont;

class CCustomBaseDlg : public CDialogEx {
public:
    static constexpr UINT kCloseButtonId = 315;
    // 96-dpi units, scaled by step.
    static constexpr int kTitleHeight = 30;

    // parent may be null.
    CCustomBaseDlg(UINT templateId, CWnd* parent);
    ~CCustomBaseDlg() override;

    // Frameless styles, drop shadow and the close button; derived dialogs call it first.
    BOOL OnInitDialog() override;
    // Body, title strip, border and title, on the client rectangle of the window.
    void PaintFrame(CDC* dc);

    const CRFButton& CloseButton() const { return m_btnClose; }
    HBRUSH BodyBrush() const { return m_hBodyBrush; }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    LRESULT OnNcHitTest(CPoint screenPoint) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // For dialogs without content of their own: the frame only.
    void OnPaint() override;
    // Buttons (check boxes) on the body colour; other controls the default answer.
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

    // At the top right corner of the client area.
    void PlaceCloseButton();
    // Enter on the focused OK or Cancel button presses it, as a click would; true when it did.
    bool PressButtonOnEnter(const MSG* msg, const CWnd& ok, const CWnd& cancel);
    // The localised "OK" and "Cancel" on the dark, unchecked look.
    static void SetUpOkCancel(CThemedButton& ok, CThemedButton& cancel);

    CFont* m_pTitleFont = nullptr; // shared, not owned
    CRFButton m_btnClose;
    int m_bHasCloseButton = 1;
    HBRUSH m_hBodyBrush = nullptr;
};
