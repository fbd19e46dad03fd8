// The undoable addition and removal of media-bin items: two mirror-image commands.
#pragma once

#include "editing/Command.h"

#include <memory>
#include <utility>
#include <vector>

class CMediaInfo;
class CMediaInfoManager;

using MediaItemList = std::vector<std::shared_ptr<CMediaInfo>>;

// Keeps the items (with their probed information and thumbnails) alive while it is in the
// history. The list is the media bin the items were imported into; it outlives the history,
// which is destroyed before its document is replaced. Adding and removing are one command with
// the direction reversed, so the two kinds cannot drift apart.
class CMediaInfoListCommand : public CCommand {
public:
    void Execute() override;
    void Undo() override;
    void Redo() override;

protected:
    CMediaInfoListCommand(CMediaInfoManager& list, MediaItemList items, bool adds);

private:
    // Adds the items when add is set, else removes them; then the common epilogue.
    void Apply(bool add);

    CMediaInfoManager& m_list;
    MediaItemList m_items;
    bool m_adds;
};

class CCommandAddMediaInfo : public CMediaInfoListCommand {
public:
    CCommandAddMediaInfo(CMediaInfoManager& list, MediaItemList items)
        : CMediaInfoListCommand(list, std::move(items), true) {}
    CString GetName() const override { return L"COMMAND:MEDIA_INFO_ADD"; }
};

class CCommandRemoveMediaInfo : public CMediaInfoListCommand {
public:
    CCommandRemoveMediaInfo(CMediaInfoManager& list, MediaItemList items)
        : CMediaInfoListCommand(list, std::move(items), false) {}
    CString GetName() const override { return L"COMMAND:MEDIA_INFO_REMOVE"; }
};

// Adds the items to the list as one undo step. Main thread only.
void IssueAddMediaInfoCommand(CMediaInfoManager& list, const MediaItemList& items);
// Removes the items from the list as one undo step. Main thread only.
void IssueRemoveMediaInfoCommand(CMediaInfoManager& list, const MediaItemList& items);
