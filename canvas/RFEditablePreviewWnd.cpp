/*
 * Puts a ready flag and a lock between the layer view and the player that presents into it.
 * Painting, cursor and mouse handlers hold the lock while they use the view, and pass nothing on
 * to it while the flag is 0. Mouse input reaches the editing tools only when the player is stopped
 * or absent. Invalidations from other threads are passed to the main thread.
 */
#include "canvas/RFEditablePreviewWnd.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/MainThreadCall.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/PropertyController.h"

namespace {

// Canvas editing is allowed while the player is stopped, or when there is no player at all.
bool EditingAllowed(const std::shared_ptr<CRFEditablePreviewController>& player) {
    return !player || player->m_playState == 1;
}

} // namespace

void CRFEditablePreviewWnd::SetLayerRenderer(std::shared_ptr<CRFLayerRenderer> renderer) {
    SetRenderer(std::move(renderer));
}

// The handlers hold the same lock for their whole use of the view, so when another thread clears
// the flag, this call waits for a running handler to finish, and later ones see 0. The lock is
// recursive, so a handler may call back into this on its own thread.
void CRFEditablePreviewWnd::SetReady(int ready) {
    const std::lock_guard guard(m_lock);
    m_ready = ready;
}

int CRFEditablePreviewWnd::IsReady() const {
    const std::lock_guard guard(m_lock);
    return m_ready;
}

void CRFEditablePreviewWnd::Invalidate(bool erase) {
    // The queued call captures the handle and the flag but not this object, so it does not depend
    // on the window object still existing.
    const HWND hwnd = GetSafeHwnd();
    if (!hwnd)
        return;
    // Windows live on the main thread; a destroyed handle makes the queued call harmless.
    CallOnMainThread([hwnd, erase] { ::InvalidateRect(hwnd, nullptr, erase ? TRUE : FALSE); });
}

void CRFEditablePreviewWnd::PaintNow() {
    PaintNowFromAnyThread();
}

void CRFEditablePreviewWnd::SetDisplayTimeOverride(int flag, const CTimeStamp& time) {
    SetDisplayTime(flag, time);
}

void CRFEditablePreviewWnd::PostToolSync() {
    QueueToolSync();
}

void CRFEditablePreviewWnd::PostLayoutView() {
    QueueLayoutView();
}

void CRFEditablePreviewWnd::OnPaint() {
    const std::lock_guard guard(m_lock);
    // The CPaintDC below validates the update region; without it Windows would keep sending
    // WM_PAINT.
    if (m_ready) {
        PaintView();
        return;
    }
    // Nothing is drawn while the scene is rebuilt; the paint is still taken.
    CPaintDC paint(this);
}

BOOL CRFEditablePreviewWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    const std::lock_guard guard(m_lock);
    return m_ready ? CRFLayerView::OnSetCursor(wnd, hitTest, message) : FALSE;
}

void CRFEditablePreviewWnd::OnLButtonDown(UINT flags, CPoint point) {
    const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer();
    // The player is stopped before this handler takes m_lock, and the state is tested afterwards,
    // so the click that stops playback can also start an edit. A click while the view is not ready
    // is dropped.
    if (player && !player->IsStopped())
        player->Stop(0, 0);
    if (EditingAllowed(player)) {
        const std::lock_guard guard(m_lock);
        if (m_ready)
            CRFLayerView::OnLButtonDown(flags, point);
        return;
    }
    CWnd::OnLButtonDown(flags, point);
}

void CRFEditablePreviewWnd::OnLButtonUp(UINT flags, CPoint point) {
    // Unlike a press, a release or a move does not stop the player; during playback it gets only
    // the default handling.
    if (EditingAllowed(GetPreviewPlayer())) {
        const std::lock_guard guard(m_lock);
        if (m_ready)
            CRFLayerView::OnLButtonUp(flags, point);
        return;
    }
    CWnd::OnLButtonUp(flags, point);
}

void CRFEditablePreviewWnd::OnMouseMove(UINT flags, CPoint point) {
    if (EditingAllowed(GetPreviewPlayer())) {
        const std::lock_guard guard(m_lock);
        if (m_ready)
            CRFLayerView::OnMouseMove(flags, point);
        return;
    }
    CWnd::OnMouseMove(flags, point);
}

void CRFEditablePreviewWnd::RunToolSync() {
    CRFLayerView::RunToolSync();
    if (const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer())
        player->RefreshToolAlignees();
}

// Layout goes through the player alone, so without one nothing happens.
void CRFEditablePreviewWnd::RunLayoutView() {
    if (const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer())
        player->LayoutView();
}
