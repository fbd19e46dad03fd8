/*
 * Tests two ways of reducing colour images to fewer colours. The dither quantizer divides each
 * channel into fixed levels and maps rows plainly, with ordered thresholds or with error
 * diffusion. The other quantizer either takes a given palette or builds one, which needs the order
 * Init, AddToHistogram, BuildPalette before the palette is read or rows are mapped. Diffusing
 * quantizers keep state between rows, so a test that needs a clean start uses a new object.
 */
#include "imaging/ColorQuantizer.h"
#include "imaging/DitherQuantizer.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Packs the pixels as blue, green, red bytes without padding at the end.
std::vector<BYTE> Row(std::initializer_list<std::array<BYTE, 3>> pixels) {
    std::vector<BYTE> row;
    for (const auto& p : pixels)
        row.insert(row.end(), p.begin(), p.end());
    return row;
}

} // namespace

// The palette size is the product of the three level counts and may stay below the wanted number:
// 256 gives 6 x 7 x 6 = 252, and 236 gives only 6 x 6 x 6 = 216.
TEST(DitherQuantizerLevels, WantedColoursGiveTheLevelsPerChannel) {
    struct Case {
        int wanted, blue, green, red, actual;
    } cases[] = {
        {256, 6, 7, 6, 252}, {240, 5, 8, 6, 240}, {8, 2, 2, 2, 8},
        {27, 3, 3, 3, 27},   {12, 2, 3, 2, 12},   {236, 6, 6, 6, 216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        CDitherQuantizer q(c.wanted, CDitherQuantizer::kPlain, 4, 24);
        EXPECT_EQ(q.GetLevels(0), c.blue);
        EXPECT_EQ(q.GetLevels(1), c.green);
        EXPECT_EQ(q.GetLevels(2), c.red);
        EXPECT_EQ(q.GetActualColors(), c.actual);
    }
}

// Two levels in each of three channels already need 8 colours, so 7 cannot be met and the palette
// is empty.
TEST(DitherQuantizerLevels, FewerThanEightColoursBuildNoPalette) {
    CDitherQuantizer q(7, CDitherQuantizer::kPlain, 4, 24);
    RGBQUAD table[256];
    EXPECT_EQ(q.GetPalette(table), 0);
}

TEST(DitherQuantizerPalette, LevelValuesAreEvenlySpacedAndIndexedBlueFirst) {
    CDitherQuantizer q(8, CDitherQuantizer::kPlain, 1, 24);
    RGBQUAD table[8];
    ASSERT_EQ(q.GetPalette(table), 8);
    // Index = blue x 4 + green x 2 + red; two levels are 0 and 255.
    EXPECT_EQ(table[1].rgbRed, 255);
    EXPECT_EQ(table[1].rgbBlue, 0);
    EXPECT_EQ(table[4].rgbBlue, 255);
    EXPECT_EQ(table[6].rgbGreen, 255);
    // With five levels: (255 j + 2) / 4 gives 0, 64, 128, 191, 255.
    CDitherQuantizer five(240, CDitherQuantizer::kPlain, 1, 24);
    // For 240 colours the levels are 5, 8 and 6, so one blue step spans 8 x 6 = 48 entries.
    RGBQUAD big[256];
    five.GetPalette(big);
    EXPECT_EQ(big[48 * 1].rgbBlue, 64);
    EXPECT_EQ(big[48 * 3].rgbBlue, 191);
}

TEST(DitherQuantizerPlain, MapsEachPixelToTheNearestLevels) {
    CDitherQuantizer q(8, CDitherQuantizer::kPlain, 3, 24);
    auto row = Row({{0, 0, 0}, {255, 0, 200}, {100, 130, 127}});
    BYTE out[3];
    // The third pixel has blue 100 and red 127 at level 0, while green 130 passes 128 and reaches
    // level 1, giving index 2.
    q.MapRow(row.data(), out, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 4 + 1);
    // With two levels, level 0 covers up to (255 + 1) / 2 = 128.
    EXPECT_EQ(out[2], 2);
}

TEST(DitherQuantizerPlain, ManyColoursGiveFiveFiveFiveWords) {
    CDitherQuantizer q(65536, CDitherQuantizer::kPlain, 2, 16);
    auto row = Row({{8, 16, 255}, {7, 7, 7}});
    // With this many colours the output is one 16-bit word per pixel, so the buffer needs two
    // bytes for each. The low three bits are dropped: 8, 16 and 255 become 1, 2 and 31.
    WORD out[2];
    q.MapRow(row.data(), reinterpret_cast<BYTE*>(out), 0);
    EXPECT_EQ(out[0], (31 << 10) | (2 << 5) | 1);
    EXPECT_EQ(out[1], 0);
}

TEST(DitherQuantizerOrdered555, ThresholdsDecideTheRoundUp) {
    // Matrix rows are taken at (row + 1) mod 8: row 7 uses matrix row 0, whose column 0 holds
    // 0 in every matrix but the second (51) and third (44).
    CDitherQuantizer q(65536, CDitherQuantizer::kOrdered555, 1, 24);
    auto zero = Row({{0, 0, 0}});
    WORD out;
    q.MapRow(zero.data(), reinterpret_cast<BYTE*>(&out), 7);
    EXPECT_EQ(out >> 10, 1); // red, matrix 0 at threshold 0: 0 becomes 8
    // Threshold 63 sits in matrix 0 at row 7, column 0, reached from row 6.
    auto sevens = Row({{0, 0, 7}});
    q.MapRow(sevens.data(), reinterpret_cast<BYTE*>(&out), 6);
    EXPECT_EQ(out >> 10, 1); // 7 mod 8 = 7 rounds up even at 63
    auto sixes = Row({{0, 0, 14}});
    q.MapRow(sixes.data(), reinterpret_cast<BYTE*>(&out), 6);
    EXPECT_EQ(out >> 10, 1); // 14 = 8 + 6 stays at 8
}

TEST(DitherQuantizerOrdered24, WritesDitheredBytes) {
    CDitherQuantizer q(0, CDitherQuantizer::kOrdered24, 1, 24);
    auto pixel = Row({{250, 255, 0}});
    // This mode writes three bytes per pixel instead of an index, so the buffer is three times the
    // width.
    BYTE out[3];
    q.MapRow(pixel.data(), out, 7);
    EXPECT_EQ(out[2], 8);   // red 0 at threshold 0
    EXPECT_EQ(out[1], 255); // 256 clamps to 255
}

TEST(DitherQuantizerDiffused, OddRowsRunRightToLeft) {
    // A two-level palette and mid-grey input: the first pixel processed rounds without any
    // carried error, so its column differs between the two directions.
    CDitherQuantizer q(8, CDitherQuantizer::kDiffused, 4, 24);
    auto row = Row({{100, 100, 100}, {100, 100, 100}, {100, 100, 100}, {100, 100, 100}});
    BYTE even[4], odd[4];
    q.MapRow(row.data(), even, 0);
    // A second object is needed because the first now holds errors from its row, which would alter
    // the next result.
    CDitherQuantizer r(8, CDitherQuantizer::kDiffused, 4, 24);
    r.MapRow(row.data(), odd, 1);
    EXPECT_EQ(even[0], 0);
    EXPECT_EQ(odd[3], 0);
    EXPECT_EQ(even[0], odd[3]);
    // Equal rows processed in opposite directions must mirror each other.
    EXPECT_EQ(even[1], odd[2]);
}

TEST(DitherQuantizerOrdered, IndexedSourcesAreReadThroughTheirTable) {
    RGBQUAD table[256] = {};
    table[1] = RGBQUAD{255, 255, 255, 0};
    CDitherQuantizer q(8, CDitherQuantizer::kOrdered, 8, 1, table);
    // The highest bit is the leftmost pixel. White is index 4 + 2 + 1 = 7, and pure black and
    // white come through the dithering unchanged.
    const BYTE bits = 0xF0; // four white pixels, four black
    BYTE out[8];
    q.MapRow(&bits, out, 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[7], 0);
}

TEST(ColorQuantizer, OneColourImageGivesAOneColourPalette) {
    for (int wanted : {2, 16, 256}) {
        SCOPED_TRACE(wanted);
        CColorQuantizer q;
        q.Init(wanted, FALSE, 4);
        auto row = Row({{10, 200, 30}, {10, 200, 30}, {10, 200, 30}, {10, 200, 30}});
        q.AddToHistogram(row.data());
        q.BuildPalette();
        EXPECT_EQ(q.GetColorCount(), 1);
        RGBQUAD table[256];
        // The palette holds only the colours that occur, so callers must use the returned count
        // and not the wanted one.
        ASSERT_EQ(q.GetPalette(table), 1);
        // Cell centres: blue 8 x 1 + 4, green 4 x 50 + 2, red 8 x 3 + 4.
        EXPECT_EQ(table[0].rgbBlue, 12);
        EXPECT_EQ(table[0].rgbGreen, 202);
        EXPECT_EQ(table[0].rgbRed, 28);
    }
}

TEST(ColorQuantizer, MedianCutSeparatesDistinctColours) {
    CColorQuantizer q;
    q.Init(4, FALSE, 4);
    auto row = Row({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    for (int i = 0; i < 10; ++i)
        q.AddToHistogram(row.data());
    q.BuildPalette();
    ASSERT_EQ(q.GetColorCount(), 4);
    BYTE out[4];
    q.MapRow(row.data(), out, 4);
    EXPECT_EQ(std::set<BYTE>(out, out + 4).size(), 4u);
    RGBQUAD table[4];
    q.GetPalette(table);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const BYTE* p = row.data() + 3 * i;
        // A palette colour is the centre of a histogram cell. Cells are 8 wide in blue and red and
        // 4 wide in green, so the error is at most half of that: 0 may come back as 4 in blue, but
        // only as 2 in green.
        EXPECT_NEAR(table[out[i]].rgbBlue, p[0], 4);
        EXPECT_NEAR(table[out[i]].rgbGreen, p[1], 2);
        EXPECT_NEAR(table[out[i]].rgbRed, p[2], 4);
    }
}

TEST(ColorQuantizer, HistogramCellsSaturate) {
    CColorQuantizer q;
    q.Init(2, FALSE, 1);
    const BYTE a[3] = {0, 0, 0}, b[3] = {255, 255, 255};
    // 70,000 exceeds 65,535, the largest 16-bit count. The single white pixel must still get its
    // own entry beside such a full cell.
    for (int i = 0; i < 70000; ++i)
        q.AddToHistogram(a);
    q.AddToHistogram(b);
    q.BuildPalette();
    RGBQUAD table[2];
    ASSERT_EQ(q.GetPalette(table), 2);
    EXPECT_NE(table[0].rgbBlue, table[1].rgbBlue);
}

TEST(ColorQuantizer, GivenPaletteMapsToTheNearestWeightedColour) {
    CColorQuantizer q;
    const BYTE palette[9] = {0, 0, 0, 255, 255, 255, 0, 0, 255}; // black, white, red
    // With a palette passed to Init, rows can be mapped at once, without a histogram or
    // BuildPalette.
    q.Init(3, FALSE, 3, palette);
    auto row = Row({{20, 20, 20}, {240, 250, 240}, {30, 10, 200}});
    BYTE out[3];
    q.MapRow(row.data(), out, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 2);
}

TEST(ColorQuantizer, DiffusionAlternatesDirectionAndKeepsTheMeanGrey) {
    CColorQuantizer q;
    const BYTE palette[6] = {0, 0, 0, 255, 255, 255};
    const int width = 16;
    // One object serves all 16 rows, because the error and the direction carry over from row to
    // row.
    q.Init(2, TRUE, width, palette);
    std::vector<BYTE> grey(3 * width, 128);
    int white = 0;
    for (int y = 0; y < 16; ++y) {
        std::vector<BYTE> out(width);
        q.MapRow(grey.data(), out.data(), width);
        // White is index 1 and black 0, so the sum counts the white pixels.
        for (BYTE v : out)
            white += v;
    }
    // Half of 256 pixels, within the error that can be left over at the row ends.
    EXPECT_NEAR(white, 128, 8);
}

TEST(ColorQuantizer, DiffusedRightToLeftRowsStartFromTheLastPixel) {
    CColorQuantizer q;
    const BYTE palette[6] = {0, 0, 0, 255, 255, 255};
    q.Init(2, TRUE, 3, palette);
    auto first = Row({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    BYTE out[3];
    // Black matches a palette entry exactly. This row only turns the direction for the next one.
    q.MapRow(first.data(), out, 3); // left to right, no error left behind
    auto second = Row({{255, 255, 255}, {0, 0, 0}, {200, 200, 200}});
    q.MapRow(second.data(), out, 3); // right to left
    // The row starts at the 200 on the right with no error, so it becomes white and passes on 200
    // - 255 = -55. The black pixel stays black, and the 255 at the far end is still nearest to
    // white.
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[0], 1);
}
