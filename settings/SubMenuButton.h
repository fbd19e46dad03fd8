// CSubMenuButton: a flat, owner-drawn drop-down button. It shows its text and a small arrow;
// a press opens the first pop-up of its menu under it, and the command chosen there reaches the
// button's parent as one posted WM_SUBMENU_COMMAND. Main thread only.
#pragma once

#include "platform/mfc/Button.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinGdi.h"

// Posted to the parent: wParam the chosen command, lParam 0.
constexpr UINT WM_SUBMENU_COMMAND = WM_USER + 250;

class CSubMenuButton : public CButton {
public:
    CSubMenuButton();

    CString m_strText; // shown; set by the owner
    // The owner attaches a menu (Attach destroys one held before) and translates its items.
    CMenu m_menu;
    UINT m_nFirstCommand = 0;
    UINT m_nLastCommand = 0;

    const CRect& TextRect() const { return m_rcText; }
    const CRect& ArrowRect() const { return m_rcArrow; }
    BOOL IsHover() const { return m_bHover; }
    BOOL IsMenuOpen() const { return m_bMenuOpen; }

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    static constexpr COLORREF kFace = RGB(0x14, 0x1A, 0x20);
    static constexpr COLORREF kFrame = RGB(0x49, 0x5A, 0x69);
    static constexpr COLORREF kHoverFrame = RGB(0x36, 0x8A, 0xD3);

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    CFont m_font;
    CRect m_rcText{0, 0, 0, 0};
    CRect m_rcArrow{0, 0, 0, 0};
    CRect m_rcClient{0, 0, 0, 0};
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    int m_bHover = 0;
    int m_bTracking = 0;
    int m_bMenuOpen = 0;
};
