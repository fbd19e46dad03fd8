/*
 * Checks how colour adjustments become lookup tables, from the hue band curve up to the finished
 * grids. Most processor tests fill a parameter object, call Prepare, expect 1 back and then
 * compare table nodes with a rule such as "grey" or "unchanged", or with the nodes of a second
 * processor. Nodes are read straight from the samples, and some tests also go through
 * EvaluateColorLut, so the memory layout and the evaluation check each other. Slider and
 * black-and-white modes fill the tables; curves mode leaves the RGB table empty and is checked
 * through the processor's fields instead. The last tests cover the table type alone and the
 * comparison and cloning of parameters.
 */
#include "develop/AdvancedColorProcessor.h"

#include "develop/ToneRangeWeights.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Nodes along each colour axis, so an RGB table has 8 * 8 * 8 = 512. Node computes its offsets
// from this number, so it must match the grid that Prepare allocates.
constexpr int kNodes = 8;

// The 16-bit input that lands on node k of n.
std::uint16_t GridInput(int k, int n) {
    // Eight nodes lie 65535 / 7 = 9362.14 apart: node 1 is 9362 and node 7 is 65535. With three
    // nodes the middle one is 32767.5, which lround takes up to 32768. n must be at least 2, as n
    // - 1 is the divisor.
    return std::uint16_t(std::lround(k * 65535.0 / (n - 1)));
}

// Reads one node straight from the samples, the last index moving fastest. Node (1, 2, 3) is
// number (1 * 8 + 2) * 8 + 3 = 83, so its samples start at 249. An amount of 0 or more selects a
// block of 512 nodes in the amount table, where the amount is the slowest axis; the default -1 is
// for the RGB table, which has no such axis. Nothing checks the range.
std::array<std::uint16_t, 3> Node(const ColorLut& lut, int i, int j, int k, int amount = -1) {
    std::size_t index = (std::size_t(i) * kNodes + j) * kNodes + k;
    if (amount >= 0)
        index += std::size_t(amount) * kNodes * kNodes * kNodes;
    const std::uint16_t* s = lut.Samples() + index * 3;
    return {s[0], s[1], s[2]};
}

// A single band falls off towards its borders, as the next test shows, but between equal
// neighbours the curve must not dip there.
TEST(BuildHueBandCurveTest, EqualBandsGiveAFlatCurve) {
    for (float a : {0.0f, 0.4f, -0.7f}) {
        const float bands[8] = {a, a, a, a, a, a, a, a};
        float curve[256];
        BuildHueBandCurve(bands, curve);
        for (int j = 0; j < 256; ++j)
            ASSERT_FLOAT_EQ(curve[j], a) << j;
    }
}

TEST(BuildHueBandCurveTest, ABandHoldsItsPlateauAndFallsOffTowardsItsNeighbours) {
    // The curve has 256 bins over 360 degrees, 1.40625 degrees each: hue 100 goes to bin 71, and
    // hue 132 to bin 94, which is 132.2 degrees and still on the plateau.
    const auto bin = [](float hue) { return int(std::lround(hue / 1.40625f)); };
    // The falloff depends on the distance from the plateau's edge in degrees. Bin 57 lies 9.84
    // degrees below 90, which gives about 0.62; bin 102 lies 10.44 above 133, which gives about
    // 0.58.
    const auto falloff = [](float delta) { return std::exp(-0.005f * delta * delta); };
    float bands[8] = {};
    bands[3] = 1.0f; // 80 .. 143 degrees, plateau 90 .. 133
    float curve[256];
    BuildHueBandCurve(bands, curve);
    const struct {
        int bin;
        float expected;
    } cases[] = {
        {bin(100.0f), 1.0f},
        {bin(132.0f), 1.0f},
        {57, falloff(90.0f - 57 * 1.40625f)},    // 80.2 degrees, at the boundary 80
        {102, falloff(102 * 1.40625f - 133.0f)}, // 143.4 degrees, at the boundary 143
        {bin(250.0f), 0.0f},                     // between two bands that are both 0
        {bin(45.0f), 0.0f},                      // boundary 47 joins bands 1 and 2, both 0
    };
    for (const auto& c : cases)
        EXPECT_NEAR(curve[c.bin], c.expected, 1e-6f) << "bin " << c.bin;

    float wrap[8] = {};
    wrap[0] = -1.0f; // 327 .. 360 and 0 .. 47 degrees wrap round
    // Reuses the same array: the bin at 100 degrees held 1 from the first curve and must be back
    // at 0, so the function has to write bins without influence too.
    BuildHueBandCurve(wrap, curve);
    EXPECT_NEAR(curve[250], -1.0f, 1e-6f);         // 351.6 degrees: on the plateau
    EXPECT_NEAR(curve[0], -falloff(10.0f), 1e-6f); // 0 degrees: 10 from the plateau
    EXPECT_NEAR(curve[bin(100.0f)], 0.0f, 1e-6f);
}

// Parameters with just the mode set. As the tests below use them, 1 is the slider mode, 2 is black
// and white and 0 is the curves mode.
CAdvancedColorProcessorParams Sliders(int mode = 1) {
    CAdvancedColorProcessorParams params;
    params.mode = mode;
    return params;
}

TEST(AdvancedColorProcessorTest, ZeroSlidersReproduceEveryNodeWithinTheModelsRoundTrip) {
    CAdvancedColorProcessor processor;
    // The last argument asks for the amount table as well; with 0 there only the RGB table is
    // made.
    ASSERT_EQ(processor.Prepare(Sliders(), 1, 0, 1), 1);
    ASSERT_TRUE(processor.rgbTable);
    ASSERT_TRUE(processor.amountTable);
    // Largest error of a single channel in 16-bit units. One 8-bit level is 257 such units, so the
    // limit of 64 is just under a quarter of it.
    int worst = 0;
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j)
            for (int k = 0; k < kNodes; ++k) {
                const auto node = Node(*processor.rgbTable, i, j, k);
                const int expected[3] = {GridInput(i, kNodes), GridInput(j, kNodes),
                                         GridInput(k, kNodes)};
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(node[std::size_t(c)] - expected[c]));
                // Amount 0 of the amount table is the same node; amount -100 takes all colour.
                EXPECT_EQ(Node(*processor.amountTable, i, j, k, 1), node);
                // Node 0 on the amount axis is the far negative end. Its three channels must be
                // exactly equal; how bright the grey is does not matter here.
                const auto grey = Node(*processor.amountTable, i, j, k, 0);
                EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2]) << i << j << k;
            }
    // The float node formula and the model's round trip keep every node within a quarter of an
    // 8-bit level; most land within a few units.
    EXPECT_LT(worst, 64);
}

TEST(AdvancedColorProcessorTest, BlackAndWhiteWithoutTintMakesEveryNodeGrey) {
    CAdvancedColorProcessor processor;
    CAdvancedColorProcessorParams params = Sliders(2);
    // The bands get different values on purpose: with equal ones the hue would make no difference
    // and the count below could stay at 0.
    params.brightnessSliders = {0.3f, -0.2f, 0.1f, 0.5f, -0.4f, 0.0f, 0.2f, -0.1f};
    // A tint hue alone must not colour anything while the tint amount is still 0.
    params.tintHue = 40.0f;
    ASSERT_EQ(processor.Prepare(params, 0, 0, 1), 1);
    int distinctGreys = 0;
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j)
            for (int k = 0; k < kNodes; ++k) {
                const auto node = Node(*processor.rgbTable, i, j, k);
                ASSERT_TRUE(node[0] == node[1] && node[1] == node[2]) << i << j << k;
                // Compares the node with its mirror, red and blue exchanged. Both have the same
                // largest and smallest channel and differ in hue, so a different grey must come
                // from the hue bands. Nodes with i equal to k are their own mirror and add
                // nothing.
                distinctGreys += node[1] != Node(*processor.rgbTable, k, j, i)[1];
                for (int a = 0; a < 3; ++a) {
                    const auto withAmount = Node(*processor.amountTable, i, j, k, a);
                    ASSERT_TRUE(withAmount[0] == withAmount[1] && withAmount[1] == withAmount[2]);
                }
            }
    // The band brightness makes the greys depend on the hue, not only on the lightness.
    EXPECT_GT(distinctGreys, 0);

    params.tintAmount = 0.5f;
    // The same processor is prepared again with half the tint, and a clearly red node must now
    // have unequal channels.
    ASSERT_EQ(processor.Prepare(params, 0, 0, 0), 1);
    const auto tinted = Node(*processor.rgbTable, 7, 2, 2);
    EXPECT_FALSE(tinted[0] == tinted[1] && tinted[1] == tinted[2]);
}

TEST(AdvancedColorProcessorTest, SlidersAndSaturationChangeTheNodesTheyShouldChange) {
    CAdvancedColorProcessor plain, more, less;
    ASSERT_EQ(plain.Prepare(Sliders(), 1, 0, 0), 1);
    CAdvancedColorProcessorParams params = Sliders();
    params.saturation = 0.5f;
    ASSERT_EQ(more.Prepare(params, 1, 0, 0), 1);
    params.saturation = -1.0f;
    ASSERT_EQ(less.Prepare(params, 1, 0, 0), 1);
    // Largest minus smallest channel, a simple measure of colourfulness that is 0 exactly for
    // grey.
    const auto spread = [](const std::array<std::uint16_t, 3>& n) {
        return std::max({n[0], n[1], n[2]}) - std::min({n[0], n[1], n[2]});
    };
    // One node dominated by red, one by green and one by blue, so that a fault in a single channel
    // or hue sector shows.
    for (const auto& [i, j, k] : {std::array{6, 2, 1}, std::array{1, 5, 2}, std::array{2, 3, 6}}) {
        EXPECT_GT(spread(Node(*more.rgbTable, i, j, k)), spread(Node(*plain.rgbTable, i, j, k)));
        EXPECT_EQ(spread(Node(*less.rgbTable, i, j, k)), 0);
    }
    // Greys carry (next to) no saturation to change.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Node(*more.rgbTable, 4, 4, 4)[std::size_t(c)],
                    Node(*plain.rgbTable, 4, 4, 4)[std::size_t(c)], 2);
}

TEST(AdvancedColorProcessorTest, UnsetModePreparesAsSlidersAndShortSliderVectorsArePadded) {
    CAdvancedColorProcessorParams full = Sliders();
    full.hueSliders = {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    full.saturationSliders = {0.0f, 0.3f, -0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The copy differs only in what Prepare has to fill in: the missing tail of each slider vector
    // counts as 0, so {0.2} must act like 0.2 followed by seven zeros. The mode -1 must act like
    // 1.
    CAdvancedColorProcessorParams shortened = full;
    shortened.mode = -1;
    shortened.hueSliders = {0.2f};
    shortened.saturationSliders = {0.0f, 0.3f, -0.2f};
    shortened.brightnessSliders.clear();
    CAdvancedColorProcessor a, b;
    ASSERT_EQ(a.Prepare(full, 0, 0, 0), 1);
    ASSERT_EQ(b.Prepare(shortened, 0, 0, 0), 1);
    // The unset mode is kept as given in the processor and not replaced by the mode it acts as.
    EXPECT_EQ(b.mode, -1);
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j)
            for (int k = 0; k < kNodes; ++k)
                ASSERT_EQ(Node(*a.rgbTable, i, j, k), Node(*b.rgbTable, i, j, k));
    EXPECT_FALSE(b.amountTable) << "asked for only with the amount-table flag";
}

TEST(AdvancedColorProcessorTest, BothTablesReadBackThroughTheLibraryAtAndBetweenGridPoints) {
    CAdvancedColorProcessor processor;
    CAdvancedColorProcessorParams params = Sliders();
    params.hueSliders = {0.3f, -0.2f, 0.4f, 0.0f, 0.1f, -0.3f, 0.2f, 0.0f};
    params.vibrance = 0.4f;
    ASSERT_EQ(processor.Prepare(params, 1, 0, 1), 1);
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j)
            for (int k = 0; k < kNodes; ++k) {
                const std::uint16_t in[3] = {GridInput(i, kNodes), GridInput(j, kNodes),
                                             GridInput(k, kNodes)};
                std::uint16_t out[3];
                // At a grid point there is nothing to interpolate, so the result must be the node
                // itself; the tolerance of 4 units leaves room for rounding.
                EvaluateColorLut(*processor.rgbTable, in, out);
                const auto node = Node(*processor.rgbTable, i, j, k);
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(out[c], node[std::size_t(c)], 4) << i << j << k;
                for (int a = 0; a < 3; ++a) {
                    // The amount goes in as the first input, before red, green and blue, which
                    // matches its place as the slowest axis in Node.
                    const std::uint16_t in4[4] = {GridInput(a, 3), in[0], in[1], in[2]};
                    EvaluateColorLut(*processor.amountTable, in4, out);
                    const auto n4 = Node(*processor.amountTable, i, j, k, a);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(out[c], n4[std::size_t(c)], 4)
                            << i << j << k << " amount " << a;
                }
            }
    // Half way along an edge of the grid the interpolation is the mean of the edge's nodes.
    for (int i = 0; i + 1 < kNodes; ++i) {
        // The sum is computed as int, so two large inputs do not overflow 16 bits: 56173 + 65535 =
        // 121708, halved to 60854.
        const std::uint16_t in[3] = {
            std::uint16_t((GridInput(i, kNodes) + GridInput(i + 1, kNodes)) / 2),
            GridInput(5, kNodes), GridInput(2, kNodes)};
        std::uint16_t out[3];
        EvaluateColorLut(*processor.rgbTable, in, out);
        const auto low = Node(*processor.rgbTable, i, 5, 2);
        const auto high = Node(*processor.rgbTable, i + 1, 5, 2);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], (low[std::size_t(c)] + high[std::size_t(c)]) / 2.0, 4) << i;
        // 16384 is half of 32768, the position of the middle amount node, so this point lies half
        // way between amount nodes 0 and 1.
        const std::uint16_t in4[4] = {16384, GridInput(i, kNodes), GridInput(5, kNodes),
                                      GridInput(2, kNodes)};
        EvaluateColorLut(*processor.amountTable, in4, out);
        const auto minus = Node(*processor.amountTable, i, 5, 2, 0);
        const auto zero = Node(*processor.amountTable, i, 5, 2, 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], (minus[std::size_t(c)] + zero[std::size_t(c)]) / 2.0, 4) << i;
    }
}

TEST(AdvancedColorProcessorTest, ANewPreparationRewritesTheTablesTheLibraryEvaluates) {
    CAdvancedColorProcessor processor;
    ASSERT_EQ(processor.Prepare(Sliders(), 1, 0, 0), 1);
    // This plain pointer is used again after the second Prepare, which works only because the
    // processor refills the table it has and does not allocate another.
    const ColorLut* table = processor.rgbTable.get();
    const std::uint16_t in[3] = {GridInput(6, kNodes), GridInput(2, kNodes), GridInput(1, kNodes)};
    std::uint16_t before[3], after[3];
    EvaluateColorLut(*table, in, before);
    CAdvancedColorProcessorParams params = Sliders();
    params.saturation = -1.0f;
    ASSERT_EQ(processor.Prepare(params, 1, 0, 0), 1);
    EXPECT_EQ(processor.rgbTable.get(), table) << "tables are kept between preparations";
    // Must see the new samples: a table whose samples were rewritten but whose evaluation still
    // used the old state would return the values of before.
    EvaluateColorLut(*table, in, after);
    EXPECT_NE(before[0], after[0]);
    EXPECT_TRUE(after[0] == after[1] && after[1] == after[2]);
}

TEST(AdvancedColorProcessorTest, CurvesModeCopiesTheCurvesAndPicksTheVibranceWeights) {
    CAdvancedColorProcessor processor;
    CAdvancedColorProcessorParams params = Sliders(0);
    params.saturation = 0.234f;
    ASSERT_EQ(processor.Prepare(params, 1, 0, 1), 1);
    // An untouched set of curves counts as unused; further down a single entry of -12 is enough to
    // set this to 1.
    EXPECT_EQ(processor.curvesUsed, 0);
    // The fraction is kept as a whole percentage: 0.234 becomes 23.
    EXPECT_EQ(processor.saturationPercent, 23);
    // The second argument of Prepare selects the depth: 1 gives a maximum of 65535 here, 0 gives
    // 255 below, along with a vibrance table of 256 entries.
    EXPECT_EQ(processor.maximum, 65535);
    EXPECT_EQ(processor.vibranceTableSize, 0) << "no vibrance, no vibrance tables";
    EXPECT_FALSE(processor.rgbTable);

    params.brightnessCurve[200] = -12;
    params.vibrance = 0.3f;
    ASSERT_EQ(processor.Prepare(params, 0, 0, 0), 1);
    EXPECT_EQ(processor.curvesUsed, 1);
    EXPECT_EQ(processor.brightnessCurve[200], -12);
    EXPECT_EQ(processor.maximum, 255);
    EXPECT_EQ(processor.vibranceTableSize, 256);
    EXPECT_EQ(processor.vibranceTableSizeF, 256.0f);
    // The weights are a pointer into the processor's own vibrance curves, not a copy, so they are
    // valid only as long as those are. Positive vibrance selects Midtones, negative vibrance
    // MidtonesThird.
    EXPECT_EQ(processor.vibranceWeights, processor.vibranceCurves->Midtones.data());
    params.vibrance = -0.3f;
    ASSERT_EQ(processor.Prepare(params, 0, 0, 0), 1);
    EXPECT_EQ(processor.vibranceWeights, processor.vibranceCurves->MidtonesThird.data());
}

TEST(ColorLutTest, NodesAreLaidOutWithTheLastInputFastestForUnequalNodeCounts) {
    // Four different counts, because with equal ones a mix-up of two axes' strides could go
    // unnoticed. The strides are 40, 10, 2 and 1, so node (1, 2, 3, 1) is number 67 of 120.
    const int nodes[4] = {3, 4, 5, 2};
    const ColorLutPtr lut(AllocateColorLutEx(4, nodes, 2, 0));
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->NodeCount(), 120u);
    std::size_t index = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 5; ++c)
                for (int d = 0; d < 2; ++d, ++index) {
                    // A separate step for each axis shows which one was read wrongly: node (1, 2,
                    // 3, 1) holds 20000 + 6000 + 1500 + 50 = 27550. The largest value is 51050, so
                    // nothing wraps. The second output falls with the running index, 58835 at the
                    // same node.
                    lut->Samples()[index * 2] =
                        std::uint16_t(a * 20000 + b * 3000 + c * 500 + d * 50);
                    lut->Samples()[index * 2 + 1] = std::uint16_t(65535 - index * 100);
                }
    // Comes after the samples are written by hand and before the first evaluation.
    ASSERT_EQ(RefreshColorLut(*lut), 1);
    index = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 5; ++c)
                for (int d = 0; d < 2; ++d, ++index) {
                    const std::uint16_t in[4] = {GridInput(a, 3), GridInput(b, 4), GridInput(c, 5),
                                                 GridInput(d, 2)};
                    std::uint16_t out[2];
                    EvaluateColorLut(*lut, in, out);
                    ASSERT_NEAR(out[0], a * 20000 + b * 3000 + c * 500 + d * 50, 2);
                    ASSERT_NEAR(out[1], 65535 - int(index) * 100, 2);
                }
    EXPECT_FALSE(ColorLutPtr(AllocateColorLut(1, 3, 3, 0))) << "a grid needs two nodes";
    // A table without inputs is refused as well. Both results go straight into the owning pointer,
    // so an unexpected success is not leaked.
    EXPECT_FALSE(ColorLutPtr(AllocateColorLut(8, 0, 3, 0)));
    const ColorLutPtr floats(AllocateColorLut(8, 3, 3, kColorLutFloat));
    EXPECT_TRUE(floats);
}

TEST(AdvancedColorProcessorParamsTest, EqualsComparesEveryFieldAndCloneCopiesThem) {
    const CAdvancedColorProcessorParams base;
    // Each entry changes one field, so a comparison that leaves that field out fails under its
    // name. A field added to the parameters needs an entry here.
    const struct {
        const char* what;
        void (*change)(CAdvancedColorProcessorParams&);
    } changes[] = {
        {"mode", [](CAdvancedColorProcessorParams& p) { p.mode = 2; }},
        {"saturation", [](CAdvancedColorProcessorParams& p) { p.saturation = 0.1f; }},
        {"vibrance", [](CAdvancedColorProcessorParams& p) { p.vibrance = 0.1f; }},
        {"hue curve", [](CAdvancedColorProcessorParams& p) { p.hueCurve[9] = 1; }},
        {"saturation curve",
         [](CAdvancedColorProcessorParams& p) { p.saturationCurve.pop_back(); }},
        {"brightness curve", [](CAdvancedColorProcessorParams& p) { p.brightnessCurve[0] = -1; }},
        {"hue sliders", [](CAdvancedColorProcessorParams& p) { p.hueSliders[7] = 0.5f; }},
        {"saturation sliders",
         [](CAdvancedColorProcessorParams& p) { p.saturationSliders.clear(); }},
        {"brightness sliders",
         [](CAdvancedColorProcessorParams& p) { p.brightnessSliders[1] = 1; }},
        {"tint amount", [](CAdvancedColorProcessorParams& p) { p.tintAmount = 0.2f; }},
        {"tint hue", [](CAdvancedColorProcessorParams& p) { p.tintHue = 10.0f; }},
        {"a base field", [](CAdvancedColorProcessorParams& p) { p.allowBanding = 0; }},
    };
    for (const auto& c : changes) {
        CAdvancedColorProcessorParams changed;
        c.change(changed);
        // Asked in both directions, because some changes shorten a vector: a comparison that walks
        // only the shorter side would find the two equal.
        EXPECT_FALSE(base.Equals(changed)) << c.what;
        EXPECT_FALSE(changed.Equals(base)) << c.what;
        EXPECT_TRUE(changed.Clone()->Equals(changed)) << c.what;
    }
    EXPECT_TRUE(base.Equals(CAdvancedColorProcessorParams()));
}

} // namespace
