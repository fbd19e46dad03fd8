#include "imaging/ImagePyramid.h"

#include <cstring>
#include <gtest/gtest.h>
#include <new>

namespace {

TEST(ImagePyramidTest, ConstructionOverStaleStorageGivesAnEmptyTable) {
    alignas(CImagePyramid) unsigned char storage[sizeof(CImagePyramid)];
    std::memset(storage, 0xA5, sizeof storage);
    auto* table = new (storage) CImagePyramid();
    EXPECT_EQ(table->GetLevelCount(), 0);
    EXPECT_FALSE(table->GetLevel(0));
    table->~CImagePyramid();
}

TEST(ImagePyramidTest, AnEmptyTableHasNoLevelsAndClearsTwice) {
    CImagePyramid table;
    for (int level : {-1, 0, 1, 7})
        EXPECT_FALSE(table.GetLevel(level)) << level;
    table.Clear();
    EXPECT_EQ(table.GetLevelCount(), 0);
    EXPECT_FALSE(table.GetLevel(0));
    table.Clear();
    EXPECT_EQ(table.GetLevelCount(), 0);
}

} // namespace
