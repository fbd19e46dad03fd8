/*
 * Routes each drag event to the first taker: the owner's callback for that event, then the window
 * by message if m_bForwardAsMessages is set, then the base class. OnDrop and OnDragLeave have no
 * message form and go from callback straight to base.
 */
#include "settings/OleDropTargetEx.h"

#include "platform/mfc/Wnd.h"

// SendMessage returns only after the window has answered, so the caller's temporary record
// outlives the call. The window must not keep the pointer.
DROPEFFECT COleDropTargetEx::Forward(CWnd* wnd, UINT message, COleDataObject* data,
                                     const DropTargetMessageData& record) {
    return static_cast<DROPEFFECT>(wnd->SendMessage(message, reinterpret_cast<WPARAM>(data),
                                                    reinterpret_cast<LPARAM>(&record)));
}

DROPEFFECT COleDropTargetEx::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                         CPoint point) {
    if (m_pfnDragEnter)
        return m_pfnDragEnter(wnd, data, keyState, point);
    if (m_bForwardAsMessages)
        return Forward(wnd, kMsgForwardedDragEnter, data,
                       DropTargetMessageData{keyState, point.x, point.y, 0, 0});
    return COleDropTarget::OnDragEnter(wnd, data, keyState, point);
}

DROPEFFECT COleDropTargetEx::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                        CPoint point) {
    if (m_pfnDragOver)
        return m_pfnDragOver(wnd, data, keyState, point);
    if (m_bForwardAsMessages)
        return Forward(wnd, kMsgForwardedDragOver, data,
                       DropTargetMessageData{keyState, point.x, point.y, 0, 0});
    return COleDropTarget::OnDragOver(wnd, data, keyState, point);
}

// The key state is sent as 0, and the record's last two fields carry the effects instead. The
// window's answer is returned as it is, so a window that ignores the message and answers 0 reports
// DROPEFFECT_NONE.
DROPEFFECT COleDropTargetEx::OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect,
                                      DROPEFFECT allowed, CPoint point) {
    if (m_pfnDropEx)
        return m_pfnDropEx(wnd, data, effect, allowed, point);
    if (m_bForwardAsMessages)
        return Forward(wnd, kMsgForwardedDrop, data,
                       DropTargetMessageData{0, point.x, point.y, effect, allowed});
    return COleDropTarget::OnDropEx(wnd, data, effect, allowed, point);
}

BOOL COleDropTargetEx::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) {
    if (m_pfnDrop)
        return m_pfnDrop(wnd, data, effect, point);
    return COleDropTarget::OnDrop(wnd, data, effect, point);
}

void COleDropTargetEx::OnDragLeave(CWnd* wnd) {
    if (m_pfnDragLeave)
        m_pfnDragLeave(wnd);
    else
        COleDropTarget::OnDragLeave(wnd);
}

DROPEFFECT COleDropTargetEx::OnDragScroll(CWnd*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}
