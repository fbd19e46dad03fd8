/*
 * Ends the editor's drags, taking the feedback window down with them, and picks the cursor while
 * they run.
 */
#include "settings/OleDropSourceEx.h"

#include "platform/mfc/Menu.h"
#include "settings/DragDropWnd.h"

SCODE COleDropSourceEx::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    const SCODE base = COleDropSource::QueryContinueDrag(escapePressed, keyState);
    // Tested before the left button, so a right press cancels even while the left one is held.
    if (escapePressed || (keyState & MK_RBUTTON)) {
        CDragDropWndManager::GetInstance()->DestroyDragWindow();
        m_bDragStarted = FALSE;
        return DRAGDROP_S_CANCEL;
    }
    if (keyState & MK_LBUTTON)
        return base;
    CDragDropWndManager::GetInstance()->DestroyDragWindow();
    return m_bDragStarted ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
}

SCODE COleDropSourceEx::GiveFeedback(DROPEFFECT effect) {
    const SCODE base = COleDropSource::GiveFeedback(effect);
    if (!m_bDragStarted)
        return base;
    // Compared by equality: copy and move together (1 | 2 = 3) match neither branch, and the
    // cursor stays as it is.
    if (effect == DROPEFFECT_NONE)
        ::SetCursor(LoadCursor(nullptr, IDC_NO));
    else if (effect == DROPEFFECT_COPY || effect == DROPEFFECT_MOVE)
        ::SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(kDragCopyCursorId)));
    return S_OK;
}

BOOL COleDropSourceEx::OnBeginDrag(CWnd* wnd) {
    return COleDropSource::OnBeginDrag(wnd);
}
