/*
 * Checks that the gamma table's 8-bit and 5-bit lookups follow the curve i^(1 / gamma), and that
 * palette entries, 5-5-5 words and 24-bit pixels are mapped through them.
 */
#include "imaging/GammaTable.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(GammaTableTest, GammaOneAndZeroGiveIdentityTables) {
    for (double g : {1.0, 0.0}) {
        SCOPED_TRACE(g);
        CGammaTable table;
        // Loading 2.0 first means that a call which ignored 1.0 or 0.0 would leave that curve in
        // the tables and fail.
        table.SetGamma(2.0);
        table.SetGamma(g);
        EXPECT_EQ(table.gamma, 1.0);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(table.table8[i], i);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(table.table5[i], i);
    }
}

TEST(GammaTableTest, TablesFollowThePowerCurve) {
    CGammaTable table;
    table.SetGamma(2.2);
    EXPECT_EQ(table.table8[128], 186);
    EXPECT_EQ(table.table5[16], 22);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table.table8[i], int(255 * std::pow(i / 255.0, 1 / 2.2) + 1e-9)) << i;
}

TEST(GammaTableTest, ApplyMapsPalettesWordsAndPixels) {
    CGammaTable table;
    table.SetGamma(2.2);
    RGBQUAD entry{128, 0, 255, 9};
    table.ApplyToPalette(&entry, 1);
    EXPECT_EQ(entry.rgbBlue, 186);
    EXPECT_EQ(entry.rgbGreen, 0);
    EXPECT_EQ(entry.rgbRed, 255);
    EXPECT_EQ(entry.rgbReserved, 9);

    // The fields are 16, 31 and 0: the 5-bit table lifts 16 to 22 and keeps both ends.
    const WORD word = (16 << 10) | (31 << 5) | 0;
    WORD out = 0;
    table.Apply555(&word, &out, 1);
    EXPECT_EQ(out, (22 << 10) | (31 << 5));

    BYTE pixels[3] = {128, 255, 0};
    table.Apply24(pixels, pixels, 1);
    EXPECT_EQ(pixels[0], 186);
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[2], 0);
}
