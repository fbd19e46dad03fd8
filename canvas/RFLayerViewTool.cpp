/*
 * Gives canvas tools their do-nothing defaults: the event handlers answer 0, so the view treats
 * the event as not handled, and the notifications have no effect. Draw is the one entry that leads
 * on, passing the view's context to DrawOverlay, which a tool overrides to paint.
 */
#include "canvas/RFLayerViewTool.h"

void CRFLayerViewTool::Draw(const std::shared_ptr<CDirect2DContextWrapper>& context) {
    DrawOverlay(context);
}

void CRFLayerViewTool::Attach(CRFLayerView*) {}
int CRFLayerViewTool::OnLButtonDown(UINT, CPoint) {
    return 0;
}
int CRFLayerViewTool::OnLButtonUp(UINT, CPoint) {
    return 0;
}
int CRFLayerViewTool::OnLButtonDblClk(UINT, CPoint) {
    return 0;
}
int CRFLayerViewTool::OnRButtonDown(UINT, CPoint) {
    return 0;
}
int CRFLayerViewTool::OnRButtonUp(UINT, CPoint) {
    return 0;
}
int CRFLayerViewTool::OnRButtonDblClk(UINT, CPoint) {
    return 0;
}
int CRFLayerViewTool::OnMouseMove(UINT, CPoint) {
    return 0;
}
int CRFLayerViewTool::OnMouseWheel(UINT, short, CPoint) {
    return 0;
}
int CRFLayerViewTool::OnMouseLeave() {
    return 0;
}
int CRFLayerViewTool::OnKeyDown(UINT, UINT, UINT) {
    return 0;
}
int CRFLayerViewTool::OnKeyUp(UINT, UINT, UINT) {
    return 0;
}
int CRFLayerViewTool::OnChar(UINT, UINT, UINT) {
    return 0;
}
int CRFLayerViewTool::OnSetCursor(CWnd*, UINT, UINT) {
    return 0;
}
int CRFLayerViewTool::HitTestHandle(CPoint) {
    return -1;
}
void CRFLayerViewTool::DrawOverlay(const std::shared_ptr<CDirect2DContextWrapper>&) {}
void CRFLayerViewTool::SyncWithSelection() {}
// False lets the view call SyncWithSelection before each paint; a tool answers true while its
// gesture must not be overwritten.
bool CRFLayerViewTool::IsSynced() {
    return false;
}
void CRFLayerViewTool::OnDocumentNotify(CObservable*, CObserverNotificationData*) {}
void CRFLayerViewTool::SetAlignees(std::vector<std::shared_ptr<CRFImageAlignee>>) {}
