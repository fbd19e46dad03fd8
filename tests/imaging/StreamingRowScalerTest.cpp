#include "imaging/StreamingRowScaler.h"

#include <gtest/gtest.h>

TEST(StreamingRowScalerTest, RowsFinishAtTheEndOfTheirSpansAndLaterRowsAreAbsorbed) {
    CStreamingRowScaler scaler;
    ASSERT_TRUE(scaler.Init(SIZE{2, 5}, SIZE{1, 2}, 24, 0, nullptr, 1));
    // rows of 5 map to 2 outputs: spans 0..1 and 2..4
    const int finishes[7] = {0, 1, 0, 0, 1, 0, 0};
    BYTE out[3] = {};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const BYTE row[6] = {BYTE(10 * i), 0, 0, BYTE(10 * i + 2), 0, 0};
        EXPECT_EQ(scaler.PushRow(row, out), finishes[i]);
        if (i == 4) {
            EXPECT_EQ(out[0], 31); // mean of 20, 22, 30, 32, 40, 42, rounded
        }
    }
}

TEST(StreamingRowScalerTest, SourcesOfEveryDepthAreReadAsColour) {
    RGBQUAD table[16] = {};
    table[1] = RGBQUAD{200, 100, 50, 0};
    table[5] = RGBQUAD{1, 2, 3, 0};
    const struct {
        int bits;
        BYTE row[4];
        BYTE expected[3];
    } cases[] = {
        {1, {0x40}, {200, 100, 50}}, // the second pixel, index 1
        {4, {0x05}, {1, 2, 3}},      // the low nibble is the second pixel
        {8, {0, 5}, {1, 2, 3}},
        {16, {0, 0, 0x21, 0x7C}, {8, 8, 248}}, // 5-5-5 word 0x7C21: red 31, green 1, blue 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        CStreamingRowScaler scaler;
        ASSERT_TRUE(scaler.Init(SIZE{2, 1}, SIZE{2, 1}, c.bits, 0, table, 0));
        BYTE out[6] = {};
        ASSERT_EQ(scaler.PushRow(c.row, out), 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out[3 + k], c.expected[k]) << k;
    }
}

TEST(StreamingRowScalerTest, GreyOutputAndRefusedSetups) {
    RGBQUAD grey[256];
    for (int i = 0; i < 256; ++i)
        grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    CStreamingRowScaler scaler;
    ASSERT_TRUE(scaler.Init(SIZE{4, 1}, SIZE{2, 1}, 8, 1, grey, 1));
    const BYTE row[4] = {10, 20, 30, 41};
    BYTE out[2] = {};
    ASSERT_EQ(scaler.PushRow(row, out), 1);
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(out[1], 36); // 35.5 rounds up
    EXPECT_FALSE(scaler.Init(SIZE{4, 4}, SIZE{5, 4}, 24, 0, nullptr, 0));
    EXPECT_FALSE(scaler.Init(SIZE{4, 4}, SIZE{2, 2}, 32, 0, nullptr, 0));
    EXPECT_FALSE(scaler.Init(SIZE{4, 4}, SIZE{2, 2}, 8, 0, nullptr, 0));
}
