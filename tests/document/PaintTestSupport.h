// A track view that only answers its rectangles, for the layout and painting tests.
#pragma once

#include "timeline_view/TrackViewerLink.h"

#include <vector>

class FakeTrackView : public CTrackViewerLink {
public:
    void PopupTimeSelectionMenu(POINT) override {}
    void InvalidateRect(const RECT& rect) override { invalidated.push_back(rect); }
    CRect GetClientRect() const override { return client; }
    CRect GetViewRect() const override { return view; }

    CRect client{0, 0, 1000, 300};
    CRect view{0, 0, 1000, 300};
    std::vector<CRect> invalidated;
};
