// Where a clip's picture lies on the canvas when nobody has placed it: the document's rule, so
// that the preview, a snapshot and a produce (which may run before any preview) agree.
#pragma once

#include "platform/win/Rect.h"

class CTMedia;

// A zoom (numerator over denominator) and the top-left corner of a picture on the display area.
struct FitScale {
    int numerator = 10000;
    int denominator = 10000;
    POINT offset{0, 0};
};

enum FitMode : int { kFitCover = 0, kFitInsideOrGrow = 1 };

// Fit mode 1: inside the display area when the box reaches it on a side, else grown to the box
// when the picture is smaller than it, else 1:1. Fit mode 0: the display area covered. The
// picture is centred in every case. display: the display area's size.
FitScale ComputeFitScale(SIZE image, SIZE box, int fitMode, SIZE display);

// A still clip's picture of the given size on a canvas of the given size: inside it, the box
// being the clip's media size.
FitScale FitStillOnCanvas(const CTMedia& clip, SIZE image, SIZE canvas);
