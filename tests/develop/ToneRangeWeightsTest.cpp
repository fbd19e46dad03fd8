/*
 * Checks the weight curves that split a tone range into shadows, midtones and extremes, against
 * Gaussian values worked out by hand. A build takes a four-number key and a table size, fills the
 * two bells, and makes the midtones what the larger bell leaves of 1. A second set repeats this
 * with bells of a third of the height. The object remembers the key of its last build, and a
 * repeated key keeps the tables it already has.
 */
#include "develop/ToneRangeWeights.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const ToneRangeWeights::Key kVibranceKey{50, 50, 85, 85};

TEST(ToneRangeWeightsTest, ShadowAndExtremeBellsOfTheVibranceKey) {
    ToneRangeWeights weights;
    EXPECT_EQ(weights.GetKey(), nullptr);
    ASSERT_EQ(weights.Build(kVibranceKey, 256), 1);
    ASSERT_EQ(weights.Shadows.size(), 256u);
    // The shadow bell peaks at 0.054 x 256 = 13.824 with 0.85 and sigma 50 x 0.2 = 10.
    const auto peak = std::max_element(weights.Shadows.begin(), weights.Shadows.end());
    // The centre 13.824 lies between two entries. Index 14 is the nearer, 0.176 away, and index 24
    // is 10.176 away, just past one sigma.
    EXPECT_EQ(peak - weights.Shadows.begin(), 14);
    EXPECT_NEAR(*peak, 0.85 * std::exp(-0.176 * 0.176 / 200), 1e-5);
    EXPECT_NEAR(weights.Shadows[24], 0.85 * std::exp(-10.176 * 10.176 / 200), 1e-5);
    // The extremes peak at 0.256 and 255.744.
    EXPECT_NEAR(weights.Extremes[0], 0.85 * std::exp(-0.256 * 0.256 / 200), 1e-5);
    EXPECT_NEAR(weights.Extremes[255], 0.85 * std::exp(-0.744 * 0.744 / 200), 1e-5);
    EXPECT_LT(weights.Extremes[128], 1e-6f);
    EXPECT_GT(weights.Midtones[128], 0.9999f);
    for (int i = 0; i < 256; ++i)
        EXPECT_FLOAT_EQ(
            weights.Midtones[std::size_t(i)],
            1.0f - std::max(weights.Shadows[std::size_t(i)], weights.Extremes[std::size_t(i)]));
    ASSERT_NE(weights.GetKey(), nullptr);
    EXPECT_EQ(*weights.GetKey(), kVibranceKey);
}

TEST(ToneRangeWeightsTest, ThirdStrengthCurvesAreAThirdOfTheBells) {
    ToneRangeWeights weights;
    weights.Build(kVibranceKey, 256);
    for (int i : {0, 14, 30, 200, 255}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(weights.ShadowsThird[std::size_t(i)], weights.Shadows[std::size_t(i)] / 3,
                    1e-6);
        EXPECT_NEAR(weights.ExtremesThird[std::size_t(i)], weights.Extremes[std::size_t(i)] / 3,
                    1e-6);
        // Smaller bells take less away from 1, so these midtones can't fall below the
        // full-strength ones.
        EXPECT_GE(weights.MidtonesThird[std::size_t(i)], weights.Midtones[std::size_t(i)]);
    }
    // 1 - 0.85 / 3 near the shadow peak.
    EXPECT_NEAR(weights.MidtonesThird[14], 1 - 0.85 / 3, 1e-3);
}

TEST(ToneRangeWeightsTest, TheSameKeyBuildsOnceWhateverTheSize) {
    ToneRangeWeights weights;
    weights.Build(kVibranceKey, 256);
    EXPECT_EQ(weights.Build(kVibranceKey, 1024), 1);
    // The size is not part of the key, so asking for 1024 entries still leaves 256. Only a
    // different key brings a new size.
    EXPECT_EQ(weights.Shadows.size(), 256u);
    const ToneRangeWeights::Key narrow{10, 20, 100, 50};
    EXPECT_EQ(weights.Build(narrow, 64), 1);
    EXPECT_EQ(weights.MidtonesThird.size(), 64u);
    // Height 100 % at 0.054 x 64 = 3.456 with sigma 2.
    EXPECT_NEAR(weights.Shadows[3], std::exp(-0.456 * 0.456 / 8), 1e-5);
    EXPECT_EQ(*weights.GetKey(), narrow);
}

} // namespace
