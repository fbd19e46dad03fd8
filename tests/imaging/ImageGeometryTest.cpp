/*
 * Checks resizing, right-angle turns, mirroring and flattening of bitmaps by reading single bytes
 * back from the results. The fixture's ramp writes each pixel's own column and stored row into its
 * blue and green bytes, so an output byte tells which source pixel it came from. Rows are stored
 * bottom-up: GetRow(0) is the lowest line of the picture, and the top edge is the last row. An
 * empty pointer is the answer to unusable input and to a progress callback that refuses.
 */
#include "imaging/ImageGeometry.h"

#include "imaging/PixelFormat.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

class GeometryTest : public FactoryTest {
protected:
    // B = x, G = stored row, R = 7
    CDIBPtr Ramp(int w, int h, int bits = 24) {
        // Needs at least three bytes per pixel, because blue, green and red are written; a 32-bit
        // ramp leaves the fourth byte as Make set it. Sides above 256 would make the values wrap,
        // and a byte would no longer name one column or row.
        CDIBPtr dib = Make(w, h, bits);
        const int n = bits / 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE* p = dib->GetRow(y) + n * x;
                p[0] = BYTE(x);
                p[1] = BYTE(y);
                p[2] = 7;
            }
        return dib;
    }
    // The B, G, R of pixel (x, y), y counted from the top.
    static RGBQUAD At(const CDIBPtr& dib, int x, int y) { return dib->GetPixel(x, y); }
};

// The user pointer must be a vector of UINT. Returning 1 lets the work go on, so the vector ends
// up with each percentage in the order reported.
int CountPercents(void* user, UINT done, UINT total) {
    auto* seen = static_cast<std::vector<UINT>*>(user);
    EXPECT_EQ(total, 100u);
    seen->push_back(done);
    return 1;
}

} // namespace

TEST_F(GeometryTest, GrowingTargetsAreResampledWhateverTheMethod) {
    CDIBPtr source = Ramp(10, 10);
    // Width grows from 10 to 20 while height shrinks from 10 to 5, so method 0, used for a plain
    // reduction further down, has to cope with a target that isn't smaller on both sides.
    CDIBPtr result = ResizeDIB(source, SIZE{20, 5}, 0, nullptr, nullptr, 5, 1);
    ASSERT_TRUE(result.Get());
    EXPECT_EQ(result->GetWidth(), 20);
    EXPECT_EQ(result->GetHeight(), 5);
    EXPECT_EQ(result->GetBitCount(), 24);
}

TEST_F(GeometryTest, NearestResizeTakesRoundedSourceRows) {
    CDIBPtr source = Ramp(6, 10);
    CDIBPtr result = ResizeDIB(source, SIZE{3, 4}, 3, nullptr, nullptr, 5, 1);
    ASSERT_TRUE(result.Get());
    const int rows[4] = {0, 3, 5, 8}; // MulDiv rounds 2.5 and 7.5 up
    for (int y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(result->GetRow(y)[1], rows[y]);
        EXPECT_EQ(result->GetRow(y)[3], 1); // column 1 takes source column ceil(6 / 3) - 1
    }
    // Method 3 keeps 64 bits per pixel, whereas method 1 turns a 32-bit source into 24 bits
    // further down.
    CDIBPtr wide = Make(4, 2, 64);
    CDIBPtr narrow = ResizeDIB(wide, SIZE{2, 1}, 3, nullptr, nullptr, 5, 1);
    ASSERT_TRUE(narrow.Get());
    EXPECT_EQ(narrow->GetBitCount(), 64);
}

TEST_F(GeometryTest, StreamingReductionKeepsGreyTablesAndColourAsColour) {
    CDIBPtr grey = Make(8, 8, 8);
    std::memset(grey->GetBits(), 100, grey->GetImageSize());
    CDIBPtr g = ResizeDIB(grey, SIZE{4, 2}, 1, nullptr, nullptr, 5, 1);
    ASSERT_TRUE(g.Get());
    EXPECT_EQ(g->GetBitCount(), 8);
    ASSERT_EQ(g->GetPaletteSize(), 256);
    // Steps of 51 check six entries including both ends. Index and grey must be equal, or the
    // pixel value 100 checked next would no longer mean grey 100.
    for (int i = 0; i < 256; i += 51)
        EXPECT_EQ(g->GetPalette()[i].rgbRed, i);
    EXPECT_EQ(g->GetRow(1)[3], 100);

    CDIBPtr colour = Ramp(8, 8);
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        CDIBPtr c = ResizeDIB(colour, SIZE{4, 4}, method, nullptr, nullptr, 5, 1);
        ASSERT_TRUE(c.Get());
        EXPECT_EQ(c->GetBitCount(), 24);
        // Output pixel 1 averages columns 1 and 2, output row 2 stored rows 3 and 4; the
        // sharpening of method 1 keeps a linear ramp.
        EXPECT_EQ(c->GetRow(2)[3], 2);
        // The mean of rows 3 and 4 is 3.5 and is expected as 4, just as 1.5 becomes 2 for the
        // columns, so halves round up.
        EXPECT_EQ(c->GetRow(2)[4], 4);
    }
}

TEST_F(GeometryTest, StreamingReductionServesWideSourcesThroughConversion) {
    CDIBPtr wide = Make(6, 6, 32);
    std::memset(wide->GetBits(), 200, wide->GetImageSize());
    // The 24-bit result has no room for alpha. ResampleDIB keeps 32 bits, as the last test shows.
    CDIBPtr result = ResizeDIB(wide, SIZE{3, 3}, 1, nullptr, nullptr, 5, 1);
    ASSERT_TRUE(result.Get());
    EXPECT_EQ(result->GetBitCount(), 24);
    EXPECT_EQ(result->GetRow(1)[1], 200);
}

TEST_F(GeometryTest, ARefusedProgressGivesAnEmptyResize) {
    CDIBPtr source = Ramp(8, 8);
    // Each of these methods has to obey the callback; one that ignored it would return a bitmap
    // here.
    for (int method : {0, 1, 3}) {
        SCOPED_TRACE(method);
        EXPECT_FALSE(ResizeDIB(source, SIZE{4, 4}, method, RefuseProgress, nullptr, 5, 1).Get());
    }
}

TEST_F(GeometryTest, RightAnglesAreNormalisedAndOthersRefused) {
    CDIBPtr source = Ramp(4, 3);
    const struct {
        int angle;
        int as; // the angle it must equal, or -1 for an empty result
    } cases[] = {{-90, 270}, {450, 90}, {360, 0}, {-180, 180}, {45, -1}, {-450, -1}};
    // One full turn brings the accepted angles into range: -90 + 360 = 270 and 450 - 360 = 90.
    // -450 would need two turns to reach 270 and is refused, so a caller must reduce such angles
    // first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        CDIBPtr turned = RotateDIBByRightAngle(source, c.angle, nullptr, nullptr, 0, 1);
        if (c.as < 0) {
            EXPECT_FALSE(turned.Get());
            continue;
        }
        CDIBPtr expected = RotateDIBByRightAngle(source, c.as, nullptr, nullptr, 0, 1);
        ASSERT_TRUE(turned.Get());
        // Sizes must agree before the loop, since both bitmaps are read at the same coordinates.
        // Blue and green are enough to compare: they name the source pixel, while red is 7
        // everywhere.
        ASSERT_EQ(turned->GetWidth(), expected->GetWidth());
        ASSERT_EQ(turned->GetHeight(), expected->GetHeight());
        for (int y = 0; y < turned->GetHeight(); ++y)
            for (int x = 0; x < turned->GetWidth(); ++x) {
                const RGBQUAD a = At(turned, x, y), b = At(expected, x, y);
                ASSERT_TRUE(a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen) << x << "," << y;
            }
    }
}

TEST_F(GeometryTest, RotationsMoveCornersClockwise) {
    for (int bits : {1, 4, 8, 24, 32, 64}) {
        SCOPED_TRACE(bits);
        // Unequal sides reveal a missing swap of width and height. Because 30 isn't a multiple of
        // 8, the marked pixel lands inside a byte at 1 bit, not on its edge.
        CDIBPtr source = Make(40, 30, bits);
        std::memset(source->GetBits(), 0, source->GetImageSize());
        // mark the top-left pixel (stored row 29, column 0) with its highest bit
        source->GetRow(29)[0] = 0x80;
        CDIBPtr r90 = RotateDIBByRightAngle(source, 90, nullptr, nullptr, 0, 1);
        ASSERT_TRUE(r90.Get());
        EXPECT_EQ(r90->GetWidth(), 30);
        EXPECT_EQ(r90->GetHeight(), 40);
        // the top-left pixel becomes the top-right one
        const int n = bits / 8;
        // Column 29 starts at byte 29 x n from 8 bits up. At 4 bits it is the low half of byte 14,
        // and at 1 bit it is in byte 3 under the mask 0x80 >> 5 = 0x04.
        const BYTE* top = r90->GetRow(39);
        if (bits >= 8)
            EXPECT_EQ(top[n * 29], 0x80);
        else if (bits == 4)
            EXPECT_EQ(top[14] & 0x0F, 0x08);
        else
            EXPECT_EQ(top[3] & 0x04, 0x04); // bit 29 of the row
        CDIBPtr r270 = RotateDIBByRightAngle(source, 270, nullptr, nullptr, 0, 1);
        // ... and under 270 the bottom-left one
        EXPECT_EQ(r270->GetRow(0)[0], 0x80);
        CDIBPtr r180 = RotateDIBByRightAngle(source, 180, nullptr, nullptr, 0, 1);
        const BYTE* bottom = r180->GetRow(0);
        // Below 8 bits n is 0, so n x 39 would point at the first byte instead of the last pixel.
        if (bits >= 8) {
            EXPECT_EQ(bottom[n * 39], 0x80);
        }
    }
}

TEST_F(GeometryTest, RotationReportsWholePercentsAsTheyGrow) {
    CDIBPtr source = Ramp(10, 4);
    std::vector<UINT> seen;
    ASSERT_TRUE(RotateDIBByRightAngle(source, 180, CountPercents, &seen, 0, 1).Get());
    // Four rows with one report after each.
    EXPECT_EQ(seen, (std::vector<UINT>{25, 50, 75, 100}));
    seen.clear();
    // A turn by 0 still returns a bitmap but reports nothing, so a caller can't wait for a final
    // 100.
    ASSERT_TRUE(RotateDIBByRightAngle(source, 0, CountPercents, &seen, 0, 1).Get());
    EXPECT_TRUE(seen.empty());
    seen.clear();
    // The range 0.5 to 1.0 lets one step of a longer job fill its own share. The first of four
    // rows gives 0.5 + 0.5 / 4 = 62.5 percent, reported as 63, and the third gives 87.5, reported
    // as 88.
    ASSERT_TRUE(FlipDIB(source, 1, 0, CountPercents, &seen, 0.5, 1.0).Get());
    EXPECT_EQ(seen, (std::vector<UINT>{63, 75, 88, 100}));
    EXPECT_FALSE(RotateDIBByRightAngle(source, 90, RefuseProgress, nullptr, 0, 1).Get());
    EXPECT_FALSE(FlipDIB(source, 0, 1, RefuseProgress, nullptr, 0, 1).Get());
}

TEST_F(GeometryTest, FlipsMirrorRowsAndPixels) {
    CDIBPtr source = Ramp(5, 3);
    const struct {
        int h, v;
        int x, y; // source pixel that lands at target (0, 0)
    } cases[] = {{0, 0, 0, 0}, {1, 0, 4, 0}, {0, 1, 0, 2}, {1, 1, 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << c.v);
        // Rows are counted as stored, so a vertical flip of three rows brings row 2 to row 0, and
        // a horizontal flip of five pixels brings column 4 to column 0.
        CDIBPtr flipped = FlipDIB(source, c.h, c.v, nullptr, nullptr, 0, 1);
        ASSERT_TRUE(flipped.Get());
        EXPECT_EQ(flipped->GetRow(0)[0], c.x);
        EXPECT_EQ(flipped->GetRow(0)[1], c.y);
    }
    // Three 4-bit pixels 1, 2, 3 leave half a byte unused. Mirroring must leave it at the end: 3,
    // 2, 1 packs as 0x32 and 0x1 plus padding, while reversing the padding too would give 0x03
    // 0x21. The mask below ignores the padding.
    CDIBPtr nibbles = Make(3, 1, 4);
    nibbles->GetRow(0)[0] = 0x12;
    nibbles->GetRow(0)[1] = 0x30;
    CDIBPtr mirrored = FlipDIB(nibbles, 1, 0, nullptr, nullptr, 0, 1);
    EXPECT_EQ(mirrored->GetRow(0)[0], 0x32);
    EXPECT_EQ(mirrored->GetRow(0)[1] & 0xF0, 0x10);
    EXPECT_FALSE(FlipDIB(CDIBPtr(), 1, 1, nullptr, nullptr, 0, 1).Get());
}

TEST_F(GeometryTest, FlatteningMixesOverTheBackground) {
    CDIBPtr image = Make(3, 1, 32);
    PutBGRA(image, 0, 0, 10, 20, 30, 0);     // transparent: the background
    PutBGRA(image, 1, 0, 10, 20, 30, 255);   // opaque: itself
    PutBGRA(image, 2, 0, 200, 200, 200, 51); // a fifth
    CDIBPtr flat = FlattenDIBOnColor(image, RGB(100, 150, 250));
    ASSERT_TRUE(flat.Get());
    ASSERT_EQ(flat->GetBitCount(), 24);
    // Three bytes per pixel in blue, green, red order: 0 to 2 are the transparent pixel, 3 to 5
    // the opaque one, and 6 starts the mixed one.
    const BYTE* p = flat->GetRow(0);
    EXPECT_EQ(p[0], 250); // blue from the COLORREF's third byte
    EXPECT_EQ(p[1], 150);
    EXPECT_EQ(p[2], 100);
    EXPECT_EQ(p[3], 10);
    EXPECT_EQ(p[5], 30);
    // Exact arithmetic gives 40 + 200 = 240. The expected 239 means the computed value lies just
    // below that when it is cut, so an integer or rounding formula would change this byte.
    EXPECT_EQ(p[6], 239); // 200 x 0.2 + 250 x 0.8, truncated
    // A 24-bit image has no alpha to mix and gives an empty result, not a copy.
    EXPECT_FALSE(FlattenDIBOnColor(Make(2, 2, 24), 0).Get());
}

TEST_F(GeometryTest, ResampleDIBGivesTheRequestedSize) {
    CDIBPtr source = Ramp(9, 9, 32);
    // One call shrinks the width from 9 to 4 and stretches the height from 9 to 13.
    CDIBPtr result = ResampleDIB(source, SIZE{4, 13}, 5, nullptr, nullptr);
    ASSERT_TRUE(result.Get());
    EXPECT_EQ(result->GetWidth(), 4);
    EXPECT_EQ(result->GetHeight(), 13);
    EXPECT_EQ(result->GetPixelFormat(), PF_BGRA32);
    EXPECT_FALSE(ResampleDIB(CDIBPtr(), SIZE{4, 4}, 5, nullptr, nullptr).Get());
}
