// CRFCheckButton: one of a group of mode buttons. A click released inside checks it; only its
// owner unchecks it. Frames: 0 unchecked, 1 checked.
#pragma once

#include "controls/OwnerDraw.h"
#include "platform/mfc/Button.h"

class CRFCheckButton : public CButton {
public:
    void SetImage(HBITMAP image, CSize imageSize, int stateCount, int horizontal,
                  COLORREF backgroundColor, const CString& text);
    void SetCheck(BOOL checked);
    BOOL IsChecked() const { return m_checked; }
    int GetFrameHeight() const { return Strip().FrameHeight(); }
    // A strip with fewer than two frames stays on frame 0 even when checked.
    int CurrentFrame() const { return m_checked && m_stateCount >= 2 ? 1 : 0; }

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    // DrawItem fills the whole item rectangle, so a separate erase would only add flicker.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    // Built from the current fields at each call, so it needs no update after SetImage.
    StripImage Strip() const { return {m_image, m_imageSize, m_stateCount, m_horizontal}; }

    COLORREF m_backgroundColor = 0;
    CString m_text;
    // Borrowed: the class does not delete it, so it must stay valid while the button can paint.
    HBITMAP m_image = nullptr;
    int m_stateCount = 0;
    int m_horizontal = 1;
    CSize m_imageSize{0, 0};
    int m_tracking = 0;
    int m_pressed = 0;
    int m_hover = 0;
    int m_checked = 0;
    // Set with the capture at a press; while it is set, a further press does not capture again.
    int m_captured = 0;
    BLENDFUNCTION m_blend = kControlBlend;
};
