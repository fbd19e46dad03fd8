// CCommand: one undoable edit, and the steps that every command and issuing function share.
#pragma once

#include "editing/CommandHistory.h"
#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <memory>
#include <utility>

// Posted to the main window after every applied, undone or redone edit (WM_USER + 232).
constexpr UINT kMsgDocumentChanged = 0x0400 + 232;

// An edit that can be undone. The command captures at construction everything it needs;
// Execute applies the edit once, Undo reverses it, Redo applies it again. Main thread only.
class CCommand {
public:
    virtual ~CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    virtual void Execute() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // The log name; the merge rules of the history compare it.
    virtual CString GetName() const = 0;

protected:
    CCommand() = default;
};

// The end of every Execute, Undo and Redo that changed the model: the current document is
// marked modified and the main window is posted the document-changed message (a null window
// when there is none). Main thread only.
void RunCommandEpilogue();

// The issuing steps: makes the command from the arguments, empties the redo list, executes it
// and hands it to the history, which owns it from then on. Main thread only.
template <typename Command, typename... Args>
void IssueCommand(Args&&... args) {
    std::shared_ptr<CCommand> command = std::make_shared<Command>(std::forward<Args>(args)...);
    CCommandHistory& history = CCommandHistory::Instance();
    history.ClearList(history.GetRedoList());
    command->Execute();
    history.Push(std::move(command));
}
