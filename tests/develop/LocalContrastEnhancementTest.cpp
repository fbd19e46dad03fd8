/*
 * Tests the object that computes a black and a white level map for an image and keeps them for
 * later calls. Most tests go through LceCompute, then compare map addresses taken before and after
 * a call to tell reuse from a fresh computation. Reuse depends on the radii, basis, filter kind
 * and either the image or a caller's key, and on the keep-cache flag. The remaining tests compare
 * the maps with ComputeLocalLevelMaps, cover cancelling, statistics and Apply, and check the level
 * gain table against its formula.
 */
#include "develop/LocalContrastEnhancement.h"

#include "develop/LocalLevels.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/FilterParamClasses.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Other tests of this program end the factory after them.
std::shared_ptr<CDIBFactory> LceFactory() {
    CreateDIBFactory();
    return GetDIBFactory();
}

// A repeating gradient with seeded noise: the same seed gives the same pixels, and another seed
// gives other pixels at the same size. The highest value is 199 + 39 = 238, so no sum wraps in a
// BYTE.
CDIBPtr LcePicture(int width, int height, unsigned seed) {
    CDIBPtr dib = LceFactory()->GetDIB(width, height, 24, 0, nullptr, nullptr, FALSE, 0);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            dib->GetRow(y)[x] = BYTE((x * 2 + y * 3) % 200 + random() % 40);
    return dib;
}

// The white radius comes before the black one. The defaults are the baseline that the reuse tests
// vary, and a null key leaves the decision on reuse to the image itself.
int LceCompute(CLocalContrastEnhancement& lce, const CDIBPtr& image, int white = 20, int black = 4,
               int basis = 0, int kind = 2, const std::int32_t* key = nullptr,
               ImageProgressCallback progress = nullptr, void* user = nullptr) {
    return lce.ComputeLocalLevels(image, white, black, basis, kind, 0, progress, user, 0.0f, 1.0f,
                                  key);
}

// True when the last call reused the maps it had.
struct MapsSeen {
    // Plain addresses, used only for comparison; they do not keep the maps alive.
    CDIB* black = nullptr;
    CDIB* white = nullptr;
    // Both maps must be unchanged. A false result therefore says that at least one was replaced,
    // not that both were.
    bool Same(const CLocalContrastEnhancement& lce) const {
        return lce.GetBlackLevelMap().Get() == black && lce.GetWhiteLevelMap().Get() == white;
    }
    static MapsSeen Of(const CLocalContrastEnhancement& lce) {
        return {lce.GetBlackLevelMap().Get(), lce.GetWhiteLevelMap().Get()};
    }
};

TEST(LocalContrastEnhancementTest, TheMapsAreTheEnginesGreyMapsOfTheImagesSize) {
    CLocalContrastEnhancement lce;
    const CDIBPtr image = LcePicture(45, 31, 1);
    ASSERT_EQ(LceCompute(lce, image, 15, 3, 1), 1);
    const std::size_t bytes = std::size_t(LocalLevelStride(45)) * 31;
    std::vector<BYTE> black(bytes), white(bytes);
    // The radii go in here as black 3, white 15, the reverse of the order in LceCompute above.
    ASSERT_EQ(ComputeLocalLevelMaps(image, black.data(), white.data(), 3, 15, 1, 2, nullptr,
                                    nullptr, 0, 1),
              1);
    for (const auto& [map, expected] :
         {std::pair{lce.GetBlackLevelMap(), &black}, std::pair{lce.GetWhiteLevelMap(), &white}}) {
        ASSERT_TRUE(map);
        EXPECT_EQ(map->GetPixelFormat(), 72);
        EXPECT_EQ(map->GetWidth(), 45);
        EXPECT_EQ(map->GetHeight(), 31);
        // Entry i of the palette must be the grey (i, i, i), so that a stored index is also the
        // level it shows.
        ASSERT_EQ(map->GetPaletteSize(), 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(map->GetPalette()[i].rgbRed == i && map->GetPalette()[i].rgbGreen == i &&
                        map->GetPalette()[i].rgbBlue == i);
        // Compares the 45 pixels of each row and leaves out any padding up to the stride, whose
        // content is not promised.
        for (int y = 0; y < 31; ++y)
            ASSERT_EQ(std::memcmp(map->GetRow(y), expected->data() + y * LocalLevelStride(45), 45),
                      0);
    }
    EXPECT_FALSE(lce.GetBlackLevelMap().IsSame(lce.GetWhiteLevelMap()));
}

TEST(LocalContrastEnhancementTest,
     UnchangedParametersOnTheSameImageReuseTheMapsAndAnyChangeRecomputes) {
    const CDIBPtr image = LcePicture(40, 30, 2);
    // Each row differs from the LceCompute defaults (20, 4, 0, 2) in one value, so a failure names
    // the parameter that was ignored.
    const struct {
        const char* what;
        int white, black, basis, kind;
    } changes[] = {{"white radius", 21, 4, 0, 2},
                   {"black radius", 20, 5, 0, 2},
                   {"basis", 20, 4, 1, 2},
                   {"filter kind", 20, 4, 0, 3}};
    for (const auto& c : changes) {
        // A new object for each row, so every change is measured against maps made with the
        // defaults.
        CLocalContrastEnhancement lce;
        ASSERT_EQ(LceCompute(lce, image), 1);
        const MapsSeen first = MapsSeen::Of(lce);
        ASSERT_EQ(LceCompute(lce, image), 1);
        EXPECT_TRUE(first.Same(lce)) << c.what;
        ASSERT_EQ(LceCompute(lce, image, c.white, c.black, c.basis, c.kind), 1);
        EXPECT_FALSE(first.Same(lce)) << c.what;
    }
}

TEST(LocalContrastEnhancementTest, WithoutAKeyOnlyTheImageTheMapsCameFromReusesThem) {
    CLocalContrastEnhancement lce;
    const CDIBPtr image = LcePicture(40, 30, 3);
    const CDIBPtr twin = LcePicture(40, 30, 4); // same size, other pixels
    ASSERT_EQ(LceCompute(lce, image), 1);
    const MapsSeen first = MapsSeen::Of(lce);
    ASSERT_EQ(LceCompute(lce, twin), 1);
    EXPECT_FALSE(first.Same(lce));
    // The maps now belong to the second image, which must be able to reuse them in its turn.
    const MapsSeen second = MapsSeen::Of(lce);
    ASSERT_EQ(LceCompute(lce, twin), 1);
    EXPECT_TRUE(second.Same(lce));
}

TEST(LocalContrastEnhancementTest, AKeyDecidesReuseAndIsKeptWithTheMaps) {
    CLocalContrastEnhancement lce;
    // The keys differ only in their second value, so a comparison that stopped after the first
    // would wrongly reuse the maps.
    const std::int32_t key[2] = {7, 9}, other[2] = {7, 10};
    ASSERT_EQ(LceCompute(lce, LcePicture(40, 30, 5), 20, 4, 0, 2, key), 1);
    const MapsSeen first = MapsSeen::Of(lce);
    // Another image with other pixels, yet the maps of the first one stay. With a key the caller
    // answers for the match, and must change the key when the picture changes.
    ASSERT_EQ(LceCompute(lce, LcePicture(40, 30, 6), 20, 4, 0, 2, key), 1);
    EXPECT_TRUE(first.Same(lce));
    ASSERT_EQ(LceCompute(lce, LcePicture(40, 30, 6), 20, 4, 0, 2, other), 1);
    EXPECT_FALSE(first.Same(lce));
    // Maps kept under a key do not serve a call without one.
    const MapsSeen keyed = MapsSeen::Of(lce);
    ASSERT_EQ(LceCompute(lce, LcePicture(40, 30, 6)), 1);
    EXPECT_FALSE(keyed.Same(lce));
}

TEST(LocalContrastEnhancementTest, ReleaseCacheAndDroppingTheCacheMakeTheNextCallRecompute) {
    CLocalContrastEnhancement lce;
    const CDIBPtr image = LcePicture(40, 30, 7);
    ASSERT_EQ(LceCompute(lce, image), 1);
    lce.ReleaseCache();
    EXPECT_FALSE(lce.GetBlackLevelMap());
    EXPECT_FALSE(lce.GetWhiteLevelMap());
    ASSERT_EQ(LceCompute(lce, image), 1);
    const MapsSeen afterRelease = MapsSeen::Of(lce);
    ASSERT_EQ(LceCompute(lce, image), 1);
    EXPECT_TRUE(afterRelease.Same(lce)) << "the keep-cache flag stays set";

    // Clearing the flag drops the present maps at once, without waiting for the next call.
    lce.SetKeepCache(0);
    EXPECT_FALSE(lce.GetBlackLevelMap());
    // The first pass starts from dropped maps, so the second is the one that shows an identical
    // call recomputing while the flag is off.
    for (int i = 0; i < 2; ++i) {
        const MapsSeen before = MapsSeen::Of(lce);
        ASSERT_EQ(LceCompute(lce, image), 1);
        EXPECT_FALSE(before.Same(lce)) << i;
    }
    // The maps left by the last pass of the loop can serve again as soon as the flag is back on.
    lce.SetKeepCache(1);
    const MapsSeen kept = MapsSeen::Of(lce);
    ASSERT_EQ(LceCompute(lce, image), 1);
    EXPECT_TRUE(kept.Same(lce));
}

// A progress callback that returns 0 cancels the computation.
int LceRefuse(void*, UINT, UINT) {
    return 0;
}

TEST(LocalContrastEnhancementTest, ACancelledComputationLeavesNoMapsAndTheNextCallRecomputes) {
    CLocalContrastEnhancement lce;
    const CDIBPtr image = LcePicture(40, 30, 8);
    EXPECT_EQ(LceCompute(lce, image, 20, 4, 0, 2, nullptr, LceRefuse), 0);
    EXPECT_FALSE(lce.GetBlackLevelMap());
    EXPECT_FALSE(lce.GetWhiteLevelMap());
    // Same object, image and parameters as the cancelled call: the failed attempt must not be
    // remembered as a valid result.
    EXPECT_EQ(LceCompute(lce, image), 1);
    EXPECT_TRUE(lce.GetBlackLevelMap());
}

TEST(LocalContrastEnhancementTest, StatisticsAndHistogramsCountTheMapsWhenAsked) {
    CLocalContrastEnhancement lce;
    // Every pixel is 90, so both maps are 90 throughout and the expected counts follow from the
    // size: 12 x 10 = 120.
    CDIBPtr flat = LceFactory()->GetGrayDIB(12, 10, nullptr);
    for (int y = 0; y < 10; ++y)
        std::memset(flat->GetRow(y), 90, 12);
    ASSERT_EQ(LceCompute(lce, flat), 1);
    // With collection off the statistics pointer is null, while the histogram can still be read
    // and holds zero.
    EXPECT_EQ(lce.GetStatistics(0), nullptr);
    EXPECT_EQ(lce.GetOutputHistogram(0)[90], 0);

    lce.SetCollectStatistics(1);
    lce.SetCollectOutputHistogram(1);
    // Without this the unchanged image and parameters would reuse the old maps, and nothing would
    // be computed with the new switches.
    lce.ReleaseCache();
    ASSERT_EQ(LceCompute(lce, flat), 1);
    for (int which : {0, 1}) {
        EXPECT_EQ(lce.GetOutputHistogram(which)[90], 120);
        ASSERT_NE(lce.GetStatistics(which), nullptr);
        EXPECT_EQ(lce.GetStatistics(which)[89], 0.0);
        // A share of the pixels, not a count: 120 of 120 gives 1.0.
        EXPECT_EQ(lce.GetStatistics(which)[90], 1.0);
    }
}

TEST(LocalContrastEnhancementTest, ApplyComputesTheMapsAndGivesTheImageBack) {
    CLocalContrastEnhancement lce;
    const CDIBPtr image = LcePicture(30, 20, 9);
    CGaussianBlurParams params; // any record: Apply reads only the progress fields
    const CDIBPtr out = lce.Apply(image, params);
    // Apply hands back the very image it was given; its result is the maps held by the object.
    EXPECT_TRUE(out.IsSame(image));
    EXPECT_TRUE(lce.GetBlackLevelMap());
    // With answers of 0 or 1, the sum reaches 5 only if all five formats are accepted.
    EXPECT_EQ(lce.IsFormatSupported(72, params) + lce.IsFormatSupported(80, params) +
                  lce.IsFormatSupported(40, params) + lce.IsFormatSupported(296, params) +
                  lce.IsFormatSupported(48, params),
              5);
    EXPECT_EQ(lce.IsFormatSupported(136, params), 0);
}

// A gain of 1 returns the level itself: 1 + c * x becomes 50 to the power (level / 255)^3, and the
// logarithm and cube root undo that. Results are not clamped: level 255 at gain 1.8 gives about
// 288. In the 16-bit form the value is divided by the level to make a factor, except at level 0,
// where dividing is impossible and the value is 0 anyway.
float Expected(double gain, int level, bool is16) {
    const float x = 49.0f * float(gain) * float(gain) * float(gain);
    const float c = (std::pow(50.0f, std::pow(level / 255.0f, 3.0f)) - 1.0f) / 49.0f;
    const float v = 255.0f * std::cbrt(std::log(1.0f + c * x) / std::log(50.0f));
    return is16 && level >= 1 ? v / float(level) : v;
}

TEST(LocalContrastEnhancementTest, TheLevelGainTableFollowsItsFormulaAt8And16Bits) {
    double gains[256];
    // As 37 is odd, j * 37 modulo 256 takes each value from 0 to 255 once. The gains cover 0.2 to
    // 1.8 in shuffled order, so reading the wrong row of the table shows up.
    for (int j = 0; j < 256; ++j)
        gains[j] = 0.2 + 1.6 * ((j * 37) % 256) / 255.0;
    for (int is16 : {0, 1}) {
        // The table has 256 rows, one for each gain, of 256 levels: entry j * 256 + i is level i
        // under gain j. The tolerance is relative for expected values above 1 and absolute below.
        const std::unique_ptr<float[]> table = BuildLevelGainLut(gains, is16);
        ASSERT_TRUE(table);
        for (int j = 0; j < 256; ++j)
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR(table[std::size_t(j * 256 + i)], Expected(gains[j], i, is16),
                            1e-4f * std::max(1.0f, Expected(gains[j], i, is16)))
                    << j << ", " << i << " is16 " << is16;
    }
    // With every gain at 1 the 8-bit table must return each level, and the 16-bit one a factor
    // that gives the level back once multiplied by it.
    double unity[256];
    std::fill_n(unity, 256, 1.0);
    const std::unique_ptr<float[]> plain = BuildLevelGainLut(unity, 0);
    const std::unique_ptr<float[]> factor = BuildLevelGainLut(unity, 1);
    // Single precision loses a little in ln(1 + c x) where c is tiny (the darkest levels).
    for (int j = 0; j < 256; j += 51)
        for (int i = 0; i < 256; ++i) {
            EXPECT_NEAR(plain[std::size_t(j * 256 + i)], float(i), 0.01f) << i;
            // Level 0 is left out because its entry is not a factor.
            if (i >= 1) {
                EXPECT_NEAR(factor[std::size_t(j * 256 + i)] * float(i), float(i), 0.01f) << i;
            }
        }
}

} // namespace
