/*
 * Paints and runs a two-state button that draws itself. The mouse handlers change state flags and
 * invalidate; DrawItem then turns the flags into a frame, a background and a text colour and
 * paints through a memory buffer. The checked flag flips on the press and the click is reported on
 * the release, so whoever handles the click already reads the new value.
 */
#include "controls/CheckButton.h"

#include "controls/DpiScale.h"

CCheckButton::~CCheckButton() {
    delete m_font;
}

void CCheckButton::SetImage(HBITMAP image, CSize imageSize, int stateCount, int horizontal,
                            COLORREF frameColor, const CString& text, int textAlignment) {
    // Keeps the bare handle: the destructor frees only the font, so the bitmap must outlive the
    // button's last paint. Like the other setters, this invalidates nothing, so a change shows at
    // the next repaint.
    m_image = image;
    m_imageSize = imageSize;
    m_stateCount = stateCount;
    m_horizontal = horizontal;
    m_frameColor = frameColor;
    m_text = text;
    m_textAlignment = textAlignment;
}

void CCheckButton::SetColors(COLORREF background, COLORREF disabledBackground,
                             COLORREF hoverBackground, COLORREF pressedBackground,
                             COLORREF pressedTextColor) {
    m_backgroundColor = background;
    m_disabledBackgroundColor = disabledBackground;
    m_hoverBackgroundColor = hoverBackground;
    m_pressedBackgroundColor = pressedBackground;
    m_checkedBackgroundColor = pressedBackground;
    m_pressedTextColor = pressedTextColor;
}

void CCheckButton::SetTextColors(COLORREF normal, COLORREF disabled, COLORREF hover,
                                 COLORREF checked) {
    m_textColor = normal;
    m_disabledTextColor = disabled;
    m_hoverTextColor = hover;
    m_checkedTextColor = checked;
}

void CCheckButton::SetTextFont(int weight, int height) {
    // The old font can go at once because DrawItem selects it only for the length of one paint.
    delete m_font;
    m_font = new CFont;
    m_font->CreateFont(CDpiScale::ScaleX(height), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY,
                       DEFAULT_PITCH, L"Tahoma");
}

// Checked wins over the disabled look. A strip with too few frames falls back to the normal one:
// with two frames, checked asks for frame 2, which is out of range, and frame 0 is drawn.
int CCheckButton::CurrentFrame() const {
    const int frame = m_checked ? 2 : !m_enabledLook ? 1 : 0;
    return frame < m_stateCount ? frame : 0;
}

// Checked returns first; after that the later test wins, so pressed beats hover and hover beats
// the disabled look.
COLORREF CCheckButton::CurrentBackground() const {
    if (m_checked)
        return m_checkedBackgroundColor;
    COLORREF color = m_backgroundColor;
    if (!m_enabledLook)
        color = m_disabledBackgroundColor;
    if (m_hover)
        color = m_hoverBackgroundColor;
    if (m_pressed)
        color = m_pressedBackgroundColor;
    return color;
}

// Follows the order of CurrentBackground, so text and background match. The pressed colour comes
// from SetColors, the other four from SetTextColors.
COLORREF CCheckButton::CurrentTextColor() const {
    if (m_checked)
        return m_checkedTextColor;
    COLORREF color = m_textColor;
    if (!m_enabledLook)
        color = m_disabledTextColor;
    if (m_hover)
        color = m_hoverTextColor;
    if (m_pressed)
        color = m_pressedTextColor;
    return color;
}

void CCheckButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CMemoryPaint paint(*CDC::FromHandle(dis->hDC), CRect(dis->rcItem));
    CDC& dc = paint.dc();
    const int w = paint.Width();
    const int h = paint.Height();
    dc.FillSolidRect(paint.Rect(), CurrentBackground());

    CFont* old = m_font ? dc.SelectObject(m_font) : nullptr;
    CSize textSize(0, 0);
    if (!m_text.IsEmpty() && m_font)
        textSize = dc.GetTextExtent(m_text);

    const StripImage strip = Strip();
    // Alignment 1 puts the image at the left edge, other values centre it. In a width of 100, a
    // 20-wide frame starts at 40 and the text at 60 plus the gap; the text rectangle ends at the
    // button's edge, where an ellipsis cuts it.
    const int imageX = m_textAlignment == 1 ? 0 : (w - strip.FrameWidth()) / 2;
    strip.DrawFrame(dc, CurrentFrame(), imageX, (h - strip.FrameHeight()) / 2, m_blend);

    if (!m_text.IsEmpty()) {
        if (!m_font)
            textSize = dc.GetTextExtent(m_text);
        const int left = imageX + strip.FrameWidth() + m_textGap;
        CRect rc(left, (h - textSize.cy) / 2, w, (h - textSize.cy) / 2 + textSize.cy);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(CurrentTextColor());
        dc.DrawText(m_text, &rc, kTextFormat);
    }
    if (old)
        dc.SelectObject(old);

    if (m_pressed || m_checked || m_hover) {
        const int x1 = CDpiScale::ScaleXByStep(1);
        const int y1 = CDpiScale::ScaleYByStep(1);
        dc.FillSolidRect(0, 0, w - x1, 1, m_frameColor);
        dc.FillSolidRect(w - x1, 0, 1, h - y1, m_frameColor);
        dc.FillSolidRect(0, h - y1, w, 1, m_frameColor);
        dc.FillSolidRect(0, y1, x1, h - CDpiScale::ScaleYByStep(2), m_frameColor);
    }
    paint.Flush();
}

BOOL CCheckButton::PreTranslateMessage(MSG* msg) {
    RewriteDoubleClick(msg);
    return CButton::PreTranslateMessage(msg);
}

void CCheckButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    // Windows asks only owner-draw buttons to paint through DrawItem.
    MakeOwnerDrawButton(*this);
}

void CCheckButton::OnLButtonDown(UINT, CPoint) {
    SetFocus();
    // While the capture is held, a further press message neither flips the check nor captures
    // again.
    if (!m_captured) {
        SetCapture();
        m_captured = 1;
        m_pressed = 1;
        m_checked = !m_checked;
    }
    Invalidate();
}

void CCheckButton::OnLButtonUp(UINT flags, CPoint point) {
    // The release point is not tested here, so letting go outside the button counts too.
    if (EndButtonPress(m_captured, m_pressed))
        PostButtonClick(*this);
    Invalidate();
    CButton::OnLButtonUp(flags, point);
}

void CCheckButton::OnMouseMove(UINT flags, CPoint point) {
    StartHoverTracking(m_hWnd, m_tracking);
    CButton::OnMouseMove(flags, point);
}

void CCheckButton::OnMouseHover(UINT, CPoint) {
    // The hover look starts with the hover message, not with the first move; UpdateWindow paints
    // it without waiting for the message queue to empty.
    m_tracking = 1;
    m_hover = 1;
    Invalidate();
    UpdateWindow();
}

void CCheckButton::OnMouseLeave() {
    m_tracking = 0;
    m_hover = 0;
    Invalidate();
    UpdateWindow();
}
