/*
 * Carries out the behaviour edits in two families that differ in what they record. Adding and
 * removing keep the clips together with their earlier behaviours, and undo by handing clones of
 * those records to each clip's property controller. The value edits hold the behaviours themselves
 * and write an old or a new value into them, so one Apply serves both directions. A step changes
 * its objects first, then calls its family's Finish, which notifies the document and runs the
 * command epilogue last. The Issue functions at the end only pass their arguments on to
 * IssueCommand.
 */
#include "editing/BehaviorCommands.h"

#include "document/BehaviorPresetManager.h"
#include "document/CurrentDocument.h"
#include "document/NotificationKinds.h"
#include "document/TDocument.h"
#include "editing/CommandTargets.h"
#include "properties/BehaviorProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"

#include <algorithm>
#include <utility>

namespace {

// A new behaviour of the clip with the record's preset, phases and loop settings.
std::shared_ptr<CBehaviorProperty> FreshClone(CPropertyController& controller,
                                              const std::shared_ptr<CBehaviorProperty>& record) {
    // An empty record stands for a clip that had no behaviour. The empty result goes on to
    // RestoreBehavior, the same call that a removal makes with null.
    if (!record)
        return {};
    // The factory is asked first. When it yields nothing, or a property that is not a behaviour,
    // the cast gives null and a plain CBehaviorProperty with the same preset identifier is used.
    auto clone = DynamicCastToBehaviorProperty(CPropertyController::CreateProperty(
        &controller, kBehaviorPropertyType, record->GetPresetId()));
    if (!clone)
        clone = std::make_shared<CBehaviorProperty>(&controller, record->GetPresetId());
    // Needed on both paths: up to here the clone has only been told its preset identifier, not the
    // values recorded for this clip.
    clone->CopyFrom(record.get());
    return clone;
}

} // namespace

// --- whole behaviours -------------------------------------------------------------------------

CBehaviorRestoreCommand::CBehaviorRestoreCommand(BehaviorClipList clips, BehaviorList previous)
    : m_clips(std::move(clips)), m_previous(std::move(previous)) {}

void CBehaviorRestoreCommand::Undo() {
    // Clips and records are paired by index, so both lists must keep the order in which they were
    // handed over.
    for (std::size_t i = 0; i < m_clips.size(); ++i) {
        CPropertyController* controller =
            m_clips[i] ? m_clips[i]->GetPropertyController() : nullptr;
        // A clip that is gone or has no behaviour controller is passed over, and the index still
        // advances, so later clips keep their own records.
        if (!controller || !controller->GetBehaviorController())
            continue;
        // A record list that is too short counts as empty at its end: with three clips and two
        // records, the third clip is left without a behaviour.
        const std::shared_ptr<CBehaviorProperty> record =
            i < m_previous.size() ? m_previous[i] : nullptr;
        controller->RestoreBehavior(FreshClone(*controller, record));
    }
    Finish();
}

// The document is found through the first clip alone, so all clips of one command are expected to
// belong to the same document. The epilogue runs even when no document is found.
void CBehaviorRestoreCommand::Finish() const {
    if (CTDocument* document = DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get()))
        document->NotifyBehaviorsChanged();
    RunCommandEpilogue();
}

CCommandAddBehaviorProperty::CCommandAddBehaviorProperty(
    BehaviorClipList clips, BehaviorList previous,
    std::shared_ptr<CBehaviorProperty> behaviorTemplate)
    : CBehaviorRestoreCommand(std::move(clips), std::move(previous)),
      m_template(std::move(behaviorTemplate)) {}

// The same template is applied to each clip, and again on Redo. Only a missing clip or property
// controller causes a skip.
void CCommandAddBehaviorProperty::Execute() {
    for (const auto& clip : GetClips())
        if (CPropertyController* controller = clip ? clip->GetPropertyController() : nullptr)
            controller->ApplyBehavior(m_template);
    Finish();
}

CCommandRemoveBehaviorProperty::CCommandRemoveBehaviorProperty(BehaviorClipList clips,
                                                               BehaviorList previous)
    : CBehaviorRestoreCommand(std::move(clips), std::move(previous)) {}

// Nothing is recorded here. The behaviours that Undo needs must have been collected by the caller
// before the command is built, because this step takes them off the clips.
void CCommandRemoveBehaviorProperty::Execute() {
    for (const auto& clip : GetClips()) {
        CPropertyController* controller = clip ? clip->GetPropertyController() : nullptr;
        if (controller && controller->GetBehaviorController())
            controller->RestoreBehavior(nullptr);
    }
    Finish();
}

// --- values inside behaviours ----------------------------------------------------------------

CBehaviorUpdateCommand::CBehaviorUpdateCommand(BehaviorList behaviors)
    : m_behaviors(std::move(behaviors)) {}

// These commands know behaviours but no clips, so the current document is notified rather than one
// found through a clip. The timing record lives on the stack and is valid only during the Notify
// call.
void CBehaviorUpdateCommand::Finish() const {
    if (CTDocument* document = GetCurrentDocument()) {
        CObserverNotificationData timing;
        timing.kind = kNotifyBehaviorTimingChanged;
        document->Notify(&timing);
        document->NotifyPropertiesChanged();
        document->NotifyBehaviorDataChanged(m_behaviors);
    }
    RunCommandEpilogue();
}

CCommandUpdateBehaviorData::CCommandUpdateBehaviorData(BehaviorList behaviors, int phase,
                                                       int oldPresetId, int newPresetId,
                                                       int oldEasing, int newEasing)
    : CBehaviorUpdateCommand(std::move(behaviors)), m_phase(phase), m_oldPresetId(oldPresetId),
      m_newPresetId(newPresetId), m_oldEasing(oldEasing), m_newEasing(newEasing) {}

// The preset is looked up and copied anew for each behaviour, so no two of them share a record and
// each copy can carry its own speed. With phase speeds of 0.2 and 0.8, both behaviours get the new
// preset and keep 0.2 and 0.8.
void CCommandUpdateBehaviorData::Apply(int presetId, int easing) {
    for (const auto& behavior : GetBehaviors()) {
        if (!behavior)
            continue;
        // The library's record is shared with later drops: the changes go onto a copy.
        std::shared_ptr<CBehaviorData> preset =
            CopyBehaviorData(CBehaviorPresetManager::Instance().FindPreset(presetId));
        // Held until the end of this pass, so the phase is replaced under the lock while Finish
        // sends its notifications without it.
        const auto lock = LockImagesOf(behavior.get());
        if (preset) {
            preset->easingId = easing;
            // A behaviour that lacks this phase has no speed to carry over, and the copy keeps the
            // preset's own.
            if (const CBehaviorProperty::Phase current = behavior->GetPhase(m_phase))
                preset->speed = current->speed;
        }
        // Saved before SetPhaseData and written back after it, so nothing that call does to the
        // loop settings lasts.
        const float loopTime = behavior->m_loopTime;
        const int loop = behavior->m_loop;
        const int loopForever = behavior->m_loopForever;
        behavior->SetPhaseData(m_phase, preset);
        behavior->m_loopTime = loopTime;
        behavior->m_loop = loop;
        behavior->m_loopForever = loopForever;
    }
    Finish();
}

CCommandUpdateBehaviorSpeed::CCommandUpdateBehaviorSpeed(BehaviorList behaviors, int phase,
                                                         float oldSpeed, float newSpeed)
    : CBehaviorUpdateCommand(std::move(behaviors)), m_phase(phase), m_oldSpeed(oldSpeed),
      m_newSpeed(newSpeed) {}

// The command has one old and one new speed for the whole list, not one per behaviour. Values out
// of range are pulled to the nearest limit: 1.4 is stored as 1.0 and -0.2 as 0.0.
void CCommandUpdateBehaviorSpeed::Apply(float speed) {
    for (const auto& behavior : GetBehaviors()) {
        const CBehaviorProperty::Phase phase = behavior ? behavior->GetPhase(m_phase) : nullptr;
        if (!phase)
            continue;
        const auto lock = LockImagesOf(behavior.get());
        phase->speed = std::clamp(speed, 0.0f, 1.0f);
    }
    Finish();
}

CCommandUpdateBehaviorPropertyParameters::CCommandUpdateBehaviorPropertyParameters(
    BehaviorList behaviors, int oldLoopForever, float oldLoopTime, int oldLoop, int newLoopForever,
    float newLoopTime, int newLoop)
    : CBehaviorUpdateCommand(std::move(behaviors)), m_oldLoopForever(oldLoopForever),
      m_oldLoopTime(oldLoopTime), m_oldLoop(oldLoop), m_newLoopForever(newLoopForever),
      m_newLoopTime(newLoopTime), m_newLoop(newLoop) {}

void CCommandUpdateBehaviorPropertyParameters::Apply(int loopForever, float loopTime, int loop,
                                                     bool layOut) {
    for (const auto& behavior : GetBehaviors()) {
        if (!behavior)
            continue;
        const auto lock = LockImagesOf(behavior.get());
        behavior->m_loopForever = loopForever;
        behavior->m_loopTime = loopTime;
        behavior->m_loop = loop;
        // Comes after the three assignments so that the layout works from the new loop settings,
        // and still under the lock.
        if (layOut)
            behavior->UpdatePhaseTimes();
    }
    Finish();
}

// --- issuing ----------------------------------------------------------------------------------

void IssueAddBehaviorPropertyCommand(const BehaviorClipList& clips, BehaviorList previous,
                                     const std::shared_ptr<CBehaviorProperty>& behaviorTemplate) {
    IssueCommand<CCommandAddBehaviorProperty>(clips, std::move(previous), behaviorTemplate);
}

void IssueRemoveBehaviorPropertyCommand(BehaviorClipList clips, BehaviorList previous) {
    IssueCommand<CCommandRemoveBehaviorProperty>(std::move(clips), std::move(previous));
}

void IssueUpdateBehaviorDataCommand(const BehaviorList& behaviors, int phase, int oldPresetId,
                                    int newPresetId, int oldEasing, int newEasing) {
    // The list is copied, but its pointers still refer to the live behaviours, which are the
    // objects the command writes into.
    IssueCommand<CCommandUpdateBehaviorData>(behaviors, phase, oldPresetId, newPresetId, oldEasing,
                                             newEasing);
}

void IssueUpdateBehaviorSpeedCommand(const BehaviorList& behaviors, int phase, float oldSpeed,
                                     float newSpeed) {
    IssueCommand<CCommandUpdateBehaviorSpeed>(behaviors, phase, oldSpeed, newSpeed);
}

void IssueUpdateBehaviorPropertyParametersCommand(const BehaviorList& behaviors, int oldLoopForever,
                                                  float oldLoopTime, int oldLoop,
                                                  int newLoopForever, float newLoopTime,
                                                  int newLoop) {
    IssueCommand<CCommandUpdateBehaviorPropertyParameters>(
        behaviors, oldLoopForever, oldLoopTime, oldLoop, newLoopForever, newLoopTime, newLoop);
}
