/*
 * Runs, undoes and redoes edits of clips' animation ranges, with RunCommandEpilogue as the last
 * act of each step. A placement passes from clip to clip through PlaceOn, which differs between
 * adding and pasting, and ends in one playhead time for the document. Move, resize and split
 * change no range in Execute, because the edit is already in place by then; their Undo and Redo
 * carry it back and forth. Removal and easing do their work in Execute itself. The commands hold
 * shared pointers to the ranges, so a range taken off its clip stays alive for its return.
 */
#include "editing/AnimationCommands.h"

#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "editing/CommandTargets.h"
#include "properties/AnimationProperty.h"
#include "properties/AnimationPropertyController.h"
#include "properties/PropertyController.h"

#include <utility>

namespace {

// The first range found on a clip decides for the whole list, so the list is taken to lie in one
// document. An empty list, or one with no range on a clip, falls back to the current document.
// Callers test the result for null before using it.
CTDocument* DocumentOfRanges(const AnimationList& animations) {
    for (const auto& animation : animations)
        if (CTElement* clip = ClipOf(animation.get()))
            return DocumentOf(clip);
    return GetCurrentDocument();
}

// The ranges of the list that the clip's property controller owns, in the list's order.
AnimationList RangesOf(const CTElement& clip, const AnimationList& animations) {
    AnimationList ranges;
    // Null entries are dropped here, so the controllers are handed only real ranges.
    for (const auto& animation : animations)
        if (animation && animation->GetOwner() == clip.GetPropertyController())
            ranges.push_back(animation);
    return ranges;
}

// Null when the clip has no property controller, and callers test for it: such a clip is passed
// over in placing, undoing and sorting.
CAnimationPropertyController* RangesControllerOf(const CTElement& clip) {
    const CPropertyController* controller = clip.GetPropertyController();
    return controller ? controller->GetAnimationController() : nullptr;
}

// Moves the range's begin and, or, its end by the distance, forward or back.
void ShiftRange(CAnimationProperty& range, const CTimeStamp& distance, bool forward, bool begin,
                bool end) {
    // Held until the function returns, so the edges and the relative times refreshed after them
    // change under one lock.
    const auto lock = LockImagesOf(&range);
    // With a distance of 1 s, a range from 2 s to 5 s goes forward to 3 s to 6 s when both edges
    // move, or to 3 s to 5 s when only the begin does. The same call with forward false brings it
    // back.
    const auto by = [&](const CTimeStamp& t) {
        return forward ? t.Plus(distance) : t.Minus(distance);
    };
    if (begin)
        range.m_begin = by(range.m_begin);
    if (end)
        range.m_end = by(range.m_end);
    range.UpdateRelativeTimes();
}

void RetimeFinish(const AnimationList& animations) {
    if (CTDocument* document = DocumentOfRanges(animations))
        document->NotifyAnimationRetimed();
    RunCommandEpilogue();
}

} // namespace

// --- drops and pastes -------------------------------------------------------------------------

CAnimationPlacementCommand::CAnimationPlacementCommand(AnimationClipList clips,
                                                       AnimationList animations,
                                                       const CTimeStamp& time)
    : m_clips(std::move(clips)), m_animations(std::move(animations)), m_time(time) {
    // Read from the member, since the parameter has been moved from. The playhead has to be
    // recorded here, before Execute moves it; without a document or a playhead the recorded time
    // keeps its default value.
    const CTDocument* document = DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get());
    if (const CTimelinePlayheadItem* playhead = document ? document->GetPlayhead() : nullptr)
        m_playheadTime = playhead->GetTime();
}

// Each clip receives the time the one before it reached, starting from the command's time. The
// latest of the returned times becomes the playhead's, so a later clip that ends earlier does not
// pull it back: ends of 14 s and then 12 s give 14 s. If the list has no clip, latest keeps its
// default value and the playhead goes there.
void CAnimationPlacementCommand::Place(bool select) {
    CTimeStamp latest;
    CTimeStamp reached = m_time;
    for (const auto& clip : m_clips) {
        if (!clip)
            continue;
        reached = PlaceOn(*clip, RangesOf(*clip, m_animations), select, reached);
        if (latest.IsBefore(reached))
            latest = reached;
    }
    Finish(DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get()), latest);
}

void CAnimationPlacementCommand::Undo() {
    // The ranges are picked by owner again, so each controller is asked to remove only its own.
    for (const auto& clip : m_clips)
        if (CAnimationPropertyController* ranges = clip ? RangesControllerOf(*clip) : nullptr)
            ranges->RemoveAnimations(RangesOf(*clip, m_animations));
    Finish(DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get()), m_playheadTime);
}

void CAnimationPlacementCommand::Finish(CTDocument* document, const CTimeStamp& playhead) {
    if (document) {
        // The playhead is set before the notices go out, so views that answer them find it at its
        // new time.
        document->SetPlayheadTime(playhead);
        document->NotifyAnimationStateChanged();
        document->NotifyAnimationsChanged();
    }
    RunCommandEpilogue();
}

// Starts from the time reached so far and returns what AddAnimations leaves in latestEnd. A clip
// with no controller or no ranges returns reached unchanged, so it neither breaks the chain nor
// moves the playhead beyond it.
CTimeStamp CCommandAddAnimationProperty::PlaceOn(const CTElement& clip, const AnimationList& ranges,
                                                 bool select, const CTimeStamp& reached) {
    CAnimationPropertyController* controller = RangesControllerOf(clip);
    if (!controller || ranges.empty())
        return reached;
    CTimeStamp latestEnd = reached;
    controller->AddAnimations(ranges, latestEnd);
    // With several ranges on one clip, each is selected in turn, in list order. Only Redo asks for
    // this; Execute places without selecting.
    if (select)
        for (const auto& range : ranges)
            clip.GetPropertyController()->SelectAnimation(range);
    return latestEnd;
}

// Ignores the time reached by earlier clips: every clip is pasted at the command's own time, so
// pastes on several clips start together instead of one after another. A clip without a controller
// returns that time.
CTimeStamp CCommandAnimationPaste::PlaceOn(const CTElement& clip, const AnimationList& ranges, bool,
                                           const CTimeStamp&) {
    CTimeStamp end = GetTime();
    if (CAnimationPropertyController* controller = RangesControllerOf(clip))
        controller->PasteAt(ranges, end);
    return end;
}

// --- drags ------------------------------------------------------------------------------------

CCommandAnimationMove::CCommandAnimationMove(AnimationList animations, const CTimeStamp& distance)
    : m_animations(std::move(animations)), m_distance(distance) {}

// The ranges already stand where the drag left them; shifting them here would apply the distance
// twice.
void CCommandAnimationMove::Execute() {
    RunCommandEpilogue();
}

void CCommandAnimationMove::Shift(bool forward) {
    for (const auto& animation : m_animations) {
        if (!animation)
            continue;
        ShiftRange(*animation, m_distance, forward, true, true);
        // A moved range can pass its neighbours, so its clip's ranges are put in order again after
        // the shift. Resizing leaves this step out.
        if (CTElement* clip = ClipOf(animation.get()))
            if (CAnimationPropertyController* ranges = RangesControllerOf(*clip))
                ranges->SortAndChain();
    }
    RetimeFinish(m_animations);
}

CCommandAnimationResize::CCommandAnimationResize(AnimationList animations,
                                                 const CTimeStamp& distance, int beginEdge)
    : m_animations(std::move(animations)), m_distance(distance), m_beginEdge(beginEdge) {}

void CCommandAnimationResize::Execute() {
    RunCommandEpilogue();
}

// Exactly one edge moves: the begin when m_beginEdge is nonzero, otherwise the end. The other
// keeps its time, so the range's length changes by the distance.
void CCommandAnimationResize::Shift(bool forward) {
    for (const auto& animation : m_animations)
        if (animation)
            ShiftRange(*animation, m_distance, forward, m_beginEdge != 0, m_beginEdge == 0);
    RetimeFinish(m_animations);
}

// --- removal and split ------------------------------------------------------------------------

CCommandAnimationRemove::CCommandAnimationRemove(AnimationList animations)
    : m_animations(std::move(animations)) {}

void CCommandAnimationRemove::Execute() {
    RemoveAnimationsFromClips(m_animations);
    if (CTDocument* document = DocumentOfRanges(m_animations))
        document->NotifyAnimationsChanged();
    RunCommandEpilogue();
}

void CCommandAnimationRemove::Undo() {
    // Looked up once, before the ranges go back, so the deselection and the notice reach the same
    // document.
    CTDocument* document = DocumentOfRanges(m_animations);
    // Must come before the ranges are added: deselecting afterwards would wipe the selection that
    // restored ranges bring with them.
    if (document)
        document->SetSelected(0);
    AddAnimationsToClips(m_animations);
    if (document)
        document->NotifyAnimationsChanged();
    RunCommandEpilogue();
}

CCommandAnimationSplit::CCommandAnimationSplit(AnimationList splitRanges, AnimationList pieces)
    : m_splitRanges(std::move(splitRanges)), m_pieces(std::move(pieces)) {}

void CCommandAnimationSplit::Execute() {
    if (CTDocument* document = DocumentOfRanges(m_splitRanges))
        document->NotifyAnimationSplit();
    RunCommandEpilogue();
}

// Undo and Redo share this with the two lists swapped. The leaving ranges go first, so the split
// range and its pieces are not on the clip together. The document comes from the split ranges in
// both directions.
void CCommandAnimationSplit::Exchange(const AnimationList& leaving, const AnimationList& coming) {
    CTDocument* document = DocumentOfRanges(m_splitRanges);
    if (document)
        document->SetSelected(0);
    RemoveAnimationsFromClips(leaving);
    AddAnimationsToClips(coming);
    if (document)
        document->NotifyAnimationSplit();
    RunCommandEpilogue();
}

// --- easing -----------------------------------------------------------------------------------

CCommandAnimationChangeEasingFunc::CCommandAnimationChangeEasingFunc(AnimationList animations,
                                                                     int easingId)
    : m_animations(std::move(animations)), m_easingId(easingId) {}

// Records the ids before Apply overwrites them. Redo calls Apply directly, so the record made here
// stays as it was. A null range still adds a 0, which keeps the two lists parallel by index.
void CCommandAnimationChangeEasingFunc::Execute() {
    m_easingIdsBefore.clear();
    for (const auto& animation : m_animations)
        m_easingIdsBefore.push_back(animation ? animation->GetEasingId() : 0);
    Apply();
}

void CCommandAnimationChangeEasingFunc::Apply() {
    for (const auto& animation : m_animations) {
        if (!animation)
            continue;
        const auto lock = LockImagesOf(animation.get());
        // The current id must be saved before it is replaced. For a range with id 3 and a command
        // with id 7, Apply leaves previous 3 and current 7; Undo then leaves previous 7 and
        // current 3.
        animation->SetPreviousEasingId(animation->GetEasingId());
        animation->SetEasingId(m_easingId);
    }
    Finish();
}

void CCommandAnimationChangeEasingFunc::Undo() {
    // The second bound leaves ranges without a recorded id untouched, as when Execute has not run.
    for (std::size_t i = 0; i < m_animations.size() && i < m_easingIdsBefore.size(); ++i) {
        const std::shared_ptr<CAnimationProperty>& animation = m_animations[i];
        if (!animation)
            continue;
        const auto lock = LockImagesOf(animation.get());
        animation->SetPreviousEasingId(animation->GetEasingId());
        animation->SetEasingId(m_easingIdsBefore[i]);
    }
    Finish();
}

// The notice carries only the selected ranges, though all of them may have changed; the list can
// be empty and the notice is still sent.
void CCommandAnimationChangeEasingFunc::Finish() {
    AnimationList selected;
    for (const auto& animation : m_animations)
        if (animation && animation->IsSelected())
            selected.push_back(animation);
    if (CTDocument* document = DocumentOfRanges(m_animations))
        document->NotifyEasingChanged(selected);
    RunCommandEpilogue();
}

// --- issuing ----------------------------------------------------------------------------------

void IssueAnimationPasteCommand(AnimationClipList clips, AnimationList animations,
                                const CTimeStamp& time) {
    IssueCommand<CCommandAnimationPaste>(std::move(clips), std::move(animations), time);
}

// The distance is the one the drag has already covered, since Execute does not apply it.
void IssueAnimationMoveCommand(AnimationList animations, const CTimeStamp& distance) {
    IssueCommand<CCommandAnimationMove>(std::move(animations), distance);
}

void IssueAnimationResizeCommand(AnimationList animations, const CTimeStamp& distance,
                                 int beginEdge) {
    IssueCommand<CCommandAnimationResize>(std::move(animations), distance, beginEdge);
}

void IssueAnimationRemoveCommand(AnimationList animations) {
    IssueCommand<CCommandAnimationRemove>(std::move(animations));
}

// The pieces must already be on their clips in place of the split ranges; Execute only announces
// them.
void IssueAnimationSplitCommand(AnimationList splitRanges, AnimationList pieces) {
    IssueCommand<CCommandAnimationSplit>(std::move(splitRanges), std::move(pieces));
}

void IssueAnimationChangeEasingFuncCommand(AnimationList animations, int easingId) {
    IssueCommand<CCommandAnimationChangeEasingFunc>(std::move(animations), easingId);
}
