// The base drawing of an element on the track view.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/DragKinds.h"
#include "document/DrawnBarCache.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/ThemePainting.h"
#include "document/Timeline.h"
#include "document/TrackViewerLink.h"
#include "drawing/GdiplusHelpers.h"
#include "platform/mfc/DC.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "settings/DragDropWnd.h"

namespace {

// The fixed colour of the transition drop zones.
constexpr COLORREF kTransitionZoneColor = RGB(249, 194, 3);

// The drag the library is running, or null when none is.
const CDragDropWndManager* RunningDrag() {
    const CDragDropWndManager* drag = CDragDropWndManager::GetInstance();
    return drag && drag->m_bDragging ? drag : nullptr;
}

// Corners of ScaleXByStep(3), or the given smaller radius on a rectangle too narrow for them.
SIZE CornerRadius(const CRect& rect, int smallX, int smallY) {
    // The test is on width alone, and a rectangle exactly two radii wide already gets the smaller
    // corners. With a radius of 3, a width of 6 takes smallX and smallY, and 7 takes 3.
    const int radius = CDpiScale::ScaleXByStep(3);
    if (rect.Width() <= 2 * radius)
        return {smallX, smallY};
    return {radius, radius};
}

// Origin is the top-left corner of the area being painted, so subtracting it turns client
// coordinates into coordinates of the target DC.
CRect Shifted(CRect rect, POINT origin) {
    rect.OffsetRect(-origin.x, -origin.y);
    return rect;
}

// The rectangle cut to the document's drawing window, each cut edge moved further out so that
// the rounded corners there stay hidden. Unchanged without a view; empty when they do not meet.
CRect CutToView(const CRect& rect, const CTDocument* document) {
    const CRect area = document ? document->GetClientDrawWindow() : CRect();
    if (area.IsRectEmpty())
        return rect;
    CRect visible;
    if (!visible.IntersectRect(&rect, &area))
        return CRect();
    // With steps scaled one to one the push is 6. A clip from 0 to 500 in a window from 100 to 300
    // is first cut to 100..300, then widened to 94..306.
    const int push = CDpiScale::ScaleXByStep(2 * CDpiScale::ScaleXByStep(3));
    // An edge that differs from the original was cut. An untouched edge stays where it is, so the
    // clip's real rounded corners remain visible there.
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
    // DrawThroughBar folds this same band height into its scroll offset. Both must change
    // together, or cached bars would land at another height than directly drawn parts.
    rect.OffsetRect(0, CDpiScale::ScaleYByStep(46));
    return rect;
}

CRect CTElement::GetVisibleClientRect() const {
    return CutToView(GetClientRect(), OwningDocument());
}

CRect CTElement::GetDrawnRect() const {
    CRect drawn = GetClientRect();
    drawn.InflateRect(CDpiScale::ScaleXByStep(1), CDpiScale::ScaleYByStep(1));
    return drawn;
}

void CTElement::DrawBody(CDC& dc, POINT origin) {
    const CRect body = Shifted(GetVisibleClientRect(), origin);
    // The radius follows from the width after the cut, so a long clip with only a sliver in view
    // can still get the small corners.
    const SIZE r = CornerRadius(body, CDpiScale::ScaleXByStep(2), CDpiScale::ScaleYByStep(2));
    GdiplusFillRoundRectSolid(dc, body, r.cx, r.cy,
                              IsEnabled() ? CUITheme::GetColor077() : CUITheme::GetColor078(), 255);
}

void CTElement::DrawHighlight(CDC& dc, POINT origin) {
    // DrawThroughBar puts this same condition into the look. A further condition here must go
    // there too, or a cached bar would keep showing the old hover state.
    if (!ShowsHighlight() || !IsHighlighted())
        return;
    const CRect body = Shifted(GetClientRect(), origin);
    const SIZE r = CornerRadius(body, CDpiScale::ScaleXByStep(2), CDpiScale::ScaleYByStep(2));
    GdiplusFillRoundRectSolid(dc, body, r.cx, r.cy, CUITheme::GetColor077(), 120);
}

void CTElement::DrawSelectionBorder(CDC& dc, POINT origin) {
    // The outline reaches past the client rectangle, where the bar does not: it is drawn on
    // top of the bar each time.
    if (!IsSelected() || m_drawingBar)
        return;
    const CRect border = Shifted(GetClientRect(), origin);
    const SIZE r = CornerRadius(border, CDpiScale::ScaleXByStep(1), CDpiScale::ScaleYByStep(1));
    GdiplusDrawRoundRect(dc, border, r.cx, r.cy, CUITheme::GetColor076(),
                         CDpiScale::ScaleXByStep(1));
}

void CTElement::DrawThroughBar(CDC& dc, POINT origin) {
    // OwningDocument returns a const pointer, but drawing through bars changes the document's bar
    // cache.
    auto* document = const_cast<CTDocument*>(OwningDocument());
    const CTContainer* track = GetParent();
    // Direct drawing is also used for the whole of a library drag, because the look holds nothing
    // about the drag. The clip's bar is dropped at the same time, and the first pass after the
    // drag makes a new one.
    if (!document || !document->GetView() || !track || RunningDrag() || !CanDrawFromBar()) {
        if (document)
            document->GetDrawnBars().Drop(m_id);
        Draw(dc, origin);
        return;
    }
    // The bar is the client rectangle within the drawing window, kept in content coordinates:
    // a scroll moves where it is blitted, not what it holds.
    const POINT scroll{document->GetScrollX(),
                       document->GetScrollY() - CDpiScale::ScaleYByStep(46)};
    const CRect client = GetClientRect();
    CRect content = client;
    content.OffsetRect(scroll);
    CRect bar;
    const CRect window = document->GetDrawWindow();
    // A clip wholly outside the drawing window ends here, without a bar and without its selection
    // outline.
    if (!bar.IntersectRect(&content, &window))
        return;
    // What lies under the clip: its track's fill.
    const COLORREF under = track->IsEnabled() ? CUITheme::GetColor057() : CUITheme::GetColor061();
    // Everything that can change the bar's pixels has to be added here or in AddLook. Whatever is
    // left out would leave a stale bar on screen when it changes.
    CClipLook look;
    look.Add(content);
    look.Add(bar);
    look.Add(CTimeline::GetInstance().GetZoomLevel());
    // The scaled value of 100 steps stands for the current display scale, so a change of scale
    // leads to a new bar.
    look.Add(CDpiScale::ScaleXByStep(100));
    look.Add(CDpiScale::ScaleYByStep(100));
    look.Add(IsSelected());
    look.Add(ShowsHighlight() && IsHighlighted());
    look.Add(IsEnabled());
    look.Add(static_cast<std::int64_t>(under));
    AddLook(look);

    CDrawnBarCache& bars = document->GetDrawnBars();
    const CDrawnBarCache::Bar* found = bars.Find(m_id, look);
    // From here on place is the bar in client coordinates, used both as the origin for drawing
    // into the bitmap and as the target of the blit.
    CRect place = bar;
    place.OffsetRect(-scroll.x, -scroll.y);
    CDC canvas;
    if (!canvas.CreateCompatibleDC(&dc)) {
        Draw(dc, origin);
        return;
    }
    if (!found) {
        // The look is moved into the call, so nothing below may read it. When no bar can be made,
        // the clip is drawn directly.
        CDrawnBarCache::Bar* made = bars.Make(m_id, std::move(look), bar, dc);
        if (!made) {
            Draw(dc, origin);
            return;
        }
        CBitmap* previous = canvas.SelectObject(made->bitmap.get());
        canvas.FillSolidRect(0, 0, bar.Width(), bar.Height(), under);
        // While the flag is set DrawSelectionBorder does nothing. It must be cleared before the
        // call at the end, which puts the outline on the real DC.
        m_drawingBar = 1;
        // With the bar's own corner as origin, the client point at place's top-left lands on pixel
        // 0,0 of the bitmap.
        Draw(canvas, place.TopLeft());
        m_drawingBar = 0;
        canvas.SelectObject(previous);
        found = made;
    }
    CBitmap* previous = canvas.SelectObject(found->bitmap.get());
    dc.BitBlt(place.left - origin.x, place.top - origin.y, place.Width(), place.Height(), &canvas,
              0, 0, SRCCOPY);
    // The earlier bitmap goes back in before canvas is destroyed, so the cached bitmap is not left
    // selected in a DC; GDI allows a bitmap in only one DC at a time.
    canvas.SelectObject(previous);
    DrawSelectionBorder(dc, origin);
}

void CTElement::DrawLayerStrip(CDC& dc, POINT origin) {
    if (!HasPropertyLayers())
        return;
    // The strip is stored in content coordinates and must be moved to client coordinates before
    // the cut, as the window it is cut to is in client coordinates.
    const CRect strip =
        Shifted(CutToView(ContentToClient(m_layerStripRect), OwningDocument()), origin);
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
        // The intersection equals the button only when no part of it is outside. A button at
        // 10..26 in a view ending at 20 gives 10..20 and is not drawn.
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

void CTDocument::Draw(CDC& dc, POINT origin) {
    // The expanded element is looked up once per pass and held only while the container draws; the
    // reset keeps it from outliving the pass.
    m_expandedWhileDrawing = GetExpandedElement();
    CTContainer::Draw(dc, origin);
    m_expandedWhileDrawing.reset();
    // Each clip would ask for the running drag in turn: asked once, outside a drag none does.
    if (RunningDrag())
        DrawDropTarget(dc, origin);
}

void CTElement::DrawTransitions(CDC& dc, POINT origin) {
    const CTransitionPropertyController* transitions =
        m_propertyController ? m_propertyController->GetTransitionController() : nullptr;
    if (!transitions)
        return;
    // Pending transitions come last, so they are painted over the placed ones where they overlap.
    // Ends without a transition are null and skipped.
    for (const auto& transition : {transitions->GetBegin(), transitions->GetEnd(),
                                   transitions->GetPendingBegin(), transitions->GetPendingEnd()})
        if (transition)
            transition->Draw(dc, origin);
}

void CTElement::DrawPropertyLayers(CDC& dc, POINT origin) {
    if (!HasPropertyLayers() || !ArePropertyRowsExpanded())
        return;
    // The controller is used without a test of its own, relying on HasPropertyLayers having
    // returned early for an element that has none.
    for (const auto& layer : m_propertyController->m_layers)
        if (layer)
            layer->DrawRow(dc, origin);
}

void CTElement::DrawTransitionDropZones(CDC& dc, POINT origin) {
    const CDragDropWndManager* drag = RunningDrag();
    if (!drag || drag->m_nKind != kDragKindTransition || !CanAddTransition())
        return;
    CRect area = ContentToClient(GetTrackRect());
    // With the rows expanded the zones end where the rows begin, so they do not cover them.
    if (ArePropertyRowsExpanded())
        area.bottom = ContentToClient(m_propertyRowsRect).top;
    area = Shifted(area, origin);
    const int s1 = CDpiScale::ScaleXByStep(1);
    const int s3 = CDpiScale::ScaleXByStep(3);
    if (area.Width() <= s3)
        return;
    // Too narrow for two filled zones, the clip gets one thin line near each end. For an area 0..8
    // with steps one to one, the lines cover 1..2 and 6..7.
    if (area.Width() <= CDpiScale::ScaleXByStep(9)) {
        const int top = area.top + s3;
        const int height = area.Height() - 2 * s3;
        dc.FillSolidRect(area.left + s1, top, s1, height, kTransitionZoneColor);
        dc.FillSolidRect(area.right - CDpiScale::ScaleXByStep(2), top, s1, height,
                         kTransitionZoneColor);
        return;
    }
    int zone = CDpiScale::ScaleXByStep(50);
    // Each zone takes at most a third, which keeps the middle free. With a zone of 50, a width of
    // 120 gives 40 at each end, and from 150 on the full 50.
    if (area.Width() < 3 * zone)
        zone = area.Width() / 3;
    const CRect begin(area.left, area.top, area.left + zone, area.bottom);
    const CRect end(area.right - zone, area.top, area.right, area.bottom);
    GdiplusFillRoundRectSolid(dc, begin, s3, s3, kTransitionZoneColor, 100);
    GdiplusFillRoundRectSolid(dc, end, s3, s3, kTransitionZoneColor, 100);
    // The zones were painted over the clip's edges, so a selected clip gets its outline again on
    // top.
    DrawSelectionBorder(dc, origin);
}

void CTElement::DrawDropTarget(CDC& dc, POINT origin) {
    const CDragDropWndManager* drag = RunningDrag();
    if (!drag)
        return;
    int takes = 0;
    // Only filters and behaviors are asked about the particular item. Transitions fall to the
    // default and get no outline here, as DrawTransitionDropZones marks their places.
    switch (drag->m_nKind) {
    case kDragKindFilter:
        takes = CanAddFilter(drag->m_nItemId);
        break;
    case kDragKindAudioEffect:
        takes = CanAddAudioEffect();
        break;
    case kDragKindClipSpeed:
        takes = CanAddClipSpeed();
        break;
    case kDragKindAnimation:
        takes = CanAddAnimation();
        break;
    case kDragKindBehavior:
        takes = CanAddBehavior(drag->m_nItemId);
        break;
    default:
        break;
    }
    if (!takes)
        return;
    const CRect outline = Shifted(GetClientRect(), origin);
    int radius = CDpiScale::ScaleXByStep(3);
    // Narrow clips get half the radius, in whole pixels: 3 becomes 1.
    if (outline.Width() <= CDpiScale::ScaleXByStep(6))
        radius /= 2;
    GdiplusDrawRoundRect(dc, outline, radius, radius,
                         IsDropTarget() ? CUITheme::GetColor152() : CUITheme::GetColor151(),
                         CDpiScale::ScaleXByStep(2));
}
