#include "document/TTrackTitle.h"

#include "controls/DpiScale.h"

CTTrackTitle::CTTrackTitle(CTTrack* track) : m_track(track) {}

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

    const int grip = CDpiScale::ScaleYByStep(6);
    m_topGripRect = CRect(m_titleRect.left, top, m_titleRect.right, top + grip);
    m_bottomGripRect = CRect(m_titleRect.left, bottom - grip, m_titleRect.right, bottom);
}
