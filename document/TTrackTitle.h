// CTTrackTitle: the header of one track in the title column, with its toggles and resize grips.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/String.h"

class CDC;
class CTTrack;

// The rectangles are in title-column coordinates; drawing and hit tests shift them up by the
// document's vertical scroll offset. Main thread only.
class CTTrackTitle {
public:
    explicit CTTrackTitle(CTTrack* track);
    CTTrackTitle(const CTTrackTitle&) = delete;
    CTTrackTitle& operator=(const CTTrackTitle&) = delete;

    // Lays the header out over the track's rows with toggles of the given size.
    void LayoutWithToggleSize(const RECT& trackRect, SIZE toggle);

    const CRect& GetTitleRect() const { return m_titleRect; }
    const CRect& GetNameRect() const { return m_nameRect; }
    const CRect& GetLockToggleRect() const { return m_lockToggleRect; }
    const CRect& GetEnableToggleRect() const { return m_enableToggleRect; }
    const CRect& GetTopGripRect() const { return m_topGripRect; }
    const CRect& GetBottomGripRect() const { return m_bottomGripRect; }

private:
    CTTrack* m_track; // not owned: the track owns its title
    CRect m_titleRect;
    CRect m_nameRect;
    CRect m_lockToggleRect;
    CRect m_enableToggleRect;
    CRect m_topGripRect;
    CRect m_bottomGripRect;
};
