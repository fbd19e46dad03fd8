// The colour picker's windows reach their swatch button through these three calls.
#pragma once

#include "settings/ColorConversion.h"

#include <functional>

struct ColorPickerCallbacks {
    // A new colour from the window of the handle.
    std::function<void(HWND sender, const HSVColor& color)> colorChanged;
    std::function<void()> eyedropperEnd;
    // Closes the picker; with notify the change since opening is reported.
    std::function<void(BOOL notify)> close;
};

// Paints a w x h block of colours, fully opaque, into dc at (x, y); colorAt(column, row) gives
// each pixel. The rows are computed in parallel.
class CDC;
void PaintColorRows(CDC* dc, int x, int y, int w, int h,
                    const std::function<COLORREF(int column, int row)>& colorAt);
