// The layer's own move and size loop, for windows that correct the rectangle the user drags:
// the pointer is grabbed, and each step offers the window the proposed rectangle (WM_MOVING or
// WM_SIZING) and position (WM_WINDOWPOSCHANGING) before the window goes there (WM_MOVE,
// WM_SIZE). The button's release ends the drag, Escape puts the window back where it started.
// Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

#include <QEvent>
#include <QPoint>

class CWnd;

namespace rf::mfc::detail {

// True for a window whose message map names WM_MOVING, WM_SIZING or WM_WINDOWPOSCHANGING.
bool WantsOwnMoveSizeLoop(CWnd* wnd);
// hit is HTCAPTION or HTLEFT..HTBOTTOMRIGHT; cursor the pointer in screen coordinates. False for
// another hit code, or while a drag is under way.
bool StartMoveSizeLoop(CWnd* wnd, LRESULT hit, QPoint cursor);
bool MoveSizeLoopRunning();
// The drag's share of the mouse and the keys: true when the event belonged to it.
bool MoveSizeLoopMouse(QEvent::Type type, Qt::MouseButton button, QPoint global);
bool MoveSizeLoopKey(int qtKey, bool down);

// The rectangle a drag from start proposes when the pointer moved by (dx, dy): the whole
// rectangle for HTCAPTION, else the edges the hit code names.
RECT ProposedDragRect(const RECT& start, LRESULT hit, int dx, int dy);

} // namespace rf::mfc::detail
