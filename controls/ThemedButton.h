// CThemedButton: the dialogs' push button, check box and radio button in the dark look (the look
// the dialogs ask for as theme 16). Clicks, checking and notifications are the standard
// button's; only the painting and the hover look are this class's. Another theme number keeps
// the standard look.
#pragma once

#include "platform/mfc/Button.h"

class CThemedButton : public CButton {
public:
    static constexpr int kDarkTheme = 16;

    void SetTheme(int theme);
    int GetTheme() const { return m_theme; }
    BOOL IsHot() const { return m_hot; }
    void SetChecked(BOOL checked) { SetCheck(checked ? BST_CHECKED : BST_UNCHECKED); }
    BOOL IsChecked() const { return GetCheck() == BST_CHECKED; }

    static constexpr COLORREF kFace = RGB(0x14, 0x1A, 0x20);
    static constexpr COLORREF kPressedFace = RGB(0x33, 0x3C, 0x43);
    static constexpr COLORREF kBorder = RGB(0x49, 0x5A, 0x69);
    static constexpr COLORREF kHotBorder = RGB(0x36, 0x8A, 0xD3);
    static constexpr COLORREF kText = RGB(0xFF, 0xFF, 0xFF);
    static constexpr COLORREF kDisabledText = RGB(0x64, 0x64, 0x64);
    static constexpr COLORREF kCheckMark = RGB(0x36, 0x8A, 0xD3);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;

private:
    // Check boxes and radio buttons: the box (round for a radio button) beside the text.
    bool IsCheckBox() const;
    bool IsRadioButton() const;

    int m_theme = 0;
    int m_hot = 0;
    int m_tracking = 0;
};
