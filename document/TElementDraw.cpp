// The base drawing of an element on the track view.
#include "canvas/GdiplusHelpers.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/ThemePainting.h"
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

// The rectangle cut to the view's client area, each cut edge moved further out so that the
// rounded corners there stay hidden. Unchanged without a view; empty when they do not meet.
CRect CutToView(const CRect& rect, const CTrackViewerLink* view) {
    if (!view)
        return rect;
    const CRect area = view->GetClientRect();
    CRect visible;
    if (!visible.IntersectRect(&rect, &area))
        return CRect();
    const int push = CDpiScale::ScaleXByStep(2 * CDpiScale::ScaleXByStep(3));
    if (visible.left != rect.left)
        visible.left -= push;
    if (visible.top != rect.top)
        visible.top -= push;
    if (visible.right != rect.right)
        visible.right += push;
    if (visible.bottom != rect.bottom)
        visible.bottom += push;
    return visible;
}

} // namespace

const CTrackViewerLink* CTElement::View() const {
    const CTDocument* document = OwningDocument();
    return document ? document->GetView() : nullptr;
}

CRect CTElement::ContentToClient(CRect rect) const {
    if (const CTDocument* document = OwningDocument())
        rect.OffsetRect(-document->GetScrollX(), -document->GetScrollY());
    rect.OffsetRect(0, CDpiScale::ScaleYByStep(46));
    return rect;
}

CRect CTElement::GetVisibleClientRect() const {
    return CutToView(GetClientRect(), View());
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

void CTElement::DrawLayerStrip(CDC& dc, POINT origin) {
    if (!HasPropertyLayers())
        return;
    const CRect strip = Shifted(CutToView(ContentToClient(m_layerStripRect), View()), origin);
    const SIZE r = CornerRadius(strip, CDpiScale::ScaleXByStep(2), CDpiScale::ScaleYByStep(2));
    GdiplusFillRoundedSides(dc, CUITheme::GetColor119(), strip, kSideBottom, r.cx, r.cy);
}

void CTElement::DrawRowsToggle(CDC& dc, POINT origin) {
    if (!HasPropertyLayers())
        return;
    const CRect client = ContentToClient(m_rowsToggleRect);
    if (m_width < client.Width())
        return;
    if (const CTrackViewerLink* view = View()) {
        CRect inside;
        const CRect area = view->GetClientRect();
        if (!inside.IntersectRect(&client, &area) || inside != client)
            return;
    }
    const CRect toggle = Shifted(client, origin);
    dc.FillSolidRect(&toggle, CUITheme::GetColor119());
    const CThemeImage* arrow = ArePropertyRowsExpanded()
                                   ? CUITheme::GetLayerPropertyArrowDownImage()
                                   : CUITheme::GetLayerPropertyArrowUpImage();
    if (!arrow)
        return;
    const CSize size = ThemeFrameSize(*arrow);
    BlendThemeFrame(dc, *arrow, 0, toggle.left + (toggle.Width() - size.cx) / 2,
                    toggle.top + (toggle.Height() - size.cy) / 2, 255);
}
