// The undoable edits of clips' behaviours: a library drop, removals, and the changes of a phase's
// preset, of its speed and of the During loop settings made on the properties pane.
#pragma once

#include "editing/Command.h"

#include <memory>
#include <vector>

class CBehaviorProperty;
class CTElement;

using BehaviorList = std::vector<std::shared_ptr<CBehaviorProperty>>;
using BehaviorClipList = std::vector<std::shared_ptr<CTElement>>;

// Gives every clip back the behaviour it had before (entry i of the previous behaviours, empty
// where the clip had none). The command's copies stay untouched: each Undo hands the clip a
// fresh clone, so a Redo that merges into the restored behaviour never changes the record.
class CBehaviorRestoreCommand : public CCommand {
public:
    void Undo() override;

protected:
    CBehaviorRestoreCommand(BehaviorClipList clips, BehaviorList previous);
    const BehaviorClipList& GetClips() const { return m_clips; }
    // Kind 72 and the epilogue, after every step.
    void Finish() const;

private:
    BehaviorClipList m_clips;
    BehaviorList m_previous;
};

// Merges the template's phases into each clip's behaviour (made when the clip has none).
class CCommandAddBehaviorProperty : public CBehaviorRestoreCommand {
public:
    CCommandAddBehaviorProperty(BehaviorClipList clips, BehaviorList previous,
                                std::shared_ptr<CBehaviorProperty> behaviorTemplate);
    void Execute() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: ADD_BEHAVIOR"; }

private:
    std::shared_ptr<CBehaviorProperty> m_template;
};

class CCommandRemoveBehaviorProperty : public CBehaviorRestoreCommand {
public:
    CCommandRemoveBehaviorProperty(BehaviorClipList clips, BehaviorList previous);
    void Execute() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_BEHAVIOR"; }
};

// The update commands change values inside the behaviours they hold and end every step with
// kind 73 (a record carrying only its kind), 17, and 11 with their behaviours.
class CBehaviorUpdateCommand : public CCommand {
protected:
    explicit CBehaviorUpdateCommand(BehaviorList behaviors);
    const BehaviorList& GetBehaviors() const { return m_behaviors; }
    void Finish() const;

private:
    BehaviorList m_behaviors;
};

// Puts a copy of the preset store's record into one phase, with the command's easing and the
// phase's speed. The store's own records never change. An identifier the store does not know
// empties the phase. The loop settings stay as they were.
class CCommandUpdateBehaviorData : public CBehaviorUpdateCommand {
public:
    CCommandUpdateBehaviorData(BehaviorList behaviors, int phase, int oldPresetId, int newPresetId,
                               int oldEasing, int newEasing);
    void Execute() override { Apply(m_newPresetId, m_newEasing); }
    void Undo() override { Apply(m_oldPresetId, m_oldEasing); }
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND : UPDATE_BEHAVIOR_DATA"; }

private:
    void Apply(int presetId, int easing);

    int m_phase;
    int m_oldPresetId;
    int m_newPresetId;
    int m_oldEasing;
    int m_newEasing;
};

// The speed of one phase, clamped to 0..1; a behaviour without that phase is left alone.
class CCommandUpdateBehaviorSpeed : public CBehaviorUpdateCommand {
public:
    CCommandUpdateBehaviorSpeed(BehaviorList behaviors, int phase, float oldSpeed, float newSpeed);
    void Execute() override { Apply(m_newSpeed); }
    void Undo() override { Apply(m_oldSpeed); }
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND : UPDATE_BEHAVIOR_DATA_SPEED"; }

private:
    void Apply(float speed);

    int m_phase;
    float m_oldSpeed;
    float m_newSpeed;
};

// The During loop settings. Execute leaves the phases' layout to the live preview or the next
// layout of the bar; Undo and Redo lay them out again.
class CCommandUpdateBehaviorPropertyParameters : public CBehaviorUpdateCommand {
public:
    CCommandUpdateBehaviorPropertyParameters(BehaviorList behaviors, int oldLoopForever,
                                             float oldLoopTime, int oldLoop, int newLoopForever,
                                             float newLoopTime, int newLoop);
    void Execute() override { Apply(m_newLoopForever, m_newLoopTime, m_newLoop, false); }
    void Undo() override { Apply(m_oldLoopForever, m_oldLoopTime, m_oldLoop, true); }
    void Redo() override { Apply(m_newLoopForever, m_newLoopTime, m_newLoop, true); }
    CString GetName() const override { return L"COMMAND : UPDATE_BEHAVIOR_PROPERTY_PARAMETERS"; }

private:
    void Apply(int loopForever, float loopTime, int loop, bool layOut);

    int m_oldLoopForever;
    float m_oldLoopTime;
    int m_oldLoop;
    int m_newLoopForever;
    float m_newLoopTime;
    int m_newLoop;
};

// Each issues its command as one undo step. Main thread only.
void IssueAddBehaviorPropertyCommand(const BehaviorClipList& clips, BehaviorList previous,
                                     const std::shared_ptr<CBehaviorProperty>& behaviorTemplate);
void IssueRemoveBehaviorPropertyCommand(BehaviorClipList clips, BehaviorList previous);
void IssueUpdateBehaviorDataCommand(const BehaviorList& behaviors, int phase, int oldPresetId,
                                    int newPresetId, int oldEasing, int newEasing);
void IssueUpdateBehaviorSpeedCommand(const BehaviorList& behaviors, int phase, float oldSpeed,
                                     float newSpeed);
void IssueUpdateBehaviorPropertyParametersCommand(const BehaviorList& behaviors, int oldLoopForever,
                                                  float oldLoopTime, int oldLoop,
                                                  int newLoopForever, float newLoopTime,
                                                  int newLoop);
