/*
 * Checks how CDpiScale turns a screen DPI into scale factors, scaled lengths and a choice among
 * image variants. Two kinds of scaling run side by side: exact scaling by dpi / 96, and stepped
 * scaling that knows just 1, 1.25, 1.5 and 2. The fixture tests set the DPI themselves, while the
 * death test lets CDpiScale query the screen in a process of its own.
 */
#include "controls/DpiScale.h"

#include "platform/mfc/Monitor.h"
#include "platform/mfc/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class DpiScaleTest : public ::testing::Test {
protected:
    // The DPI outlives a test, so it goes back to 96 for whatever runs next in this process.
    void TearDown() override { CDpiScale::SetScreenDpi(96, 96); }
};

TEST_F(DpiScaleTest, EachScreenDpiGivesItsFactorsAndImageFolder) {
    struct Case {
        int dpi;
        double step;
        // Not simply 96 x step: 110 dpi stays 110 although its step is 1, while 168 becomes 144
        // and 288 becomes 192.
        int steppedDpiY;
        int scaleX10;       // 10 x dpi / 96, truncated
        int scaleXByStep10; // 10 x step
        int folder;
    };
    const Case cases[] = {
        {96, 1.0, 96, 10, 10, 100},
        // 110 / 96 = 1.15: no step yet, but exact scaling sees it (11.46 -> 11).
        {110, 1.0, 110, 11, 10, 100},
        {120, 1.25, 120, 12, 12, 125},
        // 168 / 96 = 1.75 falls into the 1.5 step; 17.5 -> 17 exactly.
        {168, 1.5, 144, 17, 15, 150},
        {192, 2.0, 192, 20, 20, 200},
        // The step stops at 2 while exact scaling goes on: 10 x 3 = 30.
        {288, 2.0, 192, 30, 20, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        EXPECT_DOUBLE_EQ(CDpiScale::GetStepFactor(c.dpi, 96), c.step);
        EXPECT_EQ(CDpiScale::GetSteppedDpiY(), c.steppedDpiY);
        EXPECT_EQ(CDpiScale::GetDpiY(), c.dpi);
        EXPECT_EQ(CDpiScale::ScaleX(10), c.scaleX10);
        EXPECT_EQ(CDpiScale::ScaleXByStep(10), c.scaleXByStep10);
        EXPECT_EQ(CDpiScale::PickByDpi(100, 125, 150, 200), c.folder);
    }
}

TEST_F(DpiScaleTest, SteppedScalingTruncatesBothWays) {
    // Different values for the two axes make a mix-up of X and Y show in the results.
    CDpiScale::SetScreenDpi(120, 144);
    // 7 x 1.25 = 8.75 -> 8; 25 / 1.25 = 20; 1 x 120 / 96 = 1.25 -> 1.
    EXPECT_EQ(CDpiScale::ScaleXByStep(7), 8);
    EXPECT_EQ(CDpiScale::UnscaleXByStep(25), 20);
    EXPECT_EQ(CDpiScale::ScaleX(1), 1);
    // 17 x 1.5 = 25.5 -> 25; 25 / 1.5 = 16.67 -> 16; 7 x 144 / 96 = 10.5 -> 10.
    EXPECT_EQ(CDpiScale::ScaleYByStep(17), 25);
    EXPECT_EQ(CDpiScale::UnscaleYByStep(25), 16);
    EXPECT_EQ(CDpiScale::ScaleY(7), 10);
    // Not rounded: 3 x 1.25 = 3.75, 3 x 1.5 = 4.5.
    EXPECT_FLOAT_EQ(CDpiScale::ScaleXF(3.0f), 3.75f);
    EXPECT_FLOAT_EQ(CDpiScale::ScaleYF(3.0f), 4.5f);
}

TEST_F(DpiScaleTest, AMissingVariantFallsThroughToTheNextSmallerScale) {
    struct Case {
        int dpi;
        int v100, v125, v150, v200;
        int expected;
    };
    // Zero or a negative number marks a missing variant. At 144 dpi with 1, 2, 0, 4 the 150
    // variant is missing and 2 is taken, not the larger 4; at 120 dpi the -2 is passed over for 1.
    const Case cases[] = {
        {96, 1, 0, 0, 0, 1},  {144, 1, 0, 0, 0, 1},  {288, 1, 0, 0, 0, 1},
        {144, 1, 2, 0, 4, 2}, {144, 1, 0, 0, 4, 1},  {192, 1, 2, 3, 0, 3},
        {192, 1, 2, 3, 4, 4}, {120, 1, -2, 3, 4, 1}, {110, 1, 2, 3, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dpi << ": " << c.v100 << " " << c.v125 << " " << c.v150 << " " << c.v200);
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        EXPECT_EQ(CDpiScale::PickByDpi(c.v100, c.v125, c.v150, c.v200), c.expected);
    }
}

TEST_F(DpiScaleTest, AnInvalidDpiCountsAsOneHundredPercent) {
    CDpiScale::SetScreenDpi(0, -5);
    EXPECT_EQ(CDpiScale::ScaleX(46), 46);
    EXPECT_EQ(CDpiScale::ScaleYByStep(46), 46);
}

TEST(DpiScaleDeathTest, TheScreenIsAskedOnceAndItsAnswerKept) {
    // This style starts the test program again for the child instead of carrying on from the
    // parent's state, so values kept in statics are not inherited. The child exits with 0 only if
    // 168 was read and then survived the override to 96.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so that nothing has queried the screen yet.
    EXPECT_EXIT(
        {
            rf::mfc::test::EnsureApplication();
            SetScreenDpiOverride(168);
            const bool first = CDpiScale::GetDpiY() == 168 && CDpiScale::ScaleXByStep(10) == 15;
            SetScreenDpiOverride(96);
            const bool kept = CDpiScale::GetDpiY() == 168;
            std::exit(first && kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
