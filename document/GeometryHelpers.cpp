/*
 * Finds the top-left point of an item in a 3 x 3 grid and tests whether a point lies inside a
 * quadrilateral. WatermarkMargins goes through PlaceInGrid, so both follow the same placement
 * rules.
 */
#include "document/GeometryHelpers.h"

#include <algorithm>

namespace {

constexpr int kMargin = 4;

// An item of 50 in an area of 200 starts at 4, 75 or 146 for cells 0, 1 and 2. The lower limit
// keeps an item too large for the area at the margin, so it overhangs at the far end and does not
// start at a negative offset.
int PlaceOnAxis(int cell, int item, int area) {
    switch (cell) {
    case 0:
        return kMargin;
    case 1:
        return std::max(kMargin, (area - item) / 2);
    case 2:
        return std::max(kMargin, area - item - kMargin);
    default:
        return 0;
    }
}

// The sign tells on which side of the edge the point lies. The cast cuts values between -1 and 1
// to 0, which counts as neither side.
int Cross(POINTF start, POINTF end, POINTF p) {
    const float ex = end.x - start.x;
    const float ey = end.y - start.y;
    return static_cast<int>(ex * (p.y - start.y) - ey * (p.x - start.x));
}

} // namespace

std::uint64_t PlaceInGrid(int position, std::uint64_t itemSize, std::uint64_t areaSize) {
    const int itemW = PackedLow(itemSize), itemH = PackedHigh(itemSize);
    const int areaW = PackedLow(areaSize), areaH = PackedHigh(areaSize);
    if (itemW <= 0 || itemH <= 0 || areaW <= 0 || areaH <= 0)
        return PackSize(0, 0);
    const bool inGrid = position >= 0 && position <= 8;
    // Position 5, for example, is column 5 % 3 = 2 and row 5 / 3 = 1: right, middle.
    const int x = inGrid ? PlaceOnAxis(position % 3, itemW, areaW) : 0;
    const int y = inGrid ? PlaceOnAxis(position / 3, itemH, areaH) : 0;
    return PackSize(x, y);
}

WatermarkMarginPair WatermarkMargins(int position, int width, int height, int areaWidth,
                                     int areaHeight) {
    if (position < 0 || position > 8)
        return {};
    const std::uint64_t p =
        PlaceInGrid(position, PackSize(width, height), PackSize(areaWidth, areaHeight));
    return {PackedLow(p), PackedHigh(p)};
}

bool IsPointInQuad(POINTF point, const POINTF* corners) {
    if (!corners)
        return false;
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = Cross(corners[i], corners[(i + 1) % 4], point);
        positive += c > 0;
        negative += c < 0;
    }
    return positive == 4 || negative == 4;
}
