// The lighting curves against their formulas: sliders, equaliser bells, the clipped counts and
// the gain search on small synthetic histograms, the automatic curves, and the tuning file.
#include "develop/LCELightCurve.h"

#include "platform/win/DeveloperTuning.h"
#include "tests/platform/win/TempFolder.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {

using Curve = CLCELightCurve::Curve;
// The size of one histogram, a flat array in which the count for a row and a value is found at row
// * 256 + value. The tests fill one cell of such an array, or raise one entry of an otherwise flat
// curve, so that the expected thresholds, gains and factors can be worked out by hand and compared
// with what CLCELightCurve computes.
constexpr int kEntries = CLCELightCurve::kHistogramEntries;

// Counts the change notifications, which lets a test tell a call that updated something from one
// that was ignored.
class CountingCurve : public CLCELightCurve {
public:
    void OnCurvesChanged() override { ++changes; }
    int changes = 0;
};

// A histogram with count at (row, value) and nothing else.
std::vector<std::int32_t> OneCell(int row, int value, std::int32_t count) {
    std::vector<std::int32_t> h(kEntries, 0);
    h[std::size_t(row * 256 + value)] = count;
    return h;
}

// 1 everywhere but row's factor.
Curve Peak(int row, double factor) {
    Curve k;
    k.fill(1.0);
    k[std::size_t(row)] = factor;
    return k;
}

class LCELightCurveTest : public ::testing::Test {
protected:
    // The constructor reads the tuning file this variable names. Clearing it before each test
    // keeps a developer's own settings from changing the built-in values expected here.
    void SetUp() override { unsetenv(kDeveloperTuningVariable); }
};

TEST_F(LCELightCurveTest, StartsFlatWithTheBuiltInTuning) {
    CLCELightCurve curve;
    for (int i = 0; i < 256; ++i) {
        // A factor of 1 leaves a level unchanged, so a new object alters nothing.
        EXPECT_EQ(curve.BrighteningCurve()[i], 1.0);
        EXPECT_EQ(curve.DarkeningCurve()[i], 1.0);
    }
    EXPECT_FALSE(curve.HasBrighteningHistogram());
    EXPECT_FALSE(curve.HasDarkeningHistogram());
    EXPECT_EQ(curve.CubeLogMode(), 0);
    EXPECT_EQ(curve.MaxBrighteningFac, 6);
    EXPECT_EQ(curve.MaxDarkeningFac, 3);
    EXPECT_EQ(curve.FTGBrightenOffsetDelta, 60);
    EXPECT_EQ(curve.FTGDarkenOffsetDelta, 70);
    EXPECT_EQ(curve.MOGBrightenSigma, 60);
    EXPECT_EQ(curve.MOGDarkenSigma, 70);
    EXPECT_EQ(curve.MOGNumCurves, 15);
}

TEST_F(LCELightCurveTest, SimpleSlidersShapeTheirBands) {
    CountingCurve curve;
    EXPECT_TRUE(curve.ComputeSimpleCurves(0, 0, 0));
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(curve.BrighteningCurve()[i] == 1.0 && curve.DarkeningCurve()[i] == 1.0) << i;
    // Sliders at zero still count as a change and are reported once, although the curves stay
    // flat.
    EXPECT_EQ(curve.changes, 1);

    curve.ComputeSimpleCurves(1, 0, 0);
    // A full slider reaches the brightening limit of 6, that is 1 + 5 x weight. The weight is
    // still 1 at level 30 and has dropped to exp(-2) at level 130, giving about 1.68.
    EXPECT_DOUBLE_EQ(curve.BrighteningCurve()[0], 6.0);
    EXPECT_DOUBLE_EQ(curve.BrighteningCurve()[30], 6.0);
    EXPECT_DOUBLE_EQ(curve.BrighteningCurve()[130], 1 + 5 * std::exp(-2.0));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(curve.DarkeningCurve()[i], 1.0) << i;

    // A negative slider darkens its band and brightens it slightly.
    curve.ComputeSimpleCurves(0, -1, 0);
    // Had the previous call's brightening been kept, this value would be well above 1.25, so each
    // call has to start again from flat curves.
    EXPECT_DOUBLE_EQ(curve.BrighteningCurve()[90], 1.25);
    EXPECT_DOUBLE_EQ(curve.DarkeningCurve()[90], 1.5);
    curve.ComputeSimpleCurves(0, 0, -1);
    EXPECT_DOUBLE_EQ(curve.DarkeningCurve()[255], 2.0);
    EXPECT_DOUBLE_EQ(curve.DarkeningCurve()[100], 1 + std::exp(-0.0002 * 2500));
}

TEST_F(LCELightCurveTest, EqualiserPointsAddBellsThatNeverPushBelowOne) {
    CLCELightCurve curve;
    const double one[1] = {1.0};
    const double none[1] = {0.0};
    curve.ComputeEqualizerCurves(1, one, none, 0, 150, 3.5, 1.5);
    // The gain is the limit less one, 3.5 - 1 = 2.5. With a single point the centre lies between
    // two levels, so 127 and 128 are both 0.5 away and share the squared distance 0.25.
    const double b127 = 1 + 2.5 * std::exp(-0.25 / (2 * 150.0 * 150.0));
    EXPECT_DOUBLE_EQ(curve.BrighteningCurve()[127], b127);
    EXPECT_DOUBLE_EQ(curve.BrighteningCurve()[128], b127) << "centred at 127.5";
    EXPECT_NEAR(curve.BrighteningCurve()[127], 3.5, 1e-4);
    EXPECT_EQ(curve.DarkeningCurve()[0], 1.0);

    // Three points: centres 0, 127.5 and 255, sigma 150 / 3 when 0 is passed.
    CLCELightCurve three;
    const double points[3] = {0, 0, 1};
    three.ComputeEqualizerCurves(3, points, points, 0, 0, 3.5, 1.5);
    EXPECT_DOUBLE_EQ(three.BrighteningCurve()[255], 3.5);
    EXPECT_DOUBLE_EQ(three.DarkeningCurve()[255], 1.5);
    // Level 205 is 50 below the last centre, exactly one sigma: 1 + 2.5 x exp(-0.5), about 2.52.
    EXPECT_DOUBLE_EQ(three.BrighteningCurve()[205], 1 + 2.5 * std::exp(-2500.0 / (2 * 2500)));

    // A point that would pull below 1 leaves 1; a later positive point adds to that 1.
    CLCELightCurve order;
    const double down[2] = {-1, 1};
    order.ComputeEqualizerCurves(2, down, none, 0, 150, 3.5, 1.5);
    const double g = std::exp(-255.0 * 255.0 / (2 * 150.0 * 150.0));
    // At level 0 the first point gives 1 - 2.5 = -1.5, which is raised to 1 before the second adds
    // 2.5 x 0.236, making about 1.59. Summing both points first and limiting afterwards would give
    // 1, so the limit must be applied after each point.
    EXPECT_DOUBLE_EQ(order.BrighteningCurve()[0], 1 + 2.5 * g);
    EXPECT_DOUBLE_EQ(order.BrighteningCurve()[255], 1 + 2.5);
}

TEST_F(LCELightCurveTest, HistogramsKeepTheirCumulativeTotalsAndIgnoreARepeat) {
    CountingCurve curve;
    const auto bright = OneCell(3, 40, 9);
    const auto dark = OneCell(5, 7, 4);
    curve.SetHistograms(bright.data(), nullptr);
    EXPECT_TRUE(curve.HasBrighteningHistogram());
    EXPECT_FALSE(curve.HasDarkeningHistogram());
    EXPECT_EQ(curve.Total(), 9);
    // The brightening histogram is the same as before and the darkening one is new, so this counts
    // as one more change. Total then belongs to the darkening histogram.
    curve.SetHistograms(bright.data(), dark.data());
    EXPECT_EQ(curve.Total(), 4) << "the darkening one, stored last";
    EXPECT_EQ(curve.changes, 2);
    curve.SetHistograms(bright.data(), dark.data());
    EXPECT_EQ(curve.changes, 2) << "both unchanged: nothing happens";
    curve.Reset();
    EXPECT_FALSE(curve.HasBrighteningHistogram());
}

TEST_F(LCELightCurveTest, ClippedCountsFollowTheThresholdsOfEachForm) {
    CLCELightCurve curve;
    const auto bright = OneCell(10, 200, 1000);
    const auto dark = OneCell(10, 20, 1000);
    curve.SetHistograms(bright.data(), dark.data());
    // The gain scales only the part above 1, f = 1 + gain x (2 - 1), so gains of 1 and 0.2 give
    // the factors 2 and 1.2 used below.
    const Curve k = Peak(10, 2.0);
    // Linear: f = 2, t = ceil(128.75) = 129, values 129..200 each count the cell.
    EXPECT_EQ(curve.ClippedAmount(k, 1.0, true), 1000 * 72);
    // f = 1.2: t = ceil(214.58) = 215 > 200.
    EXPECT_EQ(curve.ClippedAmount(k, 0.2, true), 0);
    // Cube-log: t = trunc(255 (ln((Q - 1) / 8 + 1) / ln 50)^(1/3) + 0.5).
    const auto high = OneCell(10, 250, 1000);
    curve.SetHistograms(high.data(), dark.data());
    curve.SetCubeLogMode(1);
    const double q = std::pow(49.0, 1.029701057662588);
    const int t = int(255 * std::cbrt(std::log((q - 1) / 8 + 1) / std::log(50.0)) + 0.5);
    // The count formula below holds only if the threshold does not exceed the cell's value;
    // otherwise nothing would be clipped.
    ASSERT_LE(t, 250);
    EXPECT_EQ(curve.ClippedAmount(k, 1.0, true), 1000 * (250 - t + 1));
    // Darkening: b = trunc(255 - 255.5 / 2) = 127, values 20..127 count.
    EXPECT_EQ(curve.ClippedAmount(k, 1.0, false), 1000 * 108);
    // A row at factor 1 still clips value 0 (b = trunc(-0.5) = 0).
    const auto zero = OneCell(4, 0, 7);
    curve.SetHistograms(nullptr, zero.data());
    // Truncation towards zero matters: rounding -0.5 down would give -1, and the seven samples
    // would not count.
    EXPECT_EQ(curve.ClippedAmount(Peak(10, 1.0), 1.0, false), 7);
}

TEST_F(LCELightCurveTest, TheGainSearchFindsWhereTheClippingStarts) {
    CLCELightCurve curve;
    const auto bright = OneCell(10, 200, 1000);
    curve.SetHistograms(bright.data(), nullptr);
    // Nothing clips while 257.5 / (1 + a) > 200, i.e. below a = 0.2875; the target 50 lies
    // between 0 and the first 1000, so the search closes in on that gain.
    EXPECT_NEAR(curve.FindGain(Peak(10, 2.0), 0.05, true), 0.2875, 0.004);

    const auto dark = OneCell(10, 20, 1000);
    curve.SetHistograms(nullptr, dark.data());
    // b = trunc(255 - 255.5 / (1 + a)) reaches 20 at a = 255.5 / 235 - 1.
    EXPECT_NEAR(curve.FindGain(Peak(10, 2.0), 0.01, false), 255.5 / 235 - 1, 0.004);
}

TEST_F(LCELightCurveTest, EmptyHistogramsLetTheGainGrowAndTheLimitsCap) {
    CLCELightCurve curve;
    // A histogram that was never set makes the call fail and leaves the curves flat. One that is
    // set but holds only zeros, as below, is accepted.
    EXPECT_FALSE(curve.ComputeAutoBrighteningCurve(1, 0.001, 1)) << "no histogram";
    EXPECT_FALSE(curve.ComputeAutoDarkeningCurve(1, 0.01, 1));
    EXPECT_EQ(curve.BrighteningCurve()[0], 1.0);

    const std::vector<std::int32_t> empty(kEntries, 0);
    curve.SetHistograms(empty.data(), empty.data());
    EXPECT_EQ(curve.Total(), 0);
    // With nothing to clip, no gain ever reaches the target, so the search raises it by half 20
    // times and stops at about 3325.
    EXPECT_DOUBLE_EQ(curve.FindGain(Peak(0, 2.0), 0.001, true), std::pow(1.5, 20));
    EXPECT_TRUE(curve.ComputeAutoBrighteningCurve(1, 0.001, 1));
    EXPECT_TRUE(curve.ComputeAutoDarkeningCurve(1, 0.01, 1));
    for (int j = 0; j < 256; ++j) {
        // So large a gain drives every level to its limit, the built-in 6 for brightening and 3
        // for darkening.
        ASSERT_DOUBLE_EQ(curve.BrighteningCurve()[j], 6.0) << j;
        ASSERT_DOUBLE_EQ(curve.DarkeningCurve()[j], 3.0) << j;
    }
}

TEST_F(LCELightCurveTest, CandidatesSpreadTheirCentresAcrossTheLevels) {
    CLCELightCurve curve;
    // The 15 candidates are spaced evenly in 14 steps. Brightening centres run down from 255 to 60
    // below black, a span of 315, so the middle one is at 255 - 157.5 = 97.5.
    EXPECT_DOUBLE_EQ(curve.CandidateCentre(0, 1, true), 255);
    EXPECT_DOUBLE_EQ(curve.CandidateCentre(14, 1, true), -60);
    EXPECT_DOUBLE_EQ(curve.CandidateCentre(7, 1, true), 255 - 0.5 * 315);
    EXPECT_DOUBLE_EQ(curve.CandidateCentre(0, 1, false), 0);
    // Darkening centres run up from 0 over 255 + 70 = 325 levels, and the second argument scales
    // that span: half of it ends at 162.5.
    EXPECT_DOUBLE_EQ(curve.CandidateCentre(14, 0.5, false), 0.5 * 325);

    Curve k;
    curve.BuildCandidate(7, 1, true, k); // centre 97.5
    // A brightening candidate stays at 2 below its centre and falls off above it with a sigma of
    // 60, whose square is the 3600 used here. The darkening one is its mirror image, flat above
    // 162.5 and falling below with a sigma of 70.
    EXPECT_EQ(k[97], 2.0);
    EXPECT_DOUBLE_EQ(k[98], 1 + std::exp(-0.25 / (2 * 3600.0)));
    EXPECT_DOUBLE_EQ(k[157], 1 + std::exp(-59.5 * 59.5 / (2 * 3600.0)));
    curve.BuildCandidate(7, 1, false, k); // centre 162.5, plateau above
    EXPECT_EQ(k[163], 2.0);
    EXPECT_DOUBLE_EQ(k[100], 1 + std::exp(-62.5 * 62.5 / (2 * 4900.0)));
}

TEST_F(LCELightCurveTest, GainsApplyAroundOneWithinTheLimit) {
    Curve k = Peak(3, 2.0);
    k[4] = 0.5;
    // Factor 2 becomes 1 + 10 x 1 = 11 and is cut to 6. Factor 0.5 would become 1 - 5 = -4 and is
    // raised to 1.
    CLCELightCurve::ApplyGain(k, 10, 6);
    EXPECT_EQ(k[3], 6.0);
    EXPECT_EQ(k[4], 1.0) << "below 1 becomes 1";
    EXPECT_EQ(k[5], 1.0);
    Curve free = Peak(3, 2.0);
    CLCELightCurve::ApplyGain(free, 10, 0.5);
    EXPECT_EQ(free[3], 11.0) << "a limit below 1 limits nothing";
}

TEST_F(LCELightCurveTest, ATuningFileIsHonouredOnlyWhenNamedAndSafe) {
    TempFolder folder;
    const auto write = [&](const std::string& name, mode_t mode) {
        const std::string path = folder.File(name);
        std::ofstream(path) << "[LCE]\nMaxBrighteningFac=4\nFTGBrightenOffsetDelta=10\n"
                               "MOGNumCurves=1\nMOGDarkenSigma=999\nMaxDarkeningFac=0\n";
        ::chmod(path.c_str(), mode);
        return path;
    };
    {
        // The block limits how long the variable stays set, so each case below starts without the
        // previous file.
        const ScopedEnv env(kDeveloperTuningVariable, write("own.ini", 0600));
        CLCELightCurve curve;
        // Values are judged one by one: the valid entries take effect, while a rejected one keeps
        // its built-in value without discarding the rest of the file.
        EXPECT_EQ(curve.MaxBrighteningFac, 4);
        EXPECT_EQ(curve.FTGBrightenOffsetDelta, 10);
        EXPECT_EQ(curve.MOGNumCurves, 15) << "one candidate would divide by zero";
        EXPECT_EQ(curve.MOGDarkenSigma, 70) << "out of range";
        EXPECT_EQ(curve.MaxDarkeningFac, 3) << "out of range";
        // The tuned offset reaches the calculation: the span is now 255 + 10 = 265, which puts the
        // last centre at -10 instead of -60.
        EXPECT_DOUBLE_EQ(curve.CandidateCentre(14, 1, true), 255 - 265);
    }
    {
        // Mode 0666 lets other users write the file, so it is ignored as a whole, including the
        // value 4 that was accepted above.
        const ScopedEnv env(kDeveloperTuningVariable, write("shared.ini", 0666));
        CLCELightCurve curve;
        EXPECT_EQ(curve.MaxBrighteningFac, 6) << "others may write it";
    }
    // The file exists with acceptable permissions, but with no variable pointing to it the
    // built-in values remain.
    write("unnamed.ini", 0600);
    CLCELightCurve curve;
    EXPECT_EQ(curve.MaxBrighteningFac, 6) << "no variable names it";
}

} // namespace
