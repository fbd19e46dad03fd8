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

CMediaInfoListCommand::CMediaInfoListCommand(CMediaInfoManager& list, MediaItemList items,
                                             bool adds)
    : m_list(list), m_items(std::move(items)), m_adds(adds) {}

void CMediaInfoListCommand::Execute() {
    Apply(m_adds);
}

void CMediaInfoListCommand::Undo() {
    Deselect(m_items);
    Apply(!m_adds);
}

void CMediaInfoListCommand::Redo() {
    Deselect(m_items);
    Apply(m_adds);
}

void CMediaInfoListCommand::Apply(bool add) {
    if (add)
        m_list.AddItems(m_items);
    else
        m_list.RemoveItems(m_items);
    RunCommandEpilogue();
}

void IssueAddMediaInfoCommand(CMediaInfoManager& list, const MediaItemList& items) {
    IssueCommand<CCommandAddMediaInfo>(list, items);
}

void IssueRemoveMediaInfoCommand(CMediaInfoManager& list, const MediaItemList& items) {
    IssueCommand<CCommandRemoveMediaInfo>(list, items);
}
