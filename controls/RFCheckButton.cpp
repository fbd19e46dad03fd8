/*
 * Behaves like a radio button drawn from an image strip. A release inside sets the check before
 * posting the click, so the parent finds it set when it handles the message. Clicking a checked
 * button posts again and leaves it checked.
 */
#include "controls/RFCheckButton.h"

void CRFCheckButton::SetImage(HBITMAP image, CSize imageSize, int stateCount, int horizontal,
                              COLORREF backgroundColor, const CString& text) {
    m_image = image;
    m_imageSize = imageSize;
    m_stateCount = stateCount;
    m_horizontal = horizontal;
    m_backgroundColor = backgroundColor;
    m_text = text;
}

// Repaints but posts no click, so an owner can clear the rest of a group from its click handler.
void CRFCheckButton::SetCheck(BOOL checked) {
    m_checked = checked;
    Invalidate();
}

void CRFCheckButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CMemoryPaint paint(*CDC::FromHandle(dis->hDC), CRect(dis->rcItem));
    paint.dc().FillSolidRect(paint.Rect(), m_backgroundColor);
    const StripImage strip = Strip();
    strip.DrawFrame(paint.dc(), CurrentFrame(), (paint.Width() - strip.FrameWidth()) / 2,
                    (paint.Height() - strip.FrameHeight()) / 2, m_blend);
    paint.Flush();
}

BOOL CRFCheckButton::PreTranslateMessage(MSG* msg) {
    RewriteDoubleClick(msg);
    return CButton::PreTranslateMessage(msg);
}

void CRFCheckButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    MakeOwnerDrawButton(*this);
}

void CRFCheckButton::OnLButtonDown(UINT, CPoint) {
    // A press already under way keeps its capture.
    if (!m_captured) {
        SetCapture();
        m_captured = 1;
        m_pressed = 1;
    }
    Invalidate();
}

void CRFCheckButton::OnLButtonUp(UINT flags, CPoint point) {
    // A release outside leaves the check as it was, so dragging off the button cancels the click.
    if (EndButtonPress(m_captured, m_pressed) && IsInClientArea(*this, point)) {
        m_checked = 1;
        PostButtonClick(*this);
    }
    Invalidate();
    CButton::OnLButtonUp(flags, point);
}

void CRFCheckButton::OnMouseMove(UINT flags, CPoint point) {
    StartHoverTracking(m_hWnd, m_tracking);
    CButton::OnMouseMove(flags, point);
}

void CRFCheckButton::OnMouseHover(UINT, CPoint) {
    m_tracking = 1;
    m_hover = 1;
    Invalidate(FALSE);
}

void CRFCheckButton::OnMouseLeave() {
    m_tracking = 0;
    m_hover = 0;
    Invalidate(FALSE);
}
