// CRoundButton: the general image button. It shows one state frame of a theme strip over its
// background colour (0 normal, 1 hover, 2 disabled look, 3 pressed or checked), may draw a text
// in its own font, may toggle at button-down, and tells its parent when the mouse hovers
// (4024 with the button's address) and leaves (4025).
#pragma once

#include "controls/OwnerDraw.h"
#include "platform/mfc/Button.h"
#include "platform/mfc/GdiObject.h"

constexpr UINT WM_ROUNDBUTTON_HOVER = WM_USER + 3000;
constexpr UINT WM_ROUNDBUTTON_LEAVE = WM_USER + 3001;

class CRoundButton : public CButton {
public:
    CRoundButton() = default;
    ~CRoundButton() override;

    void SetImage(BOOL toggle, HBITMAP image, CSize imageSize, int stateCount, int horizontal,
                  COLORREF backgroundColor, const CString& text, int textAlignment);
    // Tahoma of height ScaleX(height); replaces (and deletes) the font made before.
    void SetTextFont(int weight, int height);
    void SetCheck(BOOL checked);
    void SetBackgroundColor(COLORREF color) {
        m_backgroundColor = color;
        if (GetSafeHwnd())
            Invalidate();
    }
    void SetEnabledLook(BOOL enabledLook);
    BOOL IsEnabledLook() const { return m_enabledLook; }
    int GetFrameWidth() const { return Strip().FrameWidth(); }
    int GetFrameHeight() const { return Strip().FrameHeight(); }
    // The text given with the image: drawn only with a font, else the button's tooltip.
    const CString& GetImageText() const { return m_text; }

    // The frame the next paint shows.
    int CurrentFrame() const;
    BOOL IsChecked() const { return m_checked; }
    BOOL IsPressed() const { return m_pressed; }
    BOOL IsHover() const { return m_hover; }
    void SetTextColors(COLORREF textColor, COLORREF disabledTextColor) {
        m_textColor = textColor;
        m_disabledTextColor = disabledTextColor;
    }

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    // The text step of the paint, into the frame-sized area at the buffer's origin.
    virtual void DrawText(CDC* dc, int frameWidth, int frameHeight);
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    StripImage Strip() const { return {m_image, m_imageSize, m_stateCount, m_horizontal}; }

    COLORREF m_backgroundColor = RGB(0, 0, 0);
    COLORREF m_textColor = RGB(255, 255, 255);
    COLORREF m_disabledTextColor = RGB(0xBA, 0xC4, 0xCB);
    HBITMAP m_image = nullptr;
    int m_stateCount = 0;
    int m_horizontal = 1;
    CSize m_imageSize{0, 0};
    int m_tracking = 0;
    int m_captured = 0;
    BLENDFUNCTION m_blend = kControlBlend;
    int m_textAlignment = 0;
    CFont* m_font = nullptr;
    CString m_text;
    int m_isToggle = 0;
    int m_pressed = 0;
    int m_hover = 0;
    int m_checked = 0;
    int m_enabledLook = 1;
};
