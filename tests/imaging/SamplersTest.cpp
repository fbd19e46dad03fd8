/*
 * Tests functions that read one pixel at a fractional position, by quarter weights, bilinear or
 * cubic interpolation, at several depths. Plane8 and Image32 supply the pixels, as a packed plane
 * and as a table of row pointers, because the samplers take either form. Most tests choose flat or
 * simply graded images so that the expected value follows from the weights. The cubic tests depend
 * on one another in meaning: the kernel values checked first explain the border results further
 * down.
 */
#include "imaging/Samplers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A width x height plane of 1-byte pixels with rows stride apart.
struct Plane8 {
    int width, height;
    std::vector<BYTE> bytes;
    // Rows are packed without padding, so the callers pass the width as the stride.
    Plane8(int w, int h, BYTE value = 0) : width(w), height(h), bytes(w * h, value) {}
    BYTE& At(int x, int y) { return bytes[y * width + x]; }
    const BYTE* Data() const { return bytes.data(); }
};

// A 4-byte-per-pixel image with a row pointer table.
struct Image32 {
    int width, height;
    std::vector<BYTE> bytes;
    // These point into bytes, so bytes must not be resized, and a copy of the struct would still
    // point at the pixels of the original.
    std::vector<const BYTE*> rows;
    Image32(int w, int h, BYTE b, BYTE g, BYTE r, BYTE a) : width(w), height(h), bytes(4 * w * h) {
        for (int i = 0; i < w * h; ++i) {
            bytes[4 * i] = b;
            bytes[4 * i + 1] = g;
            bytes[4 * i + 2] = r;
            bytes[4 * i + 3] = a;
        }
        for (int y = 0; y < h; ++y)
            rows.push_back(bytes.data() + 4 * w * y);
    }
    BYTE* At(int x, int y) { return bytes.data() + 4 * (y * width + x); }
    // The table starts one row above r, because the cubic samplers take the four rows r - 1 to r +
    // 2. So r must be at least 1, and r + 2 must be inside the image if all four are read.
    const BYTE* const* Rows(int r) const { return rows.data() + r - 1; }
};

} // namespace

TEST(SamplersTest, CubicKernelHasItsKnownValues) {
    const struct {
        // At 0.5 the inner piece gives 1 - 2 x 0.25 + 0.125 = 0.625, and at 1.5 the outer piece
        // gives -0.125. A point halfway between pixels thus has four weights, -0.125, 0.625, 0.625
        // and -0.125, which sum to 1. From a distance of 2 on, a pixel has no influence.
        float t, value;
    } cases[] = {{0, 1}, {1, 0}, {0.5f, 0.625f}, {-0.5f, 0.625f}, {1.5f, -0.125f}, {2, 0}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(CubicKernel(c.t), c.value);
    }
}

TEST(SamplersTest, QuarterPixelSamplingUsesIntegerQuarterWeights) {
    Plane8 plane(3, 2);
    plane.At(1, 0) = 0;
    plane.At(2, 0) = 100;
    plane.At(1, 1) = 0;
    plane.At(2, 1) = 200;
    // Position 1.3 counts as 1.25, which is why 25 is expected where exact interpolation would
    // give 30.
    const struct {
        double x, y;
        int expected;
    } cases[] = {
        {1.3, 0, 25},     // (0 x 3 + 100 x 1) / 4
        {1.0, 0, 0},      // the pixel itself
        {2.9, 0, 100},    // last column: the right neighbour is the pixel itself
        {1.5, 0.5, 75},   // (0 + 100 + 0 + 200) / 4
        {1.75, 1.5, 150}, // last row: the next row is the row itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        BYTE out = 0;
        SampleQuarterPixel8(plane.Data(), 3, &out, 3, 2, c.x, c.y);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SamplersTest, QuarterPixelSamplingOfColourPixelsWeighsEachChannel) {
    // Each row holds two 3-byte pixels and two padding bytes, hence the stride of 8. Halfway
    // between them the channels are (0 + 40) / 2, (10 + 50) / 2 and (20 + 60) / 2.
    const BYTE plane[2 * 8] = {0, 10, 20, 40, 50, 60, 0, 0, 0, 10, 20, 40, 50, 60, 0, 0};
    BYTE out[3] = {};
    SampleQuarterPixel24(plane, 8, out, 2, 2, 0.5, 0);
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(out[1], 30);
    EXPECT_EQ(out[2], 40);
}

TEST(SamplersTest, BilinearSamplesInterpolateTwoByTwoPixels) {
    // 2 x 2 grey pixels 0, 100 / 100, 200 as B, G, R
    BYTE plane[2 * 8] = {};
    const BYTE values[4] = {0, 100, 100, 200};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            plane[(i / 2) * 8 + (i % 2) * 3 + c] = values[i];
    // The centre is (0 + 100 + 100 + 200) / 4 = 100. At (1.5, 1.5) the neighbours to the right and
    // below do not exist, and the last pixel stands in for them, giving 200.
    const struct {
        double x, y;
        int expected;
    } cases[] = {{0.5, 0.5, 100}, {0, 0, 0}, {1, 1, 200}, {0.25, 0, 25}, {1.5, 1.5, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        BYTE out[3] = {};
        SampleBilinear24(plane, 8, out, 2, 2, c.x, c.y);
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(out[2], c.expected);
    }
}

TEST(SamplersTest, RowFormBilinearSamplesTakeTheCallersRows) {
    const BYTE row0[8] = {0, 0, 0, 0, 100, 100, 100, 200};
    const BYTE row1[8] = {100, 100, 100, 100, 200, 200, 200, 0};
    BYTE out[4] = {};
    // This form gets two rows and the index of the first, 4, so 4.5 means halfway between them; it
    // has no stride or height, and choosing a valid second row is up to the caller. Blue is 50 in
    // the first row and 150 in the second, mean 100; alpha is 100 and 50, mean 75.
    SampleBilinear32(row0, row1, 2, out, 0.5, 4.5, 4);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[3], 75); // alpha interpolated like the colours

    const WORD w0[8] = {0, 0, 0, 0, 1000, 1000, 1000, 65535};
    const WORD w1[8] = {0, 0, 0, 0, 1000, 1000, 1000, 65535};
    WORD wout[4] = {};
    SampleBilinear64(w0, w1, 2, wout, 0.5, 0.0, 0);
    EXPECT_EQ(wout[0], 500);
    // Half of 65535 is 32767.5, and the fraction is dropped.
    EXPECT_EQ(wout[3], 32767);
}

TEST(SamplersTest, CubicSamplesAtIntegerInteriorPositionsReturnThePixel) {
    Plane8 plane(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            plane.At(x, y) = BYTE(x * 7 + y * 13);
    // At a whole position the kernel is 1 at the pixel and 0 at distances 1 and 2, so the other
    // taps vanish. Columns 1 to 5 keep the taps, up to x + 2 = 7, inside the image.
    for (int x = 1; x < 6; ++x) {
        SCOPED_TRACE(x);
        BYTE out = 0;
        SampleBicubic8(plane.Data(), 10, &out, 10, 10, x, 3, 0, 0);
        EXPECT_EQ(out, plane.At(x, 3));
    }
}

TEST(SamplersTest, ClampingCubicSamplesReadTheCentreColumnForOutsideTaps) {
    Plane8 plane(3, 5);
    // All rows are alike, so the result depends on the horizontal weights alone.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            plane.At(x, y) = BYTE(10 * x);
    const auto k = [](double t) { return double(CubicKernel(float(t))); };
    {
        // left of column 0: the pixel of column 0 with the weight of x itself
        const double x = 0.3;
        // The repeated centre weight makes the sum 0.847 + 0.847 + 0.363 - 0.063 = 1.994 instead
        // of 1, so the result has to be divided by it: 2.37 / 1.994 = 1.19, rounded to 1.
        const double expected = (k(x) * 0 + k(x) * 0 + k(x - 1) * 10 + k(x - 2) * 20) /
                                (2 * k(x) + k(x - 1) + k(x - 2));
        BYTE out = 0;
        SampleBicubic8(plane.Data(), 3, &out, 3, 5, x, 2, 0, 0);
        EXPECT_EQ(out, std::lrint(expected));
    }
    {
        // right of the last column: the centre column 1 (10), not the edge column 2 (20)
        const double x = 1.3;
        const double wr = k(x - 1);
        // In numbers 24.2 / 1.91 = 12.67, rounded to 13.
        const double expected = (k(x) * 0 + k(x - 1) * 10 + k(x - 2) * 20 + wr * 10) /
                                (k(x) + k(x - 1) + k(x - 2) + wr);
        BYTE out = 0;
        SampleBicubic8(plane.Data(), 3, &out, 3, 5, x, 2, 0, 0);
        EXPECT_EQ(out, std::lrint(expected));
    }
}

TEST(SamplersTest, ExtendingCubicSamplesGiveOutsideTapsTheFillValue) {
    const Plane8 plane(8, 8, 100);
    const struct {
        int extend;
        DWORD fill;
        int expected;
    } cases[] = {
        {1, 0, 127},      // outside weight -0.265625 of 1 pulls away from the fill
        {1, 100, 100},    // the fill equal to the image changes nothing
        {0, 0, 100},      // clamping ignores the fill
        {1, 0x6400, 127}, // only the low byte counts at 8 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extend << " " << c.fill);
        BYTE out = 0;
        // Along each axis one tap of weight -0.125 is outside and the inside ones sum to 1.125.
        // Together the inside taps weigh 1.125 x 1.125 = 1.265625, so a fill of 0 gives 126.56,
        // rounded to 127.
        SampleBicubic8(plane.Data(), 8, &out, 8, 8, 0.5, 0.5, c.extend, c.fill);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SamplersTest, ColourCubicSamplesReadTheFillAsAColourValue) {
    std::vector<BYTE> plane(8 * 24, 0);
    BYTE out[3] = {};
    SampleBicubic24(plane.data(), 24, out, 8, 8, 0.5, 0.5, 1, RGB(255, 0, 0));
    // only the outside taps' red contributes: 255 x -0.265625 -> clamped at 0
    EXPECT_EQ(out[2], 0);
    // Here just the row above is outside the image, with weight -0.125; 255 x -0.125 is negative
    // and clamps to 0 as well.
    SampleBicubic24(plane.data(), 24, out, 8, 8, 1.5, 0.5, 1, RGB(255, 0, 0));
    EXPECT_EQ(out[2], 0);
}

TEST(SamplersTest, RequireOpaqueRefusesTransparentTapsOnlyInTheInterior) {
    Image32 image(12, 12, 10, 20, 30, 255);
    image.At(5, 5)[3] = 0;
    BYTE out[4] = {1, 1, 1, 1};
    // The taps cover columns and rows 4 to 7, so the transparent pixel at (5, 5) is among them.
    // The last argument switches the refusal on, and a refused call must leave the output as it
    // was.
    EXPECT_FALSE(SampleBicubic32(image.Rows(5), out, 12, 12, 5.5, 5.5, 5, 0, 0, 1));
    EXPECT_EQ(out[0], 1); // nothing written
    EXPECT_TRUE(SampleBicubic32(image.Rows(5), out, 12, 12, 5.5, 5.5, 5, 0, 0, 0));

    image.At(1, 1)[3] = 0;
    // Column -1 is outside here, so this takes the border path, where the transparent pixel at (1,
    // 1) is accepted although the flag is set.
    EXPECT_TRUE(SampleBicubic32(image.Rows(1), out, 12, 12, 0.5, 1.5, 1, 0, 0, 1));
}

TEST(SamplersTest, SixteenBitCubicSamplesKeepFlatImages) {
    std::vector<WORD> pixels(4 * 10 * 10);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = WORD(1000 * (i % 4 + 1));
    const WORD* rows[4];
    // Position 4.61 needs rows 3 to 6; each is 10 pixels of 4 words.
    for (int i = 0; i < 4; ++i)
        rows[i] = pixels.data() + 40 * (3 + i);
    WORD out[4] = {};
    // Alpha is 4000, far below 65535, yet the call succeeds with the opaque flag set: partial
    // alpha is not refused here.
    EXPECT_TRUE(SampleBicubic64(rows, out, 10, 10, 4.37, 4.61, 4, 0, 0, 1));
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[3], 4000);
}

TEST(SamplersTest, PerChannelBilinearSamplesMoveTheColourPlanesApart) {
    // one row of three pixels; red 0, 100, 200; green 0, 100, 100; blue 7 everywhere
    Image32 image(3, 1, 7, 0, 0, 255);
    for (int x = 0; x < 3; ++x) {
        image.At(x, 0)[2] = BYTE(100 * x);
        image.At(x, 0)[1] = BYTE(x ? 100 : 0);
    }
    BYTE out[4] = {};
    // Red is 200 in column 2 alone, so the first position pair, (2.0, 0), belongs to red. The
    // cubic counterpart takes green first, so the argument lists cannot be swapped.
    SampleBilinearPerChannel32(image.rows.data(), out, 3, 1, 2.0, 0, 0, 0, 0.6, 0);
    EXPECT_EQ(out[2], 200); // red at its own position
    EXPECT_EQ(out[1], 100); // base 1, negative fraction extrapolates away from column 2
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[3], 255);

    BYTE out24[3] = {};
    std::vector<const BYTE*> rows24;
    const BYTE row24[9] = {7, 0, 0, 7, 100, 100, 7, 100, 200};
    rows24.push_back(row24);
    // The same three pixels packed as B, G, R: red at 0.6 lies between 0 and 100 and gives 60.
    SampleBilinearPerChannel24(rows24.data(), out24, 3, 1, 0.6, 0, 0, 0, 0.6, 0);
    EXPECT_EQ(out24[2], 60);
    EXPECT_EQ(out24[1], 100);
}

TEST(SamplersTest, PerChannelCubicSamplesAtIntegerPositionsReadEachChannelItsOwnPixel) {
    Image32 image(10, 10, 0, 0, 0, 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Each channel encodes a coordinate, so a result tells which pixel it came from. The
            // largest value, 20 x 9 = 180, still fits a byte.
            image.At(x, y)[0] = BYTE(x);
            image.At(x, y)[1] = BYTE(10 * x);
            image.At(x, y)[2] = BYTE(20 * y);
        }
    BYTE out[4] = {};
    // The pairs are green, red, blue. The table of all rows is passed, not four from Rows(),
    // because the channels may lie on different rows.
    SampleBicubicPerChannel32(image.rows.data(), out, 10, 10, 2, 2, 3, 4, 5, 2, 0, 0);
    EXPECT_EQ(out[1], 20); // green at (2, 2)
    EXPECT_EQ(out[2], 80); // red at (3, 4)
    EXPECT_EQ(out[0], 5);  // blue at (5, 2)
    EXPECT_EQ(out[3], 255);

    // near the border the normalised path gives the same answer on a flat image
    Image32 flat(6, 6, 30, 60, 90, 200);
    SampleBicubicPerChannel32(flat.rows.data(), out, 6, 6, 0.4, 0.2, 5.3, 5.8, 1.1, 0, 0, 0);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 60);
    EXPECT_EQ(out[2], 90);
    EXPECT_EQ(out[3], 200);
}

TEST(SamplersTest, PerChannelCubicFillIsTakenPerChannelFromTheColourValue) {
    std::vector<BYTE> plane(8 * 24, 0);
    BYTE out[3] = {};
    SampleBicubicPerChannel24(plane.data(), 24, out, 8, 8, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1,
                              RGB(0, 0, 0));
    EXPECT_EQ(out[0], 0);
    std::vector<WORD> wide(4 * 8 * 8, 25600);
    std::vector<const WORD*> rows;
    for (int y = 0; y < 8; ++y)
        rows.push_back(wide.data() + 32 * y);
    WORD wout[4] = {};
    // a fill of 100 is 25600 at 16 bits: the image and the fill agree
    SampleBicubicPerChannel64(rows.data(), wout, 8, 8, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1,
                              RGB(100, 100, 100));
    // The 8-bit fill is widened by 256, not 257: a fill of 25700 would, with its outside weight of
    // -0.265625, pull the result down to about 25573.
    EXPECT_EQ(wout[0], 25600);
    EXPECT_EQ(wout[2], 25600);
    // half-pixel positions in the interior keep a flat image flat
    SampleBicubicPerChannel64(rows.data(), wout, 8, 8, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 0, 0);
    EXPECT_EQ(wout[0], 25600);
    EXPECT_EQ(wout[1], 25600);
}
