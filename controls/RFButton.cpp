/*
 * Paints a button from its hover, check and press flags and posts hover, leave and click messages.
 * The mouse handlers change the flags and invalidate; the paint then asks CurrentFill for the
 * colour and CurrentFrame for the strip image. Capture taken at the press brings the release here
 * even from outside the button, where its position decides whether it was a click.
 */
#include "controls/RFButton.h"

// Only the bitmap handle is stored and nothing here deletes it, so the caller must keep it valid
// while the button can paint. No repaint is requested.
void CRFButton::SetImage(HBITMAP image, CSize imageSize, int stateCount, int horizontal,
                         COLORREF backgroundColor, COLORREF hoverColor, COLORREF pressedColor,
                         COLORREF checkedColor, COLORREF frameColor, const CString& text) {
    m_image = image;
    m_imageSize = imageSize;
    m_stateCount = stateCount;
    m_horizontal = horizontal;
    m_backgroundColor = backgroundColor;
    m_hoverColor = hoverColor;
    m_pressedColor = pressedColor;
    m_checkedColor = checkedColor;
    m_frameColor = frameColor;
    m_text = text;
}

void CRFButton::SetEnabledLook(BOOL enabledLook) {
    m_enabledLook = enabledLook;
    Invalidate(FALSE);
}

int CRFButton::CurrentFrame() const {
    const int frame = m_enabledLook ? 0 : 1;
    // A strip with one image has no frame 1, so frame 0 serves both looks.
    return frame < m_stateCount ? frame : 0;
}

COLORREF CRFButton::CurrentFill(bool* framed) const {
    COLORREF fill = m_backgroundColor;
    bool frame = false;
    if (m_enabledLook) {
        // Later tests win: pressed over checked over hover. Without the enabled look, the flags
        // change neither fill nor frame.
        if (m_hover)
            fill = m_hoverColor;
        if (m_checked)
            fill = m_checkedColor;
        if (m_pressed)
            fill = m_pressedColor;
        frame = m_hover || m_checked || m_pressed;
    }
    if (framed)
        *framed = frame;
    return fill;
}

void CRFButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CMemoryPaint paint(*CDC::FromHandle(dis->hDC), CRect(dis->rcItem));
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), m_backgroundColor);
    bool framed = false;
    const COLORREF fill = CurrentFill(&framed);
    if (framed) {
        CPen pen(PS_SOLID, 1, m_frameColor);
        CBrush brush(fill);
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(paint.Rect());
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    const StripImage strip = Strip();
    strip.DrawFrame(dc, CurrentFrame(), (paint.Width() - strip.FrameWidth()) / 2,
                    (paint.Height() - strip.FrameHeight()) / 2, m_blend);
    paint.Flush();
}

BOOL CRFButton::PreTranslateMessage(MSG* msg) {
    // Runs first because the tests below read the message it may have changed.
    RewriteDoubleClick(msg);
    if (msg->message == WM_LBUTTONDOWN)
        SetFocus();
    // The focus has already been taken above, so a press without the enabled look still moves it
    // although the click is dropped.
    if (!m_enabledLook && (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP))
        return TRUE;
    return CButton::PreTranslateMessage(msg);
}

int CRFButton::OnCreate(LPCREATESTRUCT cs) {
    m_enabledLook = 1;
    return CButton::OnCreate(cs);
}

void CRFButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    MakeOwnerDrawButton(*this);
}

void CRFButton::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_captured) {
        SetCapture();
        m_captured = 1;
        m_pressed = 1;
    }
    Invalidate(FALSE);
    CButton::OnLButtonDown(flags, point);
}

void CRFButton::OnLButtonUp(UINT flags, CPoint point) {
    if (EndButtonPress(m_captured, m_pressed) && IsInClientArea(*this, point))
        PostButtonClick(*this);
    Invalidate(FALSE);
    CButton::OnLButtonUp(flags, point);
}

void CRFButton::OnMouseMove(UINT flags, CPoint point) {
    StartHoverTracking(m_hWnd, m_tracking);
    CButton::OnMouseMove(flags, point);
}

void CRFButton::OnMouseHover(UINT, CPoint) {
    m_tracking = 1;
    m_hover = 1;
    Invalidate(FALSE);
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_RFBUTTON_HOVER, reinterpret_cast<WPARAM>(this), 0);
}

void CRFButton::OnMouseLeave() {
    m_tracking = 0;
    m_hover = 0;
    Invalidate();
    UpdateWindow();
    // Unlike the hover post, this carries no address, so the parent cannot tell from it which
    // button was left.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_RFBUTTON_LEAVE, 0, 0);
}
