// CCommandHistory: the process-wide undo and redo lists of executed commands.
#pragma once

#include <cstddef>
#include <list>
#include <memory>

class CCommand;

// Holds at most 200 undo entries, oldest first; the redo list ends with the most recently undone
// command. Two kinds of edit fold into the last undo entry instead of adding one (caption typing
// and stepped image-property changes). The history never executes a command; it only calls Undo
// and Redo. UI thread only, no lock.
class CCommandHistory {
public:
    using CommandList = std::list<std::shared_ptr<CCommand>>;
    static constexpr int kCapacity = 200;

    // The history, made empty on first use.
    static CCommandHistory& Instance();
    // Releases every command (undo list first) and forgets the history; the next Instance makes
    // an empty one. Called when the program ends and when another project replaces the current.
    static void Destroy();

    // Records an executed command: folds it into the last entry when a merge rule accepts,
    // otherwise appends it, dropping the oldest entry first when the list is full.
    void Push(std::shared_ptr<CCommand> command);
    // Undoes the last undo entry and moves it to the redo list; nothing when empty.
    void Undo();
    // Redoes the last redo entry and moves it back to the undo list; nothing when empty.
    void Redo();
    void ClearList(CommandList& list) { list.clear(); }
    void Append(std::shared_ptr<CCommand> command) { m_undoList.push_back(std::move(command)); }

    // The two merge rules; true when the new command was folded into the last undo entry.
    bool TryMergeCaptionEdit(const std::shared_ptr<CCommand>& command);
    bool TryMergeImagePropertyEdit(const std::shared_ptr<CCommand>& command);

    CommandList& GetUndoList() { return m_undoList; }
    CommandList& GetRedoList() { return m_redoList; }
    std::size_t GetUndoCount() const { return m_undoList.size(); }
    std::size_t GetRedoCount() const { return m_redoList.size(); }

private:
    CCommandHistory() = default;
    void AppendWithinCapacity(std::shared_ptr<CCommand> command);

    CommandList m_undoList;
    CommandList m_redoList;
    int m_capacity = kCapacity;
};
