/*
 * Sends the parent the new position while the slider is dragged and once more on release, each
 * time only if FollowPoint reports a change.
 */
#include "controls/RFProgress.h"

void CRFProgress::SetPosition(int position) {
    CRFSlider::SetPosition(position);
    RedrawWindow(nullptr, nullptr, RDW_ERASENOW);
}

void CRFProgress::OnMouseMove(UINT, CPoint point) {
    if (m_dragging && FollowPoint(point))
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_RFPROGRESS_POSITION, static_cast<WPARAM>(GetPos()), 0);
}

void CRFProgress::OnLButtonUp(UINT, CPoint point) {
    if (!m_dragging)
        return;
    // Cleared before the capture goes, because ReleaseCapture notifies this window at once through
    // WM_CAPTURECHANGED.
    m_dragging = 0;
    ::ReleaseCapture();
    if (FollowPoint(point)) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_RFPROGRESS_POSITION, static_cast<WPARAM>(GetPos()), 0);
        UpdateWindow();
    }
}
