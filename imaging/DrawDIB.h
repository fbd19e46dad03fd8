// Drawing an image buffer into a GDI device context.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

// Draws the image into rect: 1:1 when the sizes match, else stretched after setting the
// stretch mode (0 leaves the DC's mode). Images with alpha are flattened over *background
// first, 16-bit-per-channel images converted to 24 bits. FALSE when nothing could be drawn.
BOOL DrawDIBToDC(const CDIBPtr& image, HDC dc, const RECT& rect, int stretchMode,
                 const COLORREF* background);
