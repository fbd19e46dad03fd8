/*
 * Drags the selected clips through time and across tracks, changing the document while the mouse
 * moves and issuing one command at the end. BeginMove records each clip's start and its track
 * offset from the grabbed clip, the anchor. Move turns the pointer into proposed begins, chooses a
 * track for the anchor and lets ApplyMove carry the step out; a member's target is the anchor's
 * track plus its offset. Steps build on the clips' current positions, while EndMove compares with
 * the recorded start. Clips use tracks from index 1 down, and temporary tracks go in at index 1,
 * so the anchor index must follow each insertion or removal.
 */
#include "editing/DragMoveData.h"

#include "controls/DpiScale.h"
#include "document/AlignmentManager.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "editing/ElementEditCommands.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool IsZero(const CTimeStamp& t) {
    return t.Key() == 0;
}

} // namespace

CDragMoveData::~CDragMoveData() = default;

// Does not touch the clips: their moving marks have to be cleared while m_moving still lists them,
// as EndMove does before calling this.
void CDragMoveData::Reset() {
    m_moving.clear();
    m_cells.clear();
    m_anchorPoint = POINT{0, 0};
    m_currentPoint = POINT{0, 0};
    m_grabOffset = 0;
    m_propertyRowOffset = 0;
    m_trackSpan = 0;
    m_highestOffset = 0;
    m_lowestOffset = 0;
    m_active = 0;
}

// --- the three entry points -------------------------------------------------------------------

void CDragMoveData::BeginMove(const CTElement* grabbed, POINT point) {
    Reset();
    if (!grabbed)
        return;
    CAlignmentManager* snaps = m_document.GetSnapManager();
    // The points refer to elements without holding them: built again for the model of the
    // press, they stay as they are for the whole drag.
    m_document.RebuildSnapPoints();
    if (snaps)
        snaps->ClearHighlights();
    m_document.CollectSelected(m_moving);
    // The earliest clip must come first: UpdateCellTimes uses it to stop the group at time zero.
    // The order lasts through the drag because all members shift by the same amount.
    std::stable_sort(m_moving.begin(), m_moving.end(), [](const auto& a, const auto& b) {
        return a->GetBegin().IsBefore(b->GetBegin());
    });
    if (m_moving.empty())
        return;
    // Before the marks: an edge on another member's edge docks too, so the group holds still
    // for the first few pixels like any docked group.
    if (snaps)
        snaps->CollectDocks(m_moving);
    for (const auto& element : m_moving)
        element->SetMoving(1);
    BuildCells(grabbed);
    if (!AnchorCell()) {
        // Only a selected clip can be grabbed; anything else starts no drag.
        for (const auto& element : m_moving)
            element->SetMoving(0);
        Reset();
        return;
    }
    m_anchorPoint = m_currentPoint = point;
    // Keeps the clip in place under the pointer: pressed at x 130 on a clip whose left is 100, the
    // offset is 30, and a pointer at 150 puts the clip's edge at 120.
    m_grabOffset = point.x - grabbed->GetTrackRect().left;
    m_propertyRowOffset = grabbed->ArePropertyRowsExpanded()
                              ? CDpiScale::ScaleYByStep(17) * grabbed->GetPropertyLayerCount()
                              : 0;
    m_active = 1;
}

// Returns 1 when a step was applied, even if a dock then held the times, and 0 when the clips stay
// put. A target above the anchor may need new tracks, one below uses existing tracks, and a track
// change that is not possible mostly falls back to a move in time.
int CDragMoveData::Move(unsigned flags, POINT point) {
    if (!m_active || m_moving.empty() ||
        (point.x == m_currentPoint.x && point.y == m_currentPoint.y))
        return 0;
    m_currentPoint = point;
    CAlignmentManager* snaps = m_document.GetSnapManager();
    if ((flags & kNoSnapKey) && snaps)
        snaps->ClearHighlights();
    // Comes before the choice of track, because the collision tests read the proposed begins.
    UpdateCellTimes(point);

    const CRect area = m_document.GetTrackRect();
    CRect v;
    // Without a virtual track, v has no height and lies on the top edge of track 0, so the zone
    // for new tracks starts right above that edge.
    if (const std::shared_ptr<CTTrack> virtualTrack = m_document.FindVirtualTrack())
        v = virtualTrack->GetTrackRect();
    else if (const std::shared_ptr<CTTrack> first = TrackAt(0))
        v = CRect(area.left, first->GetTrackRect().top, area.right, first->GetTrackRect().top);
    // A pointer left of the view still finds the track at its height.
    const POINT probe{std::max<int>(point.x, 0), point.y + m_propertyRowOffset};
    const std::shared_ptr<CTTrack> target = m_document.FindTrackAtPoint(probe);
    const int lowest = std::abs(m_lowestOffset);
    // One drag holds at most as many temporary tracks as the group spans: with a span of 2 and one
    // already created, one more may be added.
    const int room = m_trackSpan - m_document.CountDragCreatedTracks();
    const int rowHeight = std::max(RowHeight(), 1);
    // Rounds up to whole rows: with rows of 50 pixels, a pointer 60 pixels above the edge gives
    // (60 + 49) / 50 = 2.
    const auto rowsUp = [&](int from) { return (from - probe.y + rowHeight - 1) / rowHeight; };

    if (!target && probe.y < area.bottom) {
        if (probe.y >= v.top)
            return 0; // a gap between rows
        // The members above the anchor need rows as well. With the top member two tracks above the
        // anchor and a span of 3, one row up asks for 1 + 2 = 3 tracks, all of which fit while
        // none has been created.
        return PlaceOnNewTracks(std::min(rowsUp(v.top) + lowest, room), flags);
    }
    if (!target) {
        // Below every track: down to the lowest tracks where the group fits.
        if (GetMovingBounds().bottom == area.bottom)
            return MoveInTime(flags);
        const int a = GetAnchorTrackIndex();
        // The index of the group's bottom member, since indices grow downwards.
        const int last = a + m_highestOffset;
        const int n = m_document.GetChildCount();
        if (last < n - 1) {
            // Tries the largest shift first: with 6 children and the bottom member on track 3, k
            // is 2 and then 1.
            for (int k = n - 1 - last; k >= 1; --k) {
                const int t = a + k;
                if (!FitsTracks(t) || CollidesOnTrack(t))
                    continue;
                // A locked or disabled track ends the search; smaller shifts are not tried.
                if (!CanEnterTracks(t))
                    return MoveInTime(flags);
                SetAnchorTrackIndex(t);
                ApplyMove(1, flags, CTimeStamp(), 1);
                return 1;
            }
        }
        return MoveInTime(flags);
    }
    if (target->IsVirtual())
        return PlaceOnNewTracks(std::min(rowsUp(v.bottom) + lowest, room), flags);

    const int t = m_document.IndexOfChild(target.get());
    const int a = GetAnchorTrackIndex();
    if (t == a || !CanEnterTracks(t))
        return MoveInTime(flags);
    if (t > a) {
        if (GetMovingBounds().bottom != area.bottom && FitsTracks(t) && !CollidesOnTrack(t)) {
            SetAnchorTrackIndex(t);
            ApplyMove(1, flags, CTimeStamp(), 1);
            // Temporary tracks the group left behind go again.
            int removed = 0;
            for (int i = m_document.CountDragCreatedTracks(); i > 0; --i) {
                // The next track slides up to index 1 after each removal, so the same index is
                // read again until a regular or occupied track is found.
                const std::shared_ptr<CTTrack> first = TrackAt(1);
                if (!first || !first->IsTemporary() || first->GetChildCount() > 0)
                    break;
                m_document.RemoveChild(first);
                ++removed;
            }
            // Each track removed above the group lowers the anchor's index by one.
            SetAnchorTrackIndex(t - removed);
            return 1;
        }
        return MoveInTime(flags);
    }
    if (FitsTracks(t)) {
        if (CollidesOnTrack(t))
            return MoveInTime(flags);
        SetAnchorTrackIndex(t);
        ApplyMove(1, flags, CTimeStamp(), 1);
        return 1;
    }
    // The group's top would pass the first real track.
    if (CollidesOnTrack(t))
        return 0;
    // With the anchor on track 3 and the pointer on track 1, two tracks are wanted, fewer if the
    // drag has less room left. PlaceOnNewTracks then puts the topmost member on track 1.
    const int r = std::min(a - t, room);
    if (r <= 0)
        return MoveInTime(flags);
    return PlaceOnNewTracks(r, flags);
}

void CDragMoveData::EndMove() {
    if (m_active && (m_currentPoint.x != m_anchorPoint.x || m_currentPoint.y != m_anchorPoint.y)) {
        const int created = m_document.CountDragCreatedTracks();
        std::vector<CTimeStamp> begins;
        std::vector<int> positions;
        // The recorded track indices date from before any temporary track was inserted and compare
        // correctly only when there is none, so created tracks count as a change by themselves.
        bool changed = created > 0;
        for (const auto& cell : m_cells) {
            // The command receives the start positions, as the clips already stand at their new
            // ones. m_cells was built in the order of m_moving, so the lists match by index.
            begins.push_back(cell->startBegin);
            positions.push_back(cell->startTrackIndex);
            const CTElement& element = *cell->element;
            if (!(element.GetBegin() == cell->startBegin) ||
                m_document.IndexOfChild(element.GetParent()) != cell->startTrackIndex)
                changed = true;
        }
        // A drag that came back to where it began is no edit.
        if (changed)
            IssueMoveElementCommand(m_moving, created, begins, positions);
    }
    for (const auto& element : m_moving)
        element->SetMoving(0);
    if (CAlignmentManager* snaps = m_document.GetSnapManager()) {
        snaps->ClearHighlights();
        snaps->ClearDocks();
    }
    Reset();
}

// --- cells and times --------------------------------------------------------------------------

void CDragMoveData::BuildCells(const CTElement* grabbed) {
    const int a = m_document.IndexOfChild(grabbed->GetParent());
    for (const auto& element : m_moving) {
        auto cell = std::make_shared<CDragMoveCell>();
        cell->element = element;
        cell->startTrackIndex = cell->currentTrackIndex =
            m_document.IndexOfChild(element->GetParent());
        cell->isAnchor = element.get() == grabbed ? 1 : 0;
        cell->trackOffset = cell->isAnchor ? 0 : cell->startTrackIndex - a;
        cell->startBegin = cell->proposedBegin = element->GetBegin();
        m_cells.push_back(std::move(cell));
    }
    if (m_cells.size() == 1) {
        m_trackSpan = 1;
        m_highestOffset = m_lowestOffset = 0;
        return;
    }
    // Highest and lowest refer to the index, not the screen: the highest offset is the bottom
    // member. With the anchor on track 3 and others on 2 and 5, the offsets are 0, -1 and 2, and
    // the span is 4. The anchor's own 0 keeps the lowest offset at or below zero.
    m_highestOffset = m_lowestOffset = m_cells.front()->trackOffset;
    for (const auto& cell : m_cells) {
        m_highestOffset = std::max(m_highestOffset, cell->trackOffset);
        m_lowestOffset = std::min(m_lowestOffset, cell->trackOffset);
    }
    m_trackSpan = m_highestOffset - m_lowestOffset + 1;
}

void CDragMoveData::UpdateCellTimes(POINT point) {
    CTimeStamp t;
    CTimeline::GetInstance().GetCurrentUnit().PixelToTime(t, std::max(point.x - m_grabOffset, 0),
                                                          1);
    const CTimeStamp anchor = GetAnchorBegin();
    const CTimeStamp& first = m_moving.front()->GetBegin();
    // The direction is kept apart from the distance, so the subtraction takes the earlier time
    // from the later. With the first clip at 2 s, the anchor at 5 s and the pointer at 1 s, the
    // distance of 4 s is cut to 2 s, and the clips go to 0 s and 3 s.
    const bool earlier = t.IsBefore(anchor);
    CTimeStamp delta = earlier ? anchor.Minus(t) : t.Minus(anchor);
    // The group stops at time zero.
    if (earlier && first.IsBefore(delta))
        delta = first;
    for (const auto& cell : m_cells) {
        const CTimeStamp& begin = cell->element->GetBegin();
        cell->proposedBegin = earlier ? begin.Minus(delta) : begin.Plus(delta);
    }
}

const CDragMoveCell* CDragMoveData::AnchorCell() const {
    for (const auto& cell : m_cells)
        if (cell->isAnchor)
            return cell.get();
    return nullptr;
}

CTimeStamp CDragMoveData::GetAnchorBegin() const {
    const CDragMoveCell* cell = AnchorCell();
    return cell ? cell->element->GetBegin() : CTimeStamp();
}

int CDragMoveData::GetAnchorTrackIndex() const {
    const CDragMoveCell* cell = AnchorCell();
    return cell ? cell->currentTrackIndex : -1;
}

void CDragMoveData::SetAnchorTrackIndex(int index) {
    for (const auto& cell : m_cells)
        if (cell->isAnchor)
            cell->currentTrackIndex = index;
}

// --- placement tests --------------------------------------------------------------------------

std::shared_ptr<CTTrack> CDragMoveData::TrackAt(int index) const {
    if (index < 0 || index >= m_document.GetChildCount())
        return {};
    return std::dynamic_pointer_cast<CTTrack>(m_document.GetChildAt(index));
}

// Not a pure test: when the proposed times collide but the members fit the target tracks at their
// current times, it sets the proposed begins back to those times and returns 0. The caller's
// ApplyMove then changes the track only. Targets without a track count as free, so FitsTracks has
// to check the range separately.
int CDragMoveData::CollidesOnTrack(int t) {
    bool collides = false;
    for (const auto& cell : m_cells) {
        const int target = t + cell->trackOffset;
        const std::shared_ptr<CTTrack> track = target >= 1 ? TrackAt(target) : nullptr;
        const CTimeStamp end = cell->proposedBegin.Plus(cell->element->GetDuration());
        if (track && track->OverlapsTimeRange(cell->proposedBegin, end, 1)) {
            collides = true;
            break;
        }
    }
    if (!collides)
        return 0;
    for (const auto& cell : m_cells) {
        const int target = t + cell->trackOffset;
        const std::shared_ptr<CTTrack> track = target >= 1 ? TrackAt(target) : nullptr;
        if (!track)
            continue;
        const CTElement& element = *cell->element;
        // A member that stays on its own track rules the fallback out. For the anchor's present
        // track this applies to the whole group, so a collision in a pure time move stands.
        if (track.get() == element.GetParent() ||
            track->OverlapsTimeRange(element.GetBegin(), element.GetEnd(), 1))
            return 1;
    }
    // Every member changes track and fits there at its current time: the track change is
    // carried out, this step's time change dropped.
    for (const auto& cell : m_cells)
        cell->proposedBegin = cell->element->GetBegin();
    return 0;
}

int CDragMoveData::CanEnterTracks(int t) const {
    const int count = m_document.GetChildCount();
    for (const auto& cell : m_cells) {
        const int target = t + cell->trackOffset;
        // Targets outside the existing tracks are passed over here; only FitsTracks rejects them.
        if (target < 1 || target > count - 1)
            continue;
        const std::shared_ptr<CTElement> track = m_document.GetChildAt(target);
        if (track && (track->IsLocked() || !track->IsEnabled()))
            return 0;
    }
    return 1;
}

int CDragMoveData::FitsTracks(int t) const {
    const int count = m_document.GetChildCount();
    for (const auto& cell : m_cells) {
        const int target = t + cell->trackOffset;
        // With 4 children and offsets from -1 to 1, only t = 2 passes, as it uses tracks 1 to 3.
        if (target < 1 || target > count - 1)
            return 0;
    }
    return 1;
}

CRect CDragMoveData::GetMovingBounds() const {
    CRect bounds;
    // Move compares the bottom edge for equality with that of the track area, so this margin
    // decides when the group counts as lying on the last row.
    const int grow = CDpiScale::ScaleYByStep(2);
    for (const auto& element : m_moving) {
        CRect rect = element->GetTrackRect();
        rect.top -= grow;
        rect.bottom += grow;
        if (bounds.IsRectEmpty())
            bounds = rect;
        else
            bounds.UnionRect(&bounds, &rect);
    }
    return bounds;
}

// Moves the whole group one frame at a time towards the proposed time and stops before the first
// overlap. If the fifth frame overlaps, the result is 4 frames; if the first does, it is zero and
// MoveInTime leaves the clips alone. The first cell gives the distance for all, as they share one
// shift.
void CDragMoveData::FindFreeOffset(int a, CTimeStamp& offset, int& earlier) const {
    const CDragMoveCell& first = *m_cells.front();
    const CTimeStamp& begin = first.element->GetBegin();
    earlier = first.proposedBegin.IsBefore(begin) ? 1 : 0;
    const CTimeStamp distance =
        earlier ? begin.Minus(first.proposedBegin) : first.proposedBegin.Minus(begin);
    offset = CTimeStamp();
    while (offset.IsBefore(distance)) {
        offset = offset.Plus(CTimeStamp::OneFrame());
        for (const auto& cell : m_cells) {
            const int target = a + cell->trackOffset;
            const std::shared_ptr<CTTrack> track = target > 0 ? TrackAt(target) : nullptr;
            if (!track)
                continue;
            const CTElement& element = *cell->element;
            const CTimeStamp from =
                earlier ? element.GetBegin().Minus(offset) : element.GetBegin().Plus(offset);
            const CTimeStamp to =
                earlier ? element.GetEnd().Minus(offset) : element.GetEnd().Plus(offset);
            if (track->OverlapsTimeRange(from, to, 1)) {
                offset = offset.Minus(CTimeStamp::OneFrame());
                return;
            }
        }
    }
}

// --- steps --------------------------------------------------------------------------------------

int CDragMoveData::MoveInTime(unsigned flags) {
    const int a = GetAnchorTrackIndex();
    // The full distance is tried first, so the group can jump over a clip when there is space
    // beyond it; only otherwise does it creep up to the obstacle.
    if (!CollidesOnTrack(a)) {
        ApplyMove(0, flags, CTimeStamp(), 1);
        return 1;
    }
    CTimeStamp offset;
    int earlier = 0;
    FindFreeOffset(a, offset, earlier);
    if (!offset.IsAfter(CTimeStamp()))
        return 0;
    ApplyMove(0, flags, offset, earlier);
    return 1;
}

void CDragMoveData::ApplyMove(int changeTracks, unsigned flags, const CTimeStamp& offset,
                              int earlier) {
    // The target is read from the anchor cell, so SetAnchorTrackIndex must run before a call that
    // changes tracks. A nonzero offset overrides both the proposed begins and snapping; zero means
    // that the proposed begins apply.
    std::vector<CTimeStamp> proposed;
    proposed.reserve(m_cells.size());
    for (const auto& cell : m_cells)
        proposed.push_back(cell->proposedBegin);
    CAlignmentManager* snaps = m_document.GetSnapManager();
    CTimeStamp snapOffset;
    bool snapBack = true;
    // Without a snap manager this counts as snapped by zero, so the clips take their proposed
    // begins unchanged.
    const int snapped =
        snaps ? snaps->SnapMove(m_moving, proposed, flags, snapOffset, snapBack) : 1;
    const bool noSnap = (flags & kNoSnapKey) != 0;
    const int anchor = GetAnchorTrackIndex();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const CDragMoveCell& cell = *m_cells[i];
        const std::shared_ptr<CTElement>& element = cell.element;
        if (!IsZero(offset))
            element->MoveTo(earlier ? element->GetBegin().Minus(offset)
                                    : element->GetBegin().Plus(offset));
        else if (noSnap)
            element->MoveTo(proposed[i]);
        else if (snapped)
            element->MoveTo(snapBack ? proposed[i].Minus(snapOffset)
                                     : proposed[i].Plus(snapOffset));
        // Otherwise a dock holds the group where it is, though it may still change track.
        if (changeTracks) {
            // The cell's shared pointer keeps the clip alive between leaving one track and joining
            // the next.
            if (CTContainer* from = element->GetParent())
                from->RemoveChild(element);
            if (const std::shared_ptr<CTTrack> to = TrackAt(anchor + cell.trackOffset))
                to->AddChild(element);
        }
        // The edges' x positions decide the docks below; the view lays out the rest.
        if (const auto* track = dynamic_cast<const CTTrack*>(element->GetParent()))
            element->LayoutOnTrack(track->GetTrackRect());
    }
    if (snaps)
        snaps->CollectDocks(m_moving);
}

// --- temporary tracks -------------------------------------------------------------------------

int CDragMoveData::PlaceOnNewTracks(int r, unsigned flags) {
    if (r <= 0)
        return MoveInTime(flags);
    CreateTemporaryTracks(r);
    // Puts the topmost member on track 1: with a lowest offset of -2 the anchor goes to track 3.
    const int top = std::abs(m_lowestOffset) + 1;
    // Members below the new tracks land on tracks that hold other clips: they must fit there
    // like on any other track change.
    if (CanEnterTracks(top) && !CollidesOnTrack(top)) {
        m_document.NotifyTrackAdded();
        SetAnchorTrackIndex(top);
        ApplyMove(1, flags, CTimeStamp(), 1);
        return 1;
    }
    // Nothing has been moved yet, so taking the new tracks out again restores the rows and the
    // anchor index before the move in time.
    RemoveFirstTracks(r);
    return MoveInTime(flags);
}

void CDragMoveData::CreateTemporaryTracks(int r) {
    for (int i = 0; i < r; ++i) {
        std::shared_ptr<CTTrack> track = CreateTrackElement(&m_document, 0);
        if (!track)
            return;
        track->SetTemporary(1);
        m_document.InsertChildAt(track, 1);
    }
    // The group's tracks moved down by the new rows.
    SetAnchorTrackIndex(GetAnchorTrackIndex() + r);
}

// Removes whatever stands at index 1, r times, so it fits only directly after
// CreateTemporaryTracks, before clips have moved there.
void CDragMoveData::RemoveFirstTracks(int r) {
    for (int i = 0; i < r; ++i) {
        const std::shared_ptr<CTElement> track = m_document.GetChildAt(1);
        if (!track)
            return;
        m_document.RemoveChild(track);
    }
    SetAnchorTrackIndex(GetAnchorTrackIndex() - r);
}

// A larger height factor gives a lower row. Move raises the result to at least 1 because it
// divides by it.
int CDragMoveData::RowHeight() const {
    return CDpiScale::ScaleYByStep(5) * (30 - m_document.GetTrackHeightFactor()) +
           CDpiScale::ScaleXByStep(55);
}

void BeginDocumentDragMove(const CTElement& clip, POINT point) {
    // A clip outside any document, or a document without a drag engine, starts no drag.
    if (CTDocument* document = clip.GetDocument())
        if (CDragMoveData* engine = document->GetDragMoveData())
            engine->BeginMove(&clip, point);
}
