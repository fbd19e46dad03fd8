// The shared handlers of 3024 and 3025 (a tool button's hover and leave): the frame's tip window
// shows the hovered control's window text at its lower-right corner, and hides again. Main
// thread only.
#pragma once

#include "platform/win/WinTypes.h"

class CWnd;

// 3024 (WM_USER + 2000): the control's text in the tip window at its lower-right screen corner,
// with an empty title. The caller passes a control it owns (the message's wParam checked
// against its own); nothing shows for a control without a window or without a frame. 1.
LRESULT ShowHoveredControlTip(const CWnd* control);
// 3025 (WM_USER + 2001): hides the tip window when it shows. 1.
LRESULT HideHoveredControlTip();
