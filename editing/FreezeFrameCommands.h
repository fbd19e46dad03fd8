// The undoable edits of video clips' freeze frames: additions, removals and a new duration. Each
// goes with the retiming of its clip, whose replaced properties and transition durations the
// command keeps; nothing is worked out again on Undo or Redo.
#pragma once

#include "document/TimeStamp.h"
#include "editing/Command.h"
#include "properties/PropertyController.h"

#include <memory>
#include <vector>

class CTElement;
class CFreezeFrameProperty;

using FreezeFrameList = std::vector<std::shared_ptr<CFreezeFrameProperty>>;
using FreezeClipList = std::vector<std::shared_ptr<CTElement>>;

// What the four commands share: the replacement lists that every retiming of one Execute
// appends to, the replays of those lists, the freeze frames' own envelope points, and the
// clips' media ends and speed factors from before and after Execute, which Undo and Redo put
// back exactly (a factor worked out again from rounded spans would drift by a frame).
class CFreezeFrameCommand : public CCommand {
protected:
    using TransitionRecord = CPropertyController::TransitionDurations;

    CFreezeFrameCommand() = default;

    // Zero durations, filled by the retiming.
    static TransitionRecord NewRecord() { return {CTimeStamp(), CTimeStamp()}; }
    // Added layer properties and animations leave, the removed ones come back.
    void TakeBackReplacements() const;
    // Removed layer properties and animations leave again, the added ones come back.
    void PutBackReplacements() const;
    // The freeze frame's begin and end points into (out of) its clip's envelope, where it has
    // them.
    static void AddOwnPoints(const CFreezeFrameProperty& freezeFrame);
    static void RemoveOwnPoints(const CFreezeFrameProperty& freezeFrame);
    // The clips' timing before Execute changes them (after is false) or after.
    void NoteTiming(const FreezeClipList& clips, bool after);
    // Puts back the noted timing, switches envelope editing off and refreshes each clip's
    // waveform and envelope points.
    void FinishClips(bool after) const;

    CPropertyController::LayerProperties m_removedLayers;
    CPropertyController::LayerProperties m_addedLayers;
    CPropertyController::AnimationRanges m_removedAnimations;
    CPropertyController::AnimationRanges m_addedAnimations;

private:
    // Each list walked from first to last: the leaving layer properties out of their own layers,
    // the coming ones back in, then the same for the animations on their own clips.
    static void Exchange(const CPropertyController::LayerProperties& leavingLayers,
                         const CPropertyController::LayerProperties& comingLayers,
                         const CPropertyController::AnimationRanges& leavingAnimations,
                         const CPropertyController::AnimationRanges& comingAnimations);

    struct ClipTiming {
        std::shared_ptr<CTElement> clip;
        CTimeStamp internalEnd;
        double speedFactor = 1.0;
    };
    std::vector<ClipTiming> m_before;
    std::vector<ClipTiming> m_after;
};

// One new freeze frame per clip. A freeze frame whose clip already holds one with the same begin
// is left out of the command: its clip is not retimed and nothing of it is undone or redone.
class CCommandAddFreezeFrameProperty : public CFreezeFrameCommand {
public:
    explicit CCommandAddFreezeFrameProperty(FreezeFrameList freezeFrames);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND: ADD_FREEZE_FRAME"; }

private:
    FreezeFrameList m_freezeFrames;
    std::vector<TransitionRecord> m_records; // one per freeze frame
};

// Undo shifts the later freeze frames back before the freeze frame goes in again, so that a
// neighbour that began at its end (and so at its begin once it was gone) returns to its place.
class CCommandRemoveFreezeFrameProperty : public CFreezeFrameCommand {
public:
    explicit CCommandRemoveFreezeFrameProperty(std::shared_ptr<CFreezeFrameProperty> freezeFrame);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND: REMOVE_FREEZE_FRAME"; }

private:
    std::shared_ptr<CFreezeFrameProperty> m_freezeFrame;
    TransitionRecord m_record = NewRecord();
};

// A clip without freeze frames goes through the same steps and stays as it is.
class CCommandRemoveAllFreezeFrameProperties : public CFreezeFrameCommand {
public:
    explicit CCommandRemoveAllFreezeFrameProperties(FreezeClipList clips);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND: REMOVE_ALL_FREEZE_FRAME"; }

private:
    FreezeClipList m_clips;
    FreezeFrameList m_freezeFrames;          // clip after clip, each in its list order
    std::vector<TransitionRecord> m_records; // one per clip
};

// The freeze frames' envelope points move with the retiming; the command leaves them alone.
class CCommandAdjustFreezeFramePropertiesDuration : public CFreezeFrameCommand {
public:
    CCommandAdjustFreezeFramePropertiesDuration(FreezeFrameList freezeFrames,
                                                const CTimeStamp& newDuration);
    void Execute() override;
    void Undo() override { Replay(true); }
    void Redo() override { Replay(false); }
    CString GetName() const override { return L"COMMAND: ADJUST_FREEZE_FRAME_DURATION"; }

private:
    void Replay(bool undo);

    CTimeStamp m_newDuration;
    FreezeFrameList m_freezeFrames;
    std::vector<CTimeStamp> m_oldDurations;  // appended by Execute
    std::vector<TransitionRecord> m_records; // one per freeze frame
};

// Each issues its command as one undo step. Main thread only.
void IssueAddFreezeFramePropertyCommand(const FreezeFrameList& freezeFrames);
void IssueRemoveFreezeFramePropertyCommand(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame);
void IssueRemoveAllFreezeFramePropertiesCommand(FreezeClipList clips);
void IssueAdjustFreezeFramePropertiesDurationCommand(const FreezeFrameList& freezeFrames,
                                                     const CTimeStamp& newDuration);
