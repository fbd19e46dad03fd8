// CRFButton: the tool button. Its background and 1-pixel frame follow hover, check and press;
// the strip shows frame 0 with the enabled look and 1 without. A button attached to an existing
// window starts with the disabled look until its owner calls SetEnabledLook; one it creates
// itself starts enabled. Hover is reported with 3024 (the button's address), leaving with 3025.
#pragma once

#include "controls/OwnerDraw.h"
#include "platform/mfc/Button.h"

constexpr UINT WM_RFBUTTON_HOVER = WM_USER + 2000;
constexpr UINT WM_RFBUTTON_LEAVE = WM_USER + 2001;

class CRFButton : public CButton {
public:
    void SetImage(HBITMAP image, CSize imageSize, int stateCount, int horizontal,
                  COLORREF backgroundColor, COLORREF hoverColor, COLORREF pressedColor,
                  COLORREF checkedColor, COLORREF frameColor, const CString& text);
    void SetEnabledLook(BOOL enabledLook);
    BOOL IsEnabledLook() const { return m_enabledLook; }
    // The text SetImage was given.
    const CString& GetText() const { return m_text; }
    int GetFrameHeight() const { return Strip().FrameHeight(); }

    int CurrentFrame() const;
    // The fill of the next paint and whether it is framed.
    COLORREF CurrentFill(bool* framed = nullptr) const;
    BOOL IsHover() const { return m_hover; }

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void PreSubclassWindow() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    StripImage Strip() const { return {m_image, m_imageSize, m_stateCount, m_horizontal}; }

    COLORREF m_backgroundColor = 0;
    COLORREF m_hoverColor = 0;
    COLORREF m_pressedColor = 0;
    COLORREF m_checkedColor = 0;
    COLORREF m_frameColor = 0;
    CString m_text;
    HBITMAP m_image = nullptr;
    int m_stateCount = 0;
    int m_horizontal = 1;
    CSize m_imageSize{0, 0};
    int m_tracking = 0;
    int m_pressed = 0;
    int m_hover = 0;
    int m_checked = 0;
    int m_enabledLook = 0;
    int m_captured = 0;
    BLENDFUNCTION m_blend = kControlBlend;
};
