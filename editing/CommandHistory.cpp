/*
 * Holds the undo and redo lists and folds small consecutive edits into one undo step. Push offers
 * a command to the caption merge, then to the image property merge, and appends it only when
 * neither takes it. Undo and Redo work on the back of their list and pass the command to the other
 * one.
 */
#include "editing/CommandHistory.h"

#include "editing/Command.h"
#include "editing/MergeableEdits.h"

#include <utility>

namespace {

std::unique_ptr<CCommandHistory>& Slot() {
    static std::unique_ptr<CCommandHistory> history;
    return history;
}

// The last undo entry and the new command as Edit, when both are one, carry the name and edit
// the same target; both null otherwise. The two merge rules share this step and differ only in
// what they compare.
template <typename Edit>
std::pair<Edit*, const Edit*> MergeCandidates(const CCommandHistory::CommandList& undo,
                                              const std::shared_ptr<CCommand>& command,
                                              const wchar_t* name) {
    if (undo.empty() || !command || !undo.back())
        return {};
    CCommand& last = *undo.back();
    if (!(command->GetName() == name && last.GetName() == name))
        return {};
    // Both casts are checked because an equal name does not prove the type.
    const auto* newer = dynamic_cast<const Edit*>(command.get());
    auto* held = dynamic_cast<Edit*>(&last);
    if (!newer || !held || newer->GetEditTarget() != held->GetEditTarget())
        return {};
    return {held, newer};
}

} // namespace

bool CCaptionTextEdit::CanMergeWith(const CCaptionTextEdit& newer) const {
    const int l = GetEditKind();
    const int n = newer.GetEditKind();
    if (l == kCaptionEditBackspace && n == kCaptionEditBackspace)
        return true;
    // Typing merges when the new text is the held text plus one last character: "ab" then "abc"
    // compares "ab" with "ab". "ab" then "xab" compares "ab" with "xa" and becomes a step of its
    // own. Case is ignored, and equal texts merge too.
    if ((l == kCaptionEditTyped || l == kCaptionEditTypedOverSelection) && n == kCaptionEditTyped) {
        const CString lastText = GetNewPlainText();
        const CString newText = newer.GetNewPlainText();
        if (lastText.CompareNoCase(newText) == 0)
            return true;
        return !newText.IsEmpty() &&
               lastText.CompareNoCase(newText.Left(newText.GetLength() - 1)) == 0;
    }
    return false;
}

bool CImagePropertyStepEdit::TryMerge(const CImagePropertyStepEdit& newer) {
    // One step flag set in both edits is enough; steps made in different boxes stay separate
    // entries.
    for (int box = 0; box < 3; ++box) {
        if (GetStepFlag(box) && newer.GetStepFlag(box)) {
            TakeNewImageOf(newer);
            return true;
        }
    }
    return false;
}

CCommandHistory& CCommandHistory::Instance() {
    std::unique_ptr<CCommandHistory>& slot = Slot();
    if (!slot)
        slot.reset(new CCommandHistory());
    return *slot;
}

void CCommandHistory::Destroy() {
    std::unique_ptr<CCommandHistory>& slot = Slot();
    if (!slot)
        return;
    // The lists are emptied while Instance still returns this history. After the reset, the next
    // call to Instance makes a new one.
    slot->ClearList(slot->m_undoList);
    slot->ClearList(slot->m_redoList);
    slot.reset();
}

void CCommandHistory::Push(std::shared_ptr<CCommand> command) {
    // The merge is tried before the capacity step: a keystroke folded into the last entry adds
    // nothing, so it must not cost the oldest undo step.
    if (TryMergeCaptionEdit(command))
        return;
    if (TryMergeImagePropertyEdit(command))
        return;
    AppendWithinCapacity(std::move(command));
}

void CCommandHistory::AppendWithinCapacity(std::shared_ptr<CCommand> command) {
    // Room is made before appending: with a capacity of 3 and 3 entries, the oldest is dropped.
    // The capacity must be at least 1 for the loop to end.
    while (m_undoList.size() >= static_cast<std::size_t>(m_capacity))
        m_undoList.pop_front();
    Append(std::move(command));
}

bool CCommandHistory::TryMergeCaptionEdit(const std::shared_ptr<CCommand>& command) {
    const auto [held, newer] =
        MergeCandidates<CCaptionTextEdit>(m_undoList, command, kCaptionEditName);
    if (!held || !held->CanMergeWith(*newer))
        return false;
    // The held entry keeps its old text and takes the new one, so a single Undo reverses both
    // edits. Returning true makes Push drop the newer command.
    held->TakeNewTextOf(*newer);
    return true;
}

bool CCommandHistory::TryMergeImagePropertyEdit(const std::shared_ptr<CCommand>& command) {
    const auto [held, newer] =
        MergeCandidates<CImagePropertyStepEdit>(m_undoList, command, kImagePropertyEditName);
    return held && held->TryMerge(*newer);
}

void CCommandHistory::Undo() {
    if (m_undoList.empty() || !m_undoList.back())
        return;
    // The command changes lists only after its Undo has returned, so an exception leaves it on the
    // undo list.
    std::shared_ptr<CCommand> command = m_undoList.back();
    command->Undo();
    m_redoList.push_back(command);
    m_undoList.pop_back();
}

void CCommandHistory::Redo() {
    if (m_redoList.empty() || !m_redoList.back())
        return;
    std::shared_ptr<CCommand> command = m_redoList.back();
    command->Redo();
    // Redo goes through Push, so the merge rules and the capacity apply again. The rest of the
    // redo list stays, as only a newly issued command empties it.
    Push(command);
    m_redoList.pop_back();
}
