// recorder::CCustomBaseDlg: the frame of the recorder's top-level dialogs. It takes the system
// caption and border away and paints its own: a dark body, a title strip that drags the dialog,
// a one-unit border, the window text in white and an image close button at the top right.
// Main thread only.
#pragma once

#include "controls/RFButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"

namespace recorder {

class CCustomBaseDlg : public CDialogEx {
public:
    static constexpr UINT kCloseButtonId = 1058;
    // 96-dpi units, scaled by step.
    static constexpr int kTitleHeight = 30;

    static constexpr COLORREF kBodyColor = 0x2B251E;
    static constexpr COLORREF kTitleStripColor = 0x3A332A;
    static constexpr COLORREF kBorderColor = 0x20160C;

    // parent may be null: the framework's main window then owns the dialog.
    CCustomBaseDlg(UINT templateId, CWnd* parent);
    ~CCustomBaseDlg() override;

    // Both only store; they take effect in OnInitDialog.
    void SetCloseImage(HBITMAP bitmap, CSize size, int stateCount, int sideBySide);
    void SetHasCloseButton(int hasCloseButton) { m_hasCloseButton = hasCloseButton; }
    // The application's "Dialog_Close.png" as the close image.
    void UseApplicationCloseImage();

    // Frameless styles and the close button; derived dialogs call it first.
    BOOL OnInitDialog() override;
    // Body, title strip, border and title of any window, over its client rectangle.
    void PaintFrame(CWnd* window, CDC* dc);

    CRFButton& CloseButton() { return m_closeButton; }
    CFont& TitleFont() { return m_titleFont; }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    LRESULT OnNcHitTest(CPoint screenPoint) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Ends a modal dialog with IDCANCEL.
    void OnCloseButton();

private:
    CFont m_titleFont;
    CRFButton m_closeButton;
    int m_hasCloseButton = 1;
    HBITMAP m_closeBitmap = nullptr; // borrowed
    CSize m_closeSize{0, 0};
    int m_closeStates = 0;
    int m_closeSideBySide = 0;
};

} // namespace recorder
