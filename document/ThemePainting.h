// Drawing theme image strips onto device contexts: one frame, or a pattern tiled over an area.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

class CDC;
class CThemeImage;

// The size of one state frame: the strip's width (or height, for stacked frames) divided by
// its frame count.
CSize ThemeFrameSize(const CThemeImage& image);
// Blends frame k of the strip with its top-left corner at (x, y), per-pixel alpha scaled by
// alpha. A frame past the last one draws the last; an image without a bitmap draws nothing.
void BlendThemeFrame(CDC& dc, const CThemeImage& image, int frame, int x, int y, BYTE alpha);
// Blends the whole image repeated across the area, per-pixel alpha scaled by alpha; the
// pattern is shifted left by phaseX so that a tile starts at area.left - phaseX.
void TileThemeImage(CDC& dc, const CThemeImage& image, const RECT& area, int phaseX, BYTE alpha);
// A frame of the given width inside the rectangle in one colour at constant alpha (of 255).
void DrawTranslucentFrame(CDC& dc, const CRect& rect, COLORREF color, BYTE alpha, int width);
