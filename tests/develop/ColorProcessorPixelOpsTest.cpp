/*
 * Checks how a colour processor changes single pixels, against expected values computed in the
 * tests. Curves builds a processor through Prepare with one constant for every hue, while
 * LinearTables bypasses Prepare and writes the fields and lookup tables itself. The results are
 * compared with a plain luma formula, with saturations measured by RGBToHSL16, or with known table
 * contents. The processor changes its three channel arguments in place, so the tests hand it
 * copies or fresh pixels.
 */
#include "develop/AdvancedColorProcessor.h"
#include "imaging/ColorSpace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Pixel = std::array<int, 3>;

// A curves-mode processor for 16-bit (or 8-bit) values with the given per-hue tables.
using Processor = std::unique_ptr<CAdvancedColorProcessor>;

Processor Curves(int is16 = 1, int hueShift = 0, int saturationAdd = 0, int brightnessAdd = 0,
                 float vibrance = 0.0f) {
    CAdvancedColorProcessorParams params;
    params.mode = 0;
    params.vibrance = vibrance;
    // Each table holds one value in all 256 entries, so a test need not know which entry a pixel's
    // hue selects.
    params.hueCurve.assign(256, hueShift);
    params.saturationCurve.assign(256, saturationAdd);
    params.brightnessCurve.assign(256, brightnessAdd);
    auto processor = std::make_unique<CAdvancedColorProcessor>();
    // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and cannot stand
    // in a function that returns one.
    EXPECT_EQ(processor->Prepare(params, is16, 0, 0), 1);
    return processor;
}

Pixel Hsl(const Processor& processor, Pixel p, int amount) {
    processor->ApplyHslAdjustment(p[0], p[1], p[2], amount);
    return p;
}

// The weights add up to 256, so the shift by 8 divides by their total and a grey pixel keeps its
// value. For {40000, 20000, 10000} the sum is 6490000, which gives 25351 once the fraction is
// dropped.
int Luma(const Pixel& p) {
    return (156 * p[1] + 79 * p[0] + 21 * p[2]) >> 8;
}

// A table-mode processor whose tables are linear in their inputs, so that interpolation gives
// them back exactly: the colour table inverts each channel, the amount table answers its
// amount input on every channel.
Processor LinearTables(int is16, bool withAmountTable) {
    auto owned = std::make_unique<CAdvancedColorProcessor>();
    CAdvancedColorProcessor& processor = *owned;
    processor.mode = 1;
    processor.is16 = is16;
    processor.maximum = is16 ? 65535 : 255;
    processor.rgbTable.reset(AllocateColorLut(2, 3, 3, 0));
    std::uint16_t* rgb = processor.rgbTable->Samples();
    // Bit 2 - c of the node number is the node's position on axis c, so the first channel varies
    // slowest. Node 6 is binary 110 and gets 0, 0, 65535, the inverse of its corner.
    for (int n = 0; n < 8; ++n)
        for (int c = 0; c < 3; ++c)
            rgb[n * 3 + c] = (n >> (2 - c)) & 1 ? 0 : 65535;
    EXPECT_EQ(RefreshColorLut(*processor.rgbTable), 1);
    if (withAmountTable) {
        // The amount is the slowest axis, with three nodes against two for each channel. One
        // amount step spans 8 nodes of 3 samples, the stride of 24 used below.
        const int nodes[4] = {3, 2, 2, 2};
        processor.amountTable.reset(AllocateColorLutEx(4, nodes, 3, 0));
        std::uint16_t* s = processor.amountTable->Samples();
        for (int a = 0; a < 3; ++a)
            for (int n = 0; n < 8 * 3; ++n)
                s[a * 24 + n] = std::uint16_t(a == 0 ? 0 : a == 1 ? 32768 : 65535);
        EXPECT_EQ(RefreshColorLut(*processor.amountTable), 1);
        processor.amountTableFlag = 1;
    }
    return owned;
}

TEST(ColorProcessorPixelOpsTest, AGreyPixelPassesTheHslAdjustmentUnchanged) {
    // Every curve and the vibrance are set, so any of them acting on a pixel without saturation
    // would show as a change.
    const Processor tables = Curves(1, 40, -30, 20, 0.8f);
    for (int v : {0, 1, 30000, 65535})
        for (int amount : {-100, 0, 64, 500})
            EXPECT_EQ(Hsl(tables, {v, v, v}, amount), (Pixel{v, v, v})) << v << " " << amount;
    const Processor eight = Curves(0, 40, -30, 20, 0.8f);
    EXPECT_EQ(Hsl(eight, {77, 77, 77}, -100), (Pixel{77, 77, 77}));
}

TEST(ColorProcessorPixelOpsTest, FullDesaturationGivesTheWeightedLumaOnEveryChannel) {
    const Pixel cases[] = {{40000, 20000, 10000}, {1000, 65535, 300}, {5, 6, 60000}};
    const Processor processor = Curves();
    for (const Pixel& p : cases) {
        const int y = Luma(p);
        EXPECT_EQ(Hsl(processor, p, -100), (Pixel{y, y, y}));
    }
    const Processor eight = Curves(0);
    const Pixel p8{200, 100, 20};
    const int y8 = Luma(p8);
    EXPECT_EQ(Hsl(eight, p8, -100), (Pixel{y8, y8, y8}));
    // Values out of range are clamped before anything else.
    EXPECT_EQ(Hsl(processor, {70000, -5, 0}, -100), Hsl(processor, {65535, 0, 0}, -100));
}

TEST(ColorProcessorPixelOpsTest, HalfDesaturationMixesTowardTheLumaOfTheRemainingWeights) {
    const Pixel p{40000, 20000, 10000};
    // w = 0.5: weights round(39.5), round(78), round(10.5).
    const int y = (78 * p[1] + 40 * p[0] + 11 * p[2]) >> 8;
    // Half of each channel stays and the reduced luma is added. Here y is 3270000 >> 8 = 12773,
    // giving {32773, 22773, 17773}. The rounded weights total 129, not 128, and the exact
    // comparison depends on that.
    const Pixel expected{20000 + y, 10000 + y, 5000 + y};
    EXPECT_EQ(Hsl(Curves(), p, -50), expected);
}

TEST(ColorProcessorPixelOpsTest, AmountSixtyFourDoublesTheSaturationUpToOne) {
    const Processor processor = Curves();
    // Saturations 0.164 and 0.846.
    for (const Pixel& in : {Pixel{40000, 30000, 30000}, Pixel{60000, 5000, 5000}}) {
        float h0, s0, l0, h1, s1, l1;
        RGBToHSL16(in[0], in[1], in[2], h0, s0, l0);
        const Pixel out = Hsl(processor, in, 64);
        RGBToHSL16(out[0], out[1], out[2], h1, s1, l1);
        // The doubled saturation is capped: 0.164 becomes 0.327, while 0.846 would become 1.69 and
        // stops at 1. Hue and lightness must stay put, apart from rounding to whole channel
        // values.
        EXPECT_NEAR(s1, std::min(1.0f, 2.0f * s0), 2e-4f);
        EXPECT_NEAR(h1, h0, 1e-4f);
        EXPECT_NEAR(l1, l0, 2e-5f);
    }
}

TEST(ColorProcessorPixelOpsTest, TheHueShiftWrapsRoundAndTheSaturationAddJoinsTheAmount) {
    // Shift 64 is a quarter turn back: red (hue 0) wraps to violet (0.75).
    const Pixel violet = Hsl(Curves(1, 64), {65535, 0, 0}, 0);
    EXPECT_NEAR(violet[0], 32768, 1);
    EXPECT_EQ(violet[1], 0);
    EXPECT_EQ(violet[2], 65535);
    // A saturation add of -40 and an amount of -60 desaturate fully.
    const Pixel p{40000, 20000, 10000};
    const int y = Luma(p);
    EXPECT_EQ(Hsl(Curves(1, 0, -40), p, -60), (Pixel{y, y, y}));
}

TEST(ColorProcessorPixelOpsTest, TheBrightnessChangeIsScaledByLightnessAndSaturation) {
    // l = 0.4578, s = 1/3: d = round(10 x 256 x 2 x (1 - 0.2 x 4.8^(1.04 - 2.6 l)) x s) = 1437.
    const Pixel out = Hsl(Curves(1, 0, 0, 10), {40000, 20000, 20000}, 0);
    EXPECT_NEAR(out[0], 41437, 1);
    EXPECT_NEAR(out[1], 21437, 1);
    EXPECT_NEAR(out[2], 21437, 1);
    // Clamped at the top.
    const Pixel bright = Hsl(Curves(1, 0, 0, 100), {65535, 40000, 40000}, 0);
    EXPECT_EQ(bright[0], 65535);
}

TEST(ColorProcessorPixelOpsTest, VibranceRaisesLowSaturationByItsHueWeight) {
    const Processor processor = Curves(1, 0, 0, 0, 0.5f);
    ASSERT_NE(processor->vibranceWeights, nullptr);
    const Pixel p{30000, 34000, 30000};
    float h, s, l;
    RGBToHSL16(p[0], p[1], p[2], h, s, l);
    // The weight is looked up by hue, scaled to 0..255; this green has hue 1/3 and reads entry 85.
    const float v = 0.5f * processor->vibranceWeights[std::lround(h * 255.0f)];
    // A zero weight would make the expected saturation equal to the input's, and the comparison
    // below would prove nothing.
    ASSERT_GT(v, 0.0f);
    const Pixel out = Hsl(processor, p, 0);
    float h1, s1, l1;
    RGBToHSL16(out[0], out[1], out[2], h1, s1, l1);
    EXPECT_NEAR(s1, s * ((1.0f - s) * v * 2.0f + 1.0f), 2e-4f);

    const Processor less = Curves(1, 0, 0, 0, -0.5f);
    const Pixel lower = Hsl(less, p, 0);
    RGBToHSL16(lower[0], lower[1], lower[2], h1, s1, l1);
    EXPECT_LT(s1, s);
}

TEST(ColorProcessorPixelOpsTest, TheColorTableMapsSixteenAndEightBitValues) {
    const Processor sixteen = LinearTables(1, false);
    Pixel p{1000, 30000, 70000};
    sixteen->ApplyColorTable(p[0], p[1], p[2]);
    EXPECT_EQ(p, (Pixel{64535, 35535, 0}));
    const Processor eight = LinearTables(0, false);
    Pixel q{10, 255, -4};
    eight->ApplyColorTable(q[0], q[1], q[2]);
    EXPECT_EQ(q, (Pixel{245, 0, 255}));
}

TEST(ColorProcessorPixelOpsTest, TheAmountTableHoldsItsAmountWithinItsRange) {
    const Processor processor = LinearTables(1, true);
    const auto apply = [&](int amount) {
        Pixel p{1000, 2000, 3000};
        processor->ApplyColorTableWithAmount(p[0], p[1], p[2], amount);
        return p;
    };
    EXPECT_EQ(apply(0), (Pixel{64535, 63535, 62535})); // the colour table
    EXPECT_EQ(apply(150), apply(100));
    EXPECT_EQ(apply(100), (Pixel{65535, 65535, 65535}));
    EXPECT_EQ(apply(-150), apply(-100));
    EXPECT_EQ(apply(-100), (Pixel{0, 0, 0}));
    // Halfway between the middle node, 32768, and the top node, 65535, lies 49151.5, hence the
    // tolerance of 1.
    EXPECT_NEAR(apply(50)[0], 49151, 1);

    const Processor eight = LinearTables(0, true);
    Pixel q{10, 20, 30};
    eight->ApplyColorTableWithAmount(q[0], q[1], q[2], 100);
    EXPECT_EQ(q, (Pixel{255, 255, 255}));
}

TEST(ColorProcessorPixelOpsTest, WithoutTheAmountTableANonZeroAmountLeavesThePixel) {
    const Processor processor = LinearTables(1, false);
    // The colour table here would invert the pixel, so an unchanged result shows that a non-zero
    // amount does not fall back to it.
    for (int amount : {-150, -1, 1, 100}) {
        Pixel p{1000, 2000, 3000};
        processor->ApplyColorTableWithAmount(p[0], p[1], p[2], amount);
        EXPECT_EQ(p, (Pixel{1000, 2000, 3000})) << amount;
    }
}

} // namespace
