#include "editing/MediaInfoCommands.h"

#include "document/MediaInfoManager.h"

namespace {

// Items that come back, or go again, are never selected: the selection belongs to the view's
// state at the time of the original edit.
void Deselect(const MediaItemList& items) {
    for (const auto& item : items)
        if (item)
            item->m_selected = 0;
}

} // namespace

CCommandAddMediaInfo::CCommandAddMediaInfo(CMediaInfoManager& list, MediaItemList items)
    : m_list(list), m_items(std::move(items)) {}

void CCommandAddMediaInfo::Execute() {
    m_list.AddItems(m_items);
    RunCommandEpilogue();
}

void CCommandAddMediaInfo::Undo() {
    Deselect(m_items);
    m_list.RemoveItems(m_items);
    RunCommandEpilogue();
}

void CCommandAddMediaInfo::Redo() {
    Deselect(m_items);
    m_list.AddItems(m_items);
    RunCommandEpilogue();
}

CCommandRemoveMediaInfo::CCommandRemoveMediaInfo(CMediaInfoManager& list, MediaItemList items)
    : m_list(list), m_items(std::move(items)) {}

void CCommandRemoveMediaInfo::Execute() {
    m_list.RemoveItems(m_items);
    RunCommandEpilogue();
}

void CCommandRemoveMediaInfo::Undo() {
    Deselect(m_items);
    m_list.AddItems(m_items);
    RunCommandEpilogue();
}

void CCommandRemoveMediaInfo::Redo() {
    Deselect(m_items);
    m_list.RemoveItems(m_items);
    RunCommandEpilogue();
}

void IssueAddMediaInfoCommand(CMediaInfoManager& list, const MediaItemList& items) {
    IssueCommand<CCommandAddMediaInfo>(list, items);
}

void IssueRemoveMediaInfoCommand(CMediaInfoManager& list, const MediaItemList& items) {
    IssueCommand<CCommandRemoveMediaInfo>(list, items);
}
