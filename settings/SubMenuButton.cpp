/*
 * Draws a flat drop-down button and opens its menu. OnSize works out the text and arrow rectangles
 * that DrawItem relies on, so nothing is painted before a size message with a real area. The
 * button is itself the menu's owner: the chosen command comes to its WindowProc, which passes it
 * on to the parent. Hover and menu state live in plain flags.
 */
#include "settings/SubMenuButton.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/ThemeImage.h"
#include "controls/ThemedPopupMenu.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"

CSubMenuButton::CSubMenuButton() {
    m_font.CreateFont(CDpiScale::ScaleX(14), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                      OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, DEFAULT_PITCH,
                      L"Tahoma");
}

void CSubMenuButton::OnSize(UINT type, int cx, int cy) {
    CButton::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // An empty client area keeps the earlier rectangles.
    if (client.IsRectEmpty())
        return;
    m_rcClient = client;
    const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
    // At least 1, so a strip that reports no states does not divide by zero.
    const int frames = arrow.stateCount > 0 ? arrow.stateCount : 1;
    const int frameWidth = arrow.horizontal ? arrow.size.cx / frames : arrow.size.cx;
    const int frameHeight = arrow.horizontal ? arrow.size.cy : arrow.size.cy / frames;
    const int centre = client.top + client.Height() / 2;
    // With a 16 by 16 frame and a client area of 120 by 24 at 100% scale, the centre is 12, the
    // arrow takes 104 to 120 across and 4 to 20 down, and the text runs from 4 to 104.
    m_rcArrow = CRect(client.Width() - frameWidth, centre - frameHeight / 2, client.right,
                      centre + frameHeight / 2);
    m_rcText = client;
    m_rcText.left += CDpiScale::ScaleX(4);
    m_rcText.right = m_rcArrow.left;
}

void CSubMenuButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    if (m_rcClient.IsRectEmpty() || m_rcArrow.IsRectEmpty() || m_rcText.IsRectEmpty())
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&m_rcClient, kFace);
    // One thickness serves all four edges, so the frame stays even when the two axes scale
    // differently.
    const int t = CDpiScale::ScaleY(1);
    const COLORREF frame = m_bHover ? kHoverFrame : kFrame;
    const CRect& c = m_rcClient;
    dc->FillSolidRect(c.left, c.top, c.Width(), t, frame);
    dc->FillSolidRect(c.left, c.bottom - t, c.Width(), t, frame);
    dc->FillSolidRect(c.left, c.top, t, c.Height(), frame);
    dc->FillSolidRect(c.right - t, c.top, t, c.Height(), frame);

    const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
    const int index = m_bHover ? 1 : 2;
    const CRect source(index * m_rcArrow.Width(), 0, (index + 1) * m_rcArrow.Width(),
                       m_rcArrow.Height());
    arrow.DrawPart(*dc, m_rcArrow, source, m_blend);

    CFont* previous = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(CUITheme::GetColor013());
    CRect text = m_rcText;
    dc->DrawText(m_strText, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The device context belongs to the caller, so its own font is put back.
    dc->SelectObject(previous);
}

void CSubMenuButton::OnMouseMove(UINT flags, CPoint point) {
    // Only the first move after entering asks for the leave message and repaints; further moves go
    // straight to the base class.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        ::TrackMouseEvent(&track);
        m_bTracking = 1;
        m_bHover = 1;
        Invalidate();
        UpdateWindow();
    }
    CButton::OnMouseMove(flags, point);
}

void CSubMenuButton::OnMouseLeave() {
    m_bTracking = 0;
    m_bHover = 0;
    Invalidate();
    UpdateWindow();
}

// A press while the open flag is set only clears it. The base class is not called, so the press
// starts none of its own click handling.
void CSubMenuButton::OnLButtonDown(UINT, CPoint) {
    if (m_bMenuOpen) {
        m_bMenuOpen = 0;
        return;
    }
    m_bMenuOpen = 1;
    CMenu* popup = m_menu.GetSubMenu(0);
    if (!popup)
        return;
    CRect window;
    GetWindowRect(&window);
    CThemedPopupMenu::TrackPopup(popup->GetSafeHmenu(), TPM_RIGHTBUTTON, window.left, window.bottom,
                                 this);
}

LRESULT CSubMenuButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Sent through WindowProc again as a press, so a fast second click behaves like a single one.
    if (message == WM_LBUTTONDBLCLK)
        return WindowProc(WM_LBUTTONDOWN, wParam, lParam);
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam);
        // Only ids in the owner's command range, both ends included, are passed on. The message is
        // posted, so the menu's handling is over before the parent acts.
        if (id >= m_nFirstCommand && id <= m_nLastCommand) {
            m_bMenuOpen = 0;
            if (CWnd* parent = GetParent())
                parent->PostMessage(WM_SUBMENU_COMMAND, id, 0);
            return 0;
        }
        return DefWindowProc(message, wParam, lParam);
    }
    return CButton::WindowProc(message, wParam, lParam);
}
