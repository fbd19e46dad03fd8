// The undoable edits of clips' transitions: a library drop, removals, a finished edge drag and a
// change of type. Halves paired across a cut change together where a command says so.
#pragma once

#include "document/TimeStamp.h"
#include "editing/Command.h"

#include <memory>
#include <vector>

class CTElement;
class CTransitionProperty;

using TransitionList = std::vector<std::shared_ptr<CTransitionProperty>>;
using TransitionClipList = std::vector<std::shared_ptr<CTElement>>;

// Each transition goes into the slot of its direction in its own clip. Entry i of the added
// transitions replaced entry i of the replaced ones, which is empty where the slot was. The drop
// issues it through IssueCommand, and only when it committed a pending half.
class CCommandTransitionAdd : public CCommand {
public:
    CCommandTransitionAdd(TransitionList replaced, TransitionList added,
                          TransitionClipList affectedClips);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: Transition_Add"; }

private:
    TransitionList m_replaced;
    TransitionList m_added;
    TransitionClipList m_affectedClips;
};

// Only the listed halves go; a partner left behind keeps its key and pairs again on Undo.
class CCommandTransitionRemove : public CCommand {
public:
    explicit CCommandTransitionRemove(TransitionList transitions);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND: Transition_Remove"; }

private:
    TransitionList m_transitions;
    TransitionClipList m_affectedClips; // filled by Execute
};

// The drag already gave the transition (and its partner) the new duration; every Undo and Redo
// exchanges the saved duration with the current one. A drag whose partner is gone detaches the
// key, and then every Undo and Redo flips that flag as well.
class CCommandTransitionUpdateTimestamp : public CCommand {
public:
    // The saved duration is the anchor the drag's start wrote.
    explicit CCommandTransitionUpdateTimestamp(std::shared_ptr<CTransitionProperty> transition);
    void Execute() override;
    void Undo() override { Exchange(); }
    void Redo() override { Exchange(); }
    CString GetName() const override { return L"COMMAND: TANSITION_UPDATE_TIMESTAMP"; }

private:
    void Exchange();
    void Finish();

    std::shared_ptr<CTransitionProperty> m_transition;
    CTimeStamp m_savedDuration;
    TransitionClipList m_affectedClips; // filled by Execute
    int m_detachedByThisCommand = 0;
};

class CCommandTransitionChangeType : public CCommand {
public:
    CCommandTransitionChangeType(std::shared_ptr<CTransitionProperty> transition, int oldType,
                                 int newType);
    void Execute() override { SetType(m_newType); }
    void Undo() override { SetType(m_oldType); }
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: TANSITION_CHANGE_TYPE"; }

private:
    // The transition and its partner take the type.
    void SetType(int type);

    std::shared_ptr<CTransitionProperty> m_transition;
    int m_oldType;
    int m_newType;
};

// Each issues its command as one undo step. Main thread only.
void IssueTransitionRemoveCommand(const TransitionList& transitions);
void IssueTransitionUpdateTimestampCommand(const std::shared_ptr<CTransitionProperty>& transition);
void IssueTransitionChangeTypeCommand(const std::shared_ptr<CTransitionProperty>& transition,
                                      int oldType, int newType);
