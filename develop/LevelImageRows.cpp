/*
 * Finds the offsets that turn a column and stored row of the source into those of a level image,
 * which may hold the whole picture or the region alone.
 */
#include "develop/LevelImageRows.h"

#include "imaging/DIB.h"
#include "platform/win/Log.h"

bool PlaceLevelImage(int levelWidth, int levelHeight, const RECT& region, int imageHeight,
                     LevelImagePlacement& placement) {
    const int width = region.right - region.left;
    const int height = region.bottom - region.top;
    if (region.left < 0 || region.top < 0 || levelWidth < width || levelHeight < height) {
        LogWarning("develop",
                   "lighting: a %dx%d level image cannot serve the region (%ld, %ld)-(%ld, %ld)",
                   levelWidth, levelHeight, long(region.left), long(region.top), long(region.right),
                   long(region.bottom));
        return false;
    }
    // A level image 200 wide for columns 100 to 300 ends before 300, so it holds the region only:
    // the offset -100 sends source column 100 to column 0.
    placement.columnOffset = levelWidth < region.right ? -int(region.left) : 0;
    // Stored rows count from the bottom: for bottom 400 of 1000 rows, source row 600 must become
    // 0, hence 400 - 1000 = -600.
    placement.rowOffset = levelHeight < region.bottom ? int(region.bottom) - imageHeight : 0;
    return true;
}

bool PlaceLevelImages(const CDIBPtr& first, const CDIBPtr& second, const RECT& region,
                      int imageHeight, LevelImagePlacement& firstPlacement,
                      LevelImagePlacement& secondPlacement) {
    if (!first || !second) {
        LogWarning("develop", "lighting: a level image is missing");
        return false;
    }
    return PlaceLevelImage(first->GetWidth(), first->GetHeight(), region, imageHeight,
                           firstPlacement) &&
           PlaceLevelImage(second->GetWidth(), second->GetHeight(), region, imageHeight,
                           secondPlacement);
}
