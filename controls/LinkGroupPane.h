// CLinkGroupPane: a control bar that holds one link-group list, keeps it filling the bar and
// hands a click on one of its links to the bar's owner (else its parent). Main thread only.
#pragma once

#include "controls/LinkGroupList.h"
#include "platform/mfc/ControlBar.h"

class CLinkGroupPane : public CControlBar {
public:
    // Updates the dialog controls of the window from the target, as dialog bars do.
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

protected:
    // The list the bar holds.
    virtual CLinkGroupList& LinkList() = 0;
    // A click on the link with the identifier; receiver is the bar's owner, else its parent.
    virtual void OnLinkClicked(CWnd* receiver, int identifier) = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // Only a click (code 1) is handled; always answers 0.
    LRESULT OnTaskPanelNotify(WPARAM code, LPARAM item);
};
