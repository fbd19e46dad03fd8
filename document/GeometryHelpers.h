// Placement of a picture in a 3 x 3 grid and the point-in-quadrilateral test of canvas handles.
#pragma once

#include "platform/win/Rect.h"

#include <cstdint>

// Sizes and points packed as width (x) in the low and height (y) in the high 32 bits.
constexpr std::uint64_t PackSize(std::int32_t low, std::int32_t high) noexcept {
    return static_cast<std::uint32_t>(low) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32);
}
constexpr std::int32_t PackedLow(std::uint64_t packed) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(packed));
}
constexpr std::int32_t PackedHigh(std::uint64_t packed) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32));
}

// The item's top-left point for grid position 0-8 (row by row from the top left) with a
// 4-pixel margin; (0, 0) when a size is not positive, 0 on an axis for a position outside 0-8.
std::uint64_t PlaceInGrid(int position, std::uint64_t itemSize, std::uint64_t areaSize);

// The watermark's left and top margins in the area, by the same grid; (0, 0) for a position
// outside 0-8 or a size that is not positive.
struct WatermarkMarginPair {
    int x = 0;
    int m = 0;
};
WatermarkMarginPair WatermarkMargins(int position, int width, int height, int areaWidth,
                                     int areaHeight);

// True when the point lies strictly inside the quadrilateral A, B, C, D in either winding; a
// point closer to an edge than one unit of cross product is outside. False for null corners.
bool IsPointInQuad(POINTF point, const POINTF* corners);
