// CThemedButton: the dialogs' push button, check box and radio button in the dark look (the look
// the dialogs ask for as theme 16). Clicks, checking and notifications are the standard
// button's; the painting, the hover look, an icon beside the caption, a tooltip and the checked
// state of a plain push button (drawn held down) are this class's. Another theme number keeps
// the standard look.
#pragma once

#include "platform/mfc/Button.h"
#include "platform/mfc/TipWindow.h"

class CThemedButton : public CButton {
public:
    static constexpr int kDarkTheme = 16;

    CThemedButton() = default;
    CThemedButton(const CThemedButton&) = delete;
    CThemedButton& operator=(const CThemedButton&) = delete;
    ~CThemedButton() override;

    void SetTheme(int theme);
    int GetTheme() const { return m_theme; }
    BOOL IsHot() const { return m_hot; }
    // Check boxes and radio buttons keep the standard check mark; a plain push button keeps a
    // checked state of its own, which no click changes and which shows it held down.
    void SetChecked(BOOL checked);
    BOOL IsChecked() const;
    // The icon, drawn at the size left of the caption; the button owns it from here on (null
    // takes it away).
    void SetIcon(HICON icon, CSize size);
    HICON GetIcon() const { return m_icon; }
    CSize GetIconSize() const { return m_iconSize; }
    // Shown in a tip under the button while the mouse rests on it; empty shows none.
    void SetTooltip(const CString& text) { m_tooltip = text; }
    const CString& GetTooltip() const { return m_tooltip; }
    const CTipWindow& TipWindow() const { return m_tip; }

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
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnDestroy() override;

private:
    // Check boxes and radio buttons: the box (round for a radio button) beside the text.
    bool IsCheckBox() const;
    bool IsRadioButton() const;
    // The label's colour and the background: the parent's WM_CTLCOLORBTN answer when it gives a
    // brush of its own, else the parent's own background and white.
    COLORREF PaintCheckBackground(CDC& dc, const CRect& rc);
    // The icon and the caption side by side, centred in the rectangle.
    void DrawIconAndCaption(CDC& dc, const CString& text, const CRect& rc, UINT wrap);
    void ShowTooltip();
    void HideTooltip();
    void DestroyIconHandle();

    int m_theme = 0;
    int m_hot = 0;
    int m_tracking = 0;
    int m_pushChecked = 0;
    HICON m_icon = nullptr;
    CSize m_iconSize;
    CString m_tooltip;
    CTipWindow m_tip;
};
