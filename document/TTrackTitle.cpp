/*
 * Computes and paints the header at the left end of a timeline row. Layout turns the row's
 * rectangle into title, name, toggle and grip rectangles without any scrolling; Draw and
 * DrawToggles subtract the scroll offset on the way to the screen. The rectangles therefore stay
 * valid while scrolling and have to be laid out again only when the row or the scaling changes.
 * The enabled, locked and hover states are not stored here but asked of the track at each drawing.
 */
#include "document/TTrackTitle.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/TTrack.h"
#include "document/ThemePainting.h"
#include "platform/mfc/DC.h"

CTTrackTitle::CTTrackTitle(CTTrack* track) : m_track(track) {}

// Example with unscaled steps, a row from 100 to 160 and a 16x16 toggle: the name spans 8..75 by
// 110..150, right is 105 - (30 - 16) / 2 = 98 and middle is 130. The enable toggle is then (82,
// 110, 98, 126) and the lock toggle (82, 134, 98, 150).
void CTTrackTitle::LayoutWithToggleSize(const RECT& trackRect, SIZE toggle) {
    const int top = trackRect.top;
    const int bottom = trackRect.bottom;
    const int width = CDpiScale::ScaleXByStep(105);
    const int column = CDpiScale::ScaleXByStep(30);
    m_titleRect = CRect(0, top, width, bottom);
    m_nameRect = CRect(CDpiScale::ScaleXByStep(8), top + CDpiScale::ScaleYByStep(10),
                       m_titleRect.Width() - column, bottom - CDpiScale::ScaleYByStep(10));

    // The toggles sit centred in the rightmost column, one above and one below the middle.
    const int right = width - (column - toggle.cx) / 2;
    const int middle = top + (bottom - top) / 2;
    const int gap = CDpiScale::ScaleYByStep(4);
    m_enableToggleRect = CRect(right - toggle.cx, middle - toggle.cy - gap, right, middle - gap);
    m_lockToggleRect = CRect(right - toggle.cx, middle + gap, right, middle + gap + toggle.cy);

    // The grips lie inside the title, so in a row lower than two grips they overlap.
    const int grip = CDpiScale::ScaleYByStep(6);
    m_topGripRect = CRect(m_titleRect.left, top, m_titleRect.right, top + grip);
    m_bottomGripRect = CRect(m_titleRect.left, bottom - grip, m_titleRect.right, bottom);
}

void CTTrackTitle::Layout(const RECT& trackRect) {
    // The enable picture's frame sizes both toggle rectangles, the lock's included.
    const CThemeImage* toggle = CUITheme::GetTrackEnableImage();
    LayoutWithToggleSize(trackRect, toggle ? ThemeFrameSize(*toggle) : CSize());
}

void CTTrackTitle::Draw(CDC& dc, int scrollY, int isVirtual, const CString& name) const {
    // A virtual track without a name is an empty row of the column.
    const bool blank = isVirtual && name.IsEmpty();
    // A copy is shifted; moving the member would add the offset again at each drawing.
    CRect title = m_titleRect;
    title.OffsetRect(0, -scrollY);
    dc.FillSolidRect(&title, blank ? CUITheme::GetColor059() : CUITheme::GetColor058());
    const int line = CDpiScale::ScaleY(1);
    dc.FillSolidRect(title.left, title.bottom - line, title.Width(), line, CUITheme::GetColor027());
    if (blank)
        dc.FillSolidRect(title.left, title.top, title.Width(), line, CUITheme::GetColor027());

    if (!name.IsEmpty()) {
        CRect nameRect = m_nameRect;
        nameRect.OffsetRect(0, -scrollY);
        // Stays null when the theme has no font; the DC then keeps its own, and there is nothing
        // to put back below.
        CFont* previousFont =
            CUITheme::FontTahoma14 ? dc.SelectObject(CUITheme::FontTahoma14) : nullptr;
        const COLORREF previousColor = dc.SetTextColor(RGB(255, 255, 255));
        const int previousMode = dc.SetBkMode(TRANSPARENT);
        // DT_NOPREFIX shows an ampersand in a name as typed, and DT_VCENTER takes effect only
        // together with DT_SINGLELINE.
        dc.DrawText(name, &nameRect,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc.SetBkMode(previousMode);
        dc.SetTextColor(previousColor);
        if (previousFont)
            dc.SelectObject(previousFont);
    }
    if (!blank)
        DrawToggles(dc, scrollY);
}

// Takes in the pictures of both states of each toggle, so the bounds hold whichever state the
// track is in when it is drawn. Each picture counts with its own frame size, which may exceed the
// toggle rectangle measured from the enable picture.
CRect CTTrackTitle::GetDrawnBounds() const {
    CRect bounds = m_titleRect;
    bounds.UnionRect(&bounds, &m_nameRect);
    const auto addToggle = [&](const CRect& toggle, const CThemeImage* image) {
        if (!image)
            return;
        const CRect drawn(toggle.TopLeft(), ThemeFrameSize(*image));
        bounds.UnionRect(&bounds, &drawn);
    };
    addToggle(m_enableToggleRect, CUITheme::GetTrackEnableImage());
    addToggle(m_enableToggleRect, CUITheme::GetTrackDisableImage());
    addToggle(m_lockToggleRect, CUITheme::GetTrackLockImage());
    addToggle(m_lockToggleRect, CUITheme::GetTrackUnlockImage());
    return bounds;
}

void CTTrackTitle::DrawToggles(CDC& dc, int scrollY) const {
    if (!m_track)
        return;
    // Each state has its own picture, and within a picture frame 1 is the hovered look and frame 0
    // the normal one.
    const CThemeImage* enable =
        m_track->IsEnabled() ? CUITheme::GetTrackEnableImage() : CUITheme::GetTrackDisableImage();
    const CThemeImage* lock =
        m_track->IsLocked() ? CUITheme::GetTrackLockImage() : CUITheme::GetTrackUnlockImage();
    if (enable)
        BlendThemeFrame(dc, *enable, m_track->IsEnableToggleHovered() ? 1 : 0,
                        m_enableToggleRect.left, m_enableToggleRect.top - scrollY, 255);
    if (lock)
        BlendThemeFrame(dc, *lock, m_track->IsLockToggleHovered() ? 1 : 0, m_lockToggleRect.left,
                        m_lockToggleRect.top - scrollY, 255);
}
