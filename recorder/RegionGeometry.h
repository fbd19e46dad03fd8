// The rules of the region frame and the recording border as pure functions of rectangles: where
// the frame's handles and move symbol go, how a drag's proposed rectangle is corrected, and where
// the border's corner marks lie and how far it may be dragged.
#pragma once

#include "platform/win/Rect.h"

#include <array>

namespace recorder {

// What a press on the region frame grabbed, in the frame's own numbering.
enum RegionDragMode : int {
    kDragNone = 0,
    kDragTopLeft = 1,
    kDragTopRight = 2,
    kDragTop = 3,
    kDragLeft = 4,
    kDragRight = 5,
    kDragBottomLeft = 6,
    kDragBottom = 7,
    kDragBottomRight = 8,
    kDragMove = 9,
};

// The frame's nine hit rectangles in window coordinates; an empty one is hidden.
struct RegionFrameLayout {
    CRect center;
    CRect topLeft, topRight, bottomLeft, bottomRight;
    CRect top, bottom, left, right;
};

constexpr int kRegionHandleSize = 10;
constexpr int kRegionSymbolSize = 29;
constexpr int kRegionMinimumSize = 40;

// The layout of a width x height frame with handles of handleSize and a move symbol of
// symbolSize.
RegionFrameLayout LayoutRegionFrame(int width, int height, int handleSize = kRegionHandleSize,
                                    int symbolSize = kRegionSymbolSize);

// The dragged rectangle (screen coordinates) corrected for the drag mode: the dragged edges stay
// within bounds, the size at least minimum, and with lock the width / height at ratio.
CRect CorrectRegionSizing(int mode, CRect proposed, const CRect& bounds, int minimum, bool lock,
                          double ratio);

// The top-left corner of a cx x cy frame moved so that no part of it leaves bounds.
CPoint ClampRegionPosition(CPoint proposed, int cx, int cy, const CRect& bounds);

// The union of the rectangles: smallest left and top, largest right and bottom.
CRect UniteMonitorRects(const CRect* rects, int count);

// The border's eight corner bars inside a window of (l, t, r, b) client coordinates: for each
// corner of top-left, top-right, bottom-right, bottom-left, its vertical then horizontal bar.
std::array<CRect, 8> LayoutBorderBars(const CRect& client);

// How far the border's window (5 pixels outside the region on every side) may be dragged: the
// region stays on or within bounds.
CRect ClampBorderRect(CRect proposed, int width, int height, const CRect& bounds);

constexpr int kBorderMargin = 5;

} // namespace recorder
