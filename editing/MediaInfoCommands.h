// The undoable addition and removal of media-bin items: two mirror-image commands.
#pragma once

#include "editing/Command.h"

#include <memory>
#include <vector>

class CMediaInfo;
class CMediaInfoManager;

using MediaItemList = std::vector<std::shared_ptr<CMediaInfo>>;

// Keeps the items (with their probed information and thumbnails) alive while it is in the
// history. The list is the media bin the items were imported into; it outlives the history,
// which is destroyed before its document is replaced.
class CCommandAddMediaInfo : public CCommand {
public:
    CCommandAddMediaInfo(CMediaInfoManager& list, MediaItemList items);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND:MEDIA_INFO_ADD"; }

private:
    CMediaInfoManager& m_list;
    MediaItemList m_items;
};

class CCommandRemoveMediaInfo : public CCommand {
public:
    CCommandRemoveMediaInfo(CMediaInfoManager& list, MediaItemList items);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND:MEDIA_INFO_REMOVE"; }

private:
    CMediaInfoManager& m_list;
    MediaItemList m_items;
};

// Adds the items to the list as one undo step. Main thread only.
void IssueAddMediaInfoCommand(CMediaInfoManager& list, const MediaItemList& items);
// Removes the items from the list as one undo step. Main thread only.
void IssueRemoveMediaInfoCommand(CMediaInfoManager& list, const MediaItemList& items);
