// CRFDialog: a dialog base that draws the dark theme's own frame in place of the system's: a
// title band, a thin two-colour border and four image caption buttons that it hit-tests itself.
// Moving and sizing stay with the system (the caption and border clicks get the default
// processing). Derived dialogs draw their title (DrawCaption) and lay out their children
// (LayoutClient).
#pragma once

#include "controls/RFDialogCaptionButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"

#include <vector>

class CRFDialog : public CDialogEx {
public:
    CRFDialog(UINT templateId, CWnd* parent = nullptr);
    ~CRFDialog() override;

    BOOL OnInitDialog() override;
    virtual void LayoutClient(const CRect& clientRect);
    virtual void DrawCaption(CDC* dc, const CRect& clipBox);

    void DisableMaximizeButton();
    void SetOwnerReference(INT_PTR reference) {
        m_hasOwnerReference = 1;
        m_ownerReference = reference;
    }
    void SetPlacementRect(const CRect& rect) { m_placementRect = rect; }
    void SetSourceRect(const CRect& rect) { m_sourceRect = rect; }
    void SetCustomFrameDisabled(BOOL disabled) { m_customFrameDisabled = disabled ? 1 : 0; }

    const std::vector<RFDialogCaptionButton>& CaptionButtons() const { return m_captionButtons; }
    // How far a maximised window hangs over its monitor's work area on each side (0 when it does
    // not): left, top, right, bottom.
    CRect MaximizedOverhang() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnNcCreate(LPCREATESTRUCT cs) override;
    void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnNcPaint() override;
    BOOL OnNcActivate(BOOL) override { return TRUE; }
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
    void OnNcMouseMove(UINT hitTest, CPoint screenPoint) override;
    void OnNcLButtonDown(UINT hitTest, CPoint screenPoint) override;
    void OnNcLButtonUp(UINT hitTest, CPoint screenPoint) override;
    void OnNcLButtonDblClk(UINT hitTest, CPoint screenPoint) override;
    void OnNcMouseHover(UINT hitTest, CPoint screenPoint) override;

    void LayoutCaptionButtons();
    // The first visible button whose rectangle holds the screen point; nullptr when none.
    RFDialogCaptionButton* ButtonAt(CPoint screenPoint);
    RFDialogCaptionButton* ActiveButton();
    void ClearButtonStates();
    void RepaintFrame();
    using CWnd::OnMoving;
    // The window at the rectangle the move proposes.
    void OnMoving(const RECT* proposed);

    int m_customFrameDisabled = 0;
    CString m_title;
    int m_hasOwnerReference = 0;
    INT_PTR m_ownerReference = -1;
    CRect m_placementRect{0, 0, 0, 0};
    CRect m_sourceRect{0, 0, 0, 0};
    CFont m_titleFont;
    RFDialogCaptionButton m_templates[4];
    COLORREF m_backgroundColor;
    int m_layoutPending = 0;
    int m_ncTracking = 0;
    int m_ncPressed = 0;
    std::vector<RFDialogCaptionButton> m_captionButtons;
    int m_offMonitor = 0;

private:
    // The button the press began on, so that only a release on that same button fires it.
    int m_pressedId = -1;
};
