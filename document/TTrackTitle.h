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

    // Lays the header out over the track's rows, the toggles sized as one frame of the theme's
    // enable-toggle strip.
    void Layout(const RECT& trackRect);
    // The same with toggles of the given size.
    void LayoutWithToggleSize(const RECT& trackRect, SIZE toggle);
    // Paints the header shifted up by scrollY: background, separator, the name in white and
    // the two toggles, each showing its hover frame while the track says so. A virtual track
    // with an empty name is a blank row of the column.
    void Draw(CDC& dc, int scrollY, int isVirtual, const CString& name) const;
    // Every pixel Draw may change before the scroll shift (the name is clipped to its
    // rectangle; each toggle's picture spans its frame from the toggle's corner).
    CRect GetDrawnBounds() const;

    const CRect& GetTitleRect() const { return m_titleRect; }
    const CRect& GetNameRect() const { return m_nameRect; }
    const CRect& GetLockToggleRect() const { return m_lockToggleRect; }
    const CRect& GetEnableToggleRect() const { return m_enableToggleRect; }
    const CRect& GetTopGripRect() const { return m_topGripRect; }
    const CRect& GetBottomGripRect() const { return m_bottomGripRect; }

private:
    void DrawToggles(CDC& dc, int scrollY) const;

    CTTrack* m_track; // not owned: the track owns its title
    CRect m_titleRect;
    CRect m_nameRect;
    CRect m_lockToggleRect;
    CRect m_enableToggleRect;
    CRect m_topGripRect;
    CRect m_bottomGripRect;
};
