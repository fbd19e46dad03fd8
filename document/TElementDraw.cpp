// The base drawing of an element on the track view.
#include "canvas/GdiplusHelpers.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "platform/mfc/DC.h"
#include "timeline_view/TrackViewerLink.h"

namespace {

// Corners of ScaleXByStep(3), or the given smaller radius on a rectangle too narrow for them.
SIZE CornerRadius(const CRect& rect, int smallX, int smallY) {
    const int radius = CDpiScale::ScaleXByStep(3);
    if (rect.Width() <= 2 * radius)
        return {smallX, smallY};
    return {radius, radius};
}

CRect Shifted(CRect rect, POINT origin) {
    rect.OffsetRect(-origin.x, -origin.y);
    return rect;
}

} // namespace

CRect CTElement::GetVisibleClientRect() const {
    const CRect client = GetClientRect();
    const CTDocument* document = OwningDocument();
    const CTrackViewerLink* view = document ? document->GetView() : nullptr;
    if (!view)
        return client;
    const CRect area = view->GetClientRect();
    CRect visible;
    if (!visible.IntersectRect(&client, &area))
        return CRect();
    const int push = CDpiScale::ScaleXByStep(2 * CDpiScale::ScaleXByStep(3));
    if (visible.left != client.left)
        visible.left -= push;
    if (visible.top != client.top)
        visible.top -= push;
    if (visible.right != client.right)
        visible.right += push;
    if (visible.bottom != client.bottom)
        visible.bottom += push;
    return visible;
}

void CTElement::DrawBody(CDC& dc, POINT origin) {
    const CRect body = Shifted(GetVisibleClientRect(), origin);
    const SIZE r = CornerRadius(body, CDpiScale::ScaleXByStep(2), CDpiScale::ScaleYByStep(2));
    GdiplusFillRoundRectSolid(dc, body, r.cx, r.cy,
                              IsEnabled() ? CUITheme::GetColor077() : CUITheme::GetColor078(), 255);
}

void CTElement::DrawHighlight(CDC& dc, POINT origin) {
    if (!ShowsHighlight() || !IsHighlighted())
        return;
    const CRect body = Shifted(GetClientRect(), origin);
    const SIZE r = CornerRadius(body, CDpiScale::ScaleXByStep(2), CDpiScale::ScaleYByStep(2));
    GdiplusFillRoundRectSolid(dc, body, r.cx, r.cy, CUITheme::GetColor077(), 120);
}

void CTElement::DrawSelectionBorder(CDC& dc, POINT origin) {
    if (!IsSelected())
        return;
    const CRect border = Shifted(GetClientRect(), origin);
    const SIZE r = CornerRadius(border, CDpiScale::ScaleXByStep(1), CDpiScale::ScaleYByStep(1));
    GdiplusDrawRoundRect(dc, border, r.cx, r.cy, CUITheme::GetColor076(),
                         CDpiScale::ScaleXByStep(1));
}
