/*
 * Tests a white balance filter from its slider values down to single pixels. TemperatureKelvin and
 * TintColor map the sliders to a black-body temperature and a tint colour, ComputeMultipliers
 * joins both colours into one factor per channel, and Apply divides pixels by these factors,
 * weighted by strength and brightness. The pixel test repeats that arithmetic in float through
 * Reference and compares exactly, so the order of operations and the truncation matter. Images
 * come from a global factory that the fixture creates and destroys around each test.
 */
#include "imaging/WhiteBalanceTintTemp.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// The factory has to exist before Random is called. Image pointers held as locals of a test body
// are released before TearDown destroys the factory.
class WhiteBalanceTest : public ::testing::Test {
protected:
    void SetUp() override { CreateDIBFactory(); }
    void TearDown() override { DestroyDIBFactory(); }
    CDIBPtr Random(int w, int h, int bits, unsigned seed) {
        CDIBPtr p = GetDIBFactory()->GetDIB(w, h, bits, 0, nullptr, nullptr, FALSE, 0);
        // A fixed seed makes mt19937 repeat the same bytes, so a failing pixel can be reproduced.
        // The loop fills only the w * bits / 8 pixel bytes of a row, not any padding.
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y) {
            BYTE* row = p->GetRow(y);
            for (int i = 0; i < w * bits / 8; ++i)
                row[i] = BYTE(rng());
        }
        return p;
    }
};

// The correction of one channel value as the filter is described.
int Reference(int v, float m, float w, int top) {
    // A zero multiplier leaves the value alone instead of dividing by zero. Otherwise w blends
    // from v to v / m: v = 100, m = 1.25, w = 0.5 gives 100 + (80 - 100) * 0.5 = 90. A multiplier
    // above 1 therefore darkens its channel.
    if (m == 0.f)
        return v;
    return std::clamp(int(float(v) + (float(v) / m - float(v)) * w), 0, top);
}

} // namespace

TEST(WhiteBalanceTintTemp, KelvinAndTintColours) {
    EXPECT_EQ(CWhiteBalanceTintTemp::TemperatureKelvin(1.f), 50000);
    EXPECT_EQ(CWhiteBalanceTintTemp::TemperatureKelvin(-1.f), 1920);
    EXPECT_EQ(CWhiteBalanceTintTemp::TemperatureKelvin(0.f), 4990);
    // The slider is not linear: 4990 + 45010 * 0.5^2 = 16242.5, truncated to 16242, where a
    // straight line would give 27495.
    EXPECT_EQ(CWhiteBalanceTintTemp::TemperatureKelvin(0.5f), 16242);
    // These triples are red, green, blue, and a full slider is 100 tint steps: 0.5 takes 50 off
    // red and blue, while 0.004 is less than one step and changes nothing.
    EXPECT_EQ(CWhiteBalanceTintTemp::TintColor(0.5f), (std::array<int, 3>{205, 255, 205}));
    EXPECT_EQ(CWhiteBalanceTintTemp::TintColor(-0.5f), (std::array<int, 3>{230, 205, 255}));
    EXPECT_EQ(CWhiteBalanceTintTemp::TintColor(0.f), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(CWhiteBalanceTintTemp::TintColor(0.004f), (std::array<int, 3>{255, 255, 255}));
    // A warm body is red at its brightest, a hot one blue; the largest channel is 255.
    const auto warm = CWhiteBalanceTintTemp::TemperatureColor(1920);
    const auto hot = CWhiteBalanceTintTemp::TemperatureColor(50000);
    EXPECT_EQ(warm[0], 255);
    EXPECT_LT(warm[2], warm[1]);
    EXPECT_EQ(hot[2], 255);
    EXPECT_LT(hot[0], hot[2]);
    const auto mid = CWhiteBalanceTintTemp::TemperatureColor(5000);
    EXPECT_EQ(*std::max_element(mid.begin(), mid.end()), 255);
    EXPECT_GT(*std::min_element(mid.begin(), mid.end()), 200) << "near the white point";
}

TEST(WhiteBalanceTintTemp, MultipliersFollowTheFormula) {
    // Two zero sliders must give exact ones. The formula below would do so only if the colour at
    // 4990 K had three equal channels.
    EXPECT_EQ(CWhiteBalanceTintTemp::ComputeMultipliers(0.f, 0.f),
              (std::array<float, 3>{1.f, 1.f, 1.f}));
    const struct {
        float temperature, tint;
    } cases[] = {{-1.f, 0.f}, {1.f, 0.f}, {0.3f, 0.5f}, {-0.4f, -0.7f}, {0.f, 0.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temperature);
        const auto t = CWhiteBalanceTintTemp::TemperatureColor(
            CWhiteBalanceTintTemp::TemperatureKelvin(c.temperature));
        const auto n = CWhiteBalanceTintTemp::TintColor(c.tint);
        // The weights add up to 1024 and the division truncates. Tint 0.5 gives (205, 255, 205),
        // so ln = 239970 / 1024 = 234 and the tint factor is about 0.876 for red and 1.09 for
        // green. The floor of 1 keeps the divisor from being zero.
        const int lt = std::max(1, (306 * t[0] + 601 * t[1] + 117 * t[2]) / 1024);
        const int ln = std::max(1, (306 * n[0] + 601 * n[1] + 117 * n[2]) / 1024);
        const auto m = CWhiteBalanceTintTemp::ComputeMultipliers(c.temperature, c.tint);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m[i], float(double(t[i]) / lt * double(n[i]) / ln)) << i;
    }
    const auto warm = CWhiteBalanceTintTemp::ComputeMultipliers(-1.f, 0.f);
    EXPECT_GT(warm[0], 1.f);
    EXPECT_LT(warm[2], 1.f);
}

TEST_F(WhiteBalanceTest, PixelsOfBothDepths) {
    for (int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        const CDIBPtr input = Random(13, 7, bits, unsigned(bits));
        BYTE* first = input->GetRow(0);
        if (bits == 32)
            first[0] = first[1] = first[2] = 255; // white
        else
            std::fill(reinterpret_cast<WORD*>(first), reinterpret_cast<WORD*>(first) + 3, 65535);
        CWhiteBalanceTintTemp filter;
        CWhiteBalanceTintTempParams params;
        params.temperature = -0.6f;
        params.tint = 0.3f;
        params.strength = 0.8f;
        CDIBPtr out;
        out = filter.Apply(input, params);
        ASSERT_TRUE(out);
        ASSERT_TRUE(out);
        // The filter keeps a reference to its input after Apply has returned.
        EXPECT_TRUE(filter.currentInput.Holds(input.Get())) << "the input stays referenced";
        const auto m = CWhiteBalanceTintTemp::ComputeMultipliers(params.temperature, params.tint);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                if (bits == 32) {
                    const BYTE* s = input->GetRow(y) + 4 * x;
                    const BYTE* d = out->GetRow(y) + 4 * x;
                    // Pixels of 32 bits are stored blue first, so byte 0 pairs with m[2]; the
                    // 64-bit ones are red first and pair with m[0]. Adding 512 rounds the luma to
                    // nearest.
                    const int luma = ((117 * s[0] + 306 * s[2] + 601 * s[1] + 512) >> 10) & 255;
                    // The eighth power spares highlights: at 90 % luma, 0.9^8 is about 0.43, so
                    // strength 0.8 leaves a weight near 0.46, while at half luma it is still about
                    // 0.80.
                    const float w =
                        (1.f - std::pow(float(luma) * 0.003921569f, 8.f)) * params.strength;
                    EXPECT_EQ(d[0], Reference(s[0], m[2], w, 255));
                    EXPECT_EQ(d[1], Reference(s[1], m[1], w, 255));
                    EXPECT_EQ(d[2], Reference(s[2], m[0], w, 255));
                    EXPECT_EQ(d[3], s[3]);
                } else {
                    const auto* s = reinterpret_cast<const WORD*>(input->GetRow(y)) + 4 * x;
                    const auto* d = reinterpret_cast<const WORD*>(out->GetRow(y)) + 4 * x;
                    const int luma = WORD((306 * s[0] + 601 * s[1] + 117 * s[2] + 512) >> 10);
                    const float w =
                        (1.f - std::pow(float(luma) * 0.000015259022f, 8.f)) * params.strength;
                    EXPECT_EQ(d[0], Reference(s[0], m[0], w, 65535));
                    EXPECT_EQ(d[2], Reference(s[2], m[2], w, 65535));
                    EXPECT_EQ(d[3], s[3]);
                }
            }
        // White never changes.
        EXPECT_EQ(std::memcmp(out->GetRow(0), input->GetRow(0), bits == 32 ? 3 : 6), 0);
    }
}

TEST_F(WhiteBalanceTest, NeutralSettingsAndNoStrengthLeaveTheImage) {
    const CDIBPtr input = Random(9, 5, 32, 1);
    // Two separate ways to change nothing: multipliers of 1 make v / m - v zero, and strength 0
    // makes the weight zero whatever the sliders say. Alpha is compared as well.
    const struct {
        float temperature, tint, strength;
    } cases[] = {{0.f, 0.f, 1.f}, {0.7f, -0.4f, 0.f}};
    for (const auto& c : cases) {
        CWhiteBalanceTintTemp filter;
        CWhiteBalanceTintTempParams params;
        params.temperature = c.temperature, params.tint = c.tint, params.strength = c.strength;
        CDIBPtr out;
        out = filter.Apply(input, params);
        ASSERT_TRUE(out);
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(std::memcmp(out->GetRow(y), input->GetRow(y), 9 * 4), 0) << y;
    }
}

TEST_F(WhiteBalanceTest, CancelGivesAnEmptyResult) {
    const CDIBPtr input = Random(4, 64, 32, 2);
    CWhiteBalanceTintTemp filter;
    CWhiteBalanceTintTempParams params;
    params.strength = 1.f;
    params.temperature = 0.5f;
    // Returning 0 from the progress callback cancels the run. Apply then hands back an empty
    // pointer rather than a partly corrected image, so callers must test the result.
    params.progress = [](void*, UINT, UINT) { return 0; };
    CDIBPtr out;
    out = filter.Apply(input, params);
    EXPECT_FALSE(out);
    EXPECT_TRUE(filter.IsFormatSupported(296, params));
    EXPECT_TRUE(filter.IsFormatSupported(48, params));
    EXPECT_FALSE(filter.IsFormatSupported(40, params));
    // Equality goes by parameter values, not identity: one differing tint breaks it, and a clone
    // equals its source.
    CWhiteBalanceTintTempParams a, b;
    a.tint = 0.25f;
    EXPECT_FALSE(a.Equals(b));
    b.tint = 0.25f;
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(a.Clone()->Equals(a));
}
