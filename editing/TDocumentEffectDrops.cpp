// The drops of effect library items on clips, which turn the previews of the drag into
// properties, and the thin operations that remove one property, layer, clip speed or the
// behaviours of clips, or edit a clip's volume envelope.
#include "document/DragKinds.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "editing/AnimationCommands.h"
#include "editing/AudioCommands.h"
#include "editing/BehaviorCommands.h"
#include "editing/ClipSpeedCommands.h"
#include "editing/FilterLayerCommands.h"
#include "editing/TransitionCommands.h"
#include "properties/AnimationProperty.h"
#include "properties/AudioProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"

namespace {

// A new property of the type made by the element's controller, holding a copy of source.
template <typename Property>
std::shared_ptr<Property> CopyThrough(CPropertyController* controller, int type, int argument,
                                      const CPropertyBase& source) {
    // The cast gives an empty pointer when the controller makes nothing or a property of another
    // type, so callers must test the result. The source is only read.
    auto copy = std::dynamic_pointer_cast<Property>(
        CPropertyController::CreateProperty(controller, type, argument));
    if (copy)
        copy->CopyFrom(&source);
    return copy;
}

// A copy of the element's behaviour, or empty when it has none.
std::shared_ptr<CBehaviorProperty> CopyOfBehavior(const CTElement& element) {
    // The result is an object of its own rather than the element's live behaviour, so it can be
    // handed to a command as the former state.
    CPropertyController* controller = element.GetPropertyController();
    const auto behavior = controller ? controller->GetBehaviorProperty() : nullptr;
    return behavior
               ? CopyThrough<CBehaviorProperty>(controller, kBehaviorPropertyType, -1, *behavior)
               : nullptr;
}

// The clip with sound whose volume envelope is open for editing, else null.
CTAudioStream* EditedStreamOf(CTElement* element) {
    // A dynamic_cast of null gives null, so callers may pass an empty element. Clips without
    // sound, and those whose envelope is not open, are refused in the same way.
    auto* stream = dynamic_cast<CTAudioStream*>(element);
    return stream && stream->HasAudio() && stream->IsEnvelopeEditing() ? stream : nullptr;
}

const CAudioProperty* EditedEnvelopeOf(CTElement* element) {
    const CTAudioStream* stream = EditedStreamOf(element);
    return stream ? stream->GetAudioProperty() : nullptr;
}

// The points of the open envelope (only the selected ones with selectedOnly) as one command.
// The default point stays: the envelope is never empty.
void RemoveEnvelopePoints(const std::shared_ptr<CTElement>& element, int selectedOnly) {
    // Works only on an open envelope. The points are gathered first and passed on together, so one
    // undo step covers them all; when none qualify, no command is issued.
    const CAudioProperty* envelope = EditedEnvelopeOf(element.get());
    if (!envelope)
        return;
    AudioPointList points;
    envelope->GetControlPoints(points, selectedOnly, 1);
    if (!points.empty())
        IssueAudioRemoveControlPointsCommand(element, points);
}

// The element's placeholder of a filter or clip-speed drag when it is of that type, else null.
std::shared_ptr<CLayerProperty> PreviewOf(const CTElement& element, bool clipSpeed) {
    // Filter and clip-speed drags share one placeholder slot in the controller, and the type tells
    // them apart. With clipSpeed false, a placeholder of kClipSpeedType is refused; with clipSpeed
    // true, any other type is.
    const CPropertyController* controller = element.GetPropertyController();
    const auto& preview = controller ? controller->GetPreviewLayerProperty() : nullptr;
    if (!preview || (preview->GetType() == kClipSpeedType) != clipSpeed)
        return nullptr;
    return preview;
}

} // namespace

// --- transitions, animations and behaviours ---------------------------------------------------

void CTDocument::DropTransition() {
    ElementList clips;
    // The drag has left its pending transitions on the clips, and this gathers the clips
    // concerned.
    CollectPendingTransitionElements(clips);
    TransitionList replaced;
    TransitionList added;
    for (const auto& clip : clips) {
        // Each controller adds to the same two lists, so the transitions of all the clips end up
        // in one command. Clips without a transition controller are passed over.
        const CPropertyController* controller = clip->GetPropertyController();
        if (CTransitionPropertyController* transitions =
                controller ? controller->GetTransitionController() : nullptr)
            transitions->CommitPending(replaced, added);
    }
    // A drop that committed nothing is no edit.
    if (added.empty())
        return;
    // The replaced transitions go along with the added ones, which gives the command both sides of
    // the change.
    IssueCommand<CCommandTransitionAdd>(std::move(replaced), std::move(added), std::move(clips));
}

void CTDocument::DropAnimation(CTElement* element) {
    // FindDropTargetElements widens the element under the pointer to the list of targets for this
    // kind of drag.
    ElementList targets;
    FindDropTargetElements(targets, element, kDragKindAnimation);
    CTimeStamp time;
    AnimationList ranges;
    for (const auto& target : targets) {
        CPropertyController* controller = target->GetPropertyController();
        const auto preview = controller ? controller->GetAnimationPreview() : nullptr;
        if (!preview)
            continue;
        // Overwritten for each target with a preview, so the command receives the preview end of
        // the last one.
        time = preview->m_end;
        if (auto range = CopyThrough<CAnimationProperty>(controller, kAnimationPropertyType,
                                                         preview->GetKind(), *preview))
            ranges.push_back(std::move(range));
        // Set only on targets that had a preview; the others were skipped above.
        target->SetPropertyState(kDragKindAnimation);
    }
    if (ranges.empty())
        return;
    // All ranges go into one command, so the drop is undone as a whole.
    IssueCommand<CCommandAddAnimationProperty>(std::move(targets), std::move(ranges), time);
}

void CTDocument::DropBehavior(CTElement* element) {
    // Only the preview on the element under the pointer is read. The other targets receive what
    // was dropped there, so without that preview nothing happens.
    CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    const auto preview = controller ? controller->GetBehaviorPreview() : nullptr;
    if (!preview)
        return;
    // Phases are removed from this copy, so the preview itself stays whole. A phase counts as the
    // element's own when both hold the same pointer. If the preset has only an in phase and the
    // element already has an out phase, the preview shows both, but the copy keeps just the in
    // phase.
    const auto dropped =
        CopyThrough<CBehaviorProperty>(controller, kBehaviorPropertyType, -1, *preview);
    // The preview shows the element's own phases where the preset has none; those are not
    // dropped on the other targets.
    if (const auto own = controller->GetBehaviorProperty(); own && dropped)
        for (int phase = kBehaviorIn; phase <= kBehaviorOut; ++phase)
            if (const auto shown = preview->GetPhase(phase); shown && shown == own->GetPhase(phase))
                dropped->SetPhaseData(phase, nullptr);
    ElementList targets;
    FindDropTargetElements(targets, element, kDragKindBehavior);
    BehaviorList former;
    // former runs parallel to targets: entry i is the earlier behaviour of target i, or null when
    // it had none. The null entries must stay, or the two lists would no longer match.
    for (const auto& target : targets) {
        former.push_back(CopyOfBehavior(*target));
        target->SetPropertyState(kDragKindBehavior);
    }
    if (targets.empty() || !dropped)
        return;
    // All targets are given the one dropped behaviour, while the former ones are kept for each
    // target.
    IssueAddBehaviorPropertyCommand(targets, std::move(former), dropped);
}

// --- audio effects, filters and clip speeds ---------------------------------------------------

void CTDocument::DropAudioEffect(CTElement* element, int effectId) {
    // Unlike the filter and animation drops, this reads no preview from the clips; the effect id
    // alone says what to add.
    ElementList targets;
    FindDropTargetElements(targets, element, kDragKindAudioEffect);
    AudioClipList clips;
    for (const auto& target : targets) {
        // Targets that carry no sound, or whose envelope is not active, are left out. If none
        // remain, no command is issued.
        const auto* stream = dynamic_cast<const CTAudioStream*>(target.get());
        if (stream && stream->HasAudio() && stream->IsEnvelopeActive())
            clips.push_back(target);
    }
    if (!clips.empty())
        IssueAudioEffectAddCommand(clips, effectId);
}

void CTDocument::DropFilter(CTElement* element) {
    ElementList targets;
    FindDropTargetElements(targets, element, kDragKindFilter);
    LayerPropertyList filters;
    for (const auto& target : targets) {
        // Each target has its own placeholder, so every filter is copied from the clip it will
        // belong to. A clip-speed placeholder does not count here.
        const auto preview = PreviewOf(*target, false);
        if (!preview)
            continue;
        // The sub id is derived from the placeholder's type, so the controller creates the same
        // kind of filter before the contents are copied in.
        if (auto filter =
                CopyThrough<CLayerProperty>(target->GetPropertyController(), kFilterPropertyType,
                                            FilterSubId(preview->GetType()), *preview)) {
            // The copy is a lasting filter, so it must not pass for a drag placeholder.
            filter->SetDropPreview(0);
            filters.push_back(std::move(filter));
        }
        target->SetPropertyState(kDragKindFilter);
    }
    if (filters.empty())
        return;
    // The list is passed without being moved, because the loop below still needs the filters to
    // select them.
    IssueAddFilterLayerPropertyCommand(filters);
    // The dropped bars become the selection, as a click on one makes it, so that the
    // properties pane shows their page rather than the one of what was selected before.
    SetSelected(0);
    // This has to follow the general deselection, which would otherwise take the new selection
    // away again. The notification comes last, so that it reports the finished selection.
    for (const auto& filter : filters)
        filter->SetSelected(1);
    NotifyElementsChanged(0);
}

void CTDocument::AddClipSpeed(CTElement* element, int fromMenu) {
    std::vector<std::shared_ptr<CClipSpeedProperty>> speeds;
    // The menu has no drag behind it: it takes the selected clips, ignores element and makes new
    // speeds. A drop instead copies the placeholders that the drag left on its targets.
    if (fromMenu) {
        ElementList selected;
        CollectSelected(selected);
        for (const auto& clip : selected) {
            const int type = clip->GetType();
            // Only video and audio clips that can still take a speed qualify; the others are
            // skipped without stopping the rest.
            if ((type != kElementVideo && type != kElementAudio) || !clip->CanAddClipSpeed())
                continue;
            // No placeholder exists to copy from, so the property keeps the values it is created
            // with, apart from the range set below.
            auto speed =
                std::dynamic_pointer_cast<CClipSpeedProperty>(CPropertyController::CreateProperty(
                    clip->GetPropertyController(), kClipSpeedType, -1));
            if (!speed)
                continue;
            // A speed from the menu covers the whole clip. A dropped one gets its contents from
            // the placeholder instead.
            speed->SetRange(clip->GetBegin(), clip->GetEnd());
            speeds.push_back(std::move(speed));
        }
    } else {
        ElementList targets;
        FindDropTargetElements(targets, element, kDragKindClipSpeed);
        // Targets whose placeholder is missing or belongs to a filter add nothing.
        for (const auto& target : targets)
            if (const auto preview = PreviewOf(*target, true))
                if (auto speed = CopyThrough<CClipSpeedProperty>(target->GetPropertyController(),
                                                                 kClipSpeedType, -1, *preview)) {
                    speed->SetDropPreview(0);
                    speeds.push_back(std::move(speed));
                }
        // The placeholders may go only after the loop, which copies from them. They are cleared
        // even when no speed came of the drop.
        ClearDropPreview(kDragKindClipSpeed);
    }
    // Both ways meet here, so several clips get their speeds in one command.
    if (!speeds.empty())
        IssueAddClipSpeedLayerPropertyCommand(speeds);
}

void CTDocument::RemoveClipSpeeds() {
    ElementList selected;
    CollectSelected(selected);
    // Holds only the selected clips that really have a speed, so a selection without any leaves no
    // empty command in the undo history.
    SpeedClipList sped;
    for (const auto& clip : selected) {
        const CPropertyController* controller = clip->GetPropertyController();
        if (controller && controller->FindClipSpeedProperty())
            sped.push_back(clip);
    }
    if (!sped.empty())
        IssueRemoveClipSpeedPropertiesCommand(sped);
}

void CTDocument::RemoveClipSpeedProperty(const std::shared_ptr<CTElement>& element,
                                         const std::shared_ptr<CClipSpeedProperty>& property,
                                         int needsRoom, int choice) {
    // The anchor of the clip's transitions is saved before the command, while the speed is still
    // in place. Clips without a transition controller go straight to the command.
    const CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    if (CTransitionPropertyController* transitions =
            controller ? controller->GetTransitionController() : nullptr)
        transitions->SaveAnchor();
    IssueRemoveClipSpeedPropertyCommand(element, property, needsRoom, choice);
}

// --- single properties and behaviours ---------------------------------------------------------

void CTDocument::RemoveFilterProperty(const std::shared_ptr<CTElement>& element,
                                      const std::shared_ptr<CLayerProperty>& property) {
    IssueRemoveFilterPropertyCommand(element, property);
}

void CTDocument::RemovePropertyLayer(const std::shared_ptr<CTElement>& element,
                                     const std::shared_ptr<CPropertyLayer>& layer) {
    IssueRemovePropertyLayerCommand(element, layer);
}

void CTDocument::RemoveBehaviorsOf(const ElementList& elements) {
    // Built parallel to elements, with null for a missing element or one without a behaviour, so
    // the command can pair the lists by index. The copies must be taken before the command removes
    // the originals.
    BehaviorList copies;
    for (const auto& element : elements)
        copies.push_back(element ? CopyOfBehavior(*element) : nullptr);
    IssueRemoveBehaviorPropertyCommand(elements, std::move(copies));
}

// --- volume envelope --------------------------------------------------------------------------

void CTDocument::AddAudioControlPoint(const std::shared_ptr<CTElement>& element) {
    // The envelope has to be open for editing, or the request is ignored.
    CTAudioStream* stream = EditedStreamOf(element.get());
    if (!stream)
        return;
    // The stream works out the new point from the place where the menu was opened. When it gives
    // none, nothing is issued.
    if (const auto point = stream->MakeControlPointAtMenuPosition())
        IssueAudioAddControlPointCommand(element, point);
}

void CTDocument::RemoveSelectedAudioControlPoints(const std::shared_ptr<CTElement>& element) {
    RemoveEnvelopePoints(element, 1);
}

void CTDocument::RemoveAllAudioControlPoints(const std::shared_ptr<CTElement>& element) {
    RemoveEnvelopePoints(element, 0);
}

void CTDocument::UpdateAudioControlPoint(const std::shared_ptr<CTElement>& element,
                                         const std::shared_ptr<CAudioControlPoint>& point,
                                         const CTimeStamp& oldTime, const CTimeStamp& newTime,
                                         int oldPercent, int newPercent) {
    // The old time and percent come from the caller, so the command does not depend on what the
    // point holds at this moment, for example after a drag has already moved it.
    IssueAudioUpdateControlPointCommand(element, point, oldTime, newTime, oldPercent, newPercent);
}
