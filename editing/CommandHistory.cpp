#include "editing/CommandHistory.h"

#include "editing/Command.h"
#include "editing/MergeableEdits.h"

namespace {

std::unique_ptr<CCommandHistory>& Slot() {
    static std::unique_ptr<CCommandHistory> history;
    return history;
}

bool BothNamed(const CCommand& newer, const CCommand& last, const wchar_t* name) {
    return newer.GetName() == name && last.GetName() == name;
}

bool CaptionEditsMerge(const CCaptionTextEdit& last, const CCaptionTextEdit& newer) {
    const int l = last.GetEditKind();
    const int n = newer.GetEditKind();
    if (l == kCaptionEditBackspace && n == kCaptionEditBackspace)
        return true;
    if ((l == kCaptionEditTyped || l == kCaptionEditTypedOverSelection) && n == kCaptionEditTyped) {
        const CString lastText = last.GetNewPlainText();
        const CString newText = newer.GetNewPlainText();
        if (lastText.CompareNoCase(newText) == 0)
            return true;
        return !newText.IsEmpty() &&
               lastText.CompareNoCase(newText.Left(newText.GetLength() - 1)) == 0;
    }
    return false;
}

} // namespace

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
    while (m_undoList.size() >= static_cast<std::size_t>(m_capacity))
        m_undoList.pop_front();
    Append(std::move(command));
}

bool CCommandHistory::TryMergeCaptionEdit(const std::shared_ptr<CCommand>& command) {
    if (m_undoList.empty() || !command || !m_undoList.back())
        return false;
    const std::shared_ptr<CCommand>& last = m_undoList.back();
    if (!BothNamed(*command, *last, kCaptionEditName))
        return false;
    const auto* newer = dynamic_cast<const CCaptionTextEdit*>(command.get());
    auto* held = dynamic_cast<CCaptionTextEdit*>(last.get());
    if (!newer || !held || !CaptionEditsMerge(*held, *newer))
        return false;
    held->TakeNewTextOf(*newer);
    return true;
}

bool CCommandHistory::TryMergeImagePropertyEdit(const std::shared_ptr<CCommand>& command) {
    if (m_undoList.empty() || !command || !m_undoList.back())
        return false;
    const std::shared_ptr<CCommand>& last = m_undoList.back();
    if (!BothNamed(*command, *last, kImagePropertyEditName))
        return false;
    const auto* newer = dynamic_cast<const CImagePropertyStepEdit*>(command.get());
    auto* held = dynamic_cast<CImagePropertyStepEdit*>(last.get());
    if (!newer || !held)
        return false;
    for (int box = 0; box < 3; ++box) {
        if (held->GetStepFlag(box) && newer->GetStepFlag(box)) {
            held->TakeNewImageOf(*newer);
            return true;
        }
    }
    return false;
}

void CCommandHistory::Undo() {
    if (m_undoList.empty() || !m_undoList.back())
        return;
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
    Push(command);
    m_redoList.pop_back();
}
