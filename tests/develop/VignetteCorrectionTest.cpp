/*
 * Runs the vignette filter on flat test images and compares the result, and the mask it keeps in
 * Mask, with figures worked out independently here. A test builds a one-colour DIB, passes it with
 * a parameter record to Run or Apply, or calls BuildMask directly, then reads single pixels. As
 * the input is flat, differences between output pixels come from the mask or its dithering. The
 * fixture must create the DIB factory before an image is made.
 */
#include "develop/VignetteCorrection.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelMath.h"
#include "imaging/PixelRotation.h"
#include "platform/win/ParallelRows.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Fills all four words of a pixel at 64 bits; any other depth is filled as three bytes per pixel,
// so it suits 24-bit images.
CDIBPtr Flat(int width, int height, int bits, int value) {
    CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    for (int r = 0; r < height; ++r) {
        if (bits == 64)
            std::fill_n(reinterpret_cast<WORD*>(dib->GetRow(r)), width * 4, WORD(value));
        else
            std::memset(dib->GetRow(r), value, std::size_t(width) * 3);
    }
    return dib;
}

// Rows are picked by stored index and the sample width follows the mask's own depth: 16-bit for
// the linear path, 8-bit for the tone-table path.
int MaskAt(const CVignetteCorrection& f, int row, int column) {
    const BYTE* r = f.Mask->GetRow(row);
    return f.Mask->GetBitCount() == 16 ? reinterpret_cast<const WORD*>(r)[column] : r[column];
}

CVignetteCorrectionParams VignetteRecord(int strength, int radius = 50) {
    CVignetteCorrectionParams p;
    p.strength = strength;
    p.radius = radius;
    return p;
}

// Copies width bytes per row, which leaves out row padding but covers a full row only when the
// mask is 8-bit.
std::vector<BYTE> MaskBytes(const CVignetteCorrection& f) {
    std::vector<BYTE> bytes;
    for (int r = 0; r < f.Mask->GetHeight(); ++r)
        bytes.insert(bytes.end(), f.Mask->GetRow(r), f.Mask->GetRow(r) + f.Mask->GetWidth());
    return bytes;
}

// The thread limit outlives a test body, and a failed ASSERT can leave it at 1, so TearDown resets
// it. Filters and images are locals of the test body and are gone before the factory is destroyed.
class VignetteCorrectionTest : public ::testing::Test {
protected:
    void SetUp() override { CreateDIBFactory(); }
    void TearDown() override {
        rfpar::SetThreadLimit(0);
        DestroyDIBFactory();
    }
};

} // namespace

TEST_F(VignetteCorrectionTest, TheMaskPeaksAtTheCornersAtItsStrength) {
    struct Case {
        int strength, bits, linear, peak;
    };
    // The peak is int(2.56 x |strength|) - 1, times 256 for the 16-bit linear mask: 100 gives 255
    // or 65280, and 1 gives 1 or 256. Strength 250 ends at the same 255 as 100.
    const Case cases[] = {{100, 24, 0, 255}, {1, 24, 0, 1},      {100, 64, 1, 65280},
                          {1, 64, 1, 256},   {-100, 64, 0, 255}, {250, 24, 0, 255}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strength);
        CVignetteCorrection filter;
        CVignetteCorrectionParams p = VignetteRecord(k.strength);
        p.skipToneTables = k.linear;
        ASSERT_TRUE(filter.Run(Flat(40, 31, k.bits, 100), p));
        EXPECT_EQ(filter.MaskPeak, k.peak);
        EXPECT_EQ(MaskAt(filter, 0, 0), k.peak);
        // Just the rows up to the middle are stored: 31 rows give 16, so row 15 is both the last
        // stored row and the centre.
        EXPECT_EQ(filter.Mask->GetHeight(), 31 / 2 + 1);
        EXPECT_EQ(filter.Mask->GetBitCount(), k.linear ? 16 : 8);
        // The middle holds little of it.
        EXPECT_LT(MaskAt(filter, 15, 20), k.peak / 4 + 1);
    }
}

TEST_F(VignetteCorrectionTest, TheMaskIsKeptForTheSameKeysWhateverTheSign) {
    CVignetteCorrection filter;
    CVignetteCorrectionParams p = VignetteRecord(60);
    ASSERT_TRUE(filter.Run(Flat(30, 20, 24, 128), p));
    const CDIBPtr first = filter.Mask; // held, so a new mask cannot take its address
    p.strength = -60;
    const CDIBPtr darker = filter.Run(Flat(30, 20, 24, 128), p);
    ASSERT_TRUE(darker);
    EXPECT_TRUE(filter.Mask.Holds(first.Get()));
    EXPECT_LT(darker->GetRow(0)[0], 128);
    p.radius = 80;
    ASSERT_TRUE(filter.Run(Flat(30, 20, 24, 128), p));
    EXPECT_FALSE(filter.Mask.Holds(first.Get()));
    // The mask is kept under half the requested radius, so 80 becomes 40.
    EXPECT_EQ(filter.MaskRadius, 40);
}

TEST_F(VignetteCorrectionTest, BothHalvesReadTheOneStoredHalfMirrored) {
    CVignetteCorrection filter;
    CVignetteCorrectionParams p = VignetteRecord(80);
    p.skipToneTables = 1;
    const CDIBPtr out = filter.Run(Flat(24, 21, 64, 30000), p);
    ASSERT_TRUE(out);
    // Each pixel must equal the one reached by a half turn about the centre, which pairs a row
    // read directly from the stored half with one read mirrored.
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 24; ++c) {
            const WORD* a = reinterpret_cast<const WORD*>(out->GetRow(r)) + 4 * c;
            const WORD* b = reinterpret_cast<const WORD*>(out->GetRow(20 - r)) + 4 * (23 - c);
            ASSERT_EQ(a[0], b[0]) << r << "," << c;
        }
    // Brighter toward the corners.
    EXPECT_GT(reinterpret_cast<const WORD*>(out->GetRow(0))[0],
              reinterpret_cast<const WORD*>(out->GetRow(10))[4 * 12]);
}

TEST_F(VignetteCorrectionTest, TheTwoMiddleColumnsOfAnEvenWidthShareDistanceOne) {
    CVignetteCorrection filter;
    ASSERT_TRUE(filter.BuildMask(25, SIZE{20, 14}, 200 * 256, true));
    // The curve has one sample per unit of distance from corner to centre: sqrt(149) = 12.21 gives
    // n = 12, and radius 25 gives b = 6.
    const int n = int(std::sqrt(10.0 * 10 + 7 * 7) + 0.5);
    std::vector<float> p(static_cast<std::size_t>(n));
    const int b = std::clamp(int(25 * 0.01 * 2 * n), 1, n);
    FillGaussianCurve(0, 0, 200 * 256, float(b) * 0.25f, p.data(), n);
    const double D = std::sqrt(10.0 * 10 + 7 * 7);
    for (int i = 0; i <= 7; ++i) {
        const double dy = 7 - i;
        // The index counts inward from the corner. On the middle row the distance is 1, so
        // int(12.21 - 1) = 11, the last sample; a distance of 0 would index 12, past the end.
        const int expected = int(p[std::size_t(int(D - std::sqrt(dy * dy + 1)))] + 0.5f);
        EXPECT_EQ(MaskAt(filter, i, 9), expected) << i;
        EXPECT_EQ(MaskAt(filter, i, 10), expected) << i;
    }
}

TEST_F(VignetteCorrectionTest, TilesThatDoNotFitAreRefusedAndFittingOnesReadTheirPart) {
    CVignetteCorrection filter;
    CVignetteCorrectionParams p = VignetteRecord(70);
    p.imageSize = {40, 30};
    // In turn: starts left of the image, runs past its width of 40, and is 11 wide for an input of
    // 10.
    for (const RECT bad : {RECT{-1, 0, 9, 10}, RECT{35, 0, 45, 10}, RECT{0, 0, 11, 10}}) {
        p.regionRect = bad;
        EXPECT_FALSE(filter.Run(Flat(10, 10, 24, 90), p));
    }
    // The top-right tile of the full image equals that part of the whole image's result.
    p.imageSize = {0, 0};
    // A zero image size with an empty rectangle makes the input count as the whole image.
    p.regionRect = {};
    const CDIBPtr whole = filter.Run(Flat(40, 30, 24, 90), p);
    ASSERT_TRUE(whole);
    p.imageSize = {40, 30};
    p.regionRect = {30, 0, 40, 10};
    const CDIBPtr tile = filter.Run(Flat(10, 10, 24, 90), p);
    ASSERT_TRUE(tile);
    // Rows are stored bottom-up, so the top ten lines of a 30-row image are rows 20 to 29. Column
    // 30 starts at byte 90, and ten pixels take 30 bytes.
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(std::memcmp(tile->GetRow(r), whole->GetRow(20 + r) + 3 * 30, 30), 0) << r;
}

TEST_F(VignetteCorrectionTest, InPlaceChangesTheInputAndTinyOrZeroGiveItBack) {
    CVignetteCorrection filter;
    CVignetteCorrectionParams p = VignetteRecord(50);
    p.inPlace = 1;
    const CDIBPtr in = Flat(16, 16, 24, 100);
    const CDIBPtr out = filter.Apply(in, p);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out.Holds(in.Get()));
    EXPECT_GT(in->GetRow(0)[0], 100);
    p.inPlace = 0;
    // An image one pixel wide or high comes back unchanged, yet as a separate DIB because inPlace
    // is off.
    for (const SIZE size : {SIZE{1, 9}, SIZE{9, 1}}) {
        const CDIBPtr small = Flat(size.cx, size.cy, 24, 77);
        const CDIBPtr same = filter.Apply(small, p);
        ASSERT_TRUE(same);
        EXPECT_FALSE(same.Holds(small.Get()));
        EXPECT_EQ(same->GetRow(0)[0], 77);
    }
    p.strength = 0;
    const CDIBPtr zero = filter.Apply(Flat(9, 9, 24, 77), p);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->GetRow(0)[0], 77);
}

TEST_F(VignetteCorrectionTest, LinearGainFollowsTheSignAndDarkensByItsInverse) {
    CVignetteCorrection filter;
    CVignetteCorrectionParams p = VignetteRecord(100);
    p.skipToneTables = 1;
    p.levelCount = 60000;
    const auto corner = [&](int strength, int level) {
        p.strength = strength;
        const CDIBPtr out = filter.Run(Flat(20, 20, 64, level), p);
        return int(reinterpret_cast<const WORD*>(out->GetRow(0))[0]);
    };
    // 40000 x (1 + 65280 / 28160) is held to the white level.
    EXPECT_EQ(corner(100, 40000), 60000);
    // From -44 on, the mask term passes 1 (111 x 256 / 28160 = 1.009), where a gain of one minus
    // that term would fall below zero. The reciprocal stays positive: at -100 the lift is 3.318
    // and 40000 becomes 12054.
    for (const int strength : {-1, -30, -44, -45, -70, -100}) {
        SCOPED_TRACE(strength);
        const double lift = 1.0 + (int(2.56 * -strength) - 1) * 256 / 28160.0;
        const int dark = corner(strength, 40000);
        // Darkened by the inverse of the brightening gain: never black, never brighter.
        EXPECT_EQ(dark, int(40000 * (1.0 / lift)));
        EXPECT_GT(dark, 40000 / 4);
        EXPECT_LE(dark, 40000);
        // The same positive strength brings the corner back, but for the darkening's rounding.
        EXPECT_NEAR(corner(-strength, dark), 40000, std::ceil(lift));
    }
}

TEST_F(VignetteCorrectionTest, DitheredCopiesTakeTheLevelOrTheNextAndOneMaskAtAnyThreadCount) {
    const SIZE size{301, 203};
    const int peak = 255;
    CVignetteCorrection one;
    rfpar::SetThreadLimit(1);
    ASSERT_TRUE(one.BuildMask(50, size, peak, false));
    rfpar::SetThreadLimit(0);
    CVignetteCorrection many;
    ASSERT_TRUE(many.BuildMask(50, size, peak, false));
    // Dithering must not depend on how rows are shared among threads, so the masks are compared
    // byte for byte.
    EXPECT_EQ(MaskBytes(one), MaskBytes(many));

    const double D = std::sqrt(150.0 * 150 + 101 * 101);
    const int n = int(D + 0.5);
    std::vector<float> p(static_cast<std::size_t>(n));
    FillGaussianCurve(0, 0, peak, float(std::clamp(int(50 * 0.01 * 2 * n), 1, n)) * 0.25f, p.data(),
                      n);
    std::vector<int> q(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        q[std::size_t(k)] = int(p[std::size_t(k)] + 0.5f);
    int dithered = 0;
    for (int i = 0; i <= 101; ++i)
        for (int j = 0; j <= 150; ++j) {
            // At the corner the distance is 181.67 against D = 180.83; int truncates -0.83 toward
            // zero, so the index stays at 0.
            const int k = int(D - std::hypot(101.0 - i, 151.0 - j));
            int next = k;
            // Neighbouring samples can round to the same level, so the search skips to the next
            // differing one, or stops at the last sample.
            while (next < n - 1 && q[std::size_t(next)] == q[std::size_t(k)])
                ++next;
            const int v = MaskAt(many, i, j);
            ASSERT_TRUE(v == q[std::size_t(k)] || v == q[std::size_t(next)])
                << i << "," << j << ": " << v;
            // Counts pixels that left their own level, so that a mask without any dithering fails
            // the test.
            dithered += v != q[std::size_t(k)];
            ASSERT_EQ(v, MaskAt(many, i, 300 - j));
        }
    EXPECT_GT(dithered, 0);
}

TEST_F(VignetteCorrectionTest, TheToneTablesAreTheLogCurveOfTheirMaskValue) {
    std::vector<WORD> brighten, darken;
    ASSERT_TRUE(CVignetteCorrection::BuildToneTables<WORD>(true, 50000, 40, brighten, darken));
    for (const int m : {0, 1, 128, 255})
        for (const int j : {0, 1, 100, 255}) {
            // A brightening table row belongs to one mask value m, with gain 1 + 2m / 256: m = 128
            // gives 2.
            const double g = 1 + 2.0 * m / 256;
            // Word entries stand for level j x 256 against a white of 50000. At j = 255 that is
            // 65280, above white, so the expected value needs the clamp.
            const int expected =
                std::clamp(int(LogCurveValue(j * 256.0 / 50000, g) * 50000 + 0.5), 0, 50000);
            EXPECT_EQ(brighten[std::size_t(m) * 257 + std::size_t(j)], expected) << m << "," << j;
            // With a positive strength the darkening table is still sized, but stays zero.
            EXPECT_EQ(darken[std::size_t(m) * 257 + std::size_t(j)], 0);
        }
    // Rows are 257 entries apart, one more than the 256 levels; the extra entry repeats the last
    // level. This reads the row of mask value 1.
    EXPECT_EQ(brighten[257 + 256], brighten[257 + 255]);
    std::vector<BYTE> b8, d8;
    ASSERT_TRUE(CVignetteCorrection::BuildToneTables<BYTE>(false, 65535, -40, b8, d8));
    for (int j = 0; j < 256; ++j)
        EXPECT_EQ(d8[std::size_t(j)], j); // mask value 0: the identity
    // Darkening uses gain 1 - m / 256, so mask value 64 gives 192 / 256 = 0.75. Byte tables scale
    // by 255, whatever white level is passed.
    EXPECT_EQ(d8[std::size_t(64) * 257 + 200],
              std::clamp(int(LogCurveValue(200 / 255.0, 192 / 256.0) * 255 + 0.5), 0, 255));
}
