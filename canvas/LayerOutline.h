// Where a layer's picture lies on the display area: the corners of a rectangle of its picture
// carried through the layer's transform, and the centre of such an outline. Shared by the view's
// hit test, the layout of the layers' snapping points and the canvas tools.
#pragma once

#include "document/TimeStamp.h"
#include "platform/d2d/D2DTypes.h"
#include "platform/win/Rect.h"

#include <vector>

class CRFLayer;

// The corners top-left, top-right, bottom-right, bottom-left of rect (picture pixels, y down)
// in canvas pixels (y down), for the layer's transform on a display area of that size at the
// time. The transform works with y counted upward from the picture's bottom.
void LayerOutlineOnCanvas(const CRFLayer& layer, const D2D1_RECT_F& rect, SIZE image, SIZE display,
                          const CTimeStamp& time, D2D1_POINT_2F corners[4]);
// The midpoint of the p0-p2 diagonal: the centre of the outline whatever its rotation.
D2D1_POINT_2F OutlineCentre(const D2D1_POINT_2F corners[4]);
// The four corners followed by their centre: a layer's snapping points.
std::vector<D2D1_POINT_2F> OutlineAlignPoints(const D2D1_POINT_2F corners[4]);
