// The document's side of editing animation bars: the steps of an edge drag and of a bar drag,
// the commands that record them, removal and easing.
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "editing/AnimationCommands.h"
#include "editing/CommandTargets.h"
#include "properties/AnimationProperty.h"
#include "properties/AnimationPropertyController.h"
#include "properties/PropertyController.h"

#include <algorithm>

namespace {

CAnimationPropertyController* RangesOf(const CPropertyController* controller) {
    return controller ? controller->GetAnimationController() : nullptr;
}

// Whether the range's begin edge is the one being dragged (else its end edge).
bool DragsBeginEdge(const CAnimationProperty& range) {
    return range.IsLeftEdgeGrabbed() != 0;
}

// Returns a reference to one of its arguments, so the result must be copied before they go out of
// scope, as limitBy does. Equal times give a.
const CTimeStamp& Earlier(const CTimeStamp& a, const CTimeStamp& b) {
    return b.IsBefore(a) ? b : a;
}

} // namespace

// One live step of an edge drag. It changes the ranges directly and records nothing;
// EndAnimationResize later turns the total movement into a command.
void CTDocument::DragAnimation(const std::shared_ptr<CAnimationProperty>& range, int x) {
    AnimationList selected;
    CollectAnimations(selected, 1);
    if (selected.empty() || !range)
        return;
    CTimeStamp t;
    // A pointer left of the timeline's start counts as pixel 0.
    CTimeline::GetInstance().GetCurrentUnit().PixelToTime(t, std::max(x, 0), 1);

    // Every selected edge moves by the same amount, so the one with the least room decides.
    const bool beginEdge = DragsBeginEdge(*range);
    // Both start as a very large distance, meaning no limit yet, and limitBy can only lower them.
    // A range without an animation controller leaves them as they are.
    CTimeStamp earlier(1 << 28, 0);
    CTimeStamp later(1 << 28, 0);
    const auto limitBy = [&](const std::shared_ptr<CAnimationProperty>& limiting) {
        CTimeStamp rangeEarlier = earlier;
        CTimeStamp rangeLater = later;
        if (const CAnimationPropertyController* ranges = RangesOf(limiting->GetOwner()))
            ranges->GetEdgeDragLimits(limiting, rangeEarlier, rangeLater, beginEdge);
        earlier = Earlier(earlier, rangeEarlier);
        later = Earlier(later, rangeLater);
    };
    // The grabbed range may also be among the selected ones; counting it twice does not change a
    // minimum.
    limitBy(range);
    for (const auto& other : selected)
        limitBy(other);

    // The limits are distances, so the one towards the start is negated. With the edge at 10, a
    // pointer at 4 and 3 units of room, 6 exceeds 3 and the shift becomes -3. With a pointer at 15
    // and 2 units of room, the shift of 5 becomes 2.
    const CTimeStamp edge = beginEdge ? range->m_begin : range->m_end;
    CTimeStamp shift = t.Minus(edge);
    if (t.IsBefore(edge)) {
        if (edge.Minus(t).IsAfter(earlier))
            shift = CTimeStamp().Minus(earlier);
    } else if (shift.IsAfter(later)) {
        shift = later;
    }
    for (const auto& moving : selected) {
        // Held over both the new range and the relative times, so that no other holder of this
        // lock sees one without the other.
        const auto lock = LockImagesOf(moving.get());
        if (beginEdge)
            moving->SetRange(moving->m_begin.Plus(shift), moving->m_end);
        else
            moving->SetRange(moving->m_begin, moving->m_end.Plus(shift));
        moving->UpdateRelativeTimes();
    }
    // Read after the loop, so for a selected range the playhead follows the edge as limited, not
    // the pointer.
    SetPlayheadTime(beginEdge ? range->m_begin : range->m_end);
    NotifyAnimationStateChanged();
}

// shift is both request and answer: the caller gets back the amount really applied, or zero when
// nothing is selected or a clip refuses the move.
void CTDocument::MoveSelectedAnimations(CTimeStamp& shift, int movingRight) {
    struct MovingClip {
        CAnimationPropertyController* ranges;
        AnimationList selected;
    };
    ElementList clips;
    CollectSelected(clips);
    std::vector<MovingClip> moving;
    for (const auto& clip : clips) {
        CAnimationPropertyController* ranges = RangesOf(clip->GetPropertyController());
        AnimationList selected;
        if (ranges)
            ranges->GetAnimations(selected, true);
        if (!selected.empty())
            moving.push_back({ranges, std::move(selected)});
    }
    if (moving.empty()) {
        shift = CTimeStamp();
        return;
    }
    // A clip that reduces the shift sends the walk back to the first clip, so that every clip
    // is tested against the final value.
    CTimeStamp d = shift;
    // With a shift of 10, suppose the first clip accepts it and the second cuts it to 6: d becomes
    // 6 and the walk restarts, in case the first clip cannot take 6. It ends only after a full
    // pass without change, so LimitMove must hand back unchanged a shift it accepts.
    for (size_t i = 0; i < moving.size();) {
        CTimeStamp limited = d;
        // One refusal cancels the move for all clips. No range has been touched yet, so there is
        // nothing to roll back.
        if (!moving[i].ranges->LimitMove(moving[i].selected, limited, movingRight != 0)) {
            shift = CTimeStamp();
            return;
        }
        if (limited == d) {
            ++i;
        } else {
            d = limited;
            i = 0;
        }
    }
    for (const MovingClip& clip : moving) {
        clip.ranges->ShiftRanges(clip.selected, d);
        clip.ranges->SortAndChain();
    }
    shift = d;
    NotifyImagePropertyChanged(nullptr);
    NotifyPropertiesChanged();
}

// The ranges already stand at their new times. One offset serves the whole selection because
// DragAnimation shifts every selected edge equally: a begin edge dragged from 10 to 7 gives -3.
// The grabbed-edge flag must still be set here, as it picks the edge to measure.
void CTDocument::EndAnimationResize(const std::shared_ptr<CAnimationProperty>& range) {
    AnimationList selected;
    CollectAnimations(selected, 1);
    if (!range || selected.empty())
        return;
    const int beginEdge = DragsBeginEdge(*range) ? 1 : 0;
    const CTimeStamp offset = beginEdge ? range->m_begin.Minus(range->m_dragStartBegin)
                                        : range->m_end.Minus(range->m_dragStartEnd);
    IssueAnimationResizeCommand(std::move(selected), offset, beginEdge);
}

void CTDocument::EndAnimationMove(const std::shared_ptr<CAnimationProperty>& range) {
    AnimationList selected;
    CollectAnimations(selected, 1);
    if (!range || selected.empty())
        return;
    // Measuring the begin edge is enough, since a move applies one shift to the whole selection.
    IssueAnimationMoveCommand(std::move(selected), range->m_begin.Minus(range->m_dragStartBegin));
}

// Works on the ranges passed in and does not look at the selection itself.
void CTDocument::RemoveSelectedAnimations(const AnimationList& ranges) {
    // Removing nothing is no edit.
    if (!ranges.empty())
        IssueAnimationRemoveCommand(ranges);
}

void CTDocument::SetAnimationEasing(int easingId) {
    ElementList clips;
    CollectSelected(clips);
    AnimationList selected;
    for (const auto& clip : clips) {
        // Selected clips of other types are skipped, even if they have animation ranges. The rest
        // share one list, so a single command covers them.
        if (clip->GetType() != kElementImage && clip->GetType() != kElementVideo)
            continue;
        if (const CAnimationPropertyController* ranges = RangesOf(clip->GetPropertyController()))
            ranges->GetAnimations(selected, true);
    }
    // An easing for no range is no edit.
    if (!selected.empty())
        IssueAnimationChangeEasingFuncCommand(std::move(selected), easingId);
}
