/*
 * Converts tiny images between numeric pixel format codes and checks bytes, colour tables and
 * refusals that can be worked out by hand. ConvertDIB takes and returns whole images, while
 * ConvertPixelsToFormat works on a header and pixels and reports through ConvertedPixels, whose
 * isSource flag says that the input already served. The codes used here include 40 for 24-bit
 * colour, 37 for 5-5-5 words, 72 for 8-bit grey and 129, 132 and 136 for palettes of 1, 4 and 8
 * bits. ReduceDIBColors is tested last, with its mode, depth and colour count.
 */
#include "imaging/GenericConversion.h"

#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A progress callback that agrees `allowed` times and then returns 0. The refused call is counted
// too, so with allowed = 2 the third call refuses and calls ends at 3.
struct CountingRefusal {
    int allowed;
    int calls = 0;
    static int Call(void* user, UINT, UINT) {
        auto* self = static_cast<CountingRefusal*>(user);
        return ++self->calls <= self->allowed ? 1 : 0;
    }
};

} // namespace

using GenericConversionTest = FactoryTest;

TEST_F(GenericConversionTest, TwentyFourBitToBlackAndWhite) {
    // Nine pixels need two bytes at one bit each, so the row's partial last byte is tested as
    // well.
    CDIBPtr source = Make(9, 1, 24);
    for (int x = 0; x < 9; ++x)
        PutBGR(source, x, 0, x < 4 ? 0 : 255, x < 4 ? 0 : 255, x < 4 ? 0 : 255);
    CDIBPtr bw = ConvertDIB(source, 65);
    ASSERT_TRUE(bw.Get());
    EXPECT_EQ(bw->GetBitCount(), 1);
    EXPECT_EQ(bw->GetPixelFormat(), 65);
    EXPECT_EQ(bw->GetBitmapInfo()->bmiHeader.biClrUsed, 2u);
    EXPECT_EQ(bw->GetPalette()[1].rgbRed, 255);
    EXPECT_EQ(bw->GetRow(0)[0], 0x0F); // pixels 4..7 white, most significant bit first
    EXPECT_EQ(bw->GetRow(0)[1], 0x80); // pixel 8 in the high bit of a partial byte
}

TEST_F(GenericConversionTest, GreyValuesPerSourceFormat) {
    // The weighted sums are cut off, not rounded: green gives 153255 / 1024 = 149.66 and is
    // expected as 149. The 5-5-5 words are stored low byte first, so 0x00, 0x7C is 0x7C00, red 31.
    struct Case {
        const char* name;
        int bits;
        std::vector<BYTE> bytes;
        int expected;
    } cases[] = {
        {"pure green: (255 x 601) >> 10", 24, {0, 255, 0}, 149},
        {"pure blue: (255 x 117) >> 10", 24, {255, 0, 0}, 29},
        // 5-5-5 red 31: (248 x 306) >> 10 = 74; blue 31: (31 x 936) >> 10 = 28.
        {"5-5-5 red", 16, {0x00, 0x7C}, 74},
        {"5-5-5 blue", 16, {0x1F, 0x00}, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDIBPtr source = Make(1, 1, c.bits);
        std::memcpy(source->GetBits(), c.bytes.data(), c.bytes.size());
        CDIBPtr grey = ConvertDIB(source, 72);
        ASSERT_TRUE(grey.Get());
        EXPECT_EQ(grey->GetPixelFormat(), 72);
        EXPECT_EQ(grey->GetBits()[0], c.expected);
        EXPECT_EQ(grey->GetPaletteSize(), 256);
    }
}

TEST_F(GenericConversionTest, OneBitGreyToFourBitKeepsItsTwoEntryTable) {
    CDIBPtr source = Make(3, 1, 1); // grey table 0 and 255
    source->GetRow(0)[0] = 0xA0;    // 1, 0, 1
    CDIBPtr four = ConvertDIB(source, 68);
    ASSERT_TRUE(four.Get());
    EXPECT_EQ(four->GetBitmapInfo()->bmiHeader.biClrUsed, 2u);
    // The pixels 1, 0, 1 become the nibbles 1, 0 and 1, with the high nibble first. Indices are
    // kept and not stretched to 15, which is right only because the two-entry table comes along
    // and entry 1 still means 255.
    EXPECT_EQ(four->GetRow(0)[0], 0x10);
    EXPECT_EQ(four->GetRow(0)[1], 0x10);
}

TEST_F(GenericConversionTest, OneBitColourToPaletteOneIsCopiedAndOthersGoBlackAndWhite) {
    RGBQUAD table[2] = {{0, 0, 0, 0}, {0, 0, 255, 0}};
    CDIBPtr colour = factory->GetDIB(8, 1, 1, 2, table, nullptr, FALSE, 0);
    colour->GetRow(0)[0] = 0x5A;
    ConvertedPixels out;
    ASSERT_TRUE(ConvertPixelsToFormat(129, colour->GetBitmapInfo(), colour->GetBits(), 129, out,
                                      nullptr, nullptr, table, 2));
    ASSERT_FALSE(out.isSource); // a table was given, so the image is copied
    EXPECT_EQ(out.pixels.get()[0], 0x5A);
    // The colour table follows the 40-byte BITMAPINFOHEADER in the same buffer, so entry 1 is the
    // red one given above.
    EXPECT_EQ(reinterpret_cast<RGBQUAD*>(out.header.get() + 40)[1].rgbRed, 255);

    CDIBPtr bgr = Make(2, 1, 24);
    // A red and a white pixel: the target is a palette format, yet without a given table the
    // result gets black and white as its two entries and red is lost.
    PutBGR(bgr, 0, 0, 0, 0, 255);
    PutBGR(bgr, 1, 0, 255, 255, 255);
    CDIBPtr bw = ConvertDIB(bgr, 129);
    ASSERT_TRUE(bw.Get());
    EXPECT_EQ(bw->GetPalette()[0].rgbRed, 0);
    EXPECT_EQ(bw->GetPalette()[1].rgbBlue, 255);
}

TEST_F(GenericConversionTest, SameCodeWithoutTableHandsBackTheSource) {
    RGBQUAD table[2] = {{0, 0, 0, 0}, {0, 0, 255, 0}};
    CDIBPtr palette = factory->GetDIB(4, 1, 8, 2, table, nullptr, FALSE, 0);
    ConvertedPixels out;
    // With equal codes and no table there is nothing to convert, so no copy is made and the caller
    // must go on using its own pixels. ConvertDIB shows the same by returning the very image it
    // was given.
    ASSERT_TRUE(ConvertPixelsToFormat(136, palette->GetBitmapInfo(), palette->GetBits(), 136, out,
                                      nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(out.isSource);
    EXPECT_TRUE(ConvertDIB(palette, 136).IsSame(palette));
}

TEST_F(GenericConversionTest, UnservedTargetsAndSourcesFail) {
    CDIBPtr bgr = Make(2, 2, 24);
    ConvertedPixels out;
    for (int target : {48, 80, 296, 0, 41}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(ConvertPixelsToFormat(40, bgr->GetBitmapInfo(), bgr->GetBits(), target, out,
                                           nullptr, nullptr, nullptr, 0));
    }
    CDIBPtr bgra = Make(2, 2, 32);
    // A 32-bit source is refused for grey but accepted for 24-bit colour, so grey has to be
    // reached in two steps.
    EXPECT_FALSE(ConvertPixelsToFormat(296, bgra->GetBitmapInfo(), bgra->GetBits(), 72, out,
                                       nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(ConvertPixelsToFormat(296, bgra->GetBitmapInfo(), bgra->GetBits(), 40, out, nullptr,
                                      nullptr, nullptr, 0));
}

TEST_F(GenericConversionTest, TwoPassPaletteBuildsATableFromTheImage) {
    CDIBPtr bgr = Make(4, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            PutBGR(bgr, x, y, x < 2 ? 255 : 0, 0, x < 2 ? 0 : 255);
    for (int target : {132, 136}) {
        SCOPED_TRACE(target);
        CDIBPtr palette = ConvertDIB(bgr, target);
        ASSERT_TRUE(palette.Get());
        EXPECT_EQ(palette->GetPixelFormat(), target);
        EXPECT_EQ(palette->GetPaletteSize(), 2);
        const RGBQUAD left = palette->GetPixel(0, 0), right = palette->GetPixel(3, 0);
        EXPECT_GT(left.rgbBlue, 240);
        EXPECT_GT(right.rgbRed, 240);
    }
}

TEST_F(GenericConversionTest, FourBitTargetNeverTakesMoreThanSixteenColours) {
    CDIBPtr bgr = Make(64, 1, 24);
    for (int x = 0; x < 64; ++x)
        PutBGR(bgr, x, 0, BYTE(x * 4), BYTE(255 - x * 4), BYTE(x * 2));
    RGBQUAD big[64];
    for (int i = 0; i < 64; ++i)
        big[i] = RGBQUAD{BYTE(i * 4), BYTE(255 - i * 4), BYTE(i * 2), 0};
    // The given table holds all 64 colours of the image, but a 4-bit index reaches only 16
    // entries, so the rest must be cut off.
    CDIBPtr four = ConvertDIB(bgr, 132, nullptr, nullptr, big, 64);
    ASSERT_TRUE(four.Get());
    EXPECT_EQ(four->GetPaletteSize(), 16);
}

TEST_F(GenericConversionTest, RefusalDuringTheFirstPassFails) {
    CDIBPtr bgr = Make(4, 4, 24);
    CountingRefusal refusal{2};
    // The registry size is compared before and after to prove that a refused conversion leaves no
    // image behind.
    const std::size_t before = factory->GetRegistrySize();
    EXPECT_FALSE(ConvertDIB(bgr, 136, CountingRefusal::Call, &refusal).Get());
    EXPECT_EQ(refusal.calls, 3); // refused at row 2 of the histogram pass
    EXPECT_EQ(factory->GetRegistrySize(), before);
}

TEST_F(GenericConversionTest, FiveFiveFiveTargetIsOrderedDither) {
    CDIBPtr bgr = Make(2, 1, 24);
    PutBGR(bgr, 0, 0, 255, 255, 255);
    PutBGR(bgr, 1, 0, 0, 0, 0);
    CDIBPtr words = ConvertDIB(bgr, 37);
    ASSERT_TRUE(words.Get());
    EXPECT_EQ(words->GetPixelFormat(), 37);
    WORD white;
    std::memcpy(&white, words->GetRow(0), 2);
    // White must survive the dither untouched: 0x7FFF is 31 in all three fields.
    EXPECT_EQ(white, 0x7FFF);
}

TEST_F(GenericConversionTest, PaletteImageToTwentyFour) {
    RGBQUAD table[16] = {};
    table[5] = RGBQUAD{1, 2, 3, 0};
    CDIBPtr four = factory->GetDIB(3, 1, 4, 16, table, nullptr, FALSE, 0);
    // The high nibble is pixel 0 with index 0, the low nibble pixel 1 with index 5. Pixel 1 takes
    // bytes 3 to 5 of the 24-bit row, so its blue is at 3 and its red at 5.
    four->GetRow(0)[0] = 0x05;
    CDIBPtr bgr = ConvertDIB(four, 40);
    ASSERT_TRUE(bgr.Get());
    EXPECT_EQ(bgr->GetRow(0)[3], 1);
    EXPECT_EQ(bgr->GetRow(0)[5], 3);
}

TEST_F(GenericConversionTest, ReduceDIBColorsRefusals) {
    CDIBPtr bgr = Make(4, 4, 24);
    RGBQUAD table[8] = {};
    // Refused in turn are mode 0 at 8 bits, mode 1 with 1 and with 257 colours, mode 1 at 16 bits,
    // a 4-bit target, and a 32-bit source.
    EXPECT_FALSE(ReduceDIBColors(bgr, 0, 8, 8, table).Get());
    EXPECT_FALSE(ReduceDIBColors(bgr, 1, 8, 1, nullptr).Get());
    EXPECT_FALSE(ReduceDIBColors(bgr, 1, 8, 257, nullptr).Get());
    EXPECT_FALSE(ReduceDIBColors(bgr, 1, 16, 2, nullptr).Get());
    EXPECT_FALSE(ReduceDIBColors(bgr, 1, 4, 16, nullptr).Get());
    EXPECT_FALSE(ReduceDIBColors(Make(4, 4, 32), 1, 8, 16, nullptr).Get());
}

TEST_F(GenericConversionTest, ReduceDIBColorsToFiveFiveFiveAndPalettes) {
    CDIBPtr bgr = Make(4, 2, 24);
    std::memset(bgr->GetBits(), 200, bgr->GetImageSize());
    CDIBPtr words = ReduceDIBColors(bgr, 0, 16, 0, nullptr);
    ASSERT_TRUE(words.Get());
    EXPECT_EQ(words->GetPixelFormat(), 37);
    WORD w;
    std::memcpy(&w, words->GetRow(0), 2);
    // 200 is 25 x 8, so dropping its low three bits gives exactly 25 in each field.
    EXPECT_EQ(w, (25 << 10) | (25 << 5) | 25);

    CDIBPtr dithered = ReduceDIBColors(bgr, 1, 8, 240, nullptr);
    ASSERT_TRUE(dithered.Get());
    EXPECT_EQ(dithered->GetBitmapInfo()->bmiHeader.biClrUsed, 240u);
    EXPECT_EQ(dithered->GetPalette()[239].rgbBlue, 255);

    CDIBPtr optimal = ReduceDIBColors(bgr, 3, 8, 236, nullptr);
    ASSERT_TRUE(optimal.Get());
    const RGBQUAD c = optimal->GetPixel(1, 1);
    EXPECT_NEAR(c.rgbRed, 200, 4);

    RGBQUAD two[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    CDIBPtr mapped = ReduceDIBColors(bgr, 2, 8, 2, two);
    ASSERT_TRUE(mapped.Get());
    EXPECT_EQ(mapped->GetPalette()[1].rgbGreen, 255);
}
