// The page tree of the Options dialog: a control bar (CTreeViewerExplorerPane) that holds a list
// of captioned groups of page links (CTreeViewerExplorer). A click on a link asks the dialog to
// show that link's page. Main thread only.
#pragma once

#include "controls/LinkGroupList.h"
#include "controls/LinkGroupPane.h"

class COptionDlg;
class CTreeViewerExplorerPane;

class CTreeViewerExplorer : public CLinkGroupList {
public:
    // Creates the list in the pane and fills the groups with links to the dialog's pages; a page
    // the dialog does not have gets no link, and a group left without links is not shown.
    // "Duration" starts selected.
    BOOL BuildTree(CTreeViewerExplorerPane* pane, COptionDlg& dialog);
};

class CTreeViewerExplorerPane : public CLinkGroupPane {
public:
    static constexpr UINT kPaneId = 32779;
    // Aligned left, border on the right side.
    static constexpr DWORD kBarStyle = 0x1400;

    // Creates the pane in the dialog and the tree in the pane.
    BOOL CreatePane(COptionDlg* dialog);

    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;

    CTreeViewerExplorer& TaskPanel() { return m_wndTaskPanel; }

protected:
    CLinkGroupList& LinkList() override { return m_wndTaskPanel; }
    // Shows the link's page in the Options dialog.
    void OnLinkClicked(CWnd* receiver, int identifier) override;

private:
    CTreeViewerExplorer m_wndTaskPanel;
};
