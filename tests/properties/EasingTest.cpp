/*
 * Checks the easing curves against worked-out values, then the interpolation built on them.
 * GetEasingFunction turns an id from 0 to 32 into a function from progress to eased progress, and
 * the other ids tried here into null. InterpolateValue applies that function between two numbers,
 * and the image and motion tests check the same blending field by field on whole objects. The
 * tests also pin what happens at and beyond the ends, where the exact end value is returned
 * whatever the curve gives.
 */
#include "properties/Easing.h"

#include "PropertyTestSupport.h"
#include "properties/ImageProperty.h"

#include <cmath>

namespace {

// One expected sample: the curve for id must give value at progress t.
struct CurvePoint {
    int id;
    double t;
    double value;
};

// Values worked out from the curve formulas with their own constants, including the branch
// points 0.45, 0.5 and 0.55 exactly.
const CurvePoint kCurvePoints[] = {
    {0, 0.25, 0.029411764705882353},
    {0, 0.5, 0.5},
    {0, 0.8, 0.9820515882031713},
    {1, 0.3, 0.3},
    {2, 0.25, 0.38268342617627565},
    {2, 0.5, 0.707106771713121},
    {3, 0.25, 0.07612047517918563},
    {3, 0.8, 0.6909830107217448},
    {4, 0.25, 0.1464466141434395},
    {4, 0.8, 0.9045084924625801},
    {5, 0.5, 0.25},
    {6, 0.5, 0.75},
    {7, 0.25, 0.125},
    {7, 0.5, 0.5},
    {7, 0.8, 0.92},
    {8, 0.5, 0.125},
    {9, 0.5, 0.875},
    {10, 0.25, 0.0625},
    {10, 0.5, 0.5},
    {10, 0.8, 0.968},
    {11, 0.5, 0.0625},
    {12, 0.5, 0.9375},
    {13, 0.25, 0.03125},
    {13, 0.5, 0.5},
    {13, 0.8, 0.9872},
    {14, 0.5, 0.03125},
    {15, 0.5, 0.96875},
    {16, 0.25, 0.015625},
    {16, 0.5, 0.5},
    {16, 0.8, 0.99488},
    {17, 0.5, 0.058823529411764705},
    {17, 0.8, 0.32724904427241275},
    {18, 0.25, 0.75},
    {18, 0.5, 0.9375},
    {19, 0.45, 0.2863399792933735},
    {19, 0.55, 0.7128254112507414},
    {20, 0.25, 0.1339745962155614},
    {20, 0.8, 0.5527864045000421},
    {21, 0.25, 0.5},
    {21, 0.8, 0.8944271909999159},
    {22, 0.25, 0.1464466094067262},
    {22, 0.5, 0.5},
    {22, 0.8, 0.8872983346207417},
    {23, 0.45, -0.09838847250000003},
    {23, 0.8, 0.29419776000000003},
    {24, 0.5, 1.0876975},
    {24, 0.25, 0.8174096875000001},
    {25, 0.25, -0.09375},
    {25, 0.5, 0.5},
    {25, 0.8, 1.088},
    {26, 0.5, 0.04419417391466739},
    {26, 0.8, -0.38955274865974626},
    {27, 0.25, 1.292321258209662},
    {27, 0.5, 0.9558058262663489},
    {28, 0.25, 0.022097086957333693},
    {28, 0.45, 0.05916106177474867},
    {28, 0.5, 0.5000000013653103},
    {28, 0.55, 0.9486816752033933},
    {28, 0.8, 1.007523651297208},
    {29, 0.25, 0.016912378097050314},
    {29, 0.8, 0.25584839034271367},
    {30, 0.25, 0.6733592586731496},
    {30, 0.8, 0.9709588596148776},
    {31, 0.25, 0.08838834750752804},
    {31, 0.5, 0.5},
    {31, 0.8, 0.9099042428094493},
    {32, 0.8, 0.9995055728040139},
};

TEST(EasingTest, EachCurveFollowsItsFormula) {
    for (const CurvePoint& point : kCurvePoints) {
        SCOPED_TRACE(testing::Message() << "id " << point.id << " at " << point.t);
        const EasingFunction curve = GetEasingFunction(point.id);
        // Stops the test before a null function pointer is called, which would crash the whole
        // run.
        ASSERT_NE(curve, nullptr);
        EXPECT_NEAR(curve(point.t), point.value, 1e-12);
    }
}

TEST(EasingTest, BranchesStepWhereTheFormulasDo) {
    // nextafter gives the largest double below the branch point. The curve jumps from about 0.0513
    // to 0.0592 at 0.45, so 0.45 itself belongs to the middle branch, and 0.55 likewise to the
    // last one. The tolerance of 1e-4 is far smaller than the jump of about 0.008.
    const EasingFunction elastic = GetEasingFunction(28);
    EXPECT_NEAR(elastic(std::nextafter(0.45, 0.0)), 0.0513, 1e-4);
    EXPECT_NEAR(elastic(0.45), 0.0592, 1e-4);
    EXPECT_NEAR(elastic(std::nextafter(0.55, 0.0)), 0.9408, 1e-4);
    EXPECT_NEAR(elastic(0.55), 0.9487, 1e-4);
    const EasingFunction cubic = GetEasingFunction(10);
    // Unlike the elastic curve, this one has no step: its halves meet at 0.5.
    EXPECT_NEAR(cubic(std::nextafter(0.5, 0.0)), 0.5, 1e-12);
    EXPECT_NEAR(cubic(1.0), 1.0, 1e-12);
    // Curve 18 follows 1 - 2^(-8t), so at 1 it stops at 1 - 1/256 = 0.99609375. Curve 0 ends at 1
    // - 1/512. Neither reaches 1, so InterpolateValue has to supply the end value itself.
    EXPECT_NEAR(GetEasingFunction(18)(1.0), 0.99609375, 1e-15);
    EXPECT_NEAR(GetEasingFunction(0)(1.0), 0.998046875, 1e-15);
}

TEST(EasingTest, SharedIdsAreOneCurveAndUnknownIdsHaveNone) {
    // Both ids give the same function pointer, so a change to one curve changes the other as well.
    EXPECT_EQ(GetEasingFunction(0), GetEasingFunction(19));
    EXPECT_EQ(GetEasingFunction(27), GetEasingFunction(32));
    EXPECT_NE(GetEasingFunction(1), GetEasingFunction(2));
    for (int id : {-1, 33, 1000})
        EXPECT_EQ(GetEasingFunction(id), nullptr) << id;
}

TEST(EasingTest, CurvesWithoutOvershootStayWithinZeroAndOne) {
    for (int id = 0; id <= 32; ++id) {
        if (id >= 23 && id <= 28)
            continue; // back and elastic curves overshoot by design
        // Id 32 shares its function with id 27, which the range above leaves out.
        if (id == 32)
            continue;
        const EasingFunction curve = GetEasingFunction(id);
        // Progress runs from 0.01 to 0.99; the two ends are left to the InterpolateValue tests.
        for (int step = 1; step < 100; ++step) {
            const double value = curve(step / 100.0);
            EXPECT_GE(value, 0.0) << id << " at " << step;
            EXPECT_LE(value, 1.0) << id << " at " << step;
        }
    }
}

TEST(EasingTest, InterpolateValueKeepsEqualValuesAndTheEnds) {
    // The ids mix missing curves (-5 and 33), overshooting ones (26 and 32) and plain ones. The
    // comparisons are exact because progress at or below 0 must return a itself, and at or above 1
    // must return b itself.
    for (int id : {-5, 0, 7, 26, 32, 33}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(InterpolateValue(5, 5, 0.3f, id), 5.0f);
        EXPECT_EQ(InterpolateValue(2, 8, 0.0f, id), 2.0f);
        EXPECT_EQ(InterpolateValue(2, 8, -1.0f, id), 2.0f);
        EXPECT_EQ(InterpolateValue(2, 8, 1.0f, id), 8.0f);
        EXPECT_EQ(InterpolateValue(2, 8, 1.5f, id), 8.0f);
    }
    // Exponential out just before the end lands short of b, then b itself at 1.
    EXPECT_LT(InterpolateValue(0, 100, 0.9999f, 18), 100.0f);
}

TEST(EasingTest, InterpolateValueEasesBetweenTheValues) {
    // Curve 5 gives 0.25 at 0.5, so 10 + 10 * 0.25 = 12.5. In the next check curve 6 gives 0.75
    // and the values fall, so 20 - 10 * 0.75 is 12.5 too.
    EXPECT_FLOAT_EQ(InterpolateValue(10, 20, 0.5f, 5), 12.5f);
    EXPECT_FLOAT_EQ(InterpolateValue(20, 10, 0.5f, 6), 12.5f);
    // The curve is about -0.098 at 0.45, which gives about -9.8: results are not clamped to the
    // range from a to b.
    EXPECT_LT(InterpolateValue(0, 100, 0.45f, 23), 0.0f) << "back in dips below a";
    // An id without a curve moves steadily.
    EXPECT_FLOAT_EQ(InterpolateValue(0, 100, 0.25f, 40), 25.0f);
}

TEST(EasingTest, ImagePropertiesInterpolateTheirTransformAndOpacityOnly) {
    auto start = std::make_shared<CImageProperty>();
    auto end = std::make_shared<CImageProperty>();
    start->m_opacity = 0;
    end->m_opacity = 100;
    start->m_szMatrixWidth = 640;
    end->m_szMatrixWidth = 1280;
    start->m_internalZoomNum = 2;
    end->m_internalZoomNum = 5;
    start->m_internalOffsetX = 3;
    end->m_transform.xoffset = 100;
    // start keeps its default of 1, so halfway to 0.5 is 0.75.
    end->m_transform.cropright = 0.5f;
    end->m_transform.zrotatevalue = 90;

    const auto half = InterpolateImageProperty(start, end, 0.5f, 1);
    ASSERT_TRUE(half);
    EXPECT_NE(half, start);
    EXPECT_EQ(half->m_opacity, 50);
    EXPECT_FLOAT_EQ(half->m_transform.xoffset, 50);
    EXPECT_FLOAT_EQ(half->m_transform.cropright, 0.75f);
    EXPECT_FLOAT_EQ(half->m_transform.zrotatevalue, 45);
    // Fields other than the transform and opacity come from start, even where end differs.
    EXPECT_EQ(half->m_szMatrixWidth, 640);
    EXPECT_EQ(half->m_internalZoomNum, 2);
    EXPECT_EQ(half->m_internalOffsetX, 3);

    end->m_opacity = 99;
    // 49.5 loses its fraction instead of becoming 50.
    EXPECT_EQ(InterpolateImageProperty(start, end, 0.5f, 1)->m_opacity, 49) << "truncated";
    // At the ends the input object itself comes back, not a copy, so changing the result there
    // changes the input.
    EXPECT_EQ(InterpolateImageProperty(start, end, 0.0f, 1), start);
    EXPECT_EQ(InterpolateImageProperty(start, end, 1.0f, 1), end);
    EXPECT_FALSE(InterpolateImageProperty(start, nullptr, 0.5f, 1));
    EXPECT_FALSE(InterpolateImageProperty(nullptr, end, 0.0f, 1));
}

TEST(EasingTest, MotionEffectsInterpolateWithKeyframeZero) {
    MotionEffect from;
    from.keyframe = 0.2f;
    from.opacity = 0;
    MotionEffect to;
    to.keyframe = 0.9f;
    to.xscale = 3;
    to.zrotate = 10;
    to.opacity = 99;
    const MotionEffect half = InterpolateMotionEffect(from, to, 0.5f, 1);
    // The blended effect gets keyframe 0, neither 0.2 nor 0.9 nor a value between them.
    EXPECT_EQ(half.keyframe, 0.0f);
    // from keeps its default scale of 1, so halfway to 3 is 2; yscale is 1 on both sides and stays
    // there.
    EXPECT_FLOAT_EQ(half.xscale, 2);
    EXPECT_FLOAT_EQ(half.yscale, 1);
    EXPECT_FLOAT_EQ(half.zrotate, 5);
    EXPECT_EQ(half.opacity, 49);
    EXPECT_EQ(InterpolateMotionEffect(from, to, 1.0f, 1), to);
    // At progress 0 the result matches from with its keyframe cleared, while at 1 it matches to as
    // it stands.
    MotionEffect atStart = from;
    atStart.keyframe = 0;
    EXPECT_EQ(InterpolateMotionEffect(from, to, 0.0f, 1), atStart);
}

} // namespace
