// The timeline handles, the selection that follows the playhead and the track-header hit tests.
#include "document/AlignmentManager.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TTrackTitle.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "properties/AnimationPropertyController.h"
#include "properties/PropertyController.h"

namespace {

// Moves a copy of the rectangle up by the scroll offset so that it can be tested against a mouse
// point: with a scrollY of 40, a top edge at 100 is tested at 60.
CRect Shifted(CRect rect, int scrollY) {
    rect.OffsetRect(0, -scrollY);
    return rect;
}

} // namespace

// The handles may stand in either order, because a drag can carry one past the other until
// EndHandleDrag swaps them. Equal times, or a missing handle, count as no selection.
bool CTDocument::HasTimeSelection() const {
    if (!m_leftHandle || !m_rightHandle)
        return false;
    const CTimeStamp& left = m_leftHandle->GetTime();
    const CTimeStamp& right = m_rightHandle->GetTime();
    return left.IsBefore(right) || left.IsAfter(right);
}

// Compares horizontal positions, not times, so two different times that land on the same x count
// as stacked. Call it after moving the playhead or a handle, or GetPlayheadRect works from an old
// coupling.
void CTDocument::UpdateStackedHandles() {
    if (!m_playhead)
        return;
    const int playhead = m_playhead->GetX();
    const bool left = m_leftHandle->GetX() == playhead;
    const bool right = m_rightHandle->GetX() == playhead;
    // This case has to come first: the test for left alone would also match it and leave the right
    // handle out of the coupling.
    if (left && right)
        m_playheadCoupling = kCoupledAll;
    else if (left)
        m_playheadCoupling = kCoupledLeft | kCoupledPlayhead;
    else if (right)
        m_playheadCoupling = kCoupledRight | kCoupledPlayhead;
    else
        m_playheadCoupling = 0;
    PublishPlayRange();
}

// A nonzero withLine takes each item's column rectangle, measured with the bottom of the view,
// instead of its image alone. Without a playhead the result is a blank rectangle.
void CTDocument::GetPlayheadRect(RECT& out, int withLine) const {
    CRect rect;
    if (m_playhead) {
        const int bottom = m_view ? m_view->GetViewRect().bottom : 0;
        const auto handleRect = [&](const CTimelineToolItemBase& item) {
            return withLine ? item.GetColumnRect(bottom) : item.GetImageRect();
        };
        rect = handleRect(*m_playhead);
        // The time label moves with the playhead.
        rect |= m_playhead->GetLabelRect();
        // The outer handles count only when both are stacked on the playhead. With just one of
        // them there, its rectangle is not added.
        if (m_playheadCoupling == kCoupledAll) {
            rect |= handleRect(*m_leftHandle);
            rect |= handleRect(*m_rightHandle);
        }
    }
    out = rect;
}

void CTDocument::CollapseTimeSelection(RECT& repaint, int movePlayhead, const CTimeStamp& time) {
    CRect before;
    // The old area must be measured before anything moves, because GetPlayheadRect reads the
    // current positions and coupling.
    GetPlayheadRect(before, 1);
    if (!m_playhead) {
        repaint = before;
        return;
    }
    if (movePlayhead)
        m_playhead->SetTime(time);
    // The time is read back from the playhead rather than taken from the argument, so the handles
    // also meet it when movePlayhead is zero and time is ignored.
    m_leftHandle->SetTime(m_playhead->GetTime());
    m_rightHandle->SetTime(m_playhead->GetTime());
    // The coupling has to be renewed before the second measurement, or GetPlayheadRect could leave
    // out the two handles that have just joined the playhead.
    UpdateStackedHandles();
    RebuildSnapPoints();
    CRect after;
    GetPlayheadRect(after, 1);
    CRect both;
    both.UnionRect(&before, &after);
    repaint = both;
}

void CTDocument::EndHandleDrag() {
    if (!m_playhead)
        return;
    // Both times are copied first, so the swap below still has the old left time after the left
    // handle has been changed.
    const CTimeStamp left = m_leftHandle->GetTime();
    const CTimeStamp right = m_rightHandle->GetTime();
    // Restores the order of left before right. If the left handle was dropped at 8 s and the right
    // one stands at 5 s, they end at 5 s and 8 s.
    if (right.IsBefore(left)) {
        m_leftHandle->SetTime(right);
        m_rightHandle->SetTime(left);
        if (m_view)
            m_view->InvalidateRect(m_view->GetClientRect());
    }
    UpdateStackedHandles();
    RebuildSnapPoints();
}

// Gives each item the time it already has, so no time changes and only what SetTime works out from
// it is redone. The temporary copy keeps the argument apart from the item's own time.
void CTDocument::RelayoutHandles() {
    if (!m_playhead)
        return;
    m_playhead->SetTime(CTimeStamp(m_playhead->GetTime()));
    m_leftHandle->SetTime(CTimeStamp(m_leftHandle->GetTime()));
    m_rightHandle->SetTime(CTimeStamp(m_rightHandle->GetTime()));
}

// --- the selection that follows the playhead --------------------------------------------------

CTCaption* CTDocument::FindCaptionAt(const CTimeStamp& time, int selectedOnly) const {
    // Tracks are searched in list order and the first match wins, so of two captions that cover
    // the same time, the one in the earlier track is returned.
    for (const auto& track : m_children) {
        const auto container = DynamicCastToContainer(track);
        if (!container)
            continue;
        for (int i = 0; i < container->GetChildCount(); ++i) {
            const auto child = container->GetChildAt(i);
            auto* caption = dynamic_cast<CTCaption*>(child.get());
            if (!caption)
                continue;
            // The begin belongs to the caption and the end does not: one from 2 s to 5 s matches
            // at 2 s but not at 5 s, where a following caption may begin.
            if (time.IsBefore(caption->GetBegin()) || !time.IsBefore(caption->GetEnd()))
                continue;
            if (!caption->IsEnabled())
                continue;
            if (selectedOnly && (!caption->IsSelected() || !caption->GetNewMark()))
                continue;
            return caption;
        }
    }
    return nullptr;
}

// Returns the first caption that carries the mark set by GetCaptionDirtyRect, or null. The pointer
// does not own the caption.
CTCaption* CTDocument::GetEditedCaption() const {
    ElementList all;
    CollectAllElements(all);
    for (const auto& element : all)
        if (auto* caption = dynamic_cast<CTCaption*>(element.get());
            caption && caption->GetNewMark())
            return caption;
    return nullptr;
}

// Moves the mark to the caption under the playhead, and out is blank on every path. The old flags
// are cleared before the playhead check, so they go even when there is no playhead.
void CTDocument::GetCaptionDirtyRect(RECT& out) {
    out = CRect();
    ClearCaptionActiveFlags();
    if (!m_playhead)
        return;
    if (CTCaption* current = FindCaptionAt(m_playhead->GetTime(), 0))
        current->SetNewMark(1);
}

// Only selected images and videos take part, and an element without a controller or without
// animations is passed over.
void CTDocument::SyncAnimationsToPlayhead() {
    if (!m_playhead)
        return;
    ElementList selected;
    CollectSelected(selected);
    for (const auto& element : selected) {
        if (element->GetType() != kElementImage && element->GetType() != kElementVideo)
            continue;
        const CPropertyController* controller = element->GetPropertyController();
        if (CAnimationPropertyController* animations =
                controller ? controller->GetAnimationController() : nullptr)
            animations->SelectAnimationAt(m_playhead->GetTime());
    }
}

// Uses the same element filter as SyncAnimationsToPlayhead, so the area covers the elements whose
// animations that method may have selected. Keep the two filters alike.
void CTDocument::GetAnimationSelectionRect(RECT& out) const {
    CRect area;
    ElementList selected;
    CollectSelected(selected);
    for (const auto& element : selected) {
        if (element->GetType() != kElementImage && element->GetType() != kElementVideo)
            continue;
        const CPropertyController* controller = element->GetPropertyController();
        if (const CAnimationPropertyController* animations =
                controller ? controller->GetAnimationController() : nullptr) {
            const CRect changed = animations->GetRepaintRect();
            area.UnionRect(&area, &changed);
        }
    }
    out = area;
}

// Changes no highlight; it only joins the rectangles of the elements that are highlighted now.
void CTDocument::UpdateHoverHighlight(RECT& out) const {
    CRect area;
    ElementList all;
    CollectAllElements(all);
    for (const auto& each : all) {
        if (each && each->IsHighlighted()) {
            const CRect more = each->GetClientRect();
            area.UnionRect(&area, &more); // an empty side adds nothing
        }
    }
    out = area;
}

// --- track headers ----------------------------------------------------------------------------

int CTDocument::HitTestTrackEnableButton(CTTrack*& track, POINT point) const {
    // track is written only on a hit, so after a return of 0 it still holds the caller's value.
    for (int i = 0; i < GetChildCount(); ++i) {
        CTTrack* candidate = TrackAt(i);
        if (candidate && !candidate->IsVirtual() &&
            Shifted(candidate->GetTitle().GetEnableToggleRect(), m_scrollY).PtInRect(point)) {
            track = candidate;
            return 1;
        }
    }
    return 0;
}

int CTDocument::HitTestTrackLockButton(CTTrack*& track, POINT point) const {
    for (int i = 0; i < GetChildCount(); ++i) {
        CTTrack* candidate = TrackAt(i);
        if (candidate && !candidate->IsVirtual() &&
            Shifted(candidate->GetTitle().GetLockToggleRect(), m_scrollY).PtInRect(point)) {
            track = candidate;
            return 1;
        }
    }
    return 0;
}

void CTDocument::ClearTrackButtonHover() {
    for (int i = 0; i < GetChildCount(); ++i)
        if (CTTrack* track = TrackAt(i)) {
            track->SetEnableToggleHovered(0);
            track->SetLockToggleHovered(0);
        }
}

// Must agree with OnTrackTitleLButtonDown, which picks the track to resize from the same strips.
int CTDocument::IsOverTrackResizeStrip(POINT point) const {
    const int last = GetChildCount() - 1;
    for (int i = 0; i <= last; ++i) {
        const CTTrack* track = TrackAt(i);
        if (!track)
            continue;
        // A virtual track offers no top strip, but its bottom strip still counts because it
        // resizes the track below.
        if (!track->IsVirtual() &&
            Shifted(track->GetTitle().GetTopGripRect(), m_scrollY).PtInRect(point))
            return 1;
        // The last track's bottom strip is left out, as no track lies below it: with three tracks,
        // only those at 0 and 1 are tested here.
        if (i != last && Shifted(track->GetTitle().GetBottomGripRect(), m_scrollY).PtInRect(point))
            return 1;
    }
    return 0;
}

void CTDocument::OnTrackTitleLButtonDown(CTTrack*& track, POINT point) const {
    const int count = GetChildCount();
    for (int i = 0; i < count; ++i) {
        CTTrack* pressed = TrackAt(i);
        if (!pressed)
            continue;
        // Where this track's top strip meets the bottom strip of the one above, the upper track is
        // tested first, and either strip leads to the same lower track.
        if (!pressed->IsVirtual() &&
            Shifted(pressed->GetTitle().GetTopGripRect(), m_scrollY).PtInRect(point)) {
            track = pressed;
            return;
        }
        if (Shifted(pressed->GetTitle().GetBottomGripRect(), m_scrollY).PtInRect(point)) {
            // The strip between two tracks resizes the lower one; the last has none below.
            if (i + 1 < count)
                track = TrackAt(i + 1);
            // On the last track's bottom strip this returns with track unchanged.
            return;
        }
    }
}

// The point is compared without any scroll shift, so it must already be in the coordinates of
// GetTrackRect. A miss gives an empty pointer.
std::shared_ptr<CTTrack> CTDocument::FindTrackAtPoint(POINT point) const {
    for (const auto& child : m_children)
        if (child->GetType() == kElementTrack && child->GetTrackRect().PtInRect(point))
            return std::dynamic_pointer_cast<CTTrack>(child);
    return {};
}

int CTDocument::CountTemporaryTracks() const {
    int count = 0;
    for (int i = 0; i < GetChildCount(); ++i)
        if (const CTTrack* track = TrackAt(i); track && track->IsTemporary())
            ++count;
    return count;
}

void CTDocument::SortTrackChildrenByBegin() {
    for (int i = 0; i < GetChildCount(); ++i)
        if (CTTrack* track = TrackAt(i))
            track->SortChildren();
}

// Virtual tracks keep the height they have.
void CTDocument::SetAllTrackHeights(int height) {
    for (int i = 0; i < GetChildCount(); ++i)
        if (CTTrack* track = TrackAt(i); track && !track->IsVirtual())
            track->SetHeight(height);
}
