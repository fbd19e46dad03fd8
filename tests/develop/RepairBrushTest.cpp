/*
 * Heals a synthetic skin image with a known blemish and judges the result by pixel statistics
 * rather than by a stored reference picture. The fixture builds the image, then a stroke with its
 * mask, rectangle and texture offset, and measures colour distance and grain over the blemish
 * before and after the brush runs. Further tests check rectangle clipping directly, and what
 * happens with a black mask, a missing mask, a cancel or huge sizes. The image generator is
 * repeatable, so a test can rebuild the input and compare it with what the brush left behind.
 */
#include "develop/RepairBrush.h"

#include "RetouchTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int kWidth = 128, kHeight = 96;
constexpr int kBlemishX = 50, kBlemishY = 48, kBlemishRadius = 6;
constexpr std::array<int, 3> kBrushSkin{224, 172, 140};

// Skin with a fine grain, and a dark brown blemish of radius 6; samples at 8 bits.
std::array<int, 4> SkinAt(int x, int y, std::mt19937& grain) {
    // The grain runs from -12 to 12 and is shared by the three channels, so it varies brightness
    // only. Skin peaks at 224 + 12 = 236 and the blemish bottoms out at 50 - 12 = 38, so nothing
    // clips at 8 bits.
    const int g = int(grain() % 25) - 12;
    const bool blemish = (x - kBlemishX) * (x - kBlemishX) + (y - kBlemishY) * (y - kBlemishY) <=
                         kBlemishRadius * kBlemishRadius;
    if (blemish)
        return {120 + g, 70 + g, 50 + g, 255};
    return {kBrushSkin[0] + g, kBrushSkin[1] + g, kBrushSkin[2] + g, 255};
}

class RepairBrushTest : public RetouchTest {
protected:
    CDIBPtr Skin(int bits) {
        CDIBPtr image = MakeDIB(kWidth, kHeight, bits);
        // The fixed seed makes each call with the same depth return identical pixels; the check
        // that the input stays untouched depends on this.
        std::mt19937 grain(9);
        // 255 * 257 = 65535, so this factor maps the 8-bit range exactly onto 16 bits.
        const int scale = bits == 64 ? 257 : 1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                auto p = SkinAt(x, y, grain);
                // Alpha differs from column to column, so at 64 bits an alpha copied from the
                // source area 40 pixels away would show up.
                Put(image, x, y, {p[0] * scale, p[1] * scale, p[2] * scale, 1234 + x});
            }
        return image;
    }
    // A heal stroke across the blemish as the develop processor gives it: the painted mask,
    // the points' box grown by feather + diameter, the texture taken 40 pixels to the right.
    CRepairBrushParams Stroke(int bits, int diameter, int feather) {
        CRepairBrushParams p;
        p.brushSize = diameter;
        p.featherRadius = feather;
        // Longer than the blemish: the refill's middle rays cover all but the ends.
        for (int x = kBlemishX - 14; x <= kBlemishX + 14; ++x)
            p.strokePoints.push_back({x, kBlemishY});
        p.strokeMask = Gray(kWidth, kHeight, bits == 64 ? 16 : 8);
        const int full = bits == 64 ? 65535 : 255;
        // A pixel is painted when it lies within half the diameter of a stroke point. For diameter
        // 20 the limit is 20 * 20 / 4 = 100, a radius of 10, so the mask spans x 26 to 74 and y 38
        // to 58.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (const POINT& q : p.strokePoints)
                    if ((x - q.x) * (x - q.x) + (y - q.y) * (y - q.y) <= diameter * diameter / 4)
                        PutGray(p.strokeMask, x, y, full);
        const int grow = feather + diameter;
        // Right and bottom are exclusive, hence the + 1. With diameter 20 and feather 4 the growth
        // is 24, giving 12, 24, 89, 73.
        p.strokeRect = {std::max(kBlemishX - 14 - grow, 0), std::max(kBlemishY - grow, 0),
                        std::min(kBlemishX + 14 + grow + 1, kWidth),
                        std::min(kBlemishY + grow + 1, kHeight)};
        // The painted columns 26 to 74 take their texture from 66 to 114, clear of the blemish,
        // which ends at 56.
        p.sourceOffset = {40, 0};
        return p;
    }
    // The mean distance from the skin tone and the deviation of the grey value over the blemish.
    static std::pair<double, double> BlemishStats(const CDIBPtr& image) {
        // Dividing 16-bit samples by 257 lets both depths share the same thresholds.
        const double scale = image->GetBitCount() == 64 ? 257.0 : 1.0;
        double distance = 0, sum = 0, squares = 0;
        int n = 0;
        for (int y = kBlemishY - kBlemishRadius; y <= kBlemishY + kBlemishRadius; ++y)
            for (int x = kBlemishX - kBlemishRadius; x <= kBlemishX + kBlemishRadius; ++x) {
                if ((x - kBlemishX) * (x - kBlemishX) + (y - kBlemishY) * (y - kBlemishY) >
                    kBlemishRadius * kBlemishRadius)
                    continue;
                const auto p = At(image, x, y);
                for (int c = 0; c < 3; ++c)
                    distance += std::fabs(p[c] / scale - kBrushSkin[c]) / 3;
                const double grey = (p[0] + p[1] + p[2]) / (3 * scale);
                sum += grey, squares += grey * grey, ++n;
            }
        const double mean = sum / n;
        // The deviation is the root of the mean square minus the squared mean. The blemish's
        // centre always counts, so n is never zero.
        return {distance / n, std::sqrt(squares / n - mean * mean)};
    }
};

TEST_F(RepairBrushTest, ABlemishOnTexturedSkinIsHealedAndItsTextureKept) {
    for (const int bits : {24, 64}) {
        SCOPED_TRACE(bits);
        const CDIBPtr skin = Skin(bits);
        const auto [before, grainBefore] = BlemishStats(skin);
        // Guards the test itself: the untreated blemish is about (104 + 102 + 90) / 3 = 98.7 away
        // from the skin tone.
        ASSERT_GT(before, 70.0);
        CRepairBrush brush;
        CRepairBrushParams params = Stroke(bits, 20, 4);
        const CDIBPtr healed = brush.Run(skin, params);
        ASSERT_TRUE(healed);
        const auto [after, grainAfter] = BlemishStats(healed);
        // The limit cannot be near zero, because the grain alone puts perfect skin about 6.2 away
        // from the plain tone.
        EXPECT_LT(after, 12.0) << "the blemish takes the skin's colour";
        // A flat fill of the right colour would pass the distance check but fail here, as its
        // deviation would be close to zero.
        EXPECT_GT(grainAfter, 0.5 * grainBefore) << "and keeps a grain like the skin's";
        // Outside the stroke's rectangle nothing changes; alpha never does.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inRect = x >= params.strokeRect.left && x < params.strokeRect.right &&
                                    y >= params.strokeRect.top && y < params.strokeRect.bottom;
                if (!inRect) {
                    ASSERT_EQ(At(healed, x, y), At(skin, x, y)) << x << "," << y;
                }
                ASSERT_EQ(At(healed, x, y)[3], At(skin, x, y)[3]);
            }
        EXPECT_TRUE(SamePixels(skin, Skin(bits))) << "without the in-place flag the input stays";
    }
}

TEST_F(RepairBrushTest, InPlaceHealsTheInputItself) {
    const CDIBPtr skin = Skin(24);
    CRepairBrush brush;
    CRepairBrushParams params = Stroke(24, 20, 4);
    params.inPlace = 1;
    const CDIBPtr healed = brush.Apply(skin, params);
    ASSERT_TRUE(healed);
    EXPECT_TRUE(healed.IsSame(skin));
    // Measures the input, not the returned pointer, to show that its own pixels were healed.
    EXPECT_LT(BlemishStats(skin).first, 12.0);
}

TEST_F(RepairBrushTest, FeatherZeroUsesThePaintedMaskAndABlackMaskChangesNothing) {
    const CDIBPtr skin = Skin(24);
    CRepairBrush brush;
    CRepairBrushParams hard = Stroke(24, 20, 0);
    const CDIBPtr healed = brush.Run(skin, hard);
    ASSERT_TRUE(healed);
    int changedUnderMask = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (GrayAt(hard.strokeMask, x, y) == 0) {
                ASSERT_EQ(At(healed, x, y), At(skin, x, y)) << x << "," << y;
            } else {
                // Counted rather than asserted for each pixel, since a healed value may happen to
                // equal the old one. The mask covers 905 pixels, so the bar of 100 is low.
                changedUnderMask += At(healed, x, y) != At(skin, x, y);
            }
        }
    EXPECT_GT(changedUnderMask, 100);

    CRepairBrushParams black = Stroke(24, 20, 4);
    // A fresh mask replaces the painted one while the rectangle and feather stay, so only the mask
    // can stop the change.
    black.strokeMask = Gray(kWidth, kHeight, 8);
    const CDIBPtr same = brush.Run(skin, black);
    ASSERT_TRUE(same);
    EXPECT_TRUE(SamePixels(same, skin));
}

TEST_F(RepairBrushTest, ShiftedRectangles) {
    const CDIBPtr image = MakeDIB(100, 80, 24);
    // Each case is worked out on a 100 by 80 image. With offset -15 the source would start at 10 -
    // 15 = -5, so five columns go and the target starts at 15. With offset 95 it would start at
    // 105, past the right edge, so no area is left.
    const struct {
        RECT rect;
        SIZE offset;
        bool valid;
        RECT target, source;
    } cases[] = {
        {{10, 10, 30, 30}, {0, 0}, true, {10, 10, 30, 30}, {10, 10, 30, 30}},
        {{10, 10, 30, 30}, {40, 5}, true, {10, 10, 30, 30}, {50, 15, 70, 35}},
        // Past the left and top edges: both shrink and the target's start moves.
        {{10, 10, 30, 30}, {-15, -12}, true, {15, 12, 30, 30}, {0, 0, 15, 18}},
        // Past the right and bottom edges: both shrink to the common size.
        {{60, 50, 90, 75}, {20, 10}, true, {60, 50, 80, 70}, {80, 60, 100, 80}},
        // A target reaching outside is clipped, and the source with it.
        {{-5, -5, 20, 20}, {30, 30}, true, {0, 0, 20, 20}, {25, 25, 45, 45}},
        {{10, 10, 30, 30}, {95, 0}, false, {}, {}},
        {{10, 10, 10, 30}, {0, 0}, false, {}, {}},
        {{120, 10, 140, 30}, {-100, 0}, false, {}, {}},
    };
    CRepairBrush brush;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.offset.cx << "," << c.offset.cy);
        CRepairBrushParams params;
        params.strokeRect = c.rect;
        params.sourceOffset = c.offset;
        RECT target{}, source{};
        EXPECT_EQ(brush.ComputeRects(params, image.Deref(), target, source), c.valid);
        // For a rejected case only the return value counts; the output rectangles are not
        // compared.
        if (!c.valid)
            continue;
        EXPECT_EQ(target.left, c.target.left);
        EXPECT_EQ(target.top, c.target.top);
        EXPECT_EQ(target.right, c.target.right);
        EXPECT_EQ(target.bottom, c.target.bottom);
        EXPECT_EQ(source.left, c.source.left);
        EXPECT_EQ(source.top, c.source.top);
        EXPECT_EQ(source.right, c.source.right);
        EXPECT_EQ(source.bottom, c.source.bottom);
    }
}

// Each failing case starts from a working stroke and spoils one thing, so the empty result has a
// single cause. The same brush serves throughout, so the last run must succeed after three
// failures.
TEST_F(RepairBrushTest, WhatCannotBeHealedGivesAnEmptyResult) {
    const CDIBPtr skin = Skin(24);
    CRepairBrush brush;
    CRepairBrushParams empty = Stroke(24, 20, 4);
    empty.sourceOffset = {200, 0};
    EXPECT_FALSE(brush.Run(skin, empty)) << "no common area";
    CRepairBrushParams noMask = Stroke(24, 20, 4);
    noMask.strokeMask.Reset();
    EXPECT_FALSE(brush.Run(skin, noMask));
    CRepairBrushParams cancelled = Stroke(24, 20, 4);
    // Returning 0 from the progress callback asks for the cancel, here on its first call.
    cancelled.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(brush.Run(skin, cancelled)) << "a cancel inside a blur";
    // Sizes far past the image are held to width + height before anything is made.
    CRepairBrushParams huge = Stroke(24, 20, 4);
    // Set after the stroke is built, because the helper's own diameter * diameter would overflow
    // an int. Even the sum of these two sizes, 4000000000, does not fit one.
    huge.brushSize = 2000000000;
    huge.featherRadius = 2000000000;
    EXPECT_TRUE(brush.Run(skin, huge));
}

TEST_F(RepairBrushTest, AnOffsetOfZeroKeepsTheAreasOwnDetail) {
    const CDIBPtr skin = Skin(24);
    CRepairBrush brush;
    CRepairBrushParams params = Stroke(24, 20, 4);
    params.sourceOffset = {0, 0};
    const CDIBPtr healed = brush.Run(skin, params);
    ASSERT_TRUE(healed);
    // The detail is the blemish's own, laid over the surrounding colour: its grain stays.
    EXPECT_GT(BlemishStats(healed).second, 0.5 * BlemishStats(skin).second);
}

} // namespace
