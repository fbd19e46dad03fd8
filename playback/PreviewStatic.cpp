/*
 * Paints one line of text in the control's own colours and font, and draws only the background
 * when the text is empty or the alignment switches conflict. Setters and public fields only store
 * values, so a change shows at the next repaint, which Refresh forces.
 */
#include "playback/PreviewStatic.h"

#include "controls/OwnerDraw.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"

void CPreviewStatic::Refresh() {
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

int CPreviewStatic::AlignmentFormat() const {
    if (m_alignCenter && !m_alignLeft && !m_alignRight)
        return DT_CENTER;
    if (!m_alignCenter && m_alignLeft && !m_alignRight)
        return DT_LEFT;
    if (!m_alignCenter && !m_alignLeft && m_alignRight)
        return DT_RIGHT;
    // None or several switches are on. DT_LEFT is itself 0, so "no text" needs a negative value.
    return -1;
}

void CPreviewStatic::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    CRect rc = paint.Rect();
    dc.FillSolidRect(rc, m_backgroundColor);
    const int alignment = AlignmentFormat();
    if (alignment >= 0 && !m_text.IsEmpty()) {
        CFont* previous = m_font ? dc.SelectObject(m_font) : nullptr;
        dc.SetTextColor(m_textColor);
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(m_text, &rc,
                    UINT(alignment) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (previous)
            dc.SelectObject(previous);
    }
    paint.Flush();
}
