/*
 * Builds the page tree from a fixed table and turns a click on a link into a page change.
 * CreatePane makes the bar, then BuildTree makes the list inside it and adds a link for each page
 * that has a window in the dialog. The pages must therefore exist before CreatePane runs, or their
 * links are left out. A link's identifier is the page number, which comes back in OnLinkClicked
 * and goes to the dialog.
 */
#include "settings/TreeViewerExplorer.h"

#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "settings/OptionDlg.h"
#include "shell/MultiLanguage.h"

namespace {

constexpr wchar_t kSection[] = L"OptionTreeViewer";

struct Link {
    LPCWSTR key;
    LPCWSTR english;
    int identifier;
};
struct Group {
    LPCWSTR key;
    LPCWSTR english;
    std::vector<Link> links;
};

const std::vector<Group>& Groups() {
    static const std::vector<Group> groups{
        {L"IDS_TREE_GROUP_GENERAL",
         L"General",
         {{L"IDS_TREE_ITEM_DURATION", L"Duration", COptionDlg::kPageDuration},
          {L"IDS_TREE_ITEM_ADVANCED", L"Advanced", COptionDlg::kPageAdvanced},
          {L"IDS_TREE_ITEM_WATERMARK", L"Watermark", COptionDlg::kPageWatermark},
          {L"IDS_TREE_ITEM_SNAPSHOT", L"Snapshots", COptionDlg::kPageSnapshots}}},
        {L"IDS_TREE_GROUP_DISPLAY",
         L"Display",
         {{L"IDS_TREE_ITEM_DISPLAY_AREA", L"Default Display Area Settings",
           COptionDlg::kPageDisplayArea}}},
    };
    return groups;
}

} // namespace

BOOL CTreeViewerExplorer::BuildTree(CTreeViewerExplorerPane* pane, COptionDlg& dialog) {
    if (!Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pane, 0)) {
        LogError("settings", "options page tree: the list window was refused");
        return FALSE;
    }
    const auto language = GetMultiLanguage();
    for (const Group& group : Groups()) {
        // The links are gathered before the group is added, because a caption cannot be judged
        // empty until its pages are checked: without the display area page, "Display" is skipped.
        std::vector<const Link*> shown;
        for (const Link& link : group.links)
            if (dialog.PageWindow(link.identifier))
                shown.push_back(&link);
        if (shown.empty())
            continue;
        CLinkGroup* added = AddGroup(language->GetString(kSection, group.key, group.english));
        for (const Link* link : shown)
            added->AddLinkItem(link->identifier,
                               language->GetString(kSection, link->key, link->english));
    }
    Reposition();
    // With no pages at all there is nothing to select. If the Duration page is absent, the first
    // link is the next one present, such as "Advanced".
    if (GetGroupCount() > 0 && GetAt(0)->GetItemCount() > 0)
        SelectOnly(GetAt(0)->GetAt(0)->GetID());
    return TRUE;
}

BOOL CTreeViewerExplorerPane::CreatePane(COptionDlg* dialog) {
    SetBarStyle(kBarStyle);
    const LPCWSTR windowClass =
        AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    if (!Create(windowClass, L"", WS_CHILD | WS_VISIBLE | kBarStyle, CRect(0, 0, 0, 0), dialog,
                kPaneId)) {
        LogError("settings", "options page tree: the pane window was refused");
        return FALSE;
    }
    if (!m_wndTaskPanel.BuildTree(this, *dialog))
        return FALSE;
    m_wndTaskPanel.SetParent(this);
    return TRUE;
}

CSize CTreeViewerExplorerPane::CalcFixedLayout(BOOL, BOOL) {
    return CSize(304, 125);
}

void CTreeViewerExplorerPane::OnLinkClicked(CWnd* receiver, int identifier) {
    // The cast gives null for a receiver that is null or another kind of window, and the click is
    // then ignored.
    if (auto* dialog = dynamic_cast<COptionDlg*>(receiver))
        dialog->ShowPage(identifier);
}
