/*
 * Draws a label in DrawItem: background and text go into an off-screen buffer that is copied to
 * the screen, and a link's focus frame follows on the screen itself. TextFormat chooses the layout
 * from the alignment and ellipsis flags, and the virtual DrawText applies it. The hover colour
 * depends on the flag set through SetHover; the mouse handlers change only the cursor, while the
 * focus handlers keep m_hasFocus and ask for a repaint.
 */
#include "controls/RFStatic.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"

void CRFStatic::SetText(const CString& text) {
    m_text = text;
    SetWindowText(text);
    Invalidate();
}

// Black is RGB(0, 0, 0), which is zero, so passing it changes nothing.
void CRFStatic::SetTextColors(COLORREF textColor, COLORREF hoverTextColor) {
    if (textColor)
        m_textColor = textColor;
    if (hoverTextColor)
        m_hoverTextColor = hoverTextColor;
    Invalidate();
}

void CRFStatic::EnableStyleFlag(BOOL repaint) {
    m_styleFlag = 1;
    if (repaint)
        Invalidate();
}

// An alignment flag switches the ellipsis off: path ellipsis with centring gives the centred
// format. Path ellipsis goes before end ellipsis. Only the last format wraps, as DT_SINGLELINE
// overrules DT_WORDBREAK in the others; its DT_EDITCONTROL leaves out a last line that is only
// partly visible.
UINT CRFStatic::TextFormat() const {
    const bool aligned = m_centered || m_leftAligned || m_rightAligned;
    if (m_pathEllipsis && !aligned)
        return DT_WORDBREAK | DT_SINGLELINE | DT_PATH_ELLIPSIS;
    if (m_endEllipsis && !aligned)
        return DT_WORDBREAK | DT_SINGLELINE | DT_END_ELLIPSIS;
    if (m_centered)
        return DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_SINGLELINE;
    if (m_leftAligned)
        return DT_VCENTER | DT_WORDBREAK | DT_SINGLELINE;
    if (m_rightAligned)
        return DT_RIGHT | DT_VCENTER | DT_WORDBREAK | DT_SINGLELINE;
    return DT_WORDBREAK | DT_EDITCONTROL;
}

bool CRFStatic::StretchesBackground(int itemWidth, int itemHeight, int sourceWidth,
                                    int sourceHeight, BOOL stretchOnlyWhenNarrower) {
    // This rule ignores the height: a source of 100 x 20 for an item of 100 x 30 is copied, while
    // the other rule stretches it.
    if (stretchOnlyWhenNarrower)
        return sourceWidth < itemWidth;
    return !(itemWidth == sourceWidth && itemHeight == sourceHeight);
}

void CRFStatic::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* screen = CDC::FromHandle(dis->hDC);
    const CRect item(dis->rcItem);
    {
        CMemoryPaint paint(*screen, item);
        CDC& dc = paint.dc();
        const CRect rc = paint.Rect();
        if (m_backgroundDC) {
            const CRect& src = m_backgroundSourceRect;
            if (StretchesBackground(rc.Width(), rc.Height(), src.Width(), src.Height(),
                                    m_stretchOnlyWhenNarrower))
                dc.StretchBlt(0, 0, rc.Width(), rc.Height(), m_backgroundDC, src.left, src.top,
                              src.Width(), src.Height(), SRCCOPY);
            else
                dc.BitBlt(0, 0, rc.Width(), rc.Height(), m_backgroundDC, src.left, src.top,
                          SRCCOPY);
        } else {
            dc.FillSolidRect(rc, m_backgroundColor);
        }
        if (!m_text.IsEmpty())
            DrawText(&dc, m_text, rc, m_hover);
        paint.Flush();
    }
    // The frame comes after the flush, which would otherwise paint over it.
    if (m_handCursor && m_hasFocus) {
        CRect focus = item;
        focus.DeflateRect(2, 2);
        screen->DrawFocusRect(&focus);
    }
}

void CRFStatic::DrawText(CDC* dc, const CString& text, CRect rect, BOOL hover) {
    dc->SetBkMode(TRANSPARENT);
    // Declared outside the if so that it lives until the old font is selected back; a font must
    // not be destroyed while a DC holds it.
    CFont fallback;
    CFont* font = m_font;
    if (!font) {
        fallback.CreateFont(CDpiScale::ScaleX(14), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            ANSI_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY,
                            DEFAULT_PITCH, L"Arial");
        font = &fallback;
    }
    CFont* old = dc->SelectObject(font);
    dc->SetTextColor(hover ? m_hoverTextColor : m_textColor);
    dc->DrawText(text, &rect, TextFormat());
    dc->SelectObject(old);
}

void CRFStatic::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    // The owner-draw type replaces the type bits; or-ing it onto SS_RIGHT would make a frame.
    ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
}

void CRFStatic::OnMouseMove(UINT flags, CPoint point) {
    if (m_handCursor)
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    CStatic::OnMouseMove(flags, point);
}

void CRFStatic::OnLButtonDown(UINT flags, CPoint point) {
    if (m_handCursor)
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    CStatic::OnLButtonDown(flags, point);
}

void CRFStatic::OnMouseLeave() {
    if (m_handCursor)
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    CStatic::OnMouseLeave();
}

void CRFStatic::OnLButtonUp(UINT flags, CPoint point) {
    if (m_handCursor)
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    CStatic::OnLButtonUp(flags, point);
}

void CRFStatic::OnSetFocus(CWnd* oldWnd) {
    CStatic::OnSetFocus(oldWnd);
    if (!m_hasFocus) {
        SetFocus();
        m_hasFocus = 1;
        // The repaint makes DrawItem add the focus frame; no erase is needed because DrawItem
        // covers the whole item.
        Invalidate(FALSE);
    }
}

void CRFStatic::OnKillFocus(CWnd* newWnd) {
    CStatic::OnKillFocus(newWnd);
    if (m_hasFocus) {
        m_hasFocus = 0;
        Invalidate(FALSE);
    }
}
