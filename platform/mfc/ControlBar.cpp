/*
 * Reports a bar's current window size as its fixed layout and turns the idle update message into
 * OnUpdateCmdUI, passing other messages to CWnd.
 */
#include "platform/mfc/ControlBar.h"

#include "platform/mfc/FrameWnd.h"

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) {
    CRect rc;
    GetWindowRect(&rc);
    return CSize(rc.Width(), rc.Height());
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_IDLEUPDATECMDUI) {
        OnUpdateCmdUI(dynamic_cast<CFrameWnd*>(GetTopLevelParent()), static_cast<BOOL>(wParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
