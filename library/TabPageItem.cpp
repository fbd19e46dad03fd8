/*
 * Works out where the parts of a tab lie and draws them into the caller's device context. SetRect
 * stores the rectangles, using the icon's frame size, and both paint methods read them together
 * with the state flags, so it has to run again after the icon or the position changes.
 * PaintBackground comes before PaintContent, whose icon and title go on top of the fill.
 */
#include "library/TabPageItem.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "library/TabPageItemBaseWnd.h"
#include "platform/mfc/DC.h"

namespace {
int Sx(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Sy(int n) {
    return CDpiScale::ScaleYByStep(n);
}
} // namespace

CTabPageItem::CTabPageItem(int id) : m_id(id), m_font(CUITheme::FontTahoma15) {}

// Defined here, where CTabPageItemBaseWnd is a complete type, as the unique_ptr needs that to
// delete the page.
CTabPageItem::~CTabPageItem() = default;

void CTabPageItem::SetRect(const CRect& r) {
    if (r.IsRectEmpty()) {
        m_rect.SetRectEmpty();
        m_iconRect.SetRectEmpty();
        m_textRect.SetRectEmpty();
        return;
    }
    m_rect = r;
    const StripImage icon = StripImage::Of(m_icon);
    const int fw = icon.FrameWidth();
    const int fh = icon.FrameHeight();
    // The margin comes from the nominal tab height, not from r. Unscaled, a 24 by 24 frame gives
    // (42 - 24) / 2 = 9: the icon spans 9 to 33 from the left and the text starts at 42.
    const int m = (Sy(kTabPageItemHeight) - fh) / 2;
    m_iconRect.SetRect(r.left + m, r.top + m, r.left + m + fw, r.top + m + fh);
    m_textRect.SetRect(r.left + Sx(2), r.top + Sy(2), r.right - Sx(2), r.bottom - Sy(2));
    m_textRect.left = m_iconRect.right + m;
}

// The slots do not run in step with the ids (7 takes 130, 8 takes 126), so an offset cannot
// replace the table.
COLORREF CTabPageItem::AccentColorOf(int id) {
    switch (id) {
    case 1:
        return CUITheme::GetColor120();
    case 2:
        return CUITheme::GetColor121();
    case 3:
        return CUITheme::GetColor122();
    case 4:
        return CUITheme::GetColor123();
    case 5:
        return CUITheme::GetColor124();
    case 6:
        return CUITheme::GetColor125();
    case 7:
        return CUITheme::GetColor130();
    case 8:
        return CUITheme::GetColor126();
    case 9:
        return CUITheme::GetColor128();
    case 10:
        return CUITheme::GetColor129();
    default:
        return CUITheme::GetColor035();
    }
}

COLORREF CTabPageItem::GetAccentColor() const {
    return AccentColorOf(m_id);
}

void CTabPageItem::PaintBackground(CDC& dc) const {
    // Later tests override earlier ones: pressed wins over all, and hover with selection has its
    // own colour.
    COLORREF back = CUITheme::GetColor030();
    if (m_hover)
        back = CUITheme::GetColor031();
    if (m_selected)
        back = CUITheme::GetColor032();
    if (m_hover && m_selected)
        back = CUITheme::GetColor033();
    if (m_pressed)
        back = CUITheme::GetColor032();
    CRect fill = m_rect;
    fill.right -= Sx(1);
    dc.FillSolidRect(&fill, back);
    if (!m_selected)
        return;
    // Unscaled, with a right edge of 100, the accent bar covers 95 to 99 and leaves the last
    // column free.
    dc.FillSolidRect(
        CRect(m_rect.right - Sx(5), m_rect.top, m_rect.right - Sx(5) + Sx(4), m_rect.bottom),
        GetAccentColor());
    if (m_rect.top != 0)
        dc.FillSolidRect(CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.top + Sy(1)),
                         CUITheme::GetColor034());
    CRect ownerClient;
    if (m_owner)
        ::GetClientRect(m_owner, &ownerClient);
    // No bottom line where the tab meets the "More" item: unscaled, in a client 446 high, a tab
    // ending at 420 goes without.
    if (m_rect.bottom != ownerClient.bottom - Sy(kTabPageMoreHeight))
        dc.FillSolidRect(CRect(m_rect.left, m_rect.bottom - Sy(1), m_rect.right, m_rect.bottom),
                         CUITheme::GetColor034());
}

void CTabPageItem::PaintContent(CDC& dc) const {
    const StripImage icon = StripImage::Of(m_icon);
    if (icon.bitmap) {
        // The second frame is the selected look; an icon with a single frame keeps frame 0.
        const int frame = m_selected && icon.Frames() > 1 ? 1 : 0;
        const CPoint origin = icon.FrameOrigin(frame);
        icon.DrawPart(
            dc, m_iconRect,
            CRect(origin.x, origin.y, origin.x + icon.FrameWidth(), origin.y + icon.FrameHeight()),
            m_blend);
    }
    CFont* old = m_font ? dc.SelectObject(m_font) : nullptr;
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc.SetTextColor(CUITheme::GetColor036());
    CRect text = m_textRect;
    dc.DrawText(m_title, &text, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The context is the caller's, so its colour, mode and font are put back.
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
    if (old)
        dc.SelectObject(old);
}
