/*
 * Edits the begin and end transition slots of clips as commands that can be undone and redone. A
 * command holds shared pointers to its transitions and finds their slots through the transition's
 * owner, so undoing a removal relies on that owner still being set once the transition has left
 * its slot. After an edit the document is notified first and the command epilogue runs last, even
 * when no document was found. For removals and retimings Execute has to come before Undo, because
 * it gathers the affected clips that later notifications pass on.
 */
#include "editing/TransitionCommands.h"

#include "document/TDocument.h"
#include "editing/CommandTargets.h"
#include "properties/PropertyController.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"

#include <algorithm>
#include <utility>

namespace {

// Null when the transition, its owner or the owner's transition controller is missing; callers
// test for that and leave the slots alone.
CTransitionPropertyController* SlotsOf(const CTransitionProperty* transition) {
    const CPropertyController* controller = transition ? transition->GetOwner() : nullptr;
    return controller ? controller->GetTransitionController() : nullptr;
}

// Into its own clip's slot for its direction, replacing what was there.
void PutBack(const std::shared_ptr<CTransitionProperty>& transition) {
    CTransitionPropertyController* slots = SlotsOf(transition.get());
    if (!slots)
        return;
    if (transition->GetDirection() == CTransitionProperty::kBegin)
        slots->SetBegin(transition);
    else
        slots->SetEnd(transition);
}

// Empties the slot by direction, without checking that this very transition is the one in it.
void TakeOut(const CTransitionProperty* transition) {
    if (CTransitionPropertyController* slots = SlotsOf(transition))
        slots->RemoveAt(transition->GetDirection());
}

CTDocument* DocumentOfTransition(const CTransitionProperty* transition) {
    return DocumentOf(ClipOf(transition));
}

// The first transition that has a clip decides for the whole list; an empty list, or one without
// clips, falls back to the current document.
CTDocument* DocumentOfList(const TransitionList& transitions) {
    for (const auto& transition : transitions)
        if (CTElement* clip = ClipOf(transition.get()))
            return DocumentOf(clip);
    return GetCurrentDocument();
}

// Kind 52 with the clips, then the epilogue.
void FinishAdded(const TransitionList& transitions, const TransitionClipList& clips) {
    if (CTDocument* document = DocumentOfList(transitions))
        document->NotifyTransitionAdded(clips);
    RunCommandEpilogue();
}

// Kind 53, then the epilogue.
void FinishRemoved(const TransitionList& transitions) {
    if (CTDocument* document = DocumentOfList(transitions))
        document->NotifyTransitionRemoved();
    RunCommandEpilogue();
}

// Keeps the list free of nulls and duplicates: two halves on the same clip give one entry.
void AppendOnce(TransitionClipList& clips, std::shared_ptr<CTElement> clip) {
    if (clip && std::find(clips.begin(), clips.end(), clip) == clips.end())
        clips.push_back(std::move(clip));
}

} // namespace

CCommandTransitionAdd::CCommandTransitionAdd(TransitionList replaced, TransitionList added,
                                             TransitionClipList affectedClips)
    : m_replaced(std::move(replaced)), m_added(std::move(added)),
      m_affectedClips(std::move(affectedClips)) {}

void CCommandTransitionAdd::Execute() {
    for (const auto& transition : m_added)
        PutBack(transition);
    FinishAdded(m_added, m_affectedClips);
}

// Putting a replaced transition back overwrites the added one, so only slots that were empty need
// clearing. With replaced {A, null} and added {B, C}, A takes B's slot again and C's slot is
// emptied.
void CCommandTransitionAdd::Undo() {
    for (std::size_t i = 0; i < m_replaced.size(); ++i) {
        if (m_replaced[i])
            PutBack(m_replaced[i]);
        else if (i < m_added.size())
            TakeOut(m_added[i].get());
    }
    FinishRemoved(m_added);
}

CCommandTransitionRemove::CCommandTransitionRemove(TransitionList transitions)
    : m_transitions(std::move(transitions)) {}

void CCommandTransitionRemove::Execute() {
    const CTDocument* document = DocumentOfList(m_transitions);
    for (const auto& transition : m_transitions) {
        // Also keeps a null entry from being dereferenced below.
        if (!SlotsOf(transition.get()))
            continue;
        transition->SetSelected(0);
        TakeOut(transition.get());
    }
    for (const auto& transition : m_transitions)
        AppendOnce(m_affectedClips, FindInDocument(document, ClipOf(transition.get())));
    FinishRemoved(m_transitions);
}

void CCommandTransitionRemove::Undo() {
    for (const auto& transition : m_transitions)
        PutBack(transition);
    FinishAdded(m_transitions, m_affectedClips);
}

// Execute already gathered the clips for the next Undo, so only the slots are emptied again.
void CCommandTransitionRemove::Redo() {
    for (const auto& transition : m_transitions)
        TakeOut(transition.get());
    FinishRemoved(m_transitions);
}

// The saved duration is read from the member, not the parameter, which has been moved from by
// then; this relies on m_transition being declared before m_savedDuration.
CCommandTransitionUpdateTimestamp::CCommandTransitionUpdateTimestamp(
    std::shared_ptr<CTransitionProperty> transition)
    : m_transition(std::move(transition)),
      m_savedDuration(m_transition ? m_transition->GetAnchor() : CTimeStamp()) {}

// Leaves the duration as it is and only collects the clips of both halves and settles the key.
void CCommandTransitionUpdateTimestamp::Execute() {
    if (m_transition) {
        const CTDocument* document = DocumentOfTransition(m_transition.get());
        AppendOnce(m_affectedClips, FindInDocument(document, ClipOf(m_transition.get())));
        const CTransitionProperty* partner = m_transition->FindPartnerTransition();
        if (partner)
            AppendOnce(m_affectedClips, FindInDocument(document, ClipOf(partner)));
        CTransitionConnectionKey* key = m_transition->GetConnectionKey();
        // A key that was already detached is not recorded, otherwise Undo would attach a key this
        // command never detached.
        if (key && !key->m_detached && !partner) {
            key->m_detached = 1;
            m_detachedByThisCommand = 1;
        }
    }
    Finish();
}

void CCommandTransitionUpdateTimestamp::Exchange() {
    if (m_transition) {
        m_transition->SetSelected(0);
        const CTimeStamp duration = m_savedDuration;
        // The current duration has to be saved before the other is applied. With 2 s saved and 5 s
        // current, Undo applies 2 s and keeps 5 s, and Redo swaps them back.
        m_savedDuration = m_transition->GetDuration();
        m_transition->ApplyDuration(duration);
        if (CTransitionProperty* partner = m_transition->FindPartnerTransition()) {
            partner->ApplyDuration(duration);
            partner->SetSelected(0);
        }
        if (m_detachedByThisCommand)
            if (CTransitionConnectionKey* key = m_transition->GetConnectionKey())
                key->m_detached = !key->m_detached;
    }
    Finish();
}

void CCommandTransitionUpdateTimestamp::Finish() {
    if (CTDocument* document = DocumentOfTransition(m_transition.get()))
        document->NotifyTransitionRetimed(m_affectedClips);
    RunCommandEpilogue();
}

CCommandTransitionChangeType::CCommandTransitionChangeType(
    std::shared_ptr<CTransitionProperty> transition, int oldType, int newType)
    : m_transition(std::move(transition)), m_oldType(oldType), m_newType(newType) {}

// Undo and Redo come through here too, so both halves take the one type passed in, while the
// notification names only the command's own transition.
void CCommandTransitionChangeType::SetType(int type) {
    if (m_transition) {
        m_transition->SetTransitionType(type);
        if (CTransitionProperty* partner = m_transition->FindPartnerTransition())
            partner->SetTransitionType(type);
        if (CTDocument* document = DocumentOfTransition(m_transition.get()))
            document->NotifyTransitionTypeChanged(m_transition.get());
    }
    RunCommandEpilogue();
}

void IssueTransitionRemoveCommand(const TransitionList& transitions) {
    IssueCommand<CCommandTransitionRemove>(transitions);
}

void IssueTransitionUpdateTimestampCommand(const std::shared_ptr<CTransitionProperty>& transition) {
    IssueCommand<CCommandTransitionUpdateTimestamp>(transition);
}

// The caller supplies the old type, since the command does not read it from the transition; Undo
// restores exactly what is passed here.
void IssueTransitionChangeTypeCommand(const std::shared_ptr<CTransitionProperty>& transition,
                                      int oldType, int newType) {
    IssueCommand<CCommandTransitionChangeType>(transition, oldType, newType);
}
