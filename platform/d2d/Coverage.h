// Rasterisation of geometry into coverage masks (values 0..1 per device pixel).
#pragma once

#include "platform/d2d/Object.h"

#include <vector>

namespace rfd2d {

// Coverage of the filled figures under transform over area (area.Width() x area.Height()).
std::vector<float> RasterizeFill(const IRfGeometry& geometry, const D2D1_MATRIX_3X2_F& transform,
                                 const RectL& area, bool antialias);
// Coverage of the figures' outline stroked with width (and the style's dashes, caps and joins).
std::vector<float> RasterizeStroke(const IRfGeometry& geometry, const D2D1_MATRIX_3X2_F& transform,
                                   FLOAT width, IRfStrokeStyle* style, const RectL& area,
                                   bool antialias);
D2D1_RECT_F FiguresBounds(const IRfGeometry& geometry, const D2D1_MATRIX_3X2_F& transform,
                          FLOAT strokeWidth);
bool FiguresContain(const IRfGeometry& geometry, const D2D1_MATRIX_3X2_F& transform,
                    D2D1_POINT_2F point);

} // namespace rfd2d
