/*
 * Paints a library page without flicker and relays size changes to its layout hook. OnPaint runs
 * DrawBackground and then DrawHeader on a memory bitmap before Flush, so a page can override
 * either step. OnSize calls LayoutChildren with the new client area and then updates the window at
 * once.
 */
#include "library/TabPageItemBaseWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"

// The header height is scaled once, here, and stays the same for the life of the page.
CTabPageItemBaseWnd::CTabPageItemBaseWnd()
    : m_titleFont(CUITheme::FontTahoma15), m_headerHeight(CDpiScale::ScaleYByStep(34)) {}

void CTabPageItemBaseWnd::LayoutChildren(const RECT&) {}

void CTabPageItemBaseWnd::DrawBackground(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor039());
}

void CTabPageItemBaseWnd::DrawHeader(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const int h = m_headerHeight;
    dc->FillSolidRect(CRect(client.left, client.top, client.right, h), CUITheme::GetColor041());
    // This fill covers the body that DrawBackground has just painted, so the visible body colour
    // is set here.
    dc->FillSolidRect(CRect(client.left, h, client.right, client.bottom), CUITheme::GetColor040());
    const int t = CDpiScale::ScaleYByStep(1);
    // The line lies inside the band: with h = 34 and t = 1 it is row 33.
    dc->FillSolidRect(CRect(client.left, h - t, client.right, h), CUITheme::GetColor027());
    CString title;
    // Read at each paint, so a changed window text shows at the next repaint.
    GetWindowText(title);
    CFont* oldFont = m_titleFont ? dc->SelectObject(m_titleFont) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(CUITheme::GetColor036());
    CRect band(client.left, client.top, client.right, h);
    dc->DrawText(title, &band,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (oldFont)
        dc->SelectObject(oldFont);
}

BOOL CTabPageItemBaseWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CTabPageItemBaseWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    LayoutChildren(client);
    UpdateWindow();
}

void CTabPageItemBaseWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    DrawBackground(&paint.dc());
    DrawHeader(&paint.dc());
    paint.Flush();
}

void CTabPageItemBaseWnd::RedrawNow() {
    Invalidate(TRUE);
    UpdateWindow();
}
