// CCheckButton: a check button that flips at every press and reports every release, wherever
// the mouse is let go. Frames: 0 normal, 1 disabled look, 2 checked. Background, text and a
// border follow the state; the text is drawn beside the image.
#pragma once

#include "controls/OwnerDraw.h"
#include "platform/mfc/Button.h"
#include "platform/mfc/GdiObject.h"

class CCheckButton : public CButton {
public:
    CCheckButton() = default;
    ~CCheckButton() override;

    void SetImage(HBITMAP image, CSize imageSize, int stateCount, int horizontal,
                  COLORREF frameColor, const CString& text, int textAlignment);
    // The fourth colour serves both pressed and checked.
    void SetColors(COLORREF background, COLORREF disabledBackground, COLORREF hoverBackground,
                   COLORREF pressedBackground, COLORREF pressedTextColor);
    // The owners' way to the text colours and font the paint reads.
    void SetTextColors(COLORREF normal, COLORREF disabled, COLORREF hover, COLORREF checked);
    void SetTextFont(int weight, int height);
    void SetTextGap(int gap) { m_textGap = gap; }
    void SetCheck(BOOL checked) { m_checked = checked; }
    BOOL IsChecked() const { return m_checked; }

    int CurrentFrame() const;
    COLORREF CurrentBackground() const;
    COLORREF CurrentTextColor() const;
    // The flags the text is drawn with.
    static constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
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

    COLORREF m_frameColor = 0;
    COLORREF m_backgroundColor = 0;
    COLORREF m_disabledBackgroundColor = 0;
    COLORREF m_hoverBackgroundColor = 0;
    COLORREF m_pressedBackgroundColor = 0;
    COLORREF m_checkedBackgroundColor = 0;
    COLORREF m_textColor = RGB(255, 255, 255);
    COLORREF m_disabledTextColor = RGB(0xBA, 0xC4, 0xCB);
    COLORREF m_hoverTextColor = RGB(255, 255, 255);
    COLORREF m_pressedTextColor = RGB(255, 255, 255);
    COLORREF m_checkedTextColor = RGB(255, 255, 255);
    HBITMAP m_image = nullptr;
    int m_stateCount = 0;
    int m_horizontal = 1;
    CSize m_imageSize{0, 0};
    int m_tracking = 0;
    BLENDFUNCTION m_blend = kControlBlend;
    CFont* m_font = nullptr;
    int m_textAlignment = 0;
    CString m_text;
    int m_pressed = 0;
    int m_hover = 0;
    int m_checked = 0;
    int m_enabledLook = 1;
    int m_captured = 0;
    int m_textGap = 0;
};
