/*
 * Fills a grouped link list from a fixed table and turns a clicked link into a page change in the
 * Options dialog. The pane creates its own window first, then has the list create itself as a
 * child and add its groups and links in table order. The page index doubles as the link's id, so a
 * click needs no lookup and its id goes straight to ShowPage.
 */
#include "recorder/TreeViewerExplorer.h"

#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "recorder/LangText.h"
#include "recorder/OptionDlg.h"

#include <vector>

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"Options";

struct Link {
    LPCWSTR key;
    LPCWSTR english;
    int page;
};
struct Group {
    LPCWSTR key;
    LPCWSTR english;
    std::vector<Link> links;
};

// Built at the first call and kept for the life of the program. It holds only literals; the
// captions are looked up in Init.
const std::vector<Group>& Groups() {
    static const std::vector<Group> groups{
        {L"IDS_TREE_ITEM_GENERAL",
         L"General",
         {{L"IDS_TREE_ITEM_GENERAL_SETTINGS", L"General Settings", COptionDlg::kGeneralPage}}},
        {L"IDS_TREE_ITEM_ANNOTATION",
         L"Annotation",
         {{L"IDS_TREE_ITEM_SYSTEM_TIMESTAMP", L"System Time Stamp", COptionDlg::kTimeStampPage},
          {L"IDS_TREE_ITEM_CAPTION", L"Caption", COptionDlg::kCaptionPage},
          {L"IDS_TREE_ITEM_WATERMARK", L"Watermark", COptionDlg::kWatermarkPage}}},
        {L"IDS_TREE_ITEM_INPUT",
         L"Input",
         {{L"IDS_TREE_ITEM_INPUT_SETTINGS", L"Input Settings", COptionDlg::kInputPage}}},
        {L"IDS_TREE_ITEM_HOTKEY",
         L"Hotkey",
         {{L"IDS_TREE_ITEM_HOTKEY_SETTINGS", L"Hotkey Settings", COptionDlg::kHotkeyPage}}},
        {L"IDS_TREE_ITEM_WEBCAM",
         L"Webcam",
         {{L"IDS_TREE_ITEM_WEBCAM_SETTINGS", L"Webcam Settings", COptionDlg::kWebcamPage}}},
    };
    return groups;
}

} // namespace

BOOL CTreeViewerExplorer::Init(CTreeViewerExplorerPane* pane) {
    // The pane is the parent window, so it must exist before this call. The list starts with an
    // empty rectangle and is arranged by Reposition once its content is in.
    if (!CLinkGroupList::Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pane, 0)) {
        LogError("recorder", "options page list: the list window was refused");
        return FALSE;
    }
    for (const Group& group : Groups()) {
        CLinkGroup* added = AddGroup(LoadLangIniString(kSection, group.key, group.english));
        for (const Link& link : group.links)
            added->AddLinkItem(link.page, LoadLangIniString(kSection, link.key, link.english));
    }
    Reposition();
    // Marks the link with this page's index, which is the first link of the first group.
    SelectOnly(COptionDlg::kGeneralPage);
    return TRUE;
}

BOOL CTreeViewerExplorerPane::Create(CWnd* dialog) {
    const LPCWSTR windowClass =
        AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    if (!CControlBar::Create(windowClass, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), dialog,
                             kPaneId)) {
        LogError("recorder", "options page list: the pane window was refused");
        return FALSE;
    }
    // Must follow the pane's own creation, because Init uses the pane as the parent window.
    if (!m_taskPanel.Init(this))
        return FALSE;
    m_taskPanel.SetParent(this);
    return TRUE;
}

void CTreeViewerExplorerPane::OnLinkClicked(CWnd* receiver, int identifier) {
    // A receiver that is null or not a COptionDlg yields a null pointer here, and the click is
    // dropped.
    if (auto* dialog = dynamic_cast<COptionDlg*>(receiver))
        dialog->ShowPage(identifier);
}

} // namespace recorder
