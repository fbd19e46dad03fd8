/*
 * Draws a group frame with the caption set into its top line. The caption, alignment and caption
 * flag are read from the window when it is subclassed, and SetCaption can replace the text and
 * colours later. Each paint measures the caption, works out the line's height and the gap's two
 * ends, stores them for the getters, then strokes the frame and writes the text.
 */
#include "controls/RFGroupBox.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "platform/mfc/DC.h"

CRFGroupBox::CRFGroupBox() : m_penWidth(CDpiScale::ScaleX(1)) {
    m_font.CreateFont(CDpiScale::ScaleX(15), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                      OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, DEFAULT_PITCH,
                      L"Arial");
}

void CRFGroupBox::SetCaption(const CString& caption, COLORREF frameColor, COLORREF textColor) {
    m_caption = caption;
    m_frameColor = frameColor;
    m_textColor = textColor;
    SetWindowText(caption);
}

void CRFGroupBox::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    GetWindowText(m_caption);
    // BS_CENTER is the bits of BS_LEFT and BS_RIGHT together, so it serves as the mask for all
    // three alignments.
    switch (GetStyle() & BS_CENTER) {
    case BS_RIGHT:
        m_alignment = BS_RIGHT;
        break;
    case BS_CENTER:
        m_alignment = BS_CENTER;
        break;
    default:
        m_alignment = BS_LEFT;
    }
    m_noCaption = (GetExStyle() & (0x40 | 0x80)) ? 1 : 0;
}

void CRFGroupBox::OnPaint() {
    CPaintDC dc(this);
    const int saved = dc.SaveDC();
    GetClientRect(&m_clientRect);
    CString text;
    text.Format(L"  %s  ", m_caption.GetString());

    // Measured before m_font is selected: the line's height follows the device context's own font,
    // the gap's width follows the caption font. With h0 = 16 and a scaled pixel of 1, y is rc.top
    // + 7.
    const int h0 = dc.GetTextExtent(text).cy;
    CFont* oldFont = dc.SelectObject(&m_font);
    const CSize size = dc.GetTextExtent(text);
    const int w = size.cx;
    const int h = size.cy;

    const CRect& rc = m_clientRect;
    const int y = rc.top + h0 / 2 - CDpiScale::ScaleY(1);
    int x = rc.left + m_margin;
    if (m_alignment == BS_RIGHT)
        x = rc.right - m_margin - w;
    else if (m_alignment == BS_CENTER)
        x = (rc.Width() - w) / 2;
    m_lineY = y;
    m_captionLeft = x;
    m_captionRight = x + w;

    LOGBRUSH brush{BS_SOLID, m_frameColor, 0};
    CPen pen;
    pen.CreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE, m_penWidth, &brush);
    CPen* oldPen = dc.SelectObject(&pen);
    const int left = rc.left + 1;
    const int right = rc.right - m_penWidth;
    // Two strokes run outwards from the gap between x and x + w, so no line passes behind the
    // transparent text.
    if (!m_caption.IsEmpty()) {
        dc.MoveTo(x, y);
        dc.LineTo(left, y);
        dc.MoveTo(right, y);
        dc.LineTo(x + w, y);
    } else {
        dc.MoveTo(left, y);
        dc.LineTo(right, y);
    }
    dc.MoveTo(left, y);
    dc.LineTo(left, rc.bottom);
    dc.MoveTo(right, y);
    dc.LineTo(right, rc.bottom);
    dc.MoveTo(left, rc.bottom);
    dc.LineTo(right, rc.bottom);

    if (!m_noCaption) {
        const COLORREF oldColor = dc.SetTextColor(m_textColor);
        dc.SetBkMode(TRANSPARENT);
        if (IsWindowEnabled()) {
            // With m_textRectOffset at 0 the box has no height; DT_VCENTER then centres the text
            // on the line itself and DT_NOCLIP lets it show outside the box.
            CRect box(x, y - m_textRectOffset, x + w, y);
            dc.DrawText(text, &box, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
        } else {
            dc.DrawState(CPoint(x, y - h / 2), CSize(w, h), text, DST_PREFIXTEXT | DSS_DISABLED);
        }
        dc.SetTextColor(oldColor);
    }
    // The pen is destroyed before dc when the function ends, so it must be out of the device
    // context by then.
    dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
    dc.RestoreDC(saved);
}

BOOL CRFGroupBox::OnEraseBkgnd(CDC* dc) {
    PaintParentBackground(*this, *dc);
    return TRUE;
}

HBRUSH CRFGroupBox::CtlColor(CDC*, UINT) {
    if (CWnd* parent = GetParent())
        parent->Invalidate();
    return nullptr;
}
