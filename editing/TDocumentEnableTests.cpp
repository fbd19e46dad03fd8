// The tests behind the enabled state of the menu and toolbar commands. They run on every idle
// update, so each walks the selection or the tracks once, without building lists, and stops at
// the first element that decides.
#include "document/ElementTypes.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TimelineItems.h"
#include "properties/AnimationProperty.h"
#include "properties/AnimationPropertyController.h"
#include "properties/AudioProperty.h"
#include "properties/PropertyController.h"

namespace {

// Calls visit for every selected leaf in the order CollectSelected gives them, until it answers
// true; true when one did.
template <typename Visit>
bool AnySelected(const CTContainer& container, const Visit& visit) {
    // Goes depth first through nested containers. A container is never passed to visit, even when
    // it is selected itself; only its leaves are.
    for (const auto& child : container.GetChildren()) {
        if (child->IsContainer()) {
            // A true answer from a deeper level is passed straight up, which ends the walk on
            // every level at once.
            if (const auto* sub = dynamic_cast<const CTContainer*>(child.get());
                sub && AnySelected(*sub, visit))
                return true;
        } else if (child->IsSelected() && visit(*child)) {
            return true;
        }
    }
    return false;
}

template <typename Visit>
bool AnySelectedController(const CTContainer& container, const Visit& visit) {
    // Elements without a property controller count as a no, so the visitors below need no null
    // test.
    return AnySelected(container, [&](const CTElement& element) {
        const CPropertyController* controller = element.GetPropertyController();
        return controller && visit(*controller);
    });
}

bool HasAnimations(const CPropertyController& controller) {
    // A controller that exists but has an empty list of ranges still means no animations.
    const CAnimationPropertyController* ranges = controller.GetAnimationController();
    return ranges && !ranges->GetRanges().empty();
}

} // namespace

int CTDocument::CanRemoveAllTransitions() const {
    // The list is local to each element, so a single transition on any selected clip is enough to
    // end the walk.
    return AnySelected(*this, [](const CTElement& element) {
        std::vector<std::shared_ptr<CTransitionProperty>> transitions;
        element.CollectTransitions(transitions, 0);
        return !transitions.empty();
    });
}

int CTDocument::CanRemoveAllFilters() const {
    return AnySelectedController(*this, [](const CPropertyController& controller) {
        return controller.CountFilterLayers() > 0;
    });
}

int CTDocument::CanRemoveAllLayers() const {
    return AnySelectedController(*this, [](const CPropertyController& controller) {
        return controller.HasPropertyLayers();
    });
}

int CTDocument::CanRemoveAllBehaviors() const {
    return AnySelectedController(*this, [](const CPropertyController& controller) {
        return controller.GetBehaviorProperty() != nullptr;
    });
}

int CTDocument::CanRemoveAllAnimations() const {
    return AnySelectedController(*this, HasAnimations);
}

int CTDocument::CanCopyProperties() const {
    // Exactly one selected leaf is wanted, so AnySelected serves as a counter and its result is
    // not used. The visitor answers true at the second leaf: with five selected, the walk stops at
    // count 2 and the answer is 0. only may be used just because count is 1 past the test below.
    int count = 0;
    const CTElement* only = nullptr;
    AnySelected(*this, [&](const CTElement& element) {
        only = &element;
        return ++count > 1;
    });
    if (count != 1)
        return 0;
    const CPropertyController* controller = only->GetPropertyController();
    return controller && controller->GetImagePropertyAtPlayhead() ? 1 : 0;
}

int CTDocument::CanPasteProperties() const {
    // Without a copied property there is nothing to paste, so the selection need not be walked.
    if (!m_copiedImageProperty)
        return 0;
    int count = 0;
    AnySelectedController(*this, [&](const CPropertyController& controller) {
        if (controller.GetImagePropertyAtPlayhead())
            ++count;
        // Always false, so that the walk covers the whole selection. The answer is a count rather
        // than a flag: if three of five selected clips have an image property at the playhead, it
        // is 3.
        return false;
    });
    return count;
}

int CTDocument::CanRemoveEmptyTracks() const {
    // The drop row counts, as it does for the removal itself.
    if (GetChildCount() <= 2)
        return 0;
    // Reached only with at least three children. The drop row and one empty track make two, so
    // that last track is not offered for removal. The drop row itself never counts as an empty
    // track.
    for (const auto& child : m_children) {
        const auto* track = dynamic_cast<const CTTrack*>(child.get());
        if (track && !track->IsVirtual() && track->GetChildCount() == 0)
            return 1;
    }
    return 0;
}

int CTDocument::CanRemoveAllCaptions() const {
    // The selection plays no part here. Only the direct children of each track are looked at, and
    // the first caption decides.
    for (const auto& child : m_children)
        if (const auto* track = dynamic_cast<const CTContainer*>(child.get()))
            for (const auto& element : track->GetChildren())
                if (element->GetType() == kElementCaption)
                    return 1;
    return 0;
}

int CTDocument::CanAddFreezeFrame() const {
    // Without a playhead the test is made at the default time.
    const CTimeStamp t = m_playhead ? m_playhead->GetTime() : CTimeStamp();
    return AnySelected(
        *this, [&](const CTElement& element) { return element.CanAddFreezeFrameAt(t) != 0; });
}

int CTDocument::CanRemoveAllFreezeFrames() const {
    // The freeze-frame controller may be absent, which counts the same as an empty list.
    return AnySelectedController(*this, [](const CPropertyController& controller) {
        return controller.m_freezeFrameController &&
               !controller.m_freezeFrameController->GetFreezeFrames().empty();
    });
}

int CTDocument::CanSelectNeighbourMedia(int preceding) const {
    // Each track is judged alone, and one track whose selection has a neighbour on the wanted side
    // is enough.
    for (const auto& child : m_children) {
        const auto* track = dynamic_cast<const CTContainer*>(child.get());
        if (!track)
            continue;
        // The first of the earliest selected begins, or the last of the latest: the ends of the
        // track's selection in a stable sort by begin.
        const CTElement* end = nullptr;
        // The children need not be in time order, so this looks for the extreme begin. With
        // selected begins at 2, 5 and 5 s, preceding picks the clip at 2 s, and following picks
        // the second one at 5 s. The strict test keeps the first of equals and the negated one
        // takes the last.
        for (const auto& element : track->GetChildren()) {
            if (!element->IsSelected())
                continue;
            if (!end || (preceding ? element->GetBegin().IsBefore(end->GetBegin())
                                   : !element->GetBegin().IsBefore(end->GetBegin())))
                end = element.get();
        }
        if (end && (preceding ? end->GetPreviousSibling() : end->GetNextSibling()))
            return 1;
    }
    return 0;
}

int CTDocument::CanEditVideoAudio() const {
    return AnySelected(*this, [](const CTElement& element) {
        // The cheap tests come first, so the cast and the sound lookup are made only for editable
        // video clips.
        if (!element.IsEditable() || element.GetType() != kElementVideo)
            return false;
        const auto* stream = dynamic_cast<const CTAudioStream*>(&element);
        const CAudioProperty* sound = stream ? stream->GetAudioProperty() : nullptr;
        return sound && sound->IsSoundOn();
    });
}

int CTDocument::HasProducibleContent() const {
    // A saved range whose two ends are equal has no length, so nothing could be produced from it.
    if (IsEmpty() || m_savedRangeBegin == m_savedRangeEnd)
        return 0;
    // Only enabled tracks count, and they need content inside the saved range, not just somewhere
    // on the timeline.
    for (const auto& child : m_children)
        if (child->IsEnabled() && child->OverlapsTimeRange(m_savedRangeBegin, m_savedRangeEnd, 0))
            return 1;
    return 0;
}

int CTDocument::HasSelectedAnimations() const {
    // Looks at the selection of the animation ranges, not of the clips. AnySelected would miss a
    // selected range on an unselected clip, so the tracks are walked directly.
    for (const auto& child : m_children) {
        const auto* track = dynamic_cast<const CTContainer*>(child.get());
        if (!track)
            continue;
        for (const auto& element : track->GetChildren()) {
            const CPropertyController* controller = element->GetPropertyController();
            const CAnimationPropertyController* ranges =
                controller ? controller->GetAnimationController() : nullptr;
            if (!ranges)
                continue;
            for (const auto& range : ranges->GetRanges())
                if (range->IsSelected())
                    return 1;
        }
    }
    return 0;
}
