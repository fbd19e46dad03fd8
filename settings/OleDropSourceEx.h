// The drop source of the editor's drags: it removes the feedback window when the drag ends and
// shows the copy cursor over places that take the item. Main thread only.
#pragma once

#include "platform/mfc/DragDrop.h"

// The program's cursor resource: an arrow with a dashed box and a plus sign.
inline constexpr UINT kDragCopyCursorId = 2080;

class COleDropSourceEx : public COleDropSource {
public:
    // Escape or the right button: the feedback window goes and the drag is cancelled. A
    // released left button: the window goes and the drag drops if it had started.
    SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    // Once started: "no" for DROPEFFECT_NONE, the copy cursor for copy or move; other effects
    // leave the cursor as it is. S_OK.
    SCODE GiveFeedback(DROPEFFECT effect) override;
    BOOL OnBeginDrag(CWnd* wnd) override;
};
