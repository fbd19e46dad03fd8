/*
 * Runs the texture extraction, the repair and the stroke refill on small images and compares the
 * results, pixel by pixel, with plain recomputations of their formulas; the disc masks that
 * FeatheredDiscMask builds are read back in the same way. Inputs come from MakeDIB, Put and the
 * seeded Noise, and results are read through At and GrayAt. Those helpers count rows from the top
 * while GetRow counts from the bottom, so ReferenceRefill, which works on raw rows, flips y before
 * it starts. It acts as the slow model for the fan tests and depends on the order in which its
 * rays write.
 */
#include "develop/RepairFilters.h"

#include "RetouchTestSupport.h"
#include "develop/FeatheredDiscMask.h"
#include "imaging/Crop.h"
#include "imaging/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

class RepairFiltersTest : public RetouchTest {
protected:
    // Random opaque-ish colours; alpha random too so that it can be followed.
    CDIBPtr Noise(int width, int height, int bits, unsigned seed) {
        CDIBPtr image = MakeDIB(width, height, bits);
        // The raw generator output is reduced with a remainder, so a seed gives the same image
        // with any standard library, which a distribution object would not promise. The braced
        // list is evaluated left to right, so the draws go to R, G, B and A in that order; for 24
        // bits the fourth draw is still made and Put drops it.
        std::mt19937 random(seed);
        const int maximum = bits == 64 ? 65535 : 255;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Put(image, x, y,
                    {int(random() % (maximum + 1)), int(random() % (maximum + 1)),
                     int(random() % (maximum + 1)), int(random() % (maximum + 1))});
        return image;
    }
};

// At 24 bits these widths need 3, 21 and 99 bytes of pixels, none a multiple of four, so code that
// ignores the padding of DIB rows goes wrong here.
const SIZE kOddSizes[] = {{1, 1}, {7, 5}, {33, 17}};

TEST_F(RepairFiltersTest, ExtractTextureAgainstItsFormula) {
    for (const int bits : {24, 64})
        for (const SIZE size : kOddSizes)
            for (const int level : {1, 100, 30000}) {
                // Packs the case into one number for the failure text: 24 bits, width 7 and level
                // 100 give 24007100.
                SCOPED_TRACE(bits * 1000000 + size.cx * 1000 + level);
                const CDIBPtr in = Noise(size.cx, size.cy, bits, 3);
                CExtractTexture filter;
                CExtractTextureParams params;
                params.level = level;
                const CDIBPtr out = filter.Run(in, params);
                ASSERT_TRUE(out);
                // The middle is half the sample range, rounded up. At 8 bits a level of 30000
                // pushes every result below zero, so that case tests the lower clamp alone; at 16
                // bits a mean of 40000 gives 40000 - 30000 + 32768 = 42768.
                const int middle = bits == 64 ? 32768 : 128, maximum = bits == 64 ? 65535 : 255;
                for (int y = 0; y < size.cy; ++y)
                    for (int x = 0; x < size.cx; ++x) {
                        const auto p = At(in, x, y);
                        // The mean is an integer division made before the level is taken off, so
                        // samples of 1, 1 and 0 count as 0. Rounding the mean or moving the
                        // division would differ by one on many noise pixels.
                        const int t =
                            std::clamp((p[0] + p[1] + p[2]) / 3 - level + middle, 0, maximum);
                        const auto o = At(out, x, y);
                        ASSERT_EQ(o[0], t) << x << "," << y;
                        ASSERT_EQ(o[1], t);
                        ASSERT_EQ(o[2], t);
                    }
            }
}

TEST_F(RepairFiltersTest, ExtractTextureOfTheLevelIsTheMiddle) {
    const CDIBPtr in = MakeDIB(2, 1, 24);
    // The mean is (90 + 100 + 110) / 3 = 100, equal to the level, so the result is the bare middle
    // 128. The black pixel beside it gives 0 - 100 + 128 = 28.
    Put(in, 0, 0, {90, 100, 110, 0});
    Put(in, 1, 0, {0, 0, 0, 0});
    CExtractTexture filter;
    CExtractTextureParams params;
    params.level = 100;
    const CDIBPtr out = filter.Run(in, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(At(out, 0, 0), (std::array<int, 4>{128, 128, 128, 0}));
    EXPECT_EQ(At(out, 1, 0), (std::array<int, 4>{28, 28, 28, 0}));
}

TEST_F(RepairFiltersTest, RepairAgainstItsFormula) {
    for (const int bits : {24, 64})
        for (const SIZE size : kOddSizes) {
            SCOPED_TRACE(bits * 1000 + size.cx);
            const CDIBPtr shape = Noise(size.cx, size.cy, bits, 1);
            CRepairParams params;
            params.textureImage = Noise(size.cx + 2, size.cy + 1, bits, 2); // larger is fine
            params.blurredImage = Noise(size.cx, size.cy, bits, 4);
            CRepair filter;
            // Only the address is compared: it shows that Run left the caller's pointer on the
            // same image and says nothing about the pixels in it.
            const CDIB* shapeBefore = shape.Get();
            const CDIBPtr out = filter.Run(shape, params);
            ASSERT_TRUE(out);
            EXPECT_EQ(shape.Get(), shapeBefore);
            const int middle = bits == 64 ? 32768 : 128, maximum = bits == 64 ? 65535 : 255;
            // The images are matched by storage row, from the bottom. For a 7 x 5 input the
            // texture has 6 rows: output y 0 is storage row 4, which is y 1 in the texture, hence
            // the added height difference.
            const int tH = params.textureImage->GetHeight();
            for (int y = 0; y < size.cy; ++y)
                for (int x = 0; x < size.cx; ++x) {
                    // Same storage row as the output: the texture is one row taller.
                    const int d = At(params.textureImage, x, y + (tH - size.cy))[2] - middle;
                    // The fill is as large as the input, so it needs no row shift. The texture
                    // offset d comes from the blue sample alone and is added to all three colours.
                    const auto f = At(params.blurredImage, x, y);
                    const auto o = At(out, x, y);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(o[c], std::clamp(f[c] + d, 0, maximum)) << x << "," << y;
                }
        }
}

TEST_F(RepairFiltersTest, RepairClampsAndKeepsAFillUnderAMiddleTexture) {
    const CDIBPtr shape = MakeDIB(2, 1, 24);
    CRepairParams params;
    params.textureImage = MakeDIB(2, 1, 24);
    params.blurredImage = MakeDIB(2, 1, 24);
    // A texture sample of 128 is an offset of 0 and leaves the fill as it is. The 255 beside it is
    // an offset of 127: 10 becomes 137, 77 becomes 204, and 200 would reach 327.
    Put(params.textureImage, 0, 0, {128, 128, 128, 0});
    Put(params.textureImage, 1, 0, {255, 255, 255, 0});
    Put(params.blurredImage, 0, 0, {200, 10, 77, 0});
    Put(params.blurredImage, 1, 0, {200, 10, 77, 0});
    CRepair filter;
    const CDIBPtr out = filter.Run(shape, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(At(out, 0, 0), (std::array<int, 4>{200, 10, 77, 0}));
    EXPECT_EQ(At(out, 1, 0), (std::array<int, 4>{255, 137, 204, 0})); // 200 + 127 is held at 255
    // Only the texture is set, so the blurred image is null; the run has to return a null image,
    // not fall back to the input.
    CRepairParams missing;
    missing.textureImage = params.textureImage;
    EXPECT_FALSE(filter.Run(shape, missing));
    CRepairParams small;
    small.textureImage = MakeDIB(1, 1, 24);
    small.blurredImage = params.blurredImage;
    EXPECT_FALSE(filter.Run(shape, small)) << "a texture smaller than the input";
}

// The stroke refill as the develop filters define it, ray by ray in the order that counts.
CDIBPtr ReferenceRefill(const CDIBPtr& in, const RECT& rect, int diameter,
                        const std::vector<POINT>& strokeTop) {
    // The output starts as the crop of the input, and rays then write over it while reading only
    // from the input. No ray can pick up a refilled pixel, so the one thing that depends on order
    // is which ray writes a pixel last.
    CDIBPtr out;
    {
        CCrop crop;
        CCropParams cut;
        cut.cropRect = rect;
        out = crop.Run(in, cut);
    }
    const int W = in->GetWidth(), H = in->GetHeight();
    // Points outside the image are dropped here, before they are counted, so the choice of fans
    // further down depends on the survivors. The rest are flipped to storage rows: with a height
    // of 29, y 10 becomes row 18.
    std::vector<POINT> p;
    for (const POINT& q : strokeTop)
        if (q.x >= 0 && q.x < W && q.y >= 0 && q.y < H)
            p.push_back({q.x, H - 1 - q.y});
    // A diameter of 7 gives R = 3.5, four steps along each ray and an angle step of 1 / 3.5. That
    // angle spans an arc of one pixel at distance R, so neighbouring rays are about a pixel apart
    // at the rim.
    const double R = diameter * 0.5;
    const int n = int(std::ceil(R));
    const double step = 1.0 / R;
    const int bytes = in->GetBitCount() / 8;
    // Walks outwards from one point and overwrites each pixel with one taken from the rim in the
    // same direction.
    auto ray = [&](POINT from, double theta, bool opposite) {
        double ux = std::cos(theta), uy = std::sin(theta);
        // The direction is negated instead of adding half a turn to the angle, so both rays have
        // exactly mirrored offsets; a second cosine could round differently and move a truncated
        // coordinate by a pixel.
        if (opposite)
            ux = -ux, uy = -uy;
        for (int i = 0; i < n; ++i) {
            // Truncation rounds the offset towards the starting point on either side of it, which
            // floor would not do for negative offsets. It must therefore happen before the point
            // is added.
            const int u = int(std::trunc(i * ux)) + from.x - rect.left;
            // The rectangle counts from the top but rows from the bottom, so its first storage row
            // is H - rect.bottom: with 29 rows and a bottom of 25, output row 0 is input row 4.
            const int v = int(std::trunc(i * uy)) + from.y - (H - rect.bottom);
            // Leaving the rectangle ends the whole ray, not just this step. A ray that starts
            // outside draws nothing even if it would enter later.
            if (u < 0 || u >= rect.right - rect.left || v < 0 || v >= rect.bottom - rect.top)
                return;
            // The source distance starts at R and grows by an eighth of a pixel per step until it
            // is R + 1 from step 8 on. With R = 6, step 4 reads at 6.5.
            const double d = R + std::min(i * 0.125, 1.0);
            const int sx = int(std::trunc(d * ux)) + from.x, sy = int(std::trunc(d * uy)) + from.y;
            // The source is tested against the whole image and not the rectangle, so a refill near
            // the crop's edge may use pixels that the crop itself lacks.
            if (sx < 0 || sx >= W || sy < 0 || sy >= H)
                return;
            std::memcpy(out->GetRow(v) + u * bytes, in->GetRow(sy) + sx * bytes, bytes);
        }
    };
    if (p.empty())
        return out;
    // One or two points give no usable direction, so the first sends out a full turn of rays and a
    // second is ignored. Angles are computed as k * step and not summed, which keeps rounding from
    // piling up.
    if (p.size() < 3) {
        for (int k = 0; - 3.1415926499999998 + k * step < 3.1415926499999998; ++k)
            ray(p[0], -3.1415926499999998 + k * step, false);
        return out;
    }
    const std::size_t last = p.size() - 1;
    // Points from the third point to the first, so out of the start of the stroke. The fan covers
    // 100 degrees on each side of that direction and closes the end of the stroke.
    const double a0 = std::atan2(double(p[0].y - p[2].y), double(p[0].x - p[2].x));
    for (int k = 0; - 1.74532925 + k * step < 1.74532925; ++k)
        ray(p[0], a0 - 1.74532925 + k * step, false);
    const double a1 =
        std::atan2(double(p[last].y - p[last - 1].y), double(p[last].x - p[last - 1].x));
    for (int k = 0; - 1.74532925 + k * step < 1.74532925; ++k)
        ray(p[last], a1 - 1.74532925 + k * step, false);
    // Inner points need two neighbours on both sides, so five points give only m = 2, and three or
    // four give none. Writing the test as m + 2 <= last avoids an unsigned subtraction that would
    // wrap for short strokes.
    for (std::size_t m = 2; m + 2 <= last; ++m) {
        // The line through the neighbours two places away, turned by 90 degrees, is the normal of
        // the stroke at this point.
        const double a =
            std::atan2(double(p[m - 2].y - p[m + 2].y), double(p[m - 2].x - p[m + 2].x)) -
            1.5707963249999999;
        bool sameX = true, sameY = true;
        for (std::size_t j = m - 2; j <= m + 2; ++j)
            sameX &= p[j].x == p[m - 2].x, sameY &= p[j].y == p[m - 2].y;
        // A stretch whose five points share a column or a row gets 1 degree on each side, others
        // 15. With R = 6 the step is 1/6, so the narrow fan is a single angle and the wide one has
        // four.
        const double D = sameX || sameY ? 0.0174532925 : 0.2617993875;
        for (int k = 0; - D + k * step < D; ++k) {
            // The two sides alternate at each angle. Drawing one side completely before the other
            // would change the last writer where rays overlap, near the point itself.
            ray(p[m], a - D + k * step, false);
            ray(p[m], a - D + k * step, true);
        }
    }
    return out;
}

TEST_F(RepairFiltersTest, OutsideInFansForOneThreeAndFivePointsMatchTheSerialReference) {
    // The entries reach the branches in turn: a full turn for one or two points, end fans alone
    // for three, and one inner point for five. In the last entry (-3, 4) and (12, 40) are off the
    // 37 x 29 image, which leaves five.
    const std::vector<std::vector<POINT>> strokes = {
        {{20, 15}},
        {{20, 15}, {21, 15}},
        {{12, 10}, {16, 13}, {20, 15}},
        {{10, 20}, {13, 19}, {16, 17}, {19, 16}, {22, 12}},
        {{10, 8}, {10, 9}, {10, 10}, {10, 11}, {10, 12}, {10, 13}},   // straight: 1-degree fans
        {{2, 1}, {4, 2}, {6, 1}, {8, 3}, {10, 2}, {-3, 4}, {12, 40}}, // near and past the edges
    };
    // The second rectangle has a left edge of 5 and stops four rows above the bottom, so an error
    // in either offset shows.
    const RECT rects[] = {{0, 0, 37, 29}, {5, 3, 30, 25}};
    for (const int bits : {24, 64})
        for (const int diameter : {2, 7, 12})
            for (const RECT& rect : rects)
                for (std::size_t s = 0; s < strokes.size(); ++s) {
                    SCOPED_TRACE(testing::Message() << bits << " bits, d " << diameter << ", rect "
                                                    << rect.left << ", stroke " << s);
                    const CDIBPtr in = Noise(37, 29, bits, unsigned(s + 11));
                    COutsideIn filter;
                    COutsideInParams params;
                    params.brushSize = diameter;
                    params.workRect = rect;
                    params.strokePoints = strokes[s];
                    const CDIBPtr out = filter.Apply(in, params);
                    const CDIBPtr expected = ReferenceRefill(in, rect, diameter, strokes[s]);
                    ASSERT_TRUE(out);
                    EXPECT_TRUE(SamePixels(out, expected));
                    CCrop crop;
                    CCropParams cut;
                    cut.cropRect = rect;
                    // A brush of 2 mostly copies the stroke points onto themselves, and rays that
                    // start outside the rectangle stop at once.
                    const bool refills = diameter > 2 && !(s == 5 && rect.left > 0);
                    // In the excluded case (8, 3) does lie inside the rectangle, but with five
                    // points left only the first, third and last send rays, and those three are
                    // outside it.
                    if (refills) {
                        EXPECT_FALSE(SamePixels(out, crop.Run(in, cut)))
                            << "something was refilled";
                    }
                }
}

TEST_F(RepairFiltersTest, OutsideInWithoutPointsOrBrushChangesNothing) {
    const CDIBPtr in = Noise(20, 10, 24, 5);
    COutsideIn filter;
    // The rectangle is left at its default, and the result must still be the full picture.
    COutsideInParams none;
    none.brushSize = 8;
    const CDIBPtr unchanged = filter.Run(in, none);
    ASSERT_TRUE(unchanged);
    EXPECT_TRUE(SamePixels(unchanged, in));
    EXPECT_FALSE(unchanged.IsSame(in)) << "a copy";
    COutsideInParams noBrush;
    noBrush.strokePoints = {{10, 5}};
    noBrush.workRect = {2, 2, 12, 8};
    const CDIBPtr cut = filter.Run(in, noBrush);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetWidth(), 10);
    EXPECT_EQ(cut->GetHeight(), 6);
    EXPECT_EQ(At(cut, 0, 0), At(in, 2, 2));
    COutsideInParams outside;
    outside.brushSize = 6;
    // With 20 x 10 pixels, (5, 10) is one row past the last, so the bound on y has to be
    // exclusive.
    outside.strokePoints = {{-5, 3}, {25, 3}, {5, 10}};
    EXPECT_TRUE(SamePixels(filter.Run(in, outside), in)) << "points outside are skipped";
}

TEST_F(RepairFiltersTest, OutsideInRefillsTheDiscFromItsRimAndCopiesAlphaAt16Bits) {
    // A white disc of radius 3 on black: the refill takes black from just outside it.
    const CDIBPtr in = MakeDIB(21, 21, 64);
    // Alpha is 1000 in the disc and 7 outside it, so a copied pixel shows where it came from in
    // its fourth sample as well.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            const bool disc = (x - 10) * (x - 10) + (y - 10) * (y - 10) <= 9;
            Put(in, x, y,
                disc ? std::array<int, 4>{65535, 65535, 65535, 1000}
                     : std::array<int, 4>{0, 0, 0, 7});
        }
    COutsideIn filter;
    COutsideInParams params;
    params.brushSize = 8;
    params.strokePoints = {{10, 10}};
    const CDIBPtr out = filter.Apply(in, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(At(out, 10, 10), (std::array<int, 4>{0, 0, 0, 7}));
    EXPECT_EQ(At(out, 12, 10), (std::array<int, 4>{0, 0, 0, 7}));
    // With R = 4 the steps are 0 to 3, so nothing further than 3 pixels from (10, 10) is written.
    EXPECT_EQ(At(out, 0, 0), At(in, 0, 0)) << "no ray reaches the corner";
}

TEST_F(RepairFiltersTest, TheClearStrokeModeFillsTheCentralDiscWithTheMeanAround) {
    const CDIBPtr in = MakeDIB(40, 30, 24);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            Put(in, x, y, {x < 20 ? 100 : 200, 50, 0, 0});
    COutsideIn filter;
    // No stroke points and no brush size are set: this mode finds its disc from the image size
    // alone. The 50 in the radius is the diagonal of 40 x 30.
    COutsideInParams params;
    params.variant = 0;
    const CDIBPtr out = filter.Run(in, params);
    ASSERT_TRUE(out);
    // Radius 0.4 x 50 = 20 about (20, 15): only the corners lie outside.
    int sum = 0, count = 0;
    // A pixel at exactly the radius, such as (0, 15), counts as outside. Only red is summed, as
    // green and blue are the same everywhere, and the mean is truncated by integer division.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if ((x - 20) * (x - 20) + (y - 15) * (y - 15) >= 400)
                sum += x < 20 ? 100 : 200, ++count;
    ASSERT_GT(count, 0);
    EXPECT_EQ(At(out, 20, 15), (std::array<int, 4>{sum / count, 50, 0, 0}));
    EXPECT_EQ(At(out, 5, 15), (std::array<int, 4>{sum / count, 50, 0, 0}));
    EXPECT_EQ(At(out, 0, 0), At(in, 0, 0));
    EXPECT_EQ(At(out, 39, 29), At(in, 39, 29));
}

TEST_F(RepairFiltersTest, SmallDiscMasks) {
    FeatheredDiscMask stamps;
    EXPECT_FALSE(stamps.GetMask(0, 0, 8)) << "no pixels";
    // The side is the diameter plus the feather on both sides: 0 + 2 * 2 = 4, 1 + 2 * 2 = 5 and 1
    // + 0 = 1. Diameters this small leave no white pixel.
    for (const auto& [diameter, feather, side] :
         std::vector<std::array<int, 3>>{{0, 2, 4}, {1, 2, 5}, {1, 0, 1}}) {
        SCOPED_TRACE(diameter * 10 + feather);
        const CDIBPtr black = stamps.GetMask(diameter, feather, 8);
        ASSERT_TRUE(black);
        EXPECT_EQ(black->GetWidth(), side);
        EXPECT_EQ(black->GetHeight(), side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                EXPECT_EQ(GrayAt(black, x, y), 0);
    }
    const CDIBPtr four = stamps.GetMask(4, 0, 8);
    ASSERT_TRUE(four);
    ASSERT_EQ(four->GetWidth(), 4);
    EXPECT_EQ(four->GetPixelFormat(), PF_GRAY8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The centre is (2, 2) and not the middle of the pixels, and distances are truncated
            // before the comparison. A corner such as (3, 3) at 1.41 counts as 1 and is white, so
            // the result is a 3 x 3 block with row 0 and column 0 black.
            const int dx = x - 2, dy = y - 2;
            const bool white = int(std::sqrt(float(dx * dx + dy * dy))) < 2;
            EXPECT_EQ(GrayAt(four, x, y), white ? 255 : 0) << x << "," << y;
        }
    EXPECT_TRUE(stamps.GetMask(4, 0, 8).IsSame(four)) << "the same request is the cached image";
    const CDIBPtr deep = stamps.GetMask(4, 0, 16);
    ASSERT_TRUE(deep);
    EXPECT_FALSE(deep.IsSame(four)) << "a change of depth alone rebuilds";
    EXPECT_EQ(deep->GetPixelFormat(), PF_GRAY16);
    EXPECT_EQ(GrayAt(deep, 2, 2), 65535);
    EXPECT_EQ(GrayAt(deep, 0, 0), 0);
}

TEST_F(RepairFiltersTest, AFeatheredDiscIsSoftened) {
    FeatheredDiscMask stamps;
    // The builder is a temporary that is gone after this statement, so the image must live on
    // through its own pointer.
    const CDIBPtr hard = FeatheredDiscMask().GetMask(12, 0, 8);
    const CDIBPtr soft = stamps.GetMask(12, 4, 8);
    ASSERT_TRUE(soft);
    ASSERT_EQ(soft->GetWidth(), 20);
    EXPECT_GT(GrayAt(soft, 10, 10), 200);
    EXPECT_LT(GrayAt(soft, 0, 0), 20);
    // Across the rim (radius 6 about (10, 10)) the values fall step by step.
    const int inner = GrayAt(soft, 10 + 4, 10), rim = GrayAt(soft, 10 + 6, 10),
              outer = GrayAt(soft, 10 + 8, 10);
    EXPECT_GT(inner, rim);
    EXPECT_GT(rim, outer);
    EXPECT_GT(rim, 0);
    EXPECT_LT(rim, 255);
    ASSERT_TRUE(hard);
    // Without a feather the side is 12 and the centre (6, 6), so this pixel at distance 5 is still
    // inside the radius of 6.
    EXPECT_EQ(GrayAt(hard, 6 + 5, 6), 255);
}

} // namespace
