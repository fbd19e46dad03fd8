#include "imaging/ScaleToSize.h"

#include "imaging/StretchRow.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

UINT64 SizeOf(int w, int h) {
    return (static_cast<UINT64>(h) << 32) | static_cast<UINT>(w);
}

// A 24-bit image whose pixel (x, stored row y) holds B = x, G = y, R = 10 x + y.
class ScaleTest : public FactoryTest {
protected:
    CDIBPtr Ramp(int w, int h) {
        CDIBPtr dib = Make(w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                PutBGR(dib, x, y, BYTE(x), BYTE(y), BYTE(10 * x + y));
        return dib;
    }
};

} // namespace

TEST(StretchRowTest, NearestStretchersPickTheirSourceElements) {
    const BYTE source[6] = {10, 11, 12, 13, 14, 15};
    const struct {
        int from, to;
        std::vector<int> indices;
    } cases[] = {
        {3, 6, {0, 0, 0, 1, 1, 2}},
        {6, 3, {0, 1, 3}}, // ceil(k x 2) - 1 for k >= 1
        {6, 4, {0, 1, 2, 4}},
        {5, 5, {0, 1, 2, 3, 4}}, // equal widths copy
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        BYTE target[8] = {};
        ASSERT_EQ(StretchRowNearest(source, c.from, target, c.to, 8), 1);
        for (int k = 0; k < c.to; ++k)
            EXPECT_EQ(target[k], source[c.indices[k]]) << k;
        // the same choice at 24 bits
        BYTE wide[18], wideTarget[24] = {};
        for (int i = 0; i < 18; ++i)
            wide[i] = BYTE(i);
        ASSERT_EQ(StretchRowNearest(wide, c.from, wideTarget, c.to, 24), 1);
        for (int k = 0; k < c.to; ++k)
            EXPECT_EQ(wideTarget[3 * k + 1], 3 * c.indices[k] + 1) << k;
    }
}

TEST(StretchRowTest, OneBitStretchTakesTheLastBitOfEachSpan) {
    const BYTE source = 0b01010100; // bits 1, 3 and 5 set
    BYTE target = 0xFF;
    StretchRow1(&source, 6, &target, 3);
    EXPECT_EQ(target, 0b11100000);
    const BYTE nibbles[2] = {0x12, 0x34};
    BYTE out[2] = {0xFF, 0xFF};
    StretchRow4(nibbles, 4, out, 2);
    EXPECT_EQ(out[0], 0x12); // nibbles 0 and ceil(2) - 1 = 1
    EXPECT_EQ(out[1], 0xFF); // nothing written past the target row
    BYTE unused = 7;
    EXPECT_EQ(StretchRowNearest(nibbles, 2, &unused, 1, 64), 0);
    EXPECT_EQ(unused, 7);
}

TEST_F(ScaleTest, EqualSizeCopiesTwentyFourBitImagesExactly) {
    CDIBPtr source = Ramp(7, 5);
    CDIBPtr result;
    ASSERT_EQ(ScaleDIBToSize(source, result, SizeOf(7, 5), 1), 1);
    ASSERT_EQ(result->GetBitCount(), 24);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(result->GetRow(y), source->GetRow(y), 21), 0) << y;
}

TEST_F(ScaleTest, ReductionAveragesPowerOfTwoBlocksOfTheSpans) {
    CDIBPtr source = Ramp(10, 10);
    CDIBPtr result;
    ASSERT_EQ(ScaleDIBToSize(source, result, SizeOf(3, 3), 1), 1);
    // spans 3, 3, 4: output (0, 0) is the 2 x 2 block at (0, 0)
    const BYTE* p = result->GetRow(0);
    EXPECT_EQ(p[0], (0 + 1 + 0 + 1) >> 2);
    EXPECT_EQ(p[2], (0 + 10 + 1 + 11) >> 2);
    // output (2, 2) is the 4 x 4 block at (6, 6): B = mean of 6..9 = 7 (30 / 4)
    const BYTE* q = result->GetRow(2) + 6;
    EXPECT_EQ(q[0], (4 * (6 + 7 + 8 + 9)) >> 4);
    EXPECT_EQ(q[1], (4 * (6 + 7 + 8 + 9)) >> 4);
    // output (1, 0): the 2 x 2 block at column 3, row 0
    EXPECT_EQ(result->GetRow(0)[3], (3 + 4 + 3 + 4) >> 2);
}

TEST_F(ScaleTest, IndexedAndFiveFiveFiveImagesAreExpandedToColour) {
    CDIBPtr eight = Make(2, 1, 8); // grey ramp table
    eight->GetRow(0)[0] = 40;
    eight->GetRow(0)[1] = 200;
    CDIBPtr result;
    ASSERT_EQ(ScaleDIBToSize(eight, result, SizeOf(2, 1), 1), 1);
    EXPECT_EQ(result->GetBitCount(), 24);
    EXPECT_EQ(result->GetRow(0)[1], 40);
    EXPECT_EQ(result->GetRow(0)[5], 200);

    CDIBPtr words = Make(1, 1, 16);
    reinterpret_cast<WORD*>(words->GetRow(0))[0] = WORD((31 << 10) | (16 << 5) | 1);
    ASSERT_EQ(ScaleDIBToSize(words, result, SizeOf(1, 1), 1), 1);
    EXPECT_EQ(result->GetRow(0)[0], 8);   // blue (1 x 8)
    EXPECT_EQ(result->GetRow(0)[1], 128); // green 16 << 3
    EXPECT_EQ(result->GetRow(0)[2], 248); // red 31 << 3
}

TEST_F(ScaleTest, OneBitImagesAreAveragedOverTwoByTwoBlocksExceptOnTheLastRow) {
    CDIBPtr bits = Make(4, 2, 1); // table black, white
    bits->GetRow(0)[0] = 0b10100000;
    bits->GetRow(1)[0] = 0b10100000;
    CDIBPtr result;
    ASSERT_EQ(ScaleDIBToSize(bits, result, SizeOf(4, 2), 1), 1);
    // row 0: the 2 x 2 blocks at columns 0 and 1 hold two white pixels each
    EXPECT_EQ(result->GetRow(0)[0], 127);
    EXPECT_EQ(result->GetRow(0)[3], 127);
    // the last row is sampled pixel by pixel
    EXPECT_EQ(result->GetRow(1)[0], 255);
    EXPECT_EQ(result->GetRow(1)[3], 0);
}

TEST_F(ScaleTest, SixtyFourBitImagesComeBackReducedToTwentyFourOrEnlargedAsThemselves) {
    CDIBPtr wide = Make(8, 8, 64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            WORD* s = Samples(wide, x, y, 4);
            s[0] = 0x4000, s[1] = 0x8000, s[2] = 0xC000, s[3] = 0xFFFF;
        }
    CDIBPtr reduced;
    ASSERT_EQ(ScaleDIBToSize(wide, reduced, SizeOf(4, 4), 1), 1);
    EXPECT_EQ(reduced->GetBitCount(), 24);
    EXPECT_EQ(reduced->GetRow(1)[0], 0xC0); // blue from the third sample's high byte
    EXPECT_EQ(reduced->GetRow(1)[2], 0x40);
    CDIBPtr enlarged;
    ASSERT_EQ(ScaleDIBToSize(wide, enlarged, SizeOf(16, 12), 1), 1);
    EXPECT_EQ(enlarged->GetBitCount(), 64);
    EXPECT_EQ(enlarged->GetWidth(), 16);
    EXPECT_EQ(Samples(enlarged, 5, 5, 4)[1], 0x8000);
}

TEST_F(ScaleTest, SixtyFourBitImagesWithAlphaKeepItWhenReduced) {
    const struct {
        WORD leftAlpha, rightAlpha;
        int bits;
        BYTE leftOut, rightOut; // alpha of the reduced halves; 0 for 24 bits
    } cases[] = {
        {0x0000, 0xFFFF, 32, 0x00, 0xFF}, // a cut-out: the transparent half stays so
        {0x8000, 0x4000, 32, 0x80, 0x40},
        {0xFFFF, 0xFFFF, 24, 0, 0}, // opaque: three bytes as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leftAlpha << "/" << c.rightAlpha);
        CDIBPtr wide = Make(16, 8, 64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                WORD* s = Samples(wide, x, y, 4);
                s[0] = 0x4000, s[1] = 0x8000, s[2] = 0xC000;
                s[3] = x < 8 ? c.leftAlpha : c.rightAlpha;
            }
        CDIBPtr reduced;
        ASSERT_EQ(ScaleDIBToSize(wide, reduced, SizeOf(4, 2), 1), 1);
        ASSERT_EQ(reduced->GetBitCount(), c.bits);
        EXPECT_EQ(reduced->HasAlpha(), c.bits == 32);
        const BYTE* row = reduced->GetRow(1);
        const int step = c.bits / 8;
        EXPECT_EQ(row[0], 0xC0); // blue from the third sample's high byte
        EXPECT_EQ(row[1], 0x80);
        EXPECT_EQ(row[2], 0x40);
        if (c.bits == 32) {
            EXPECT_EQ(row[3], c.leftOut);
            EXPECT_EQ(row[3 * step + 3], c.rightOut);
        }
    }
}

TEST_F(ScaleTest, ThirtyTwoBitSourcesAndMixedDirectionsReachTheRequestedSize) {
    const struct {
        int bits, w, h, tw, th, resultBits;
    } cases[] = {
        {32, 20, 20, 5, 5, 32}, // always resampled
        {32, 10, 10, 30, 30, 32},
        {24, 20, 10, 10, 30, 24}, // one direction grows: enlarged, then reduced
        {24, 10, 10, 20, 20, 24}, // both grow: the filter's own format
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits " << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th);
        CDIBPtr source = Make(c.w, c.h, c.bits);
        std::memset(source->GetBits(), 90, source->GetImageSize());
        CDIBPtr result;
        ASSERT_EQ(ScaleDIBToSize(source, result, SizeOf(c.tw, c.th), 1), 1);
        EXPECT_EQ(result->GetWidth(), c.tw);
        EXPECT_EQ(result->GetHeight(), c.th);
        EXPECT_EQ(result->GetBitCount(), c.resultBits);
        EXPECT_EQ(result->GetRow(c.th / 2)[0], 90);
    }
}

TEST_F(ScaleTest, TheGreyPathIsTakenOnlyWithoutTheGreyFlag) {
    CDIBPtr grey = Make(4, 4, 8);
    std::memset(grey->GetBits(), 60, grey->GetImageSize());
    EXPECT_TRUE(IsGray8DownscaleCase(grey, SIZE{2, 2}));
    EXPECT_FALSE(IsGray8DownscaleCase(grey, SIZE{4, 2}));
    EXPECT_FALSE(IsGray8DownscaleCase(CDIBPtr(), SIZE{1, 1}));
    CDIBPtr result;
    ASSERT_EQ(ScaleDIBToSize(grey, result, SizeOf(2, 2), 0), 1);
    EXPECT_EQ(result->GetBitCount(), 8);
    EXPECT_EQ(result->GetRow(0)[0], 60);
    ASSERT_EQ(ScaleDIBToSize(grey, result, SizeOf(2, 2), 1), 1);
    EXPECT_EQ(result->GetBitCount(), 24);
}

TEST_F(ScaleTest, UprightZeroTurnsTheRowsUpsideDown) {
    CDIBPtr source = Ramp(4, 4);
    CDIBPtr target = Make(4, 4, 24);
    ASSERT_EQ(DownscaleToRGB24(source, target, 0), 1);
    EXPECT_EQ(target->GetRow(0)[1], 3); // the top source row comes first
    EXPECT_EQ(target->GetRow(3)[1], 0);
}

TEST_F(ScaleTest, ReducersRefuseWrongTargets) {
    CDIBPtr source = Ramp(4, 4);
    EXPECT_EQ(DownscaleToRGB24(source, Make(2, 2, 32), 1), 0);
    EXPECT_EQ(DownscaleGray8(Make(4, 4, 8), Make(2, 2, 24), 1), 0);
    EXPECT_EQ(DownscaleRGBA16ToRGB24(source, Make(2, 2, 24), 1), 0);
    CDIBPtr result;
    EXPECT_EQ(ScaleDIBToSize(CDIBPtr(), result, SizeOf(2, 2), 1), 0);
}

TEST(ScaleHelpersTest, QuarterBilinearSampleUsesTheDocumentedWeights) {
    // P = 0, Px = 16, Py = 32, Pxy = 64 in every channel
    BYTE rows[2][8] = {{0, 0, 0, 16, 16, 16}, {32, 32, 32, 64, 64, 64}};
    const struct {
        double s;
        int q, expected;
    } cases[] = {
        {0.0, 0, 0},   {0.25, 0, 4}, // (3P + Px) >> 2
        {0.5, 2, 28},                // (P + Px + Py + Pxy) >> 2
        {0.25, 1, 13},               // (9P + 3Px + 3Py + Pxy) >> 4
        {0.5, 1, 18},                // (3P + 3Px + Py + Pxy) >> 3
        {1.0, 0, 16},                // the last column's right neighbour is the pixel itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.q);
        BYTE out[3] = {};
        SampleBilinearQuarter24(rows[0], 8, out, 2, 2, c.s, 0, c.q);
        EXPECT_EQ(out[0], c.expected);
    }
}
