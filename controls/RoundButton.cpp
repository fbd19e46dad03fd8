/*
 * Draws a push or toggle button from a strip of state frames with text on top. The mouse handlers
 * and setters change the checked, pressed, hover and enabled flags and invalidate; DrawItem then
 * paints the frame CurrentFrame derives from them. A click starts with the capture in
 * OnLButtonDown and is posted by OnLButtonUp when the release lies inside the button.
 */
#include "controls/RoundButton.h"

#include "controls/DpiScale.h"

CRoundButton::~CRoundButton() {
    delete m_font;
}

void CRoundButton::SetImage(BOOL toggle, HBITMAP image, CSize imageSize, int stateCount,
                            int horizontal, COLORREF backgroundColor, const CString& text,
                            int textAlignment) {
    m_isToggle = toggle;
    m_image = image;
    m_imageSize = imageSize;
    m_stateCount = stateCount;
    m_horizontal = horizontal;
    m_backgroundColor = backgroundColor;
    m_text = text;
    m_textAlignment = textAlignment;
}

// The button owns this font and replaces it on each call. Until the first call DrawText draws
// nothing.
void CRoundButton::SetTextFont(int weight, int height) {
    delete m_font;
    m_font = new CFont;
    m_font->CreateFont(CDpiScale::ScaleX(height), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY,
                       DEFAULT_PITCH, L"Tahoma");
}

void CRoundButton::SetCheck(BOOL checked) {
    m_checked = checked;
    Invalidate(FALSE);
    UpdateWindow();
}

// Only the look changes: the window stays enabled, and PreTranslateMessage drops the presses and
// releases instead.
void CRoundButton::SetEnabledLook(BOOL enabledLook) {
    if (m_enabledLook == enabledLook)
        return;
    m_enabledLook = enabledLook;
    Invalidate(FALSE);
    UpdateWindow();
}

int CRoundButton::CurrentFrame() const {
    int frame = 2;
    if (m_enabledLook)
        frame = (m_checked || m_pressed) ? 3 : m_hover ? 1 : 0;
    // A strip too short for the wanted frame falls back to frame 0: with three frames, a checked
    // button asks for 3 and gets 0.
    return frame < m_stateCount ? frame : 0;
}

void CRoundButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* target = CDC::FromHandle(dis->hDC);
    CMemoryPaint paint(*target, CRect(dis->rcItem));
    paint.dc().FillSolidRect(paint.Rect(), m_backgroundColor);
    const StripImage strip = Strip();
    strip.DrawFrame(paint.dc(), CurrentFrame(), (paint.Width() - strip.FrameWidth()) / 2,
                    (paint.Height() - strip.FrameHeight()) / 2, m_blend);
    DrawText(&paint.dc(), strip.FrameWidth(), strip.FrameHeight());
    paint.Flush();
}

void CRoundButton::DrawText(CDC* dc, int frameWidth, int frameHeight) {
    if (m_text.IsEmpty() || !m_font)
        return;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    CRect rc(0, 0, frameWidth, frameHeight);
    // 0 and 2 centre the text, 1 leaves it at the left, and 3 ends it 20 scaled pixels before the
    // right edge; any other value draws none.
    switch (m_textAlignment) {
    case 0:
    case 2:
        format |= DT_CENTER;
        break;
    case 1:
        break;
    case 3:
        format |= DT_RIGHT;
        rc.right -= CDpiScale::ScaleX(20);
        break;
    default:
        return;
    }
    CFont* old = dc->SelectObject(m_font);
    dc->SetTextColor(m_enabledLook ? m_textColor : m_disabledTextColor);
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(m_text, &rc, format);
    dc->SelectObject(old);
}

BOOL CRoundButton::PreTranslateMessage(MSG* msg) {
    // Runs first so that the tests below see the message as this call leaves it.
    RewriteDoubleClick(msg);
    if (msg->message == WM_LBUTTONDOWN)
        SetFocus();
    if (!m_enabledLook && (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP))
        return TRUE;
    return CButton::PreTranslateMessage(msg);
}

void CRoundButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    MakeOwnerDrawButton(*this);
}

void CRoundButton::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_captured) {
        SetCapture();
        m_captured = 1;
        m_pressed = 1;
        // A toggle flips at the press, so a parent handling the later click finds the new state.
        // The m_captured test keeps a repeated press from flipping it back.
        if (m_isToggle)
            m_checked = !m_checked;
    }
    Invalidate(FALSE);
    CButton::OnLButtonDown(flags, point);
}

void CRoundButton::OnLButtonUp(UINT flags, CPoint point) {
    // EndButtonPress stands first so that it also runs for a release outside the button.
    if (EndButtonPress(m_captured, m_pressed) && IsInClientArea(*this, point))
        PostButtonClick(*this);
    Invalidate(FALSE);
    CButton::OnLButtonUp(flags, point);
}

void CRoundButton::OnMouseMove(UINT flags, CPoint point) {
    StartHoverTracking(m_hWnd, m_tracking);
    CButton::OnMouseMove(flags, point);
}

// Windows sends this only after the pointer has rested for the hover time, so the hover frame does
// not appear at the first move.
void CRoundButton::OnMouseHover(UINT, CPoint) {
    m_tracking = 1;
    m_hover = 1;
    Invalidate(FALSE);
    UpdateWindow();
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_ROUNDBUTTON_HOVER, reinterpret_cast<WPARAM>(this), 0);
}

void CRoundButton::OnMouseLeave() {
    // Leave tracking ends with this message; clearing the flag lets the next move start it again.
    m_tracking = 0;
    m_hover = 0;
    Invalidate();
    UpdateWindow();
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_ROUNDBUTTON_LEAVE, 0, 0);
}
