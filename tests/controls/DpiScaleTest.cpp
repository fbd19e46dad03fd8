#include "controls/DpiScale.h"

#include <gtest/gtest.h>

namespace {

class DpiScaleTest : public ::testing::Test {
protected:
    void TearDown() override { CDpiScale::SetScreenDpi(96, 96); }
};

TEST_F(DpiScaleTest, StepsAreTheLargestNotAboveTheScreenScale) {
    const std::pair<int, double> cases[] = {
        {96, 1.0},  {110, 1.0}, {120, 1.25}, {143, 1.25},
        {144, 1.5}, {191, 1.5}, {192, 2.0},  {288, 2.0},
    };
    for (const auto& [dpi, factor] : cases) {
        SCOPED_TRACE(dpi);
        EXPECT_DOUBLE_EQ(CDpiScale::GetStepFactor(dpi, 96), factor);
    }
}

TEST_F(DpiScaleTest, ExactAndSteppedScalingTruncate) {
    CDpiScale::SetScreenDpi(120, 144);
    // 7 x 120 / 96 = 8.75 -> 8; 7 x 144 / 96 = 10.5 -> 10.
    EXPECT_EQ(CDpiScale::ScaleX(7), 8);
    EXPECT_EQ(CDpiScale::ScaleY(7), 10);
    // 17 x 1.25 = 21.25 -> 21; 17 x 1.5 = 25.5 -> 25.
    EXPECT_EQ(CDpiScale::ScaleXByStep(17), 21);
    EXPECT_EQ(CDpiScale::ScaleYByStep(17), 25);
}

TEST_F(DpiScaleTest, AnInvalidDpiCountsAsOneHundredPercent) {
    CDpiScale::SetScreenDpi(0, -5);
    EXPECT_EQ(CDpiScale::ScaleX(46), 46);
    EXPECT_EQ(CDpiScale::ScaleYByStep(46), 46);
}

} // namespace
