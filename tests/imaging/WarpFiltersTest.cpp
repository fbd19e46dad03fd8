/*
 * Tests free-angle rotation and perspective correction by computing, apart from the filters, where
 * each output pixel comes from and comparing stored bytes. Inputs are mostly seeded noise, so a
 * pixel taken from the wrong place shows up. RotationSource gives the expected position for a
 * rotation and HomographyToSquare the one for a perspective warp; the tests then sample the input
 * there or expect the background. Other tests cover tiles, regions, edge blending, refusals and
 * point mapping, and check that neither the thread count nor the vector rows change a byte. The
 * thread limit and the vector switch outlast a call, so the tests that set them put them back.
 */
#include "imaging/FilterKindTable.h"
#include "imaging/FreeAngleRotate.h"
#include "imaging/PerspectiveCorrection.h"
#include "imaging/PixelFormat.h"
#include "imaging/Samplers.h"
#include "imaging/WarpRows.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Adds noise images and pixel comparison to the shared fixture.
class WarpTest : public FactoryTest {
protected:
    // The same seed gives the same picture on each run, so failures repeat. The row padding is
    // filled as well, which is why comparisons must leave it out.
    CDIBPtr Noise(int w, int h, int bits, unsigned seed = 3) {
        CDIBPtr dib = Make(w, h, bits);
        std::mt19937 rng(seed);
        for (UINT i = 0; i < dib->GetImageSize(); ++i)
            dib->GetBits()[i] = BYTE(rng());
        return dib;
    }
    // Only the bytes of real pixels are compared, since padding may differ between equal pictures.
    // An empty image equals nothing, so a refused run cannot pass as a match. Depths must be whole
    // bytes per pixel.
    static bool SameBytes(const CDIBPtr& a, const CDIBPtr& b) {
        if (!a || !b || a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight() ||
            a->GetBitCount() != b->GetBitCount())
            return false;
        const std::size_t row = std::size_t(a->GetWidth()) * std::size_t(a->GetBitCount() / 8);
        for (int y = 0; y < a->GetHeight(); ++y)
            if (std::memcmp(a->GetRow(y), b->GetRow(y), row) != 0)
                return false;
        return true;
    }
    // Here y is a storage row, counted from the bottom of the picture; tests that think in rows
    // from the top have to convert first.
    static const BYTE* Pixel(const CDIBPtr& dib, int x, int y) {
        return dib->GetRow(y) + x * (dib->GetBitCount() / 8);
    }
};

// The source position of output pixel (j, i) of a rotation, from the Part's mapping in single
// precision.
void RotationSource(const CFreeAngleRotateParams& p, SIZE input, int j, int i, float* sx,
                    float* sy) {
    // The mapping turns about the centre of the canvas and lands relative to the centre of the
    // picture. For a region, both sizes come from the full picture, and the input's place in it is
    // subtracted at the end.
    const SIZE picture = p.useRegion ? p.regionSize : input;
    const SIZE canvas = RotatedBoundingSize(picture, p.angle);
    const int sl = p.useRegion ? p.sourceRect.left : 0;
    const int sb = p.useRegion ? p.sourceRect.bottom : input.cy;
    const int ol = p.useOutputRect ? p.outputRect.left : 0;
    const int ob = p.useOutputRect ? p.outputRect.bottom : canvas.cy;
    // The angle is negated because this goes from output back to input. Single precision is kept
    // throughout, as the sampler test compares bytes and a slightly different position could
    // change an interpolated value.
    const float t = float(-(p.angle * 0.0174532925));
    const float ct = std::cos(t), st = std::sin(t);
    const float xr = (float(ol) - float(canvas.cx) / 2) + float(j);
    // Rectangles count rows from the top but storage starts at the bottom, so canvas.cy - ob is
    // the canvas row of the tile's first stored row. Without an output rectangle it is 0.
    const float yr = float(canvas.cy - ob + i) - float(canvas.cy) / 2;
    *sx = ct * xr + float(picture.cx) / 2 + st * yr - float(sl);
    *sy = ct * yr + float(picture.cy) / 2 - st * xr - float(picture.cy - sb);
}

TEST_F(WarpTest, RotatedSizesAreExactAtRightAnglesAndTruncatedElsewhere) {
    // At 30 degrees the width is 100 x 0.866 + 50 x 0.5 = 111.6, cut to 111, and the height 50 +
    // 43.3 = 93.3, cut to 93. Right angles must be exact: for the 1 x 1 picture, truncating a
    // value just under 1 would leave an empty image.
    const struct {
        double angle;
        SIZE size, expected;
    } cases[] = {
        {30, {100, 50}, {111, 93}},  {45, {100, 50}, {106, 106}}, {-30, {100, 50}, {111, 93}},
        {180, {100, 50}, {100, 50}}, {180, {1, 1}, {1, 1}},       {90, {100, 50}, {50, 100}},
        {-270, {7, 3}, {3, 7}},      {360, {7, 3}, {7, 3}},       {0, {7, 3}, {7, 3}},
        {200, {100, 50}, {111, 81}},
    };
    for (const auto& c : cases) {
        const SIZE s = RotatedBoundingSize(c.size, c.angle);
        EXPECT_EQ(s.cx, c.expected.cx) << c.angle;
        EXPECT_EQ(s.cy, c.expected.cy) << c.angle;
    }
}

TEST_F(WarpTest, NearestRotationFollowsTheInverseMapAtEveryFormat) {
    for (int bits : {8, 24, 32, 64})
        for (double angle : {3.0, 30.0, -17.5, 123.0, 90.0}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << angle);
            const CDIBPtr in = Noise(41, 29, bits);
            CFreeAngleRotate rotate;
            CFreeAngleRotateParams p;
            p.angle = angle;
            p.interpolation = 0;
            p.backgroundColor = RGB(10, 20, 30);
            const CDIBPtr out = rotate.Run(in, p);
            ASSERT_TRUE(out.Get());
            const SIZE size = RotatedBoundingSize(in->GetSize(), angle);
            ASSERT_EQ(out->GetWidth(), size.cx);
            ASSERT_EQ(out->GetHeight(), size.cy);
            // The expected background bytes come from the row class itself, so this test checks
            // where the background appears; its actual values are checked separately. Eight bytes
            // hold the largest pixel, at 64 bits.
            CWarpRows background(in.Deref(), p.backgroundColor, 0, 0, false, false);
            BYTE bg[8];
            background.WriteBackground(bg);
            const int n = bits / 8;
            for (int i = 0; i < out->GetHeight(); ++i)
                for (int j = 0; j < out->GetWidth(); ++j) {
                    float sx, sy;
                    RotationSource(p, in->GetSize(), j, i, &sx, &sy);
                    // Close to a half, the last bit of the position decides between two
                    // neighbours, so these pixels prove nothing and are skipped.
                    if (std::fabs(sx - std::floor(sx) - 0.5f) < 1e-3f ||
                        std::fabs(sy - std::floor(sy) - 0.5f) < 1e-3f)
                        continue; // ties
                    const int X = int(std::lround(sx)), Y = int(std::lround(sy));
                    // An output pixel is covered when its rounded position is inside the 41 x 29
                    // input; otherwise it must be background.
                    const bool covered = X >= 0 && X < 41 && Y >= 0 && Y < 29;
                    const BYTE* expected = covered ? Pixel(in, X, Y) : bg;
                    ASSERT_EQ(std::memcmp(Pixel(out, j, i), expected, std::size_t(n)), 0)
                        << j << ", " << i;
                }
        }
}

TEST_F(WarpTest, InterpolatedRotationEqualsTheSamplersAtTheMappedPositions) {
    const CDIBPtr in = Noise(37, 23, 24);
    for (int interpolation : {1, 2}) {
        SCOPED_TRACE(interpolation);
        CFreeAngleRotate rotate;
        CFreeAngleRotateParams p;
        p.angle = 11;
        p.interpolation = interpolation;
        const CDIBPtr out = rotate.Run(in, p);
        ASSERT_TRUE(out.Get());
        for (int i = 0; i < out->GetHeight(); ++i)
            for (int j = 0; j < out->GetWidth(); ++j) {
                float sx, sy;
                RotationSource(p, in->GetSize(), j, i, &sx, &sy);
                // Coverage is decided by the rounded position, even though the sampler gets the
                // unrounded one. Uncovered pixels are left to the background and edge tests.
                const int X = RoundCurrentMode(sx), Y = RoundCurrentMode(sy);
                if (X < 0 || X >= 37 || Y < 0 || Y >= 23)
                    continue;
                BYTE expected[3];
                if (interpolation == 1)
                    SampleQuarterPixel24(in->GetBits(), in->GetStride(), expected, 37, 23, sx, sy);
                else
                    SampleBicubic24(in->GetBits(), in->GetStride(), expected, 37, 23, sx, sy, 0, 0);
                ASSERT_EQ(std::memcmp(Pixel(out, j, i), expected, 3), 0) << j << ", " << i;
            }
    }
}

TEST_F(WarpTest, ZeroAngleIsTheInputAndNinetyShiftsByOneColumn) {
    for (int bits : {8, 24, 32, 64})
        for (int interpolation : {0, 1, 2}) {
            const CDIBPtr in = Noise(9, 6, bits);
            CFreeAngleRotate rotate;
            CFreeAngleRotateParams p;
            // The angle stays at its default, so this also relies on that default being no turn at
            // all. Every interpolation must then return the input's exact bytes.
            p.interpolation = interpolation;
            EXPECT_TRUE(SameBytes(rotate.Run(in, p), in)) << bits << " " << interpolation;
        }
    // 100 x 50 by 90: output column j of storage row i is input column 100 - i of row j.
    const CDIBPtr in = Noise(100, 50, 24);
    CFreeAngleRotate rotate;
    CFreeAngleRotateParams p;
    p.angle = 90;
    p.interpolation = 0;
    p.backgroundColor = RGB(1, 2, 3);
    const CDIBPtr out = rotate.Run(in, p);
    ASSERT_TRUE(out.Get());
    ASSERT_EQ(out->GetWidth(), 50);
    ASSERT_EQ(out->GetHeight(), 100);
    for (int j = 0; j < 50; ++j) {
        // Storage row 0 would need input column 100, one past the last, so it is background. Rows
        // 1 to 99 take columns 99 down to 1, and column 0 does not appear in the result.
        // Background bytes are stored blue first: 3, 2, 1.
        const BYTE* bg = Pixel(out, j, 0);
        EXPECT_EQ(bg[0], 3);
        EXPECT_EQ(bg[2], 1);
        for (int i = 1; i < 100; ++i)
            ASSERT_EQ(std::memcmp(Pixel(out, j, i), Pixel(in, 100 - i, j), 3), 0) << j << "," << i;
    }
}

TEST_F(WarpTest, UncoveredPixelsTakeTheBackgroundOfTheirFormat) {
    // For RGB(10, 20, 30), 8-bit images get 20, the mean of the three. At 64 bits each channel is
    // multiplied by 256, not 257, and stored red first: 2560, 5120, 7680. The transparent setting
    // changes only the alpha.
    const struct {
        int bits, transparent;
        std::vector<int> expected; // bytes, or 16-bit samples at 64 bits
    } cases[] = {
        {8, 0, {20}},
        {24, 0, {30, 20, 10}},
        {32, 0, {30, 20, 10, 255}},
        {32, 1, {30, 20, 10, 0}},
        {64, 0, {2560, 5120, 7680, 65535}},
        {64, 1, {2560, 5120, 7680, 0}},
    };
    for (const auto& c : cases)
        for (int interpolation : {0, 1, 5}) {
            SCOPED_TRACE(testing::Message()
                         << c.bits << " " << c.transparent << " " << interpolation);
            const CDIBPtr in = Noise(20, 20, c.bits);
            CFreeAngleRotate rotate;
            CFreeAngleRotateParams p;
            // A square turned by 45 degrees leaves the canvas corners well outside it, so pixel
            // (0, 0) is pure background.
            p.angle = 45;
            p.interpolation = interpolation;
            p.backgroundColor = RGB(10, 20, 30);
            p.transparentBackground = c.transparent;
            p.blendEdgesWithBackground = 1; // only interpolation 2 samples uncovered pixels
            const CDIBPtr out = rotate.Run(in, p);
            ASSERT_TRUE(out.Get());
            for (std::size_t k = 0; k < c.expected.size(); ++k) {
                const int got = c.bits == 64 ? reinterpret_cast<const WORD*>(Pixel(out, 0, 0))[k]
                                             : Pixel(out, 0, 0)[k];
                EXPECT_EQ(got, c.expected[k]) << k;
            }
        }
}

TEST_F(WarpTest, BlendedEdgesSampleUncoveredPixelsNearTheBorder) {
    CDIBPtr in = Make(30, 30, 24);
    // A flat picture makes blending easy to see: the default background is 0 here, so any value
    // strictly between 0 and 200 is a mix of the two.
    std::memset(in->GetBits(), 200, in->GetImageSize());
    CFreeAngleRotate rotate;
    CFreeAngleRotateParams p;
    p.angle = 30;
    p.interpolation = 2;
    const CDIBPtr plain = rotate.Run(in, p);
    p.blendEdgesWithBackground = 1;
    const CDIBPtr blended = rotate.Run(in, p);
    ASSERT_TRUE(plain.Get());
    ASSERT_TRUE(blended.Get());
    int softened = 0;
    for (int i = 0; i < plain->GetHeight(); ++i)
        for (int j = 0; j < plain->GetWidth(); ++j) {
            const BYTE a = Pixel(plain, j, i)[1], b = Pixel(blended, j, i)[1];
            // Counts pixels that the setting changed and that are neither plain background nor
            // plain picture.
            softened += a != b && b > 0 && b < 200;
        }
    EXPECT_GT(softened, 30);
    EXPECT_EQ(Pixel(blended, 0, 0)[1], 0); // far corners stay background
}

TEST_F(WarpTest, AnOutputRectangleIsThatTileOfTheWholeTurn) {
    const CDIBPtr in = Noise(31, 17, 32);
    for (int interpolation : {0, 1, 2}) {
        CFreeAngleRotate rotate;
        CFreeAngleRotateParams p;
        p.angle = 21;
        p.interpolation = interpolation;
        // The whole turn has to run before the rectangle is set, because both runs share the same
        // parameters.
        const CDIBPtr whole = rotate.Run(in, p);
        p.useOutputRect = 1;
        p.outputRect = RECT{5, 3, 25, 14}; // rows from the top
        const CDIBPtr tile = rotate.Run(in, p);
        ASSERT_TRUE(tile.Get());
        ASSERT_EQ(tile->GetWidth(), 20);
        ASSERT_EQ(tile->GetHeight(), 11);
        // Rows 3 to 13 from the top are storage rows H - 14 to H - 4, so tile row i matches whole
        // row H - 14 + i. Five pixels of four bytes are skipped on the left.
        const int H = whole->GetHeight();
        for (int i = 0; i < 11; ++i)
            ASSERT_EQ(std::memcmp(tile->GetRow(i), whole->GetRow(H - 14 + i) + 4 * 5, 4 * 20), 0)
                << interpolation << " row " << i;
    }
}

TEST_F(WarpTest, ARegionInputSamplesItsPlaceInTheLargerPicture) {
    const CDIBPtr picture = Noise(40, 30, 24);
    CFreeAngleRotate rotate;
    CFreeAngleRotateParams p;
    p.angle = 12;
    p.interpolation = 0;
    const CDIBPtr whole = rotate.Run(picture, p);
    // the middle of the picture: columns 10 .. 29, rows 8 .. 21 from the top
    const RECT source{10, 8, 30, 22};
    CDIBPtr tile = Make(20, 14, 24);
    // Row y from the top of the tile is storage row 13 - y and comes from row 8 + y of the
    // picture, storage row 21 - y. Each row is 20 pixels of three bytes.
    for (int y = 0; y < 14; ++y)
        std::memcpy(tile->GetRow(13 - y), picture->GetRow(30 - 1 - (8 + y)) + 3 * 10, 60);
    p.useRegion = 1;
    p.regionSize = SIZE{40, 30};
    p.sourceRect = source;
    const CDIBPtr part = rotate.Run(tile, p);
    ASSERT_TRUE(part.Get());
    // The canvas follows regionSize, not the size of the tile passed in, so both results can be
    // compared pixel by pixel at the same position.
    ASSERT_EQ(part->GetWidth(), whole->GetWidth());
    int compared = 0;
    for (int i = 0; i < whole->GetHeight(); ++i)
        for (int j = 0; j < whole->GetWidth(); ++j) {
            float sx, sy;
            RotationSource(p, tile->GetSize(), j, i, &sx, &sy);
            const int X = RoundCurrentMode(sx), Y = RoundCurrentMode(sy);
            // Where the tile does not reach, the partial result holds background while the whole
            // one may show picture, so only covered pixels are compared.
            if (X < 0 || X >= 20 || Y < 0 || Y >= 14)
                continue;
            ++compared;
            ASSERT_EQ(std::memcmp(Pixel(part, j, i), Pixel(whole, j, i), 3), 0) << j << "," << i;
        }
    // Guards against a mapping that skips nearly everything and so passes without comparing.
    EXPECT_GT(compared, 200);
}

TEST_F(WarpTest, RefusalsGiveEmptyResults) {
    const CDIBPtr in = Noise(10, 10, 24);
    CFreeAngleRotate rotate;
    CFreeAngleRotateParams p;
    p.angle = 10;
    // A band target makes the run fail. It is dropped again before the next cases, so that each of
    // them fails for its own reason.
    p.bandTarget = Make(5, 5, 24);
    EXPECT_FALSE(rotate.Run(in, p).Get());
    p.bandTarget.DropRef();
    p.useOutputRect = 1;
    // Each side is 2 to the power 30, so the pixel count alone is far beyond 32 bits.
    p.outputRect = RECT{0, 0, 0x40000000, 0x40000000};
    EXPECT_FALSE(rotate.Run(in, p).Get());
    // The right edge lies left of the left edge, which gives a negative width.
    p.outputRect = RECT{4, 4, 2, 8};
    EXPECT_FALSE(rotate.Run(in, p).Get());
    // a region far larger than any picture: a small tile of its canvas is still safe to make
    p.useRegion = 1;
    p.regionSize = SIZE{0x7FFFFFF0, 0x7FFFFFF0};
    p.sourceRect = RECT{0, 0, 10, 10};
    p.outputRect = RECT{0, 0, 8, 8};
    const CDIBPtr far = rotate.Run(in, p);
    ASSERT_TRUE(far.Get());
    // The corner of a turned canvas lies outside the picture, so this pixel is the default black
    // background.
    EXPECT_EQ(Pixel(far, 3, 3)[0], 0);
    p.useRegion = 0;
    p.useOutputRect = 0;
    // A progress callback that returns 0 cancels the run, and a cancelled run gives no partial
    // image.
    p.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(rotate.Run(in, p).Get());
}

TEST_F(WarpTest, PointsTurnWithThePicture) {
    POINT points[2] = {{0, 0}, {7, 3}};
    RotatePointsByAngle(SIZE{100, 50}, 0, points, 2);
    EXPECT_EQ(points[1].x, 7);
    EXPECT_EQ(points[1].y, 3);
    // The top left corner goes to the top right of the 50 x 100 canvas. Points are edge
    // coordinates, so x is 50 and not the last column, 49.
    RotatePointsByAngle(SIZE{100, 50}, 90, points, 1);
    EXPECT_EQ(points[0].x, 50);
    EXPECT_EQ(points[0].y, 0);
}

TEST(WarpRounding, NearestPositionsRoundHalfToEven) {
    // Halves go to the even neighbour: 2.5 gives 2, where std::lround would give 3. The tests that
    // compare interpolated pixels therefore use this function, not std::lround, to decide
    // coverage.
    EXPECT_EQ(RoundCurrentMode(2.5f), 2);
    EXPECT_EQ(RoundCurrentMode(3.5f), 4);
    EXPECT_EQ(RoundCurrentMode(-0.5f), 0);
    // A value too large for an int is held at 2 to the power 30, and a NaN becomes the negative of
    // that. Both lie outside any image used here, so a range check rejects them.
    EXPECT_EQ(RoundCurrentMode(3e9f), 1 << 30);
    EXPECT_EQ(RoundCurrentMode(std::nanf("")), -(1 << 30));
}

// ---- perspective

CPerspectiveCorrectionParams Frame(int w, int h, std::vector<POINT> corners) {
    // Corners are given in the order top left, top right, bottom right, bottom left, with y
    // counted down from the top. They say where the picture's corners land in the output, not
    // where they come from.
    CPerspectiveCorrectionParams p;
    p.referenceRect = RECT{0, 0, w, h};
    p.cornerPoints = std::move(corners);
    return p;
}

// The map from the quadrilateral (normalised, y up) to the unit square, solved as an 8 x 8
// linear system from the four correspondences.
std::array<double, 9> HomographyToSquare(const double (&x)[4], const double (&y)[4]) {
    // Because y points up in the input while v runs down from the top edge, the first corner, at
    // the top left, maps to (0, 0).
    const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    double a[8][9] = {};
    for (int k = 0; k < 4; ++k) {
        double* r = a[2 * k];
        // This is u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) multiplied out, so that it is linear
        // in the eight unknowns. The second row does the same for v, and column 8 holds the
        // right-hand side.
        r[0] = x[k], r[1] = y[k], r[2] = 1, r[6] = -u[k] * x[k], r[7] = -u[k] * y[k], r[8] = u[k];
        r = a[2 * k + 1];
        r[3] = x[k], r[4] = y[k], r[5] = 1, r[6] = -v[k] * x[k], r[7] = -v[k] * y[k], r[8] = v[k];
    }
    for (int c = 0; c < 8; ++c) {
        // The largest entry becomes the pivot. Without the exchange a corner with x = 0 would put
        // a zero on the diagonal and the division below would fail.
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        std::swap(a[c], a[pivot]);
        // Rows above the pivot are cleared too, so the matrix ends up diagonal and needs no back
        // substitution. Four corners in a line have no solution, so callers must pass a proper
        // quadrilateral.
        for (int r = 0; r < 8; ++r)
            if (r != c) {
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < 9; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    std::array<double, 9> h{};
    for (int k = 0; k < 8; ++k)
        h[std::size_t(k)] = a[k][8] / a[k][k];
    // The scale of the map is free; the equations above already assume that this last entry is 1.
    h[8] = 1;
    return h;
}

TEST_F(WarpTest, CornersOnTheFrameReproduceTheSourceAtEveryInterpolation) {
    for (int bits : {8, 24, 32, 64})
        for (int interpolation : {0, 1, 2}) {
            const CDIBPtr in = Noise(23, 17, bits);
            CPerspectiveCorrection warp;
            // The frame runs to 23 and 17, the outer edges, not to the last pixel indices. With 22
            // and 16 the picture would shrink and the bytes would differ.
            CPerspectiveCorrectionParams p = Frame(23, 17, {{0, 0}, {23, 0}, {23, 17}, {0, 17}});
            p.interpolation = interpolation;
            EXPECT_TRUE(SameBytes(warp.Run(in, p), in)) << bits << " " << interpolation;
        }
}

TEST_F(WarpTest, NearestPerspectiveFollowsTheInverseMap) {
    // Two corners lie outside the 57 x 41 frame, so part of the picture is cut off, while the
    // remaining gaps show background.
    const std::vector<POINT> corners = {{6, 3}, {52, 0}, {60, 44}, {-4, 37}};
    for (int bits : {8, 24, 32, 64}) {
        SCOPED_TRACE(bits);
        const CDIBPtr in = Noise(57, 41, bits);
        CPerspectiveCorrection warp;
        CPerspectiveCorrectionParams p = Frame(57, 41, corners);
        p.interpolation = 0;
        p.backgroundColor = RGB(9, 8, 7);
        const CDIBPtr out = warp.Run(in, p);
        ASSERT_TRUE(out.Get());
        double x[4], y[4];
        for (int k = 0; k < 4; ++k)
            x[k] = corners[std::size_t(k)].x / 57.0, y[k] = 1 - corners[std::size_t(k)].y / 41.0;
        const auto m = HomographyToSquare(x, y);
        CWarpRows background(in.Deref(), p.backgroundColor, 0, 0, false, false);
        BYTE bg[8];
        background.WriteBackground(bg);
        int inside = 0;
        for (int row = 0; row < 41; ++row)
            for (int col = 0; col < 57; ++col) {
                // Positions have no half-pixel offset. The row is a storage row, so v already
                // points up, as the corner values above do.
                const double u = col / 57.0, v = row / 41.0;
                const double d = m[6] * u + m[7] * v + m[8];
                const double sx = (m[0] * u + m[1] * v + m[2]) / d * 57.0;
                // The mapped value runs down from the top, so it is flipped to get a storage row
                // again.
                const double sy = 41.0 - (m[3] * u + m[4] * v + m[5]) / d * 41.0;
                // Positions near a whole number could be cut to either neighbour, so they are left
                // out.
                if (std::fabs(sx - std::round(sx)) < 1e-6 || std::fabs(sy - std::round(sy)) < 1e-6)
                    continue; // truncation ties
                const bool in0 = sx >= 0 && sx < 57 && sy >= 0 && sy < 41;
                inside += in0;
                // Nearest sampling in this filter cuts the position off, unlike the rotation,
                // which rounds it. The range test comes first, since a cast of -0.5 would give 0
                // and look covered.
                const BYTE* expected = in0 ? Pixel(in, int(sx), int(sy)) : bg;
                ASSERT_EQ(std::memcmp(Pixel(out, col, row), expected, std::size_t(bits / 8)), 0)
                    << col << ", " << row;
            }
        EXPECT_GT(inside, 1000);
    }
}

TEST_F(WarpTest, TheQuadrilateralTestPassesConvexShapesAndCopiesOnFailure) {
    const CDIBPtr in = Noise(100, 100, 24);
    CPerspectiveCorrection warp;
    CPerspectiveCorrectionParams pass = Frame(100, 100, {{20, 0}, {80, 0}, {100, 100}, {0, 100}});
    const CDIBPtr warped = warp.Run(in, pass);
    ASSERT_TRUE(warped.Get());
    EXPECT_FALSE(SameBytes(warped, in));
    // The third corner lies inside the line from the second to the fourth, as 40 + 40 is less than
    // 100, which makes the shape concave. The filter then returns an unwarped copy, not an empty
    // image.
    CPerspectiveCorrectionParams fail = Frame(100, 100, {{0, 0}, {100, 0}, {40, 40}, {0, 100}});
    const CDIBPtr copy = warp.Run(in, fail);
    ASSERT_TRUE(copy.Get());
    // The copy is an image of its own, so changing it later does not touch the input.
    EXPECT_NE(copy.Get(), in.Get());
    EXPECT_TRUE(SameBytes(copy, in));
    fail.skipQuadCheck = 1;
    const CDIBPtr forced = warp.Run(in, fail);
    ASSERT_TRUE(forced.Get());
    EXPECT_FALSE(SameBytes(forced, in));
}

TEST_F(WarpTest, OutsidePixelsAndTheirEdgeModes) {
    CDIBPtr in = Make(40, 40, 32);
    std::memset(in->GetBits(), 200, in->GetImageSize());
    const std::vector<POINT> shrink = {{7, 9}, {33, 11}, {31, 30}, {9, 28}};
    // Each call builds a new filter and new parameters, so no setting carries over from one
    // variant to the next.
    const auto run = [&](int interpolation, int smooth, int keep, int transparent) {
        CPerspectiveCorrection warp;
        CPerspectiveCorrectionParams p = Frame(40, 40, shrink);
        p.interpolation = interpolation;
        p.smoothEdges = smooth;
        p.keepSourceOutside = keep;
        p.transparentBackground = transparent;
        p.backgroundColor = RGB(10, 20, 30);
        return warp.Run(in, p);
    };
    for (int interpolation : {0, 1}) {
        // Smoothing is on, yet the corner must still be exact background with alpha 0.
        const CDIBPtr out = run(interpolation, 1, 0, 1);
        ASSERT_TRUE(out.Get());
        const BYTE* corner = Pixel(out, 0, 0);
        EXPECT_EQ(corner[0], 30);
        EXPECT_EQ(corner[2], 10);
        EXPECT_EQ(corner[3], 0);
        EXPECT_EQ(Pixel(out, 20, 20)[0], 200);
    }
    // bicubic with smoothing: the edge of the shrunk picture blends into the background
    const CDIBPtr smooth = run(2, 1, 0, 0);
    const CDIBPtr hard = run(2, 0, 0, 0);
    const CDIBPtr five = run(5, 1, 0, 0);
    const CDIBPtr minusOne = run(-1, 1, 0, 0);
    int blended = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const BYTE s = Pixel(smooth, x, y)[1], h = Pixel(hard, x, y)[1];
            // Green is 20 in the background and 200 in the picture, so a value strictly between
            // them is a blend. Requiring a difference from the unsmoothed run ties it to the
            // setting.
            blended += s != h && s > 20 && s < 200;
        }
    EXPECT_GT(blended, 5);
    // Interpolation values other than 0, 1 and 2 are not refused: 5 and -1 both give the same
    // bytes as bicubic.
    EXPECT_TRUE(SameBytes(smooth, five));
    EXPECT_TRUE(SameBytes(smooth, minusOne));
    // keeping the source outside shows it at the pixel's own place, whatever the smoothing
    const CDIBPtr kept = run(2, 1, 1, 0);
    ASSERT_TRUE(kept.Get());
    // The background would show 30 in blue here and 20 in green at the far corner, so 200 at both
    // places can only come from the source.
    EXPECT_EQ(Pixel(kept, 0, 0)[0], 200);
    EXPECT_EQ(Pixel(kept, 39, 39)[1], 200);
}

TEST_F(WarpTest, OutputFramingAndRefusals) {
    const CDIBPtr in = Noise(30, 20, 24);
    CPerspectiveCorrection warp;
    CPerspectiveCorrectionParams p = Frame(30, 20, {{0, 0}, {30, 0}, {30, 20}, {0, 20}});
    p.outputSize = SIZE{12, 0};
    const CDIBPtr same = warp.Run(in, p);
    ASSERT_TRUE(same.Get());
    EXPECT_EQ(same->GetWidth(), 30); // one zero value: the input size
    p.outputSize = SIZE{12, 9};
    EXPECT_EQ(warp.Run(in, p)->GetHeight(), 9);
    // an output rectangle of the frame with the source at its place is that crop
    p.useOutputRect = 1;
    p.sourceRect = RECT{0, 0, 30, 20};
    p.outputRect = RECT{4, 5, 14, 15};
    const CDIBPtr tile = warp.Run(in, p);
    ASSERT_TRUE(tile.Get());
    // The output size of 12 x 9 is still set, so a width of 10 shows that the rectangle takes
    // precedence.
    ASSERT_EQ(tile->GetWidth(), 10);
    // Row y from the top of the tile is row 5 + y of the frame. Both are turned into storage rows,
    // four pixels are skipped, and ten pixels of three bytes are compared.
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(std::memcmp(tile->GetRow(9 - y), in->GetRow(20 - 1 - (5 + y)) + 3 * 4, 30), 0)
            << y;

    CPerspectiveCorrectionParams three = Frame(30, 20, {{0, 0}, {30, 0}, {30, 20}});
    EXPECT_FALSE(warp.Run(in, three).Get());
    CPerspectiveCorrectionParams flat = Frame(30, 0, {{0, 0}, {30, 0}, {30, 20}, {0, 20}});
    EXPECT_FALSE(warp.Run(in, flat).Get());
    CPerspectiveCorrectionParams line = Frame(30, 20, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    // Without this, the shape test could answer with a copy. Skipping it reaches the map itself,
    // which cannot be solved for four corners in a line, and that must give an empty result.
    line.skipQuadCheck = 1;
    EXPECT_FALSE(warp.Run(in, line).Get());
    // One corner is moved by two pixels so that the run has a real warp to do when the callback
    // stops it.
    CPerspectiveCorrectionParams cancelled = Frame(30, 20, {{2, 0}, {30, 0}, {30, 20}, {0, 20}});
    cancelled.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(warp.Run(in, cancelled).Get());
}

TEST(PerspectivePoints, MapAndUnmapRoundTripAndCornersLandOnCornerPoints) {
    const SIZE size{200, 120};
    const POINT corners[4] = {{12, 5}, {190, 20}, {180, 115}, {3, 100}};
    // The picture's corners are its outer edges, 200 and 120, and each must land exactly on the
    // matching corner point.
    POINT imageCorners[4] = {{0, 0}, {200, 0}, {200, 120}, {0, 120}};
    PerspectiveMapPoints(size, corners, imageCorners, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(imageCorners[k].x, corners[k].x) << k;
        EXPECT_EQ(imageCorners[k].y, corners[k].y) << k;
    }
    std::vector<POINT> points;
    for (int y = 0; y <= 120; y += 10)
        for (int x = 0; x <= 200; x += 20)
            points.push_back({x, y});
    std::vector<POINT> moved = points;
    PerspectiveMapPoints(size, corners, moved.data(), int(moved.size()));
    PerspectiveUnmapPoints(size, corners, moved.data(), int(moved.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Points are rounded to whole numbers on the way out and again on the way back, so the
        // round trip may be off by one.
        EXPECT_NEAR(moved[i].x, points[i].x, 1) << i;
        EXPECT_NEAR(moved[i].y, points[i].y, 1) << i;
    }
    // the double form is the same map before rounding
    const double cx[4] = {12, 190, 180, 3}, cy[4] = {5, 20, 115, 100};
    double xs[2] = {50, 170}, ys[2] = {30, 90};
    PerspectiveMapCoordinates(size, cx, cy, xs, ys, 2);
    POINT two[2] = {{50, 30}, {170, 90}};
    PerspectiveMapPoints(size, corners, two, 2);
    for (int i = 0; i < 2; ++i) {
        // The whole-number form adds one half and cuts off the fraction, so the double form must
        // agree with it once treated the same way.
        EXPECT_EQ(two[i].x, LONG(std::trunc(xs[i] + 0.5)));
        EXPECT_EQ(two[i].y, LONG(std::trunc(ys[i] + 0.5)));
    }
    // no size, or corners that span nothing: points stay
    POINT still{5, 6};
    // The same point goes through both calls, so a move in either of them would show below.
    PerspectiveMapPoints(SIZE{0, 120}, corners, &still, 1);
    const POINT line[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    PerspectiveUnmapPoints(size, line, &still, 1);
    EXPECT_EQ(still.x, 5);
    EXPECT_EQ(still.y, 6);
}

TEST_F(WarpTest, WarpsDoNotDependOnTheThreadCount) {
    const CDIBPtr in = Noise(211, 157, 64);
    std::vector<CDIBPtr> turned, warped;
    for (int threads : {1, 4}) {
        // The limit applies beyond this loop, so it is set to 0 afterwards for the tests that
        // follow. With one thread and with four, the rows must come out the same.
        rfpar::SetThreadLimit(threads);
        CFreeAngleRotate rotate;
        CFreeAngleRotateParams r;
        r.angle = 7;
        turned.push_back(rotate.Run(in, r));
        CPerspectiveCorrection warp;
        CPerspectiveCorrectionParams p = Frame(211, 157, {{9, 0}, {200, 6}, {211, 157}, {0, 150}});
        warped.push_back(warp.Run(in, p));
    }
    rfpar::SetThreadLimit(0);
    EXPECT_TRUE(SameBytes(turned[0], turned[1]));
    EXPECT_TRUE(SameBytes(warped[0], warped[1]));
}

TEST_F(WarpTest, KindTableBuildsBothWarps) {
    for (int kind : {21, 36}) {
        const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(kind);
        ASSERT_TRUE(filter) << kind;
        EXPECT_EQ(filter->GetKind(), kind);
        EXPECT_EQ(filter->SupportsBanding(), 0);
        EXPECT_EQ(filter->alphaMode, 2);
        EXPECT_EQ(filter->supportedFormats, (std::vector<int>{72, 40, 296, 48}));
    }
    EXPECT_EQ(CreateFilterOfKind(21)->GetNameStringId(), 8151);
    EXPECT_EQ(CreateFilterOfKind(36)->GetNameStringId(), 8157);
    CFreeAngleRotateParams p;
    p.angle = 30;
    // The size is asked for through the base class and must match the rotation size table above:
    // 111 x 93 at 30 degrees.
    const SIZE s = CreateFilterOfKind(21)->GetOutputSize(Make(100, 50, 24), p);
    EXPECT_EQ(s.cx, 111);
    EXPECT_EQ(s.cy, 93);
}

} // namespace

// The AVX2 bicubic rows against the general ones: every format they take, widths around the
// eight-pixel step, sources smaller than a window, both edge modes and the fall-back on
// transparent taps (alpha noise holds zeros).
TEST_F(WarpTest, VectorBicubicRowsGiveTheGeneralRowsBytes) {
    struct Case {
        int width, height, bits;
    };
    // The smallest sources are narrower or lower than the four-pixel bicubic window, so taps fall
    // outside on both sides at once. The other widths leave different remainders after steps of
    // eight.
    const Case cases[] = {{3, 2, 24},   {5, 5, 32},    {9, 7, 64},    {37, 23, 24}, {61, 47, 32},
                          {83, 29, 64}, {129, 65, 24}, {131, 70, 32}, {257, 33, 64}};
    // Runs the same work with the vector rows off and then on. The switch is set outside the
    // filter objects, so it goes to -1 at the end to keep it from leaking into other runs.
    const auto runBoth = [](const std::function<CDIBPtr()>& run) {
        SetWarpVectorFormsForTesting(0);
        const CDIBPtr plain = run();
        SetWarpVectorFormsForTesting(1);
        const CDIBPtr fast = run();
        SetWarpVectorFormsForTesting(-1);
        return std::make_pair(plain, fast);
    };
    for (const Case& c : cases) {
        // The seed depends on width and depth, so the cases do not share one noise pattern.
        const CDIBPtr in = Noise(c.width, c.height, c.bits, unsigned(c.width * 31 + c.bits));
        // Each case runs with both edge modes, both tap modes and three angles: twelve settings,
        // each compared for the rotation and for the perspective warp.
        for (const int edges : {0, 1})
            for (const int nearestOnTransparent : {0, 1})
                for (const double angle : {3.0, -30.0, 97.5}) {
                    SCOPED_TRACE(testing::Message()
                                 << c.width << " x " << c.height << " x " << c.bits << " edges "
                                 << edges << " transparent taps " << nearestOnTransparent
                                 << " angle " << angle);
                    const auto rotated = runBoth([&] {
                        CFreeAngleRotate rotate;
                        CFreeAngleRotateParams p;
                        p.angle = angle;
                        p.interpolation = 2;
                        p.blendEdgesWithBackground = edges;
                        p.avoidTransparentTaps = nearestOnTransparent;
                        p.backgroundColor = RGB(10, 200, 30);
                        return rotate.Run(in, p);
                    });
                    ASSERT_TRUE(rotated.first.Get());
                    EXPECT_TRUE(SameBytes(rotated.first, rotated.second));
                    const int w = c.width, h = c.height;
                    const auto warped = runBoth([&] {
                        CPerspectiveCorrection warp;
                        CPerspectiveCorrectionParams p =
                            Frame(w, h, {{w / 9, 1}, {w - 2, h / 7}, {w, h}, {1, h - h / 5}});
                        p.interpolation = 2;
                        p.smoothEdges = edges;
                        p.nearestOnTransparent = nearestOnTransparent;
                        // For the tiny sizes these corners can form a shape that the check
                        // rejects. Both runs would then return plain copies and agree without any
                        // bicubic row being used.
                        p.skipQuadCheck = 1;
                        return warp.Run(in, p);
                    });
                    ASSERT_TRUE(warped.first.Get());
                    EXPECT_TRUE(SameBytes(warped.first, warped.second));
                }
    }
}
