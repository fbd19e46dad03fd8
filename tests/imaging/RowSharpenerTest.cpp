/*
 * Checks a 3 x 3 sharpening filter that works row by row against results worked out by hand. Init
 * fixes width, height and depth, then the rows are pushed in order. When both sides exceed two
 * pixels each result comes one push late, so an extra push has to bring out the last row.
 * RunThrough wraps that sequence for the tests of pixel values, while the last two tests call Push
 * directly to pin down when it answers true.
 */
#include "imaging/RowSharpener.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::uint8_t>>;

// Pushes every row and the flush, collecting what comes out in order.
Rows RunThrough(const Rows& in, int bits) {
    const int width = int(in[0].size()) / (bits / 8);
    CRowSharpener sharpener;
    sharpener.Init(width, int(in.size()), bits);
    Rows out;
    std::vector<std::uint8_t> row(in[0].size());
    for (const auto& r : in)
        if (sharpener.Push(r.data(), row.data()))
            out.push_back(row);
    // The row passed here is a placeholder: the last test flushes with a null pointer and still
    // gets its last row.
    if (sharpener.Push(in.back().data(), row.data()))
        out.push_back(row);
    EXPECT_FALSE(sharpener.Push(in.back().data(), row.data()));
    return out;
}

TEST(RowSharpenerTest, FlatRowsKeepTheirValue) {
    // The weights sum to 28 - 4 x 2 - 4 x 1 = 16, so 16 x 137 = 2192 and (2192 + 7) >> 4 is 137
    // again.
    const Rows in(5, std::vector<std::uint8_t>(6, 137));
    EXPECT_EQ(RunThrough(in, 8), in);
}

TEST(RowSharpenerTest, ABrightPointStaysAndItsNeighboursClipToBlack) {
    Rows in(5, std::vector<std::uint8_t>(5, 0));
    in[2][2] = 255;
    const Rows out = RunThrough(in, 8);
    ASSERT_EQ(out.size(), 5u);
    // 28 x 255 = 7140 > 4080 gives 255; every neighbour sees -255 or -510 and clips to 0.
    EXPECT_EQ(out[2][2], 255);
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x) {
            if (x != 2 || y != 2) {
                EXPECT_EQ(out[y][x], 0) << x << "," << y;
            }
        }
    }
}

TEST(RowSharpenerTest, AnEdgeOvershootsOnBothSidesAndBordersStay) {
    // Columns 0..2 at 100, 3..5 at 200, the same in every row.
    Rows in(4, std::vector<std::uint8_t>{100, 100, 100, 200, 200, 200});
    const Rows out = RunThrough(in, 8);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[3], in[3]);
    // The first and last rows are copied, though sharpening would change them. Column 2:
    // 2800 - (100 + 200 + 200) - 2*100 - 2*200 - (100 + 200 + 200) = 1200 -> (1200+7)>>4 = 75.
    // Column 3: 5600 - (100 + 400 + 200) - 200 - 400 - (100 + 400 + 200) = 3600 -> 225.
    for (int y = 1; y <= 2; ++y) {
        EXPECT_EQ(out[y][0], 100);
        // Columns 1 and 4 see neighbours of their own value alone, so (1600 + 7) >> 4 = 100.
        // Columns 0 and 5 are borders and are copied.
        EXPECT_EQ(out[y][1], 100);
        EXPECT_EQ(out[y][2], 75);
        EXPECT_EQ(out[y][3], 225);
        EXPECT_EQ(out[y][4], 200);
        EXPECT_EQ(out[y][5], 200);
    }
}

TEST(RowSharpenerTest, ColourRowsSharpenEachChannelWithItsOwnNeighbours) {
    // Three pixels wide, B flat, G with a bright middle pixel on every row, R flat.
    Rows in(3, std::vector<std::uint8_t>{50, 10, 90, 50, 250, 90, 50, 10, 90});
    // Nine bytes at 24 bits make a width of 3. Mixing neighbouring bytes instead of neighbouring
    // pixels would disturb the flat 50 and 90.
    const Rows out = RunThrough(in, 24);
    ASSERT_EQ(out.size(), 3u);
    // Green of the middle pixel: 28*250 - (10+500+10) - 20 - 20 - (10+500+10) = 5920 -> 255.
    EXPECT_EQ(out[1], (std::vector<std::uint8_t>{50, 10, 90, 50, 255, 90, 50, 10, 90}));
}

TEST(RowSharpenerTest, NarrowOrShortImagesPassThroughWithoutDelay) {
    for (const auto& [width, height] : {std::pair{2, 6}, std::pair{6, 2}}) {
        CRowSharpener sharpener;
        sharpener.Init(width, height, 8);
        // The output starts at 1, a value the input does not hold, so a buffer left untouched
        // cannot pass.
        std::vector<std::uint8_t> in(std::size_t(width), 0), out(std::size_t(width), 1);
        in.back() = 200;
        ASSERT_TRUE(sharpener.Push(in.data(), out.data()));
        EXPECT_EQ(out, in);
    }
}

TEST(RowSharpenerTest, OneRowLateAndTheFlushGivesTheLast) {
    CRowSharpener sharpener;
    sharpener.Init(4, 3, 8);
    std::vector<std::uint8_t> a(4, 10), b(4, 20), c(4, 30), out(4, 0);
    EXPECT_FALSE(sharpener.Push(a.data(), out.data()));
    EXPECT_TRUE(sharpener.Push(b.data(), out.data()));
    EXPECT_EQ(out, a);
    EXPECT_TRUE(sharpener.Push(c.data(), out.data()));
    // No input is needed for the flush, so the sharpener must have kept row c itself.
    EXPECT_TRUE(sharpener.Push(nullptr, out.data()));
    EXPECT_EQ(out, c);
    EXPECT_FALSE(sharpener.Push(nullptr, out.data()));
}

} // namespace
