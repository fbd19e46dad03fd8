// The behaviour pages' final choices and the freeze-frame commands of the clip menu, each turned
// into one command for the clips it concerns.
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "editing/BehaviorCommands.h"
#include "editing/FreezeFrameCommands.h"
#include "editing/TimingLengths.h"
#include "properties/AudioProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"

namespace {

// The behaviours of the selected clips that have one, in selection order.
BehaviorList SelectedBehaviors(const CTDocument& document) {
    // Clips without a controller or a behaviour are passed over, so the list can be shorter than
    // the selection, or empty. The callers then issue no command.
    CTContainer::ElementList selected;
    document.CollectSelected(selected);
    BehaviorList behaviors;
    for (const auto& element : selected) {
        const CPropertyController* controller = element->GetPropertyController();
        if (auto behavior = controller ? controller->GetBehaviorProperty() : nullptr)
            behaviors.push_back(std::move(behavior));
    }
    return behaviors;
}

// A freeze frame is about to come or go: the envelope, while its sound is on, leaves editing.
void CloseEnvelopeEditing(const CPropertyController& controller) {
    // With the sound off, or without an audio property, the editing state is left as it is.
    if (CAudioProperty* envelope = controller.m_audioProperty.get();
        envelope && envelope->IsSoundOn())
        envelope->SetEnvelopeEditing(0);
}

} // namespace

// --- behaviours -------------------------------------------------------------------------------

void CTDocument::ApplyBehaviorData(int phase, int oldPresetId, int newPresetId, int oldEasing,
                                   int newEasing) {
    // The selection is read when the choice is applied. The old and new values are handed over
    // once and stand for the whole list of behaviours, as in the two commits below.
    const BehaviorList behaviors = SelectedBehaviors(*this);
    if (!behaviors.empty())
        IssueUpdateBehaviorDataCommand(behaviors, phase, oldPresetId, newPresetId, oldEasing,
                                       newEasing);
}

// Takes the speed before and after the change from the caller, since by now the behaviours
// themselves are not asked for the old one.
void CTDocument::CommitBehaviorSpeed(int phase, float oldSpeed, float newSpeed) {
    const BehaviorList behaviors = SelectedBehaviors(*this);
    if (!behaviors.empty())
        IssueUpdateBehaviorSpeedCommand(behaviors, phase, oldSpeed, newSpeed);
}

// The three loop settings travel together, each with its old value, so a change to one of them
// still hands over the full set.
void CTDocument::CommitBehaviorParameters(int oldLoopForever, float oldLoopTime, int oldLoop,
                                          int newLoopForever, float newLoopTime, int newLoop) {
    const BehaviorList behaviors = SelectedBehaviors(*this);
    if (!behaviors.empty())
        IssueUpdateBehaviorPropertyParametersCommand(behaviors, oldLoopForever, oldLoopTime,
                                                     oldLoop, newLoopForever, newLoopTime, newLoop);
}

// --- freeze frames ----------------------------------------------------------------------------

void CTDocument::AddFreezeFrame(FreezeFrameList& added) {
    // The playhead gives the time of the new frames, so without one nothing can be added and the
    // caller's list stays untouched.
    if (!m_playhead)
        return;
    const CTimeStamp t = m_playhead->GetTime();
    ElementList selected;
    CollectSelected(selected);
    FreezeFrameList frames;
    for (const auto& element : selected) {
        CPropertyController* controller = element->GetPropertyController();
        // Clips that cannot take a frame at this time are left out one by one. The rest of the
        // selection still gets its frames.
        if (!controller || !element->CanAddFreezeFrameAt(t))
            continue;
        // Comes before the frame is created, so the envelope is out of editing by the time the
        // clip is lengthened.
        CloseEnvelopeEditing(*controller);
        auto frame = std::dynamic_pointer_cast<CFreezeFrameProperty>(
            CPropertyController::CreateProperty(controller, kFreezeFrameType, -1));
        if (!frame)
            continue;
        // The lengthened clip never reaches the clip after it.
        CTimeStamp length = TimingLength(&CTimingDefaults::freezeFrameDuration);
        // The frame makes the clip longer, so the gap to its neighbour is the limit. With a
        // default length of 5 and a gap of 2 the frame gets 2, and with a gap of 8 it keeps 5. The
        // last clip on a track has no limit.
        if (const auto next = element->GetNextSibling()) {
            const CTimeStamp gap = next->GetBegin().Minus(element->GetEnd());
            if (gap.IsBefore(length))
                length = gap;
        }
        // The frame begins at the playhead, the same time for every clip, but its end can differ
        // from clip to clip because each has its own gap.
        frame->SetRange(t, t.Plus(length));
        frames.push_back(std::move(frame));
    }
    if (frames.empty())
        return;
    IssueAddFreezeFramePropertyCommand(frames);
    // Appends after the command has been issued. Entries the caller already had are kept, and an
    // early return above adds none.
    added.insert(added.end(), frames.begin(), frames.end());
}

// The result tells the caller whether a frame was found at x and its removal issued. A null
// element counts as no frame found.
bool CTDocument::RemoveFreezeFrame(const std::shared_ptr<CTElement>& element, int x) {
    const auto frame = element ? element->FindFreezeFrameAtX(x) : nullptr;
    if (!frame)
        return false;
    IssueRemoveFreezeFramePropertyCommand(frame);
    return true;
}

void CTDocument::RemoveAllFreezeFrames() {
    ElementList selected;
    CollectSelected(selected);
    FreezeClipList clips;
    for (const auto& element : selected) {
        const CPropertyController* controller = element->GetPropertyController();
        const CFreezeFramePropertyController* frames =
            controller ? controller->m_freezeFrameController.get() : nullptr;
        // Clips without freeze frames are left out before their envelope is touched, so an
        // envelope being edited on such a clip stays in editing.
        if (!element->SupportsFreezeFrame() || !frames || frames->GetFreezeFrames().empty())
            continue;
        CloseEnvelopeEditing(*controller);
        clips.push_back(element);
    }
    // With no freeze frame among the selection there is nothing to remove.
    if (!clips.empty())
        IssueRemoveAllFreezeFramePropertiesCommand(std::move(clips));
}
