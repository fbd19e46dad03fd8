/*
 * Adds, removes and resizes freeze frames on clips as undoable commands that also retime the clip.
 * Execute changes the clip's freeze-frame list or the duration, lets the property controller do
 * the retiming, and keeps what that replaced in four shared lists, a transition record per item
 * and the clips' timing from before and after. Undo and Redo replay those notes in a fixed order:
 * freeze frames and records first, then the replaced properties, then the noted speed and media
 * end. Undo and Redo therefore rely on Execute having run first. Each path ends with a document
 * notification and the command epilogue.
 */
#include "editing/FreezeFrameCommands.h"

#include "document/TDocument.h"
#include "editing/CommandTargets.h"
#include "platform/win/Log.h"
#include "properties/AnimationProperty.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyLayer.h"

#include <algorithm>
#include <utility>

namespace {

// Gives null for a null freeze frame, for one without an owner and for an owner without a
// freeze-frame controller, so callers can test this one result instead of three.
CFreezeFramePropertyController* ListOf(const CFreezeFrameProperty* freezeFrame) {
    CPropertyController* controller = freezeFrame ? freezeFrame->GetOwner() : nullptr;
    return controller ? controller->m_freezeFrameController.get() : nullptr;
}

CAudioProperty* EnvelopeOf(const CFreezeFrameProperty& freezeFrame) {
    const CPropertyController* controller = freezeFrame.GetOwner();
    return controller ? controller->m_audioProperty.get() : nullptr;
}

// The freeze frames' clips, each once, in order.
FreezeClipList ClipsOf(const FreezeFrameList& freezeFrames) {
    FreezeClipList clips;
    for (const auto& freezeFrame : freezeFrames) {
        const CTElement* clip = ClipOf(freezeFrame.get());
        // The raw pointer is exchanged for the document's shared one, which the timing notes hold
        // on to. Freeze frames on clips A, B, A give A, B; a clip the lookup does not find is left
        // out, so its timing is neither noted nor put back.
        auto shared = FindInDocument(DocumentOf(clip), clip);
        if (shared && std::find(clips.begin(), clips.end(), shared) == clips.end())
            clips.push_back(std::move(shared));
    }
    return clips;
}

// The first freeze frame stands for the whole list, so the freeze frames of one command are
// expected to share a document.
CTDocument* DocumentOfFreezeFrames(const FreezeFrameList& freezeFrames) {
    return DocumentOf(freezeFrames.empty() ? nullptr : ClipOf(freezeFrames.front().get()));
}

// Equality is built from the two order tests: neither instant lies before or after the other.
bool SameInstant(const CTimeStamp& a, const CTimeStamp& b) {
    return !a.IsBefore(b) && !a.IsAfter(b);
}

// The epilogue runs even when there is no document to notify, so a command that found nothing to
// change still finishes like the others.
void NotifyKindAndFinish(CTDocument* document, void (CTDocument::*notify)()) {
    if (document)
        (document->*notify)();
    RunCommandEpilogue();
}

} // namespace

// --- shared steps -----------------------------------------------------------------------------

void CFreezeFrameCommand::TakeBackReplacements() const {
    Exchange(m_addedLayers, m_removedLayers, m_addedAnimations, m_removedAnimations);
}

void CFreezeFrameCommand::PutBackReplacements() const {
    Exchange(m_removedLayers, m_addedLayers, m_removedAnimations, m_addedAnimations);
}

void CFreezeFrameCommand::Exchange(const CPropertyController::LayerProperties& leavingLayers,
                                   const CPropertyController::LayerProperties& comingLayers,
                                   const CPropertyController::AnimationRanges& leavingAnimations,
                                   const CPropertyController::AnimationRanges& comingAnimations) {
    // Leaving properties go first, so that a replacement is out of its layer before the property
    // it replaced goes back in. Null entries and properties without a layer are skipped.
    for (const auto& property : leavingLayers)
        if (CPropertyLayer* layer = property ? property->GetLayer() : nullptr)
            layer->RemoveProperty(property);
    for (const auto& property : comingLayers)
        if (CPropertyLayer* layer = property ? property->GetLayer() : nullptr)
            layer->AddProperty(property);
    RemoveAnimationsFromClips(leavingAnimations);
    AddAnimationsToClips(comingAnimations);
}

// The points are read from the freeze frame itself, so the command needs no list of them. Either
// point may be absent, and a clip without an audio property has no envelope to change.
void CFreezeFrameCommand::AddOwnPoints(const CFreezeFrameProperty& freezeFrame) {
    CAudioProperty* envelope = EnvelopeOf(freezeFrame);
    if (!envelope)
        return;
    if (const auto point = freezeFrame.GetBeginControlPoint())
        envelope->AddControlPoint(point);
    if (const auto point = freezeFrame.GetEndControlPoint())
        envelope->AddControlPoint(point);
}

void CFreezeFrameCommand::RemoveOwnPoints(const CFreezeFrameProperty& freezeFrame) {
    CAudioProperty* envelope = EnvelopeOf(freezeFrame);
    if (!envelope)
        return;
    if (const auto point = freezeFrame.GetBeginControlPoint())
        envelope->RemoveControlPoint(point);
    if (const auto point = freezeFrame.GetEndControlPoint())
        envelope->RemoveControlPoint(point);
}

void CFreezeFrameCommand::NoteTiming(const FreezeClipList& clips, bool after) {
    std::vector<ClipTiming>& timings = after ? m_after : m_before;
    // Starting from an empty list keeps a second call for the same side from leaving stale entries
    // behind.
    timings.clear();
    for (const auto& clip : clips) {
        if (!clip)
            continue;
        // Each entry carries its own clip, because null clips are skipped and positions here need
        // not match those in the caller's list. The speed factor stays 1.0 when the clip has no
        // speed property.
        ClipTiming timing{clip, clip->GetInternalEnd()};
        if (const CPropertyController* controller = clip->GetPropertyController())
            if (const CClipSpeedProperty* speed = controller->FindClipSpeedProperty())
                timing.speedFactor = speed->m_speedFactor;
        timings.push_back(std::move(timing));
    }
}

void CFreezeFrameCommand::FinishClips(bool after) const {
    for (const ClipTiming& timing : after ? m_after : m_before) {
        CPropertyController* controller = timing.clip->GetPropertyController();
        if (!controller)
            continue;
        // The speed goes in before the media end, so the noted end is what stands, whatever
        // setting the speed does to the clip. A clip noted without a speed property that has one
        // by now gets 1.0.
        if (CClipSpeedProperty* speed = controller->FindClipSpeedProperty())
            speed->SetSpeedValue(timing.speedFactor);
        timing.clip->SetInternalEnd(timing.internalEnd);
        CAudioProperty* envelope = controller->m_audioProperty.get();
        // Only clips with their sound on need the envelope and waveform step, and it comes after
        // the timing so that the refresh meets the restored values.
        if (envelope && envelope->IsSoundOn()) {
            envelope->SetEnvelopeEditing(0);
            timing.clip->RefreshWaveform(1);
        }
    }
}

// --- add --------------------------------------------------------------------------------------

CCommandAddFreezeFrameProperty::CCommandAddFreezeFrameProperty(FreezeFrameList freezeFrames)
    : m_freezeFrames(std::move(freezeFrames)) {}

void CCommandAddFreezeFrameProperty::Execute() {
    // Looked up before the list is narrowed below: if every freeze frame is refused, the list ends
    // up empty and could no longer lead to the document.
    CTDocument* document = DocumentOfFreezeFrames(m_freezeFrames);
    FreezeFrameList accepted;
    for (const auto& freezeFrame : m_freezeFrames) {
        CFreezeFramePropertyController* list = ListOf(freezeFrame.get());
        if (!list || !list->AddFreezeFrame(freezeFrame)) {
            // Retiming the clip for a freeze frame it does not hold would lengthen it for nothing.
            LogWarning("editing", "freeze frame left out: %s",
                       list ? "its clip holds one with the same begin" : "it belongs to no clip");
            continue;
        }
        accepted.push_back(freezeFrame);
    }
    // From here on the member holds accepted freeze frames only, which keeps it in step with
    // m_records. Of three given with the second refused, two remain, and index 1 means the third
    // one in both lists.
    m_freezeFrames = std::move(accepted);
    // Noted after the refusals are sorted out but before the first retiming, so that Undo gets the
    // untouched speed and media end of just the clips that change.
    NoteTiming(ClipsOf(m_freezeFrames), false);
    for (const auto& freezeFrame : m_freezeFrames) {
        TransitionRecord record = NewRecord();
        // The four replacement lists are shared by all passes of this loop, while the record
        // belongs to this freeze frame alone.
        freezeFrame->GetOwner()->ApplyAddFreezeFrame(freezeFrame, m_removedLayers, m_addedLayers,
                                                     m_removedAnimations, m_addedAnimations,
                                                     record);
        m_records.push_back(record);
    }
    NoteTiming(ClipsOf(m_freezeFrames), true);
    NotifyKindAndFinish(document, &CTDocument::NotifyFreezeFrameAdded);
}

void CCommandAddFreezeFrameProperty::Undo() {
    for (std::size_t i = 0; i < m_freezeFrames.size(); ++i) {
        const std::shared_ptr<CFreezeFrameProperty>& freezeFrame = m_freezeFrames[i];
        // The list needs no null test, since Execute kept only freeze frames whose clip has one.
        ListOf(freezeFrame.get())->RemoveFreezeFrame(freezeFrame);
        // The last argument gives the direction: 1 when undoing, 0 when redoing. The same record
        // serves both.
        freezeFrame->GetOwner()->RevertAddFreezeFrame(freezeFrame, m_records[i], 1);
        RemoveOwnPoints(*freezeFrame);
    }
    // Done once after the loop, because the replacement lists cover all freeze frames together and
    // are not divided by freeze frame.
    TakeBackReplacements();
    FinishClips(false);
    NotifyKindAndFinish(DocumentOfFreezeFrames(m_freezeFrames),
                        &CTDocument::NotifyFreezeFrameRemoved);
}

void CCommandAddFreezeFrameProperty::Redo() {
    for (std::size_t i = 0; i < m_freezeFrames.size(); ++i) {
        const std::shared_ptr<CFreezeFrameProperty>& freezeFrame = m_freezeFrames[i];
        // The result is not looked at: Undo took this same freeze frame out, so its begin is free
        // again as it was when Execute added it.
        ListOf(freezeFrame.get())->AddFreezeFrame(freezeFrame);
        freezeFrame->GetOwner()->RevertAddFreezeFrame(freezeFrame, m_records[i], 0);
        AddOwnPoints(*freezeFrame);
    }
    PutBackReplacements();
    FinishClips(true);
    NotifyKindAndFinish(DocumentOfFreezeFrames(m_freezeFrames),
                        &CTDocument::NotifyFreezeFrameAdded);
}

// --- remove one -------------------------------------------------------------------------------

CCommandRemoveFreezeFrameProperty::CCommandRemoveFreezeFrameProperty(
    std::shared_ptr<CFreezeFrameProperty> freezeFrame)
    : m_freezeFrame(std::move(freezeFrame)) {}

void CCommandRemoveFreezeFrameProperty::Execute() {
    // A list of one lets this command use the helpers written for many freeze frames.
    const FreezeFrameList one{m_freezeFrame};
    CFreezeFramePropertyController* list = ListOf(m_freezeFrame.get());
    // Without a list nothing is noted or retimed, and Undo and Redo make the same test, so such a
    // command only notifies and runs the epilogue.
    if (list) {
        NoteTiming(ClipsOf(one), false);
        // The freeze frame leaves the list before the retiming, so the controller works on the
        // list as it will remain.
        list->RemoveFreezeFrame(m_freezeFrame);
        m_freezeFrame->GetOwner()->ApplyRemoveFreezeFrame(m_freezeFrame, m_removedLayers,
                                                          m_addedLayers, m_removedAnimations,
                                                          m_addedAnimations, m_record);
        NoteTiming(ClipsOf(one), true);
    }
    NotifyKindAndFinish(DocumentOfFreezeFrames(one), &CTDocument::NotifyFreezeFrameRemoved);
}

void CCommandRemoveFreezeFrameProperty::Undo() {
    const FreezeFrameList one{m_freezeFrame};
    CFreezeFramePropertyController* list = ListOf(m_freezeFrame.get());
    if (list) {
        // The later freeze frames that closed up onto this begin leave the list first, or it
        // would refuse the freeze frame; they come back shifted as far as the clip grows.
        FreezeFrameList closedUp;
        // Matches are gathered first and removed in a second loop, so the list does not change
        // while it is being walked.
        for (const auto& held : list->GetFreezeFrames())
            if (SameInstant(held->m_begin, m_freezeFrame->m_begin))
                closedUp.push_back(held);
        for (const auto& held : closedUp)
            list->RemoveFreezeFrame(held);
        const CTElement* clip = ClipOf(m_freezeFrame.get());
        // The clip's growth is measured rather than computed. With a freeze frame from 2 s to 5 s
        // gone, a neighbour once at 5 s begins at 2 s; if the clip's end moves from 10 s to 13 s
        // below, growth is 3 s and the neighbour returns to 5 s.
        const CTimeStamp endBefore = clip ? clip->GetEnd() : CTimeStamp();
        list->AddFreezeFrame(m_freezeFrame);
        m_freezeFrame->GetOwner()->RevertRemoveFreezeFrame(m_freezeFrame, m_record, 1);
        const CTimeStamp growth = clip ? clip->GetEnd().Minus(endBefore) : CTimeStamp();
        for (const auto& held : closedUp) {
            // The shift must come before the neighbour is added again, as its old begin would
            // still collide with the restored freeze frame. Without a clip the growth is zero.
            held->Offset(growth);
            list->AddFreezeFrame(held);
        }
        TakeBackReplacements();
        AddOwnPoints(*m_freezeFrame);
        FinishClips(false);
    }
    NotifyKindAndFinish(DocumentOfFreezeFrames(one), &CTDocument::NotifyFreezeFrameAdded);
}

void CCommandRemoveFreezeFrameProperty::Redo() {
    const FreezeFrameList one{m_freezeFrame};
    // Follows the order of Execute, list first and retiming second, but takes durations,
    // replacements and timing from the notes instead of producing new ones.
    if (CFreezeFramePropertyController* list = ListOf(m_freezeFrame.get())) {
        list->RemoveFreezeFrame(m_freezeFrame);
        m_freezeFrame->GetOwner()->RevertRemoveFreezeFrame(m_freezeFrame, m_record, 0);
        PutBackReplacements();
        RemoveOwnPoints(*m_freezeFrame);
        FinishClips(true);
    }
    NotifyKindAndFinish(DocumentOfFreezeFrames(one), &CTDocument::NotifyFreezeFrameRemoved);
}

// --- remove all -------------------------------------------------------------------------------

CCommandRemoveAllFreezeFrameProperties::CCommandRemoveAllFreezeFrameProperties(FreezeClipList clips)
    : m_clips(std::move(clips)) {}

void CCommandRemoveAllFreezeFrameProperties::Execute() {
    NoteTiming(m_clips, false);
    for (const auto& clip : m_clips) {
        CPropertyController* controller = clip ? clip->GetPropertyController() : nullptr;
        CFreezeFramePropertyController* list =
            controller ? controller->m_freezeFrameController.get() : nullptr;
        FreezeFrameList taken;
        if (list) {
            // The list is copied before it is cleared; the copy goes both to the controller for
            // the retiming and into the command for Undo.
            taken = list->GetFreezeFrames();
            list->m_freezeFrames.clear();
        }
        m_freezeFrames.insert(m_freezeFrames.end(), taken.begin(), taken.end());
        TransitionRecord record = NewRecord();
        if (controller)
            controller->ApplyRemoveAllFreezeFrames(taken, m_removedLayers, m_addedLayers,
                                                   m_removedAnimations, m_addedAnimations, record);
        // A record is stored even for a null clip or one without a controller, so that
        // m_records[i] always belongs to m_clips[i]. With clips A, null, B the record of B is at
        // index 2, however many freeze frames A had.
        m_records.push_back(record);
    }
    NoteTiming(m_clips, true);
    NotifyKindAndFinish(DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get()),
                        &CTDocument::NotifyFreezeFrameRemoved);
}

void CCommandRemoveAllFreezeFrameProperties::Undo() {
    // All freeze frames return to their lists before any clip is retimed, because the next loop
    // reads each clip's restored set back from its controller.
    for (const auto& freezeFrame : m_freezeFrames)
        if (CFreezeFramePropertyController* list = ListOf(freezeFrame.get()))
            list->AddFreezeFrame(freezeFrame);
    for (std::size_t i = 0; i < m_clips.size(); ++i) {
        CPropertyController* controller =
            m_clips[i] ? m_clips[i]->GetPropertyController() : nullptr;
        if (!controller)
            continue;
        const FreezeFrameList restored =
            controller->m_freezeFrameController
                ? controller->m_freezeFrameController->GetFreezeFrames()
                : FreezeFrameList();
        controller->RevertRemoveAllFreezeFrames(restored, m_records[i], 1);
    }
    TakeBackReplacements();
    for (const auto& freezeFrame : m_freezeFrames)
        AddOwnPoints(*freezeFrame);
    FinishClips(false);
    NotifyKindAndFinish(DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get()),
                        &CTDocument::NotifyFreezeFrameAdded);
}

void CCommandRemoveAllFreezeFrameProperties::Redo() {
    for (std::size_t i = 0; i < m_clips.size(); ++i) {
        CPropertyController* controller =
            m_clips[i] ? m_clips[i]->GetPropertyController() : nullptr;
        if (!controller)
            continue;
        if (controller->m_freezeFrameController)
            controller->m_freezeFrameController->m_freezeFrames.clear();
        FreezeFrameList own;
        // The command keeps the freeze frames of all clips in one flat list, and the controller's
        // own list has just been emptied, so this clip's share is picked out by owner.
        for (const auto& freezeFrame : m_freezeFrames)
            if (freezeFrame->GetOwner() == controller)
                own.push_back(freezeFrame);
        controller->RevertRemoveAllFreezeFrames(own, m_records[i], 0);
    }
    PutBackReplacements();
    for (const auto& freezeFrame : m_freezeFrames)
        RemoveOwnPoints(*freezeFrame);
    FinishClips(true);
    NotifyKindAndFinish(DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get()),
                        &CTDocument::NotifyFreezeFrameRemoved);
}

// --- duration ---------------------------------------------------------------------------------

CCommandAdjustFreezeFramePropertiesDuration::CCommandAdjustFreezeFramePropertiesDuration(
    FreezeFrameList freezeFrames, const CTimeStamp& newDuration)
    : m_newDuration(newDuration), m_freezeFrames(std::move(freezeFrames)) {}

void CCommandAdjustFreezeFramePropertiesDuration::Execute() {
    NoteTiming(ClipsOf(m_freezeFrames), false);
    for (const auto& freezeFrame : m_freezeFrames) {
        // The old length has to be read before the new one is set. For a freeze frame from 2 s to
        // 5 s, 3 s is stored for Undo and previousEnd keeps 5 s for the controller.
        m_oldDurations.push_back(freezeFrame->m_end.Minus(freezeFrame->m_begin));
        const CTimeStamp previousEnd = freezeFrame->m_end;
        SetFreezeFrameDuration(freezeFrame, m_newDuration);
        TransitionRecord record = NewRecord();
        if (CPropertyController* controller = freezeFrame->GetOwner())
            controller->ApplyFreezeFrameDuration(freezeFrame, previousEnd, m_removedLayers,
                                                 m_addedLayers, m_removedAnimations,
                                                 m_addedAnimations, record);
        // Stored with or without an owner, so that durations, records and freeze frames share one
        // index.
        m_records.push_back(record);
    }
    NoteTiming(ClipsOf(m_freezeFrames), true);
    NotifyKindAndFinish(DocumentOfFreezeFrames(m_freezeFrames),
                        &CTDocument::NotifyFreezeFrameDurations);
}

void CCommandAdjustFreezeFramePropertiesDuration::Replay(bool undo) {
    for (std::size_t i = 0; i < m_freezeFrames.size(); ++i) {
        const std::shared_ptr<CFreezeFrameProperty>& freezeFrame = m_freezeFrames[i];
        // The end is taken from the present state, not from Execute, so it is the end this step
        // moves away from in either direction. The revert call therefore needs no direction flag.
        const CTimeStamp previousEnd = freezeFrame->m_end;
        SetFreezeFrameDuration(freezeFrame, undo ? m_oldDurations[i] : m_newDuration);
        if (CPropertyController* controller = freezeFrame->GetOwner())
            controller->RevertFreezeFrameDuration(freezeFrame, previousEnd, m_records[i]);
    }
    if (undo)
        TakeBackReplacements();
    else
        PutBackReplacements();
    // Undo wants the timing from before Execute and Redo the one from after, hence the negation.
    FinishClips(!undo);
    NotifyKindAndFinish(DocumentOfFreezeFrames(m_freezeFrames),
                        &CTDocument::NotifyFreezeFrameDurations);
}

// --- issuing ----------------------------------------------------------------------------------

void IssueAddFreezeFramePropertyCommand(const FreezeFrameList& freezeFrames) {
    // The command may drop refused freeze frames from its own list; the caller's list stays
    // complete.
    IssueCommand<CCommandAddFreezeFrameProperty>(freezeFrames);
}

void IssueRemoveFreezeFramePropertyCommand(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame) {
    IssueCommand<CCommandRemoveFreezeFrameProperty>(freezeFrame);
}

void IssueRemoveAllFreezeFramePropertiesCommand(FreezeClipList clips) {
    IssueCommand<CCommandRemoveAllFreezeFrameProperties>(std::move(clips));
}

void IssueAdjustFreezeFramePropertiesDurationCommand(const FreezeFrameList& freezeFrames,
                                                     const CTimeStamp& newDuration) {
    // One duration applies to every freeze frame given, while the old ones are kept separately.
    IssueCommand<CCommandAdjustFreezeFramePropertiesDuration>(freezeFrames, newDuration);
}
