// The page list of the recorder's Options dialog: a control bar (CTreeViewerExplorerPane) that
// holds the list (CTreeViewerExplorer) of five captioned groups with one link per page. A click
// on a link asks the pane's owner, the Options dialog, to show that page. Main thread only.
#pragma once

#include "controls/LinkGroupList.h"
#include "platform/mfc/ControlBar.h"

namespace recorder {

class COptionDlg;
class CTreeViewerExplorerPane;

class CTreeViewerExplorer : public CLinkGroupList {
public:
    // Creates the list in the pane with its groups and links (the link ids are the page
    // indexes), the first link selected.
    BOOL Init(CTreeViewerExplorerPane* pane);
    // Marks the link of the page shown, and only it, as selected.
    void SelectLink(int identifier);
};

class CTreeViewerExplorerPane : public CControlBar {
public:
    static constexpr UINT kPaneId = 1178;

    // Creates the pane in the dialog and the list in the pane.
    BOOL Create(COptionDlg* dialog);

    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

    CTreeViewerExplorer& TaskPanel() { return m_taskPanel; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // A click on a link shows its page in the pane's owner (else its parent); answers 0.
    LRESULT OnTaskPanelNotify(WPARAM code, LPARAM item);

    CTreeViewerExplorer m_taskPanel;
};

} // namespace recorder
