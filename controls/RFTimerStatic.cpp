/*
 * Paints the stored text centred on one line through an off-screen buffer, and answers colour
 * requests with the same font and text colour.
 */
#include "controls/RFTimerStatic.h"

#include "controls/OwnerDraw.h"

void CRFTimerStatic::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    CRect rc = paint.Rect();
    dc.FillSolidRect(rc, m_backgroundColor);
    // Without a font the text uses the one already in the DC, and nothing is restored later.
    CFont* old = m_font ? dc.SelectObject(m_font) : nullptr;
    dc.SetTextColor(m_textColor);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_text, &rc,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (old)
        dc.SelectObject(old);
    paint.Flush();
}

HBRUSH CRFTimerStatic::CtlColor(CDC* dc, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetTextColor(m_textColor);
        if (m_font)
            dc->SelectObject(m_font);
        dc->SetBkMode(TRANSPARENT);
    }
    // The hollow brush leaves the background unpainted.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}
