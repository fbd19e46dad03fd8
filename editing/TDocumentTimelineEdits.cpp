// The structural edits of the Edit menu and the track area: split at the playhead, delete,
// forward (ripple) delete, the remove-all commands and insert time, and the end of a drag-move.
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "editing/AnimationCommands.h"
#include "editing/DragMoveData.h"
#include "editing/DurationCommands.h"
#include "editing/ElementCommands.h"
#include "editing/ElementEditCommands.h"

#include <algorithm>
#include <vector>

namespace {

// The time two pixels span at the current zoom, to the nearest frame: a playhead nearer than
// that to a clip's edge does not split the clip.
CTimeStamp SplitTolerance() {
    CTimeStamp tolerance;
    CTimeline::GetInstance().GetCurrentUnit().PixelToTime(tolerance, 2, 1);
    return tolerance;
}

std::shared_ptr<CTTrack> AsTrack(const std::shared_ptr<CTElement>& child) {
    return std::dynamic_pointer_cast<CTTrack>(child);
}

// Selected clips of the enabled, unlocked, real tracks that the playhead crosses by more than
// the tolerance on both sides.
void CollectSplitCandidates(const CTDocument& document, ElementList& out) {
    const CTimelinePlayheadItem* playhead = document.GetPlayhead();
    if (!playhead)
        return;
    const CTimeStamp tolerance = SplitTolerance();
    for (const auto& child : document.GetChildren())
        if (const auto track = AsTrack(child))
            track->CollectSelectedContaining(out, playhead->GetTime(), tolerance);
}

} // namespace

// Goes by the handle times alone and does not ask whether a time selection exists; the delete
// operations check HasTimeSelection first. Without both handles out is left untouched.
void CTDocument::CollectElementsInSelection(ElementList& out) const {
    if (!m_leftHandle || !m_rightHandle)
        return;
    for (const auto& child : m_children)
        if (const auto track = AsTrack(child))
            track->CollectInRange(out, m_leftHandle->GetTime(), m_rightHandle->GetTime());
}

// Uses the same collector as SplitAtPlayhead, so both agree on the candidates. A true result does
// not promise a split, as a candidate may still fail to give two pieces.
bool CTDocument::CanSplitAtPlayhead() const {
    ElementList candidates;
    CollectSplitCandidates(*this, candidates);
    return !candidates.empty();
}

void CTDocument::SplitAtPlayhead() {
    ElementList candidates;
    CollectSplitCandidates(*this, candidates);
    const CTimeStamp time = m_playhead ? m_playhead->GetTime() : CTimeStamp();
    ElementList split;
    ElementList pieces;
    for (const auto& clip : candidates) {
        // A clip that cannot make its two pieces stays whole rather than vanish.
        const size_t before = pieces.size();
        clip->SplitAt(pieces, time);
        // Exactly two new pieces count as success. If the list held 4 and now holds 5, it is cut
        // back to 4. This keeps the lists in step: the clip at index i in split owns pieces 2i and
        // 2i + 1.
        if (pieces.size() == before + 2)
            split.push_back(clip);
        else
            pieces.resize(before);
    }
    if (!split.empty())
        IssueSplitElementCommand(split, pieces);
}

// A time selection takes precedence, as in DeleteSelection: if no clip lies in it, the answer is
// false even when clips are selected.
bool CTDocument::HasDeletableSelection() const {
    if (HasTimeSelection()) {
        ElementList inside;
        CollectElementsInSelection(inside);
        return !inside.empty();
    }
    return GetSelectedElementCount() > 0;
}

// Chooses one of three deletions: the clips in the time selection, the selected animations, or the
// selected clips. The first two exclude the rest, so a call that removes animations leaves the
// clips for a later call.
void CTDocument::DeleteSelection() {
    const bool timeSelection = HasTimeSelection();
    ElementList list;
    if (timeSelection) {
        CollectElementsInSelection(list);
    } else {
        CollectSelected(list);
        // Selected animation ranges go first; their clips stay.
        AnimationList animations;
        for (const auto& element : list)
            if (element->IsEditable())
                element->CollectAnimations(animations, 1);
        if (!animations.empty()) {
            RemoveSelectedAnimations(animations);
            return;
        }
    }
    // These times matter only for a time selection; the zero fallback is not used otherwise.
    const CTimeStamp left = m_leftHandle ? m_leftHandle->GetTime() : CTimeStamp();
    const CTimeStamp right = m_rightHandle ? m_rightHandle->GetTime() : CTimeStamp();
    ElementList removed;
    ElementList pieces;
    for (const auto& element : list) {
        if (!element->IsEditable())
            continue;
        // The clip is listed as removed in full even when the time selection covers part of it;
        // what is to take its place is gathered in pieces. Without a time selection no pieces are
        // made.
        removed.push_back(element);
        if (timeSelection)
            element->PiecesOutsideRipple(pieces, left, right, 0);
    }
    if (!removed.empty() || !pieces.empty())
        IssueRemoveMediaElementCommand(removed, pieces);
}

// Deletes and closes the gap. A time selection moves later clips on all tracks by a common range,
// while selected clips move only what follows them on their own track, each by its own amount.
void CTDocument::ForwardDelete() {
    const bool timeSelection = HasTimeSelection();
    if (!timeSelection && GetSelectedElementCount() == 0)
        return;
    ElementList removed;
    ElementList shifted;
    if (timeSelection) {
        const CTimeStamp left = m_leftHandle->GetTime();
        const CTimeStamp right = m_rightHandle->GetTime();
        ElementList inside;
        CollectElementsInSelection(inside);
        ElementList pieces;
        for (const auto& element : inside) {
            if (!element->IsEditable())
                continue;
            removed.push_back(element);
            element->GetPiecesOutsideClosingGap(pieces, left, right);
        }
        for (const auto& child : m_children)
            if (const auto track = AsTrack(child))
                for (const auto& element : track->GetChildren())
                    if (element->IsEditable() && !element->GetBegin().IsBefore(right))
                        shifted.push_back(element);
        // An empty stretch of time with clips after it is still worth a command, because the gap
        // closes; only when both lists are empty is there nothing to do.
        if (removed.empty() && shifted.empty())
            return;
        IssueCommand<CCommandRippleRemoveMediaElementWithSelection>(removed, pieces, shifted);
        return;
    }
    // Runs parallel to shifted: entry i is the distance for clip i, so the two must be appended
    // together.
    std::vector<CTimeStamp> shifts;
    for (const auto& child : m_children) {
        const auto track = AsTrack(child);
        if (!track)
            continue;
        ElementList selected;
        for (const auto& element : track->GetChildren())
            if (element->IsSelected())
                selected.push_back(element);
        if (selected.empty())
            continue;
        std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) {
            return a->GetBegin().IsBefore(b->GetBegin());
        });
        // The earliest selected begin on this track; clips at or before it have nothing removed
        // ahead of them and stay put.
        const CTimeStamp first = selected.front()->GetBegin();
        for (const auto& element : track->GetChildren()) {
            if (!element->IsEditable() || element->IsSelected() ||
                !element->GetBegin().IsAfter(first))
                continue;
            // Sums the lengths of the selected clips that begin earlier. With selected clips at 0
            // s (2 s long) and 5 s (3 s long), a clip at 3 s gets a shift of 2 s and one at 9 s
            // gets 5 s.
            CTimeStamp shift;
            for (const auto& gone : selected)
                if (gone->GetBegin().IsBefore(element->GetBegin()))
                    shift = shift.Plus(gone->GetDuration());
            shifted.push_back(element);
            shifts.push_back(shift);
        }
    }
    // Gathered afresh over the whole document, since the lists above were per track and were not
    // filtered by IsEditable.
    ElementList selected;
    CollectSelected(selected);
    for (const auto& element : selected)
        if (element->IsEditable())
            removed.push_back(element);
    // Selected clips that all lie on locked or disabled tracks leave nothing to do.
    if (removed.empty() && shifted.empty())
        return;
    IssueRippleRemoveMediaElementWithoutSelectionCommand(removed, shifted, shifts);
}

// Locked tracks are passed over before their captions are looked at. The empty second list in the
// command means that no pieces replace the captions.
void CTDocument::RemoveAllCaptions(int selectedOnly) {
    ElementList captions;
    for (const auto& child : m_children)
        if (const auto track = AsTrack(child); track && !track->IsLocked())
            track->CollectByType(captions, kElementCaption, selectedOnly);
    if (!captions.empty())
        IssueRemoveMediaElementCommand(captions, ElementList());
}

// Clips that are not editable stay, so the timeline need not be empty afterwards.
void CTDocument::RemoveAllFromTimeline() {
    ElementList all;
    CollectAllElements(all);
    ElementList removed;
    for (const auto& element : all)
        if (element->IsEditable())
            removed.push_back(element);
    if (!removed.empty())
        IssueRemoveMediaElementCommand(removed, ElementList());
}

void CTDocument::CollectAtTime(ElementList& spanning, ElementList& after,
                               const CTimeStamp& t) const {
    // A locked track keeps its clips where they are.
    for (const auto& child : m_children)
        if (const auto track = AsTrack(child); track && !track->IsLocked())
            track->CollectAroundTime(spanning, after, t);
}

// Opens a gap as long as the distance between the handles, starting at the left one. Handles at 4
// s and 6 s give a gap of 2 s: clips spanning 4 s are cut there, and clips after it are shifted by
// 2 s.
void CTDocument::InsertTime() {
    if (!m_leftHandle || !m_rightHandle)
        return;
    const CTimeStamp left = m_leftHandle->GetTime();
    const CTimeStamp right = m_rightHandle->GetTime();
    ElementList split;
    ElementList shifted;
    CollectAtTime(split, shifted, left);
    ElementList cut;
    ElementList pieces;
    for (const auto& element : split) {
        const size_t before = pieces.size();
        element->SplitForInsert(pieces, left, right);
        // As in SplitAtPlayhead, a clip counts as cut only with exactly two pieces; otherwise its
        // pieces are dropped and it is left out of the command.
        if (pieces.size() == before + 2)
            cut.push_back(element);
        else
            pieces.resize(before);
    }
    const CTimeStamp gap = right.Minus(left);
    // Moving by no time changes nothing; a cut at the left handle still does.
    if (pieces.empty() && (shifted.empty() || gap.Key() == 0))
        return;
    // With no gap the command carries the cuts alone, so clips that would not move are not
    // recorded as shifted.
    if (gap.Key() == 0)
        shifted.clear();
    IssueCommand<CCommandInsertTime>(cut, pieces, shifted, gap);
}

// Without a drag in progress there is no move data, and the call does nothing.
void CTDocument::EndDragOperation() {
    if (m_dragMoveData)
        m_dragMoveData->EndMove();
}
