#include "controls/ThemedButton.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "platform/mfc/DC.h"

void CThemedButton::SetTheme(int theme) {
    m_theme = theme;
    Invalidate();
}

bool CThemedButton::IsCheckBox() const {
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || IsRadioButton();
}

bool CThemedButton::IsRadioButton() const {
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

BOOL CThemedButton::OnEraseBkgnd(CDC* dc) {
    return m_theme == kDarkTheme ? TRUE : CButton::OnEraseBkgnd(dc);
}

void CThemedButton::OnPaint() {
    if (m_theme != kDarkTheme) {
        CButton::OnPaint();
        return;
    }
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    const CRect rc = paint.Rect();
    const bool enabled = IsWindowEnabled();
    const bool pushed = (GetState() & BST_PUSHED) != 0;
    CString text;
    GetWindowText(text);
    const DWORD style = GetStyle();
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(enabled ? kText : kDisabledText);
    UINT wrap = (style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);

    if (IsCheckBox()) {
        // A check box sits on its dialog: only its square is drawn in the button face.
        PaintParentBackground(*this, dc);
        const int box = CDpiScale::ScaleX(13);
        const CRect square(0, (rc.Height() - box) / 2, box, (rc.Height() - box) / 2 + box);
        const COLORREF edge = m_hot && enabled ? kHotBorder : kBorder;
        CRect mark = square;
        mark.DeflateRect(CDpiScale::ScaleX(3), CDpiScale::ScaleX(3));
        if (IsRadioButton()) {
            // A radio button's box and mark are round.
            CPen pen(PS_SOLID, 1, edge);
            CBrush face(kFace);
            CPen* oldPen = dc.SelectObject(&pen);
            CBrush* oldBrush = dc.SelectObject(&face);
            dc.Ellipse(&square);
            if (IsChecked()) {
                const COLORREF dot = enabled ? kCheckMark : kDisabledText;
                CPen dotPen(PS_SOLID, 1, dot);
                CBrush dotBrush(dot);
                dc.SelectObject(&dotPen);
                dc.SelectObject(&dotBrush);
                dc.Ellipse(&mark);
                // Deselected before they go: a DC must never hold a deleted pen or brush.
                dc.SelectObject(&pen);
                dc.SelectObject(&face);
            }
            dc.SelectObject(oldPen);
            dc.SelectObject(oldBrush);
        } else {
            dc.FillSolidRect(&square, kFace);
            CBrush border(edge);
            dc.FrameRect(&square, &border);
            if (IsChecked())
                dc.FillSolidRect(&mark, enabled ? kCheckMark : kDisabledText);
        }
        CRect label(box + CDpiScale::ScaleX(5), 0, rc.right, rc.bottom);
        if (style & BS_MULTILINE) {
            CRect measure = label;
            dc.DrawText(text, &measure, DT_WORDBREAK | DT_CALCRECT);
            label.top = (rc.Height() - measure.Height()) / 2;
        }
        dc.DrawText(text, &label, wrap | DT_LEFT);
    } else {
        dc.FillSolidRect(rc, pushed ? kPressedFace : kFace);
        CBrush border(m_hot && enabled ? kHotBorder : kBorder);
        dc.FrameRect(&rc, &border);
        CRect label = rc;
        if (style & BS_MULTILINE) {
            CRect measure = rc;
            dc.DrawText(text, &measure, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
            label.top = (rc.Height() - measure.Height()) / 2;
        }
        dc.DrawText(text, &label, wrap | DT_CENTER);
    }
    if (old)
        dc.SelectObject(old);
    paint.Flush();
}

void CThemedButton::OnMouseMove(UINT flags, CPoint point) {
    if (!m_tracking) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        m_tracking = ::TrackMouseEvent(&tme);
        m_hot = 1;
        Invalidate(FALSE);
    }
    CButton::OnMouseMove(flags, point);
}

void CThemedButton::OnMouseLeave() {
    m_tracking = 0;
    m_hot = 0;
    Invalidate(FALSE);
    CButton::OnMouseLeave();
}
