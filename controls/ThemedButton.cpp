/*
 * Paints a push button, check box or radio button itself when the theme is kDarkTheme, and hands
 * painting and erasing back to CButton for any other theme. The setters store state and
 * invalidate; OnPaint then reads that state together with the style, the enabled flag and the
 * pushed bit. The first mouse move after entry sets m_hot and m_tracking and shows the tip;
 * WM_MOUSELEAVE clears both flags and hides it. The tip's window goes in OnDestroy, while the icon
 * stays owned until it is replaced or the object is destroyed.
 */
#include "controls/ThemedButton.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/win/Log.h"

#include <algorithm>

CThemedButton::~CThemedButton() {
    DestroyIconHandle();
}

void CThemedButton::SetTheme(int theme) {
    m_theme = theme;
    Invalidate();
}

void CThemedButton::SetChecked(BOOL checked) {
    if (IsCheckBox()) {
        // The standard control holds this state; m_pushChecked serves only the plain push button.
        SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    // Any non-zero BOOL becomes 1, so that a repeated TRUE compares equal below and causes no
    // repaint.
    const int value = checked ? 1 : 0;
    if (m_pushChecked == value)
        return;
    m_pushChecked = value;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

BOOL CThemedButton::IsChecked() const {
    if (IsCheckBox())
        return GetCheck() == BST_CHECKED;
    return m_pushChecked;
}

void CThemedButton::SetIcon(HICON icon, CSize size) {
    // Passing the current handle again, say with a new size, must not destroy the icon that is
    // about to be kept.
    if (icon != m_icon)
        DestroyIconHandle();
    m_icon = icon;
    m_iconSize = icon ? size : CSize();
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CThemedButton::DestroyIconHandle() {
    if (m_icon)
        ::DestroyIcon(m_icon);
    // Cleared so that a later SetIcon or the destructor does not destroy the same handle twice.
    m_icon = nullptr;
}

bool CThemedButton::IsCheckBox() const {
    // The button type is a number in the low bits, not a set of flags, so it is masked out and
    // compared whole. Radio buttons count as check boxes here; code that treats them differently
    // asks IsRadioButton as well.
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || IsRadioButton();
}

bool CThemedButton::IsRadioButton() const {
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

BOOL CThemedButton::OnEraseBkgnd(CDC* dc) {
    // TRUE reports the background as done. OnPaint covers the whole client area, and erasing it
    // first would flicker.
    return m_theme == kDarkTheme ? TRUE : CButton::OnEraseBkgnd(dc);
}

void CThemedButton::OnPaint() {
    // This test comes before CPaintDC is built: its BeginPaint validates the update region, which
    // would leave the standard painting nothing to draw.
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
    // With no font set the DC keeps its own, and a null old pointer skips the restore at the end.
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(enabled ? kText : kDisabledText);
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text is measured and centred
    // by hand further down.
    UINT wrap = (style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);

    if (IsCheckBox()) {
        // The background comes first because the parent may change the DC's text colour while
        // answering. Only then is the label's colour set, and a disabled button overrides the
        // parent's choice.
        const COLORREF textColor = PaintCheckBackground(dc, rc);
        dc.SetTextColor(enabled ? textColor : kDisabledText);
        const int box = CDpiScale::ScaleX(13);
        // Centred vertically at the left edge: a 13-pixel box in a height of 20 runs from 3 to 16.
        const CRect square(0, (rc.Height() - box) / 2, box, (rc.Height() - box) / 2 + box);
        const COLORREF edge = m_hot && enabled ? kHotBorder : kBorder;
        CRect mark = square;
        // A 3-pixel inset on each side of a 13-pixel box leaves a mark 7 pixels across.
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
            // DT_CALCRECT draws nothing and resizes the rectangle it is given, so a copy is
            // measured and the label keeps its full width. Text 26 high in a height of 40 starts
            // at 7.
            CRect measure = label;
            dc.DrawText(text, &measure, DT_WORDBREAK | DT_CALCRECT);
            label.top = (rc.Height() - measure.Height()) / 2;
        }
        dc.DrawText(text, &label, wrap | DT_LEFT);
    } else {
        // A checked push button shares the pressed face, so it looks the same as one being held
        // down.
        dc.FillSolidRect(rc, pushed || m_pushChecked ? kPressedFace : kFace);
        CBrush border(m_hot && enabled ? kHotBorder : kBorder);
        dc.FrameRect(&rc, &border);
        DrawIconAndCaption(dc, text, rc, wrap);
    }
    if (old)
        dc.SelectObject(old);
    paint.Flush();
}

COLORREF CThemedButton::PaintCheckBackground(CDC& dc, const CRect& rc) {
    // A check box sits on its dialog: only its square is drawn in the button face.
    if (CWnd* parent = GetParent()) {
        // Sets the colour to be returned when the parent supplies a brush but sets no text colour.
        dc.SetTextColor(kText);
        // SendMessage returns after the parent has handled the message, so any colour it set is
        // already in the DC. The brush remains the parent's and is not deleted here.
        const auto answer =
            parent->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                reinterpret_cast<LPARAM>(GetSafeHwnd()));
        // The system's button face is the default answer: the parent has no colours of its own.
        const auto brush = reinterpret_cast<HBRUSH>(answer);
        if (brush && brush != ::GetSysColorBrush(COLOR_BTNFACE)) {
            ::FillRect(dc.GetSafeHdc(), &rc, brush);
            return dc.GetTextColor();
        }
    }
    PaintParentBackground(*this, dc);
    return kText;
}

void CThemedButton::DrawIconAndCaption(CDC& dc, const CString& text, const CRect& rc, UINT wrap) {
    // Icon, gap and caption are centred as one block. With an icon of 16, a gap of 6 and text of
    // 50 in a width of 100, the block is 72 wide, starts at 14, and the caption starts at 36.
    CRect label = rc;
    if (m_icon) {
        const int gap = text.IsEmpty() ? 0 : CDpiScale::ScaleX(6);
        const int textWidth = text.IsEmpty() ? 0 : dc.GetTextExtent(text).cx;
        // Capped at the button's width so that a long caption cannot push the icon past the left
        // edge; the caption is then cut with an ellipsis.
        const int width = std::min<int>(m_iconSize.cx + gap + textWidth, rc.Width());
        const int left = rc.left + (rc.Width() - width) / 2;
        ::DrawIconEx(dc.GetSafeHdc(), left, rc.top + (rc.Height() - m_iconSize.cy) / 2, m_icon,
                     m_iconSize.cx, m_iconSize.cy, 0, nullptr, DI_NORMAL);
        if (text.IsEmpty())
            return;
        label.left = left + m_iconSize.cx + gap;
        // Beside an icon the caption is a single line, whatever wrap says.
        dc.DrawText(text, &label, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
        return;
    }
    if (wrap & DT_WORDBREAK) {
        CRect measure = rc;
        dc.DrawText(text, &measure, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
        label.top = (rc.Height() - measure.Height()) / 2;
    }
    dc.DrawText(text, &label, wrap | DT_CENTER);
}

void CThemedButton::OnMouseMove(UINT flags, CPoint point) {
    // Moves arrive continually, but the leave request is armed once per visit. If TrackMouseEvent
    // fails, m_tracking stays 0 and the next move tries again.
    if (!m_tracking) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        m_tracking = ::TrackMouseEvent(&tme);
        m_hot = 1;
        Invalidate(FALSE);
        ShowTooltip();
    }
    CButton::OnMouseMove(flags, point);
}

void CThemedButton::OnMouseLeave() {
    // Windows drops the request once it has sent the leave message, so the flag is cleared to let
    // the next entry arm it again.
    m_tracking = 0;
    m_hot = 0;
    HideTooltip();
    Invalidate(FALSE);
    CButton::OnMouseLeave();
}

void CThemedButton::OnLButtonDown(UINT flags, CPoint point) {
    // The tip stays away after a press until the mouse leaves and returns, because only the first
    // move of a visit shows it.
    HideTooltip();
    CButton::OnLButtonDown(flags, point);
}

void CThemedButton::OnDestroy() {
    if (m_tip.GetSafeHwnd())
        m_tip.DestroyWindow();
    CButton::OnDestroy();
}

void CThemedButton::ShowTooltip() {
    if (!ShowTipBelow(m_tip, *this, m_tooltip))
        LogWarning("controls", "button: no tip window for its tooltip");
}

void CThemedButton::HideTooltip() {
    if (m_tip.GetSafeHwnd())
        m_tip.HideTipWindow();
}
