// The document's side of a drag of the playhead or a selection handle on the ruler band: the
// handle follows the pointer on whole frames and the view scrolls when the pointer passes its
// edges. The view's horizontal offset is changed through the main window (1249), which applies
// it before the handle is placed. Main thread only.
#pragma once

#include "platform/win/Rect.h"

class CTDocument;

// pointer: client coordinates of the track view. dirty receives the area to repaint (client
// coordinates from the ruler band's top). Each answers 1 when the playhead moved.
int AutoScrollDuringDrag(CTDocument& document, POINT pointer, RECT& dirty);
int AutoScrollDuringLeftHandleDrag(CTDocument& document, POINT pointer, RECT& dirty);
int AutoScrollDuringRightHandleDrag(CTDocument& document, POINT pointer, RECT& dirty);
// The drags of the selection's start and end handles.
inline int DragSelectionStart(CTDocument& document, POINT pointer, RECT& dirty) {
    return AutoScrollDuringLeftHandleDrag(document, pointer, dirty);
}
inline int DragSelectionEnd(CTDocument& document, POINT pointer, RECT& dirty) {
    return AutoScrollDuringRightHandleDrag(document, pointer, dirty);
}

// mode 1: inside the view, dirty is the item's area before and after; mode 0: after a scroll,
// the items not moved take their x again from their times and dirty is the whole view.
int MovePlayheadTo(CTDocument& document, int mode, int viewX, RECT& dirty);
int MoveLeftHandleTo(CTDocument& document, int mode, int viewX, RECT& dirty);
int MoveRightHandleTo(CTDocument& document, int mode, int viewX, RECT& dirty);
