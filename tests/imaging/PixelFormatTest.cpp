/*
 * Checks that bitmap headers yield the expected format codes, row strides and colour table sizes.
 * MakeHeader builds a 4 x 4 header with a grey table behind it, and the tests then recolour
 * entries or vary the depth and watch the code change.
 */
#include "imaging/PixelFormat.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The table must follow the header directly: the tested functions receive only the header's
// address and find the colours in the memory behind it.
struct HeaderWithTable {
    BITMAPINFOHEADER header{};
    RGBQUAD table[256]{};
};

HeaderWithTable MakeHeader(int bits, DWORD compression, DWORD clrUsed = 0) {
    HeaderWithTable h;
    h.header.biSize = sizeof(BITMAPINFOHEADER);
    h.header.biWidth = 4;
    h.header.biHeight = 4;
    h.header.biPlanes = 1;
    h.header.biBitCount = static_cast<WORD>(bits);
    h.header.biCompression = compression;
    h.header.biClrUsed = clrUsed;
    for (int i = 0; i < 256; ++i)
        h.table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    return h;
}

} // namespace

// Compression can decide alone: BI_GRAY16 gives 80 at both 16 and 8 bits. Combinations without a
// format, such as 2 bits, give 0.
TEST(PixelFormatCode, DirectFormatsFollowBitCountAndCompression) {
    struct Case {
        int bits;
        DWORD compression;
        int expected;
    } cases[] = {
        {16, BI_GRAY16, 80},     {16, BI_RGB, 37},   {24, BI_RGB, 40},
        {32, BI_ALIGNED32, 296}, {32, BI_RGB, 296},  {64, BI_RGBA64, 48},
        {2, BI_RGB, 0},          {48, BI_RGBA64, 0}, {8, BI_GRAY16, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression);
        HeaderWithTable h = MakeHeader(c.bits, c.compression);
        EXPECT_EQ(GetPixelFormatCode(&h.header), c.expected);
    }
}

// In these tests a table format is the bit count plus 64 when grey and plus 128 when coloured, so
// 8 bits give 72 or 136.
TEST(PixelFormatCode, TableFormatsAreGreyUntilOneEntryIsColoured) {
    HeaderWithTable h = MakeHeader(8, BI_RGB);
    EXPECT_EQ(GetPixelFormatCode(&h.header), 72);
    EXPECT_TRUE(IsGrayPaletteHeader(&h.header));
    h.table[200].rgbRed = 3;
    EXPECT_EQ(GetPixelFormatCode(&h.header), 136);
    EXPECT_FALSE(IsGrayPaletteHeader(&h.header));
}

TEST(PixelFormatCode, OneBitBlackWhiteIsGreyAndBlackRedIsPalette) {
    HeaderWithTable h = MakeHeader(1, BI_RGB, 2);
    h.table[0] = RGBQUAD{0, 0, 0, 0};
    h.table[1] = RGBQUAD{255, 255, 255, 0};
    EXPECT_EQ(GetPixelFormatCode(&h.header), 65);
    h.table[1] = RGBQUAD{0, 0, 255, 0};
    EXPECT_EQ(GetPixelFormatCode(&h.header), 129);
    HeaderWithTable four = MakeHeader(4, BI_RGB);
    EXPECT_EQ(GetPixelFormatCode(&four.header), 68);
    // Entry 15 was (15, 15, 15) and is the last of the 16 that count at 4 bits, so the scan must
    // reach the end.
    four.table[15].rgbBlue = 0;
    EXPECT_EQ(GetPixelFormatCode(&four.header), 132);
}

TEST(PixelFormatCode, OnlyTheCountedEntriesDecideGrey) {
    // biClrUsed 2 limits the test to entries 0 and 1 even though entry 2 is coloured.
    HeaderWithTable h = MakeHeader(8, BI_RGB, 2);
    h.table[2].rgbRed = 9;
    EXPECT_EQ(GetPixelFormatCode(&h.header), 72);
}

TEST(PixelFormatCode, NullHeaderHasNoFormat) {
    EXPECT_EQ(GetPixelFormatCode(nullptr), 0);
    EXPECT_FALSE(IsGrayPaletteHeader(nullptr));
}

// Three 32-bit pixels take 12 bytes and pad to 16; five 24-bit pixels take 15 and pad to the next
// multiple of 4. A single 64-bit pixel stays at 8.
TEST(Strides, ThirtyTwoBitRowsAlignTo16AndOthersToFourBytes) {
    struct Case {
        int width, bits, stride;
    } cases[] = {{3, 32, 16}, {4, 32, 16}, {5, 32, 32}, {5, 24, 16}, {3, 24, 12}, {1, 1, 4},
                 {33, 1, 8},  {9, 4, 8},   {3, 8, 4},   {3, 16, 8},  {3, 64, 24}, {1, 64, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.bits);
        EXPECT_EQ(GetDIBStride(c.width, c.bits), c.stride);
    }
}

// 24 bits imply no table, so a zero count gives 0 there, while an explicit 5 is kept.
TEST(ColorTableSize, UsedCountIsCappedAndZeroMeansTwoToTheBits) {
    EXPECT_EQ(GetColorTableSize(8, 0), 256);
    EXPECT_EQ(GetColorTableSize(4, 0), 16);
    EXPECT_EQ(GetColorTableSize(1, 0), 2);
    EXPECT_EQ(GetColorTableSize(8, 1000), 256);
    EXPECT_EQ(GetColorTableSize(24, 0), 0);
    EXPECT_EQ(GetColorTableSize(24, 5), 5);
}
