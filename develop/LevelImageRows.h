// Where the lighting step of the colour stages reads its two level images. A level image holds
// either the whole source picture or only the region a stage renders; both stages read it
// through these functions, in the stored (bottom-up) row order of the images.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"

struct LevelImagePlacement {
    int columnOffset = 0; // added to a source column
    int rowOffset = 0;    // added to a stored source row
};

// The placement of a level image of levelWidth x levelHeight for region of a source
// imageHeight rows high; false when it cannot serve the region (region starting left of or
// above the picture, or a level image narrower or lower than the region). An image narrower
// than the region's right edge covers the region's columns only, one lower than its bottom edge
// the region's rows only.
bool PlaceLevelImage(int levelWidth, int levelHeight, const RECT& region, int imageHeight,
                     LevelImagePlacement& placement);
// Both level images placed: false when either is missing or cannot serve the region.
bool PlaceLevelImages(const CDIBPtr& first, const CDIBPtr& second, const RECT& region,
                      int imageHeight, LevelImagePlacement& firstPlacement,
                      LevelImagePlacement& secondPlacement);
// The stored row of the source that the stored row `regionRow` of a region's result (0 the
// region's bottom row) comes from.
inline int SourceRowOfRegionRow(const RECT& region, int imageHeight, int regionRow) {
    return imageHeight - region.bottom + regionRow;
}
// The stored row of a level image that holds the stored source row sourceRow.
inline int LevelImageRow(const LevelImagePlacement& placement, int sourceRow) {
    return sourceRow + placement.rowOffset;
}
