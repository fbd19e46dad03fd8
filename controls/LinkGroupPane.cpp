/*
 * Passes the held list's click message on to the derived bar and resizes the list with the bar.
 */
#include "controls/LinkGroupPane.h"

void CLinkGroupPane::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    UpdateDialogControls(reinterpret_cast<CWnd*>(target), disableIfNoHandler);
}

LRESULT CLinkGroupPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Caught before the base class sees it, because the list sends this message to its parent, the
    // bar.
    if (message == WM_LINKGROUP_NOTIFY)
        return OnTaskPanelNotify(wParam, lParam);
    return CControlBar::WindowProc(message, wParam, lParam);
}

void CLinkGroupPane::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    // A size message can arrive before the list has a window.
    if (LinkList().GetSafeHwnd())
        LinkList().MoveWindow(0, 0, cx, cy, TRUE);
}

LRESULT CLinkGroupPane::OnTaskPanelNotify(WPARAM code, LPARAM item) {
    if (code != LINKGROUP_NOTIFY_CLICK || !item)
        return 0;
    const int identifier = reinterpret_cast<const CLinkGroupItem*>(item)->GetID();
    CWnd* receiver = GetOwner();
    if (!receiver)
        receiver = GetParent();
    OnLinkClicked(receiver, identifier);
    return 0;
}
