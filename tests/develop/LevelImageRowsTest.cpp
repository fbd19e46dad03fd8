#include "develop/LevelImageRows.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"

#include <gtest/gtest.h>

namespace {

// Source 100 x 80, region (10, 20)-(60, 50): 50 x 30, stored source rows 30 .. 59.
const RECT kRegion{10, 20, 60, 50};
constexpr int kImageHeight = 80;

TEST(LevelImageRowsTest, AWholePictureLevelImageIsReadAtTheSourcesOwnRowsAndColumns) {
    LevelImagePlacement p;
    ASSERT_TRUE(PlaceLevelImage(100, 80, kRegion, kImageHeight, p));
    EXPECT_EQ(p.columnOffset, 0);
    const int bottomRow = SourceRowOfRegionRow(kRegion, kImageHeight, 0);
    EXPECT_EQ(bottomRow, 30); // image row 49 from the top
    EXPECT_EQ(LevelImageRow(p, bottomRow), 30);
}

TEST(LevelImageRowsTest, ARegionLevelImageIsReadFromItsOwnOrigin) {
    LevelImagePlacement p;
    ASSERT_TRUE(PlaceLevelImage(50, 30, kRegion, kImageHeight, p));
    EXPECT_EQ(p.columnOffset, -10); // source column 10 is the level image's column 0
    // The region's bottom and top rows are the level image's stored rows 0 and 29.
    EXPECT_EQ(LevelImageRow(p, SourceRowOfRegionRow(kRegion, kImageHeight, 0)), 0);
    EXPECT_EQ(LevelImageRow(p, SourceRowOfRegionRow(kRegion, kImageHeight, 29)), 29);
    // Each direction is tested on its own: full width but region height.
    ASSERT_TRUE(PlaceLevelImage(100, 30, kRegion, kImageHeight, p));
    EXPECT_EQ(p.columnOffset, 0);
    EXPECT_EQ(LevelImageRow(p, 30), 0);
}

TEST(LevelImageRowsTest, LevelImagesThatCannotServeTheRegionAreRefused) {
    LevelImagePlacement p;
    EXPECT_FALSE(PlaceLevelImage(49, 30, kRegion, kImageHeight, p));
    EXPECT_FALSE(PlaceLevelImage(50, 29, kRegion, kImageHeight, p));
    EXPECT_FALSE(PlaceLevelImage(100, 80, RECT{-1, 0, 10, 10}, kImageHeight, p));
    EXPECT_FALSE(PlaceLevelImage(100, 80, RECT{0, -1, 10, 10}, kImageHeight, p));

    CreateDIBFactory();
    const auto grey = [](int w, int h) {
        return GetDIBFactory()->GetDIB(w, h, 8, 0, nullptr, nullptr, FALSE, 0);
    };
    LevelImagePlacement a, b;
    EXPECT_TRUE(PlaceLevelImages(grey(50, 30), grey(100, 80), kRegion, kImageHeight, a, b));
    EXPECT_EQ(a.columnOffset, -10);
    EXPECT_EQ(b.columnOffset, 0);
    // The second image is tested like the first.
    EXPECT_FALSE(PlaceLevelImages(grey(50, 30), grey(50, 29), kRegion, kImageHeight, a, b));
    EXPECT_FALSE(PlaceLevelImages(grey(50, 30), CDIBPtr(), kRegion, kImageHeight, a, b));
}

} // namespace
