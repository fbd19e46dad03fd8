// The drop target of the editor's windows: each drag event goes to a callback of its owner, or
// is forwarded to the window as a message; windows under a drag never scroll by themselves.
// Main thread only.
#pragma once

#include "platform/mfc/DragDrop.h"

#include <cstdint>

// Forwarded drag events (WM_APP based): wParam the COleDataObject, lParam the
// DropTargetMessageData; the window's answer is the DROPEFFECT.
constexpr UINT kMsgForwardedDragEnter = WM_APP + 1; // 32769
constexpr UINT kMsgForwardedDragOver = WM_APP + 3;  // 32771
constexpr UINT kMsgForwardedDrop = WM_APP + 4;      // 32772

// Lives on the sender's stack for the duration of the call.
struct DropTargetMessageData {
    std::uint32_t keyState; // the MK_ flags; 0 for a drop
    std::int32_t x;         // client coordinates of the window
    std::int32_t y;
    std::uint32_t defaultEffect;  // drop only, else 0
    std::uint32_t allowedEffects; // drop only, else 0
};
static_assert(sizeof(DropTargetMessageData) == 20);

class COleDropTargetEx : public COleDropTarget {
public:
    using DragFn = DROPEFFECT (*)(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    // (DROPEFFECT)-1 when it does not handle the drop.
    using DropExFn = DROPEFFECT (*)(CWnd* wnd, COleDataObject* data, DROPEFFECT effect,
                                    DROPEFFECT allowed, CPoint point);
    using DropFn = BOOL (*)(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    using LeaveFn = void (*)(CWnd* wnd);

    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, DROPEFFECT allowed,
                        CPoint point) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
    // Always DROPEFFECT_NONE.
    DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point) override;

    // Set by the owner before it registers the target; null and 0 after construction.
    DragFn m_pfnDragEnter = nullptr;
    DragFn m_pfnDragOver = nullptr;
    DropExFn m_pfnDropEx = nullptr;
    DropFn m_pfnDrop = nullptr;
    LeaveFn m_pfnDragLeave = nullptr;
    int m_bForwardAsMessages = 0;

private:
    static DROPEFFECT Forward(CWnd* wnd, UINT message, COleDataObject* data,
                              const DropTargetMessageData& record);
};
