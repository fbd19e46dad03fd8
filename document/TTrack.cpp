/*
 * Runs one row of the timeline: it keeps its clips in order of begin time, answers searches over
 * them, and lays out and paints the row. A successful add, and each insert or remove, ends in
 * SortChildren, which works under the transition lock. Layout gives the row's rectangle to the
 * title and then to the clips, and painting goes from the background through the clips to the
 * washes and separator lines on top. Left clicks on the row go to the document, whose scroll
 * offsets also place the resize grips and the lock hatch.
 */
#include "document/TTrack.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/ElementFactories.h"
#include "document/ElementHitRecord.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "document/TTrackTitle.h"
#include "document/ThemePainting.h"
#include "document/TrackViewerLink.h"
#include "drawing/GdiplusHelpers.h"
#include "platform/mfc/DC.h"
#include "properties/PropertyController.h"
#include "properties/TransitionLock.h"

#include <algorithm>

namespace {

// The track's own blend: the locked hatch is laid over the row at constant alpha 120.
constexpr BLENDFUNCTION kLockedBlend{AC_SRC_OVER, 0, 120, AC_SRC_ALPHA};

} // namespace

CTTrack::CTTrack(CTDocument* document)
    : CTContainer(document, document), m_title(std::make_unique<CTTrackTitle>(this)) {
    m_type = kElementTrack;
}

CTTrack::~CTTrack() = default;

int CTTrack::GetDefaultHeight() const {
    const int base = CDpiScale::ScaleXByStep(55);
    if (m_virtual)
        return base;
    const int factor = m_document ? m_document->GetTrackHeightFactor() : 30;
    const int step = CDpiScale::ScaleYByStep(5);
    // A lower factor means a taller row. At 96 dpi the base is 55 and the step 5, so factor 30
    // gives 55, factor 20 gives 105, and from factor 0 down the height stays at 205. Without a
    // document the factor is 30, which gives the base height.
    return std::min(base + step * (30 - factor), step * 30 + base);
}

void CTTrack::LayoutOnTrack(const RECT& trackRect) {
    // The track's own rectangle is stored before the title and the children are laid out, so they
    // can already read the new position from it.
    m_x = trackRect.left;
    m_y = trackRect.top;
    m_width = trackRect.right - trackRect.left;
    m_height = trackRect.bottom - trackRect.top;
    m_title->Layout(trackRect);
    CTContainer::LayoutOnTrack(trackRect);
    if (m_dropPreviewHost && m_document && m_document->IsDropPreviewShown())
        m_document->LayoutDropPreview(trackRect);
}

int CTTrack::OnLButtonDown(POINT point, unsigned keyFlags) {
    return m_document ? m_document->OnLButtonDown(point, keyFlags) : 0;
}

int CTTrack::OnLButtonUp(POINT point, unsigned keyFlags) {
    return m_document ? m_document->OnLButtonUp(point, keyFlags) : 0;
}

int CTTrack::OnRButtonUp(POINT point, unsigned keyFlags) {
    // The track menu opens only if the base did not use the click. The click counts as handled
    // either way, even when there is no view to show a menu.
    if (CTElement::OnRButtonUp(point, keyFlags))
        return 1;
    if (CTrackViewerLink* view = m_document ? m_document->GetView() : nullptr)
        view->PopupTrackMenu(1, point);
    return 1;
}

void CTTrack::HitTest(POINT, CElementHitRecord& record) {
    // The row itself reports no hit: whatever the record held is reset to its default state.
    record = CElementHitRecord();
}

std::shared_ptr<CTElement> CTTrack::FindChildById(int id) const {
    for (const auto& child : m_children)
        if (child->GetID() == id)
            return child;
    return {};
}

void CTTrack::CollectAllElements(ElementList& out) const {
    // Appends without clearing, so one list can gather the clips of several tracks.
    out.insert(out.end(), m_children.begin(), m_children.end());
}

void CTTrack::CollectPendingTransitionElements(ElementList& out) const {
    for (const auto& child : m_children) {
        const CPropertyController* controller = child->GetPropertyController();
        const CTransitionPropertyController* transitions =
            controller ? controller->GetTransitionController() : nullptr;
        // A clip with pending transitions at both ends is still added once.
        if (child->CanTransform() && transitions &&
            (transitions->GetPendingBegin() || transitions->GetPendingEnd()))
            out.push_back(child);
    }
}

void CTTrack::CollectSelectedContaining(ElementList& out, const CTimeStamp& t,
                                        const CTimeStamp& margin) const {
    // Locked, disabled and virtual tracks contribute nothing, even if they hold selected clips.
    if (!m_locked && m_enabled && !m_virtual)
        CTContainer::CollectSelectedContaining(out, t, margin);
}

void CTTrack::SortChildren() {
    // Partner searches on other threads walk the child list.
    const auto lock = LockTransitions();
    const auto before = [](const auto& a, const auto& b) {
        return a->GetBegin().IsBefore(b->GetBegin());
    };
    // An edit leaves the list in order, or in order but for the clip just appended: those take
    // a look over the list instead of a sort, with the order the stable sort gives (a clip
    // after every clip that does not begin later).
    if (std::is_sorted(m_children.begin(), m_children.end(), before))
        return;
    CClipSpans::PlacementChanged();
    // The list is not empty here, since an empty one counts as sorted and has returned above, so
    // end() - 1 is valid.
    if (std::is_sorted(m_children.begin(), m_children.end() - 1, before)) {
        std::shared_ptr<CTElement> last = std::move(m_children.back());
        m_children.pop_back();
        // The upper bound puts the clip behind those with an equal begin. Appending a clip at 5 s
        // to clips at 0, 5 and 9 s gives 0, 5, 5, 9 with the new clip as the second 5.
        const auto at = std::upper_bound(m_children.begin(), m_children.end(), last, before);
        m_children.insert(at, std::move(last));
        return;
    }
    std::stable_sort(m_children.begin(), m_children.end(), before);
}

int CTTrack::AddChild(const std::shared_ptr<CTElement>& child) {
    if (!CTContainer::AddChild(child))
        return 0;
    SortChildren();
    child->IsInCurrentDocument();
    return 1;
}

int CTTrack::InsertChildAt(const std::shared_ptr<CTElement>& child, int index) {
    // The index does not fix the final place: the sort that follows moves the clip to where its
    // begin time belongs. It matters only among clips with the same begin, whose order the sort
    // keeps.
    const int result = CTContainer::InsertChildAt(child, index);
    SortChildren();
    return result;
}

int CTTrack::RemoveChildAt(int index) {
    const int result = CTContainer::RemoveChildAt(index);
    SortChildren();
    return result;
}

int CTTrack::RemoveChild(const std::shared_ptr<CTElement>& child) {
    const int result = CTContainer::RemoveChild(child);
    SortChildren();
    return result;
}

std::shared_ptr<CTElement> CTTrack::GetNextChild(const CTElement* element) const {
    if (!element)
        return {};
    std::shared_ptr<CTElement> best;
    // The search stops at 360000 seconds, which is 100 hours; a clip ending later is not found.
    CTimeStamp bound(360000, 0);
    for (const auto& child : m_children) {
        // A candidate begins at or after the element's end, and the bound shrinks to the end of
        // the best one so far. The winner is therefore the one that ends first, which for clips
        // that do not overlap is also the nearest.
        if (child->GetBegin().IsBefore(element->GetEnd()) || bound.IsBefore(child->GetEnd()))
            continue;
        best = child;
        bound = child->GetEnd();
    }
    return best;
}

std::shared_ptr<CTElement> CTTrack::GetPreviousChild(const CTElement* element) const {
    if (!element)
        return {};
    std::shared_ptr<CTElement> best;
    CTimeStamp bound;
    for (const auto& child : m_children) {
        // The mirror of GetNextChild: among the clips that end by the element's begin, the one
        // with the latest begin wins. For an element at 30 s with clips at 0 to 10 s and 12 to 20
        // s before it, that is the second.
        if (child->GetEnd().IsAfter(element->GetBegin()) || child->GetBegin().IsBefore(bound))
            continue;
        best = child;
        bound = child->GetBegin();
    }
    return best;
}

std::shared_ptr<CTElement> CTTrack::Clone() {
    // Only the document is passed on: the clips, the lock and the enabled state of this track are
    // not copied here.
    return CreateTrackElement(m_document, 0);
}

void CTTrack::CollectInRange(ElementList& out, const CTimeStamp& from, const CTimeStamp& to) const {
    if (!m_enabled || m_locked)
        return;
    for (const auto& child : m_children)
        if (child->OverlapsRange(from, to, 0))
            out.push_back(child);
}

CRect CTTrack::ScrolledGrip(int top) const {
    CRect grip = top ? m_title->GetTopGripRect() : m_title->GetBottomGripRect();
    // The title keeps its grips in unscrolled coordinates, while the mouse point is in scrolled
    // ones.
    grip.OffsetRect(0, m_document ? -m_document->GetScrollY() : 0);
    return grip;
}

bool CTTrack::GetResizeGripAt(int& side, POINT point) const {
    // The top grip is tried first and wins where the two overlap. When neither is hit, side keeps
    // its old value.
    for (const int top : {1, 0}) {
        if (ScrolledGrip(top).PtInRect(point)) {
            side = top;
            return true;
        }
    }
    return false;
}

bool CTTrack::HitTestResizeGrip(POINT point) const {
    if (!m_virtual && ScrolledGrip(1).PtInRect(point))
        return true;
    // A track without a parent counts as the last. The last track offers no bottom grip, and a
    // virtual track no top grip.
    const bool last = !m_parent || m_parent->IndexOfChild(this) + 1 == m_parent->GetChildCount();
    return !last && ScrolledGrip(0).PtInRect(point);
}

CRect CTTrack::ViewRect() const {
    const CTrackViewerLink* view = m_document ? m_document->GetView() : nullptr;
    // Without a view the track's own rectangle stands in, so the row counts as wholly visible.
    return view ? view->GetViewRect() : GetClientRect();
}

bool CTTrack::ExpandedRowsReach(const CRect& view) const {
    const CTElement* expanded = m_document ? m_document->GetExpandedElement() : nullptr;
    if (!expanded || expanded->GetParent() != this)
        return false;
    CRect meet;
    const CRect rows = expanded->GetClientRect();
    return meet.IntersectRect(&rows, &view) != FALSE;
}

void CTTrack::Draw(CDC& dc, POINT origin) {
    const CRect view = ViewRect();
    const CRect client = GetClientRect();
    CRect visible;
    // A clip's expanded rows may reach into the view from a track scrolled out of it.
    if (!visible.IntersectRect(&client, &view) && !ExpandedRowsReach(view))
        return;
    // When only expanded rows reach into the view, this rectangle is empty: the clips are still
    // drawn below, but the row's background, washes and lines are skipped.
    CRect drawn = visible;
    drawn.OffsetRect(-origin.x, -origin.y);
    if (!drawn.IsRectEmpty())
        dc.FillSolidRect(&drawn, m_enabled ? CUITheme::GetColor057() : CUITheme::GetColor061());

    CTContainer::Draw(dc, origin);
    if (m_dropPreviewHost && m_document && m_document->IsDropPreviewShown())
        for (const auto& ghost : m_document->GetDropPreviewElements())
            ghost->Draw(dc, origin);
    if (drawn.IsRectEmpty())
        return;

    // The washes come after the clips and drop previews so that they dim those as well as the row.
    if (!m_enabled)
        GdiplusFillRectSolid(dc, drawn, CUITheme::GetColor061(), 120);
    // Adding the scroll offset ties the hatch to timeline pixels. Without it the pattern would
    // slide over the clips during scrolling.
    if (m_locked)
        DrawLockedHatch(dc, drawn, visible.left + (m_document ? m_document->GetScrollX() : 0));
    const int line = CDpiScale::ScaleY(1);
    const COLORREF separator = CUITheme::GetColor060();
    // The line lies inside the row, along its bottom edge, and is drawn only if that edge is not
    // below the view; otherwise it would appear at a false place.
    if (client.bottom <= view.bottom)
        dc.FillSolidRect(drawn.left, client.bottom - origin.y - line, drawn.Width(), line,
                         separator);
    if (m_virtual && client.top >= view.top)
        dc.FillSolidRect(drawn.left, client.top - origin.y, drawn.Width(), line, separator);
}

std::pair<std::size_t, std::size_t> CTTrack::ChildrenMeeting(int from, int to) const {
    return m_spans.Meeting(m_children, from, to);
}

void CTTrack::LayoutAudioEnvelope(int full) {
    // If a full layout is not asked for, or there is no document or draw window, the rectangle
    // stays empty and the container's walk handles the children.
    const CRect window = full && m_document ? m_document->GetDrawWindow() : CRect();
    if (window.IsRectEmpty()) {
        CTContainer::LayoutAudioEnvelope(full);
        return;
    }
    // The clips meeting the window widened as far as their own nearness test reaches.
    const int reach = CTAudioStream::kNearViewMargin + 1;
    // The pair is a half-open range of indexes into m_children, so equal numbers mean that no clip
    // is near.
    const auto [first, last] = ChildrenMeeting(window.left - reach, window.right + reach);
    // Held for the calls, as the container's walk holds them.
    const ElementList held(m_children.begin() + static_cast<std::ptrdiff_t>(first),
                           m_children.begin() + static_cast<std::ptrdiff_t>(last));
    for (const auto& child : held)
        child->LayoutAudioEnvelope(full);
}

void CTTrack::DrawLockedHatch(CDC& dc, const CRect& area, int phase) const {
    const CThemeImage* tile = CUITheme::GetTrackLockEffectImage();
    if (!tile)
        return;
    // The hatch is prepared as an opaque pattern on the lock background and laid over the
    // track at the track's blend, as the shared pattern of the main window is.
    CDC pattern;
    CBitmap bitmap;
    if (!pattern.CreateCompatibleDC(&dc) ||
        !bitmap.CreateCompatibleBitmap(&dc, area.Width(), area.Height()))
        return;
    CBitmap* previous = pattern.SelectObject(&bitmap);
    const CRect local(0, 0, area.Width(), area.Height());
    pattern.FillSolidRect(&local, CUITheme::GetColor062());
    TileThemeImage(pattern, *tile, local, phase, 255);
    dc.AlphaBlend(area.left, area.top, area.Width(), area.Height(), &pattern, 0, 0, area.Width(),
                  area.Height(), kLockedBlend);
    // The bitmap must leave the DC before it is destroyed, as GDI does not delete a selected one.
    pattern.SelectObject(previous);
}
