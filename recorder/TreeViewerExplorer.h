// The page list of the recorder's Options dialog: a control bar (CTreeViewerExplorerPane) that
// holds the list (CTreeViewerExplorer) of five captioned groups with one link per page. A click
// on a link asks the pane's owner, the Options dialog, to show that page. Main thread only.
#pragma once

#include "controls/LinkGroupPane.h"

namespace recorder {

class CTreeViewerExplorerPane;

class CTreeViewerExplorer : public CLinkGroupList {
public:
    // Creates the list in the pane with its groups and links (the link ids are the page
    // indexes), the first link selected.
    BOOL Init(CTreeViewerExplorerPane* pane);
};

class CTreeViewerExplorerPane : public CLinkGroupPane {
public:
    static constexpr UINT kPaneId = 1178;

    using CWnd::Create;
    // Creates the pane in the dialog and the list in the pane.
    BOOL Create(CWnd* dialog);

    CSize CalcFixedLayout(BOOL, BOOL) override { return CSize(0, 0); }

    CTreeViewerExplorer& TaskPanel() { return m_taskPanel; }

protected:
    CLinkGroupList& LinkList() override { return m_taskPanel; }
    // Shows the link's page in the Options dialog.
    void OnLinkClicked(CWnd* receiver, int identifier) override;

private:
    CTreeViewerExplorer m_taskPanel;
};

} // namespace recorder
