// What the document asks of the track view that shows it.
#pragma once

#include "platform/win/Rect.h"

class CTrackViewerLink {
public:
    virtual ~CTrackViewerLink() = default;
    // Opens the time-selection pop-up menu (submenu 0 of the view's menu) at the point.
    virtual void PopupTimeSelectionMenu(POINT point) = 0;
    virtual void InvalidateRect(const RECT& rect) = 0;
    // The view's client rectangle, which clips element drawing.
    virtual CRect GetClientRect() const = 0;
    // The visible area of the tracks, in client coordinates.
    virtual CRect GetViewRect() const = 0;
    // The view's window, which the document's workers post to; null before it exists.
    virtual HWND GetWindowHandle() const { return nullptr; }
};
