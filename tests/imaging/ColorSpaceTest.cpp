/*
 * Checks the conversions between RGB and HSL and between RGB and YCbCr, in 8 and 16 bits. Known
 * colours fix the scale and the special values, round trips bound the rounding loss, and the row
 * forms are compared with the one-pixel forms for exact equality. The 8-bit YCbCr path goes
 * through table objects that must be built first, while the 16-bit one is called directly. Channel
 * order differs: 8-bit pixels are B, G, R in memory and 16-bit ones R, G, B.
 */
#include "imaging/ColorSpace.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

TEST(ColorSpaceTest, PureColoursAndGreysHaveTheirHueSaturationAndLightness) {
    // Hue is a fraction of a turn, with red given as 1 rather than 0 and -1 for a colour without
    // hue. Lightness is (largest + smallest) / 510, so 255, 128, 128 gives 383 / 510; its
    // saturation is 127 / (510 - 383) = 1.
    struct Case {
        int r, g, b;
        float hue, saturation, lightness;
    } cases[] = {
        {255, 0, 0, 1.0f, 1.0f, 0.5f},
        {0, 255, 0, 1.0f / 3, 1.0f, 0.5f},
        {0, 0, 255, 2.0f / 3, 1.0f, 0.5f},
        {255, 255, 0, 1.0f / 6, 1.0f, 0.5f},
        {0, 255, 255, 0.5f, 1.0f, 0.5f},
        {255, 0, 255, 5.0f / 6, 1.0f, 0.5f},
        {128, 128, 128, -1.0f, 0.0f, 256 / 510.0f},
        {0, 0, 0, -1.0f, 0.0f, 0.0f},
        {255, 128, 128, 1.0f, 1.0f, 383 / 510.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        float h, s, l;
        RGBToHSL8(c.r, c.g, c.b, h, s, l);
        EXPECT_NEAR(h, c.hue, 1e-5);
        EXPECT_NEAR(s, c.saturation, 1e-5);
        EXPECT_NEAR(l, c.lightness, 1e-5);
    }
}

TEST(ColorSpaceTest, EightBitColoursSurviveTheRoundTripThroughHSL) {
    // The steps divide 255, so each channel reaches both 0 and 255. The 1728 colours include black
    // and white, whose hue of -1 the way back must accept.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 51) {
                SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
                float h, s, l;
                RGBToHSL8(r, g, b, h, s, l);
                BYTE R, G, B;
                HSLToRGB8(h, s, l, R, G, B);
                EXPECT_NEAR(R, r, 1);
                EXPECT_NEAR(G, g, 1);
                EXPECT_NEAR(B, b, 1);
            }
}

TEST(ColorSpaceTest, SixteenBitColoursSurviveTheRoundTripThroughHSL) {
    const int values[] = {0, 1000, 32768, 50000, 65535};
    for (int r : values)
        for (int g : values)
            for (int b : values) {
                SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
                float h, s, l;
                RGBToHSL16(r, g, b, h, s, l);
                WORD R, G, B;
                HSLToRGB16(h, s, l, R, G, B);
                // single precision over 16 bits keeps about five significant digits
                EXPECT_NEAR(R, r, 4);
                EXPECT_NEAR(G, g, 4);
                EXPECT_NEAR(B, b, 4);
            }
}

TEST(ColorSpaceTest, WhiteAndBlackHaveNeutralChroma) {
    CYCbCrTables tables;
    const BYTE pixels[6] = {255, 255, 255, 0, 0, 0};
    BYTE y[2], cb[2], cr[2];
    tables.RGBToYCbCr8(pixels, y, cb, cr, 2, 3);
    // Full range: white has luma 255, not the studio range's 235, and chroma rests at 128.
    EXPECT_EQ(y[0], 255);
    EXPECT_EQ(cb[0], 128);
    EXPECT_EQ(cr[0], 128);
    EXPECT_EQ(y[1], 0);
    EXPECT_EQ(cb[1], 128);
    EXPECT_EQ(cr[1], 128);
}

TEST(ColorSpaceTest, EightBitYCbCrRoundTripStaysWithinTwoLevels) {
    CYCbCrTables forward;
    CYCbCrInverseTables inverse;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
                // Blue comes first in 8-bit pixels, and the last argument of 4 steps over the
                // unused fourth byte.
                const BYTE in[4] = {BYTE(b), BYTE(g), BYTE(r), 0};
                BYTE y, cb, cr, out[4] = {};
                forward.RGBToYCbCr8(in, &y, &cb, &cr, 1, 4);
                inverse.YCbCrToRGB8(&y, &cb, &cr, out, 1, 4);
                EXPECT_NEAR(out[0], b, 2);
                EXPECT_NEAR(out[1], g, 2);
                EXPECT_NEAR(out[2], r, 2);
            }
}

TEST(ColorSpaceTest, SixteenBitYCbCrRoundTripIsCloseAndOpaque) {
    const WORD values[] = {0, 4000, 30000, 65535};
    for (WORD r : values)
        for (WORD g : values)
            for (WORD b : values) {
                SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
                const WORD in[4] = {r, g, b, 0};
                // Zeroed output and an input alpha of 0 show that the opaque 65535 checked below
                // is written by YCbCrToRGB16 itself.
                WORD y, cb, cr, out[4] = {};
                RGBToYCbCr16(in, &y, &cb, &cr, 1, 4);
                YCbCrToRGB16(&y, &cb, &cr, out, 1, 4);
                EXPECT_NEAR(out[0], r, 4);
                EXPECT_NEAR(out[1], g, 4);
                EXPECT_NEAR(out[2], b, 4);
                EXPECT_EQ(out[3], 65535);
            }
}

TEST(ColorSpaceTest, SixteenBitTablesHoldOnlyTheHalfTable) {
    const CYCbCrTables tables = CYCbCrTables::InitFor16Bit();
    ASSERT_EQ(tables.HalfTable().size(), 65536u);
    EXPECT_EQ(tables.HalfTable()[1], 8192 + 536879103);
    // without the 8-bit tables the 8-bit conversion leaves its planes alone
    const BYTE pixel[3] = {10, 20, 30};
    // This pixel's luma would be about 22, so a remaining 7 shows that the luma plane was not
    // written.
    BYTE y = 7, cb = 7, cr = 7;
    tables.RGBToYCbCr8(pixel, &y, &cb, &cr, 1, 3);
    EXPECT_EQ(y, 7);
}

TEST(ColorSpace, RowConversionToHSLEqualsThePixelOneBitForBit) {
    // every 8-bit colour once, and a spread of 16-bit ones
    std::vector<BYTE> row(3 * 4096);
    std::vector<HSLTriple> out(4096), expected(4096);
    for (int block = 0; block < 4096; ++block) {
        for (int i = 0; i < 4096; ++i) {
            // 4096 blocks of 4096 pixels count through all 2^24 colours, with blue in the low
            // byte: block 1, pixel 2 is 4098, which is blue 2, green 16, red 0.
            const int c = block * 4096 + i;
            row[3 * i] = BYTE(c), row[3 * i + 1] = BYTE(c >> 8), row[3 * i + 2] = BYTE(c >> 16);
        }
        RGBToHSL8Row(row.data(), 4096, 3, out.data());
        for (int i = 0; i < 4096; ++i)
            RGBToHSL8(row[3 * i + 2], row[3 * i + 1], row[3 * i], expected[i].hue,
                      expected[i].saturation, expected[i].lightness);
        // Comparing bytes is stricter than comparing floats: a last-bit difference or a negative
        // zero fails too.
        ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(HSLTriple)), 0)
            << "block " << block;
    }
    std::vector<WORD> wide(4 * 4096);
    unsigned seed = 7;
    for (WORD& w : wide) {
        // The seed is fixed, so a failure comes back on each run; the upper half is taken because
        // the low bits of such a generator repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        w = WORD(seed >> 16);
    }
    // Three equal words would hardly turn up by chance, so the path without a hue is given its own
    // pixel.
    wide[0] = wide[1] = wide[2] = 300; // a gray
    RGBToHSL16Row(wide.data(), 4096, 4, out.data());
    for (int i = 0; i < 4096; ++i) {
        float h, s, l;
        RGBToHSL16(wide[4 * i], wide[4 * i + 1], wide[4 * i + 2], h, s, l);
        ASSERT_EQ(std::memcmp(&h, &out[i].hue, 4), 0) << i;
        ASSERT_EQ(std::memcmp(&s, &out[i].saturation, 4), 0) << i;
        ASSERT_EQ(std::memcmp(&l, &out[i].lightness, 4), 0) << i;
    }
}

// Whole rows of 16-bit pixels (the vector lanes, eight a step, and the pixels after them) give
// what one pixel at a time gives, over the extremes of every channel and a spread between.
TEST(ColorSpace, SixteenBitYCbCrRowsEqualThePixelOneAtATime) {
    constexpr int kMost = 1 << 16;
    std::vector<WORD> rgba;
    // 216 pixels of extreme values come first; the rest, up to 65536, are generated.
    const WORD extremes[] = {0, 1, 32767, 32768, 65534, 65535};
    for (WORD r : extremes)
        for (WORD g : extremes)
            for (WORD b : extremes)
                rgba.insert(rgba.end(), {r, g, b, WORD(r ^ g)});
    std::uint32_t seed = 11;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return WORD(seed >> 16);
    };
    while (rgba.size() < 4 * std::size_t(kMost))
        rgba.push_back(next());
    // Planes of any values, so that every luma and chroma comes back from them too.
    std::vector<WORD> planes(3 * std::size_t(kMost));
    for (WORD& v : planes)
        v = next();
    const WORD* py = planes.data();
    const WORD* pcb = py + kMost;
    const WORD* pcr = pcb + kMost;
    // Counts on both sides of the eight-pixel step: 0 converts nothing, 1 and 7 are all remainder,
    // 8 and 16 have none, and 23 is two steps and 7 pixels over.
    for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 23, kMost}) {
        SCOPED_TRACE(count);
        const std::size_t n = std::size_t(count);
        std::vector<WORD> y(n), cb(n), cr(n), back(4 * n), fromPlanes(4 * n);
        RGBToYCbCr16(rgba.data(), y.data(), cb.data(), cr.data(), count, 4);
        YCbCrToRGB16(y.data(), cb.data(), cr.data(), back.data(), count, 4);
        YCbCrToRGB16(py, pcb, pcr, fromPlanes.data(), count, 4);
        // Mismatches are counted and reported once, as a check per value could print thousands of
        // failures.
        int wrong = 0;
        for (std::size_t i = 0; i < n; ++i) {
            WORD one[3];
            // A count of 1 is below one vector step, so it takes the plain path that serves as the
            // reference.
            RGBToYCbCr16(rgba.data() + 4 * i, &one[0], &one[1], &one[2], 1, 4);
            wrong += one[0] != y[i] || one[1] != cb[i] || one[2] != cr[i];
            WORD pixel[4];
            YCbCrToRGB16(&y[i], &cb[i], &cr[i], pixel, 1, 4);
            for (int c = 0; c < 4; ++c)
                wrong += pixel[c] != back[4 * i + std::size_t(c)];
            YCbCrToRGB16(py + i, pcb + i, pcr + i, pixel, 1, 4);
            for (int c = 0; c < 4; ++c)
                wrong += pixel[c] != fromPlanes[4 * i + std::size_t(c)];
        }
        EXPECT_EQ(wrong, 0);
    }
}
