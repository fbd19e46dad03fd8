/*
 * Runs the gamma and resampling filters on tiny bitmaps and checks output bytes, so a change in
 * rounding, channel order or edge handling shows up as a wrong number. The filter tests fill a
 * source through the fixture, set up a parameter object and pass both to Run. A result that
 * converts to false means the filter refused the input or was stopped. By default gamma leaves the
 * source untouched; with inPlace set, the returned bitmap is the source itself.
 */
#include "imaging/ImageFilter.h"

#include "imaging/Gamma.h"
#include "imaging/PixelFormat.h"
#include "imaging/Resample.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

using ImageFilterTest = FactoryTest;

TEST_F(ImageFilterTest, GammaMapsTwentyFourBitAndFiveFiveFivePixels) {
    CDIBPtr colour = Make(2, 1, 24);
    // 255 x (128 / 255)^(1 / 2.2) is about 186.4, hence 186 below, while a full 255 maps to
    // itself.
    PutBGR(colour, 0, 0, 128, 0, 255);
    CDIBPtr words = Make(1, 1, 16);
    // Two 5-bit channels, bits 0 to 4 and bits 10 to 14, hold 16 of 31. 31 x (16 / 31)^(1 / 2.2)
    // is about 22.95, so the expected 22 means the value is truncated; rounding would give 23.
    reinterpret_cast<WORD*>(words->GetRow(0))[0] = WORD(16 << 10 | 16);
    CGamma filter;
    CGammaParams params;
    params.gamma = 2.2;
    CDIBPtr out;
    out = filter.Run(colour, params);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out.IsSame(colour));
    EXPECT_EQ(out->GetRow(0)[0], 186);
    EXPECT_EQ(out->GetRow(0)[2], 255);
    EXPECT_EQ(colour->GetRow(0)[0], 128);
    out = filter.Run(words, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(reinterpret_cast<WORD*>(out->GetRow(0))[0], WORD(22 << 10 | 22));
}

// In place, source and result are one object, so a caller that still needs the uncorrected pixels
// must copy them first.
TEST_F(ImageFilterTest, GammaInPlaceCorrectsTheSourceRows) {
    CDIBPtr colour = Make(1, 1, 24);
    PutBGR(colour, 0, 0, 128, 128, 128);
    CGamma filter;
    CGammaParams params;
    params.gamma = 2.2;
    params.inPlace = 1;
    CDIBPtr out;
    out = filter.Run(colour, params);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out.IsSame(colour));
    EXPECT_EQ(colour->GetRow(0)[1], 186);
}

TEST_F(ImageFilterTest, GammaKeepsIndexedPixelsAndCorrectsTheColourList) {
    CDIBPtr indexed = Make(4, 1, 8);
    for (int x = 0; x < 4; ++x)
        indexed->GetRow(0)[x] = BYTE(x);
    CGamma filter;
    CGammaParams params;
    params.gamma = 2.2;
    // For 8-bit images the correction goes into the colours, not the indices: index 3 stays 3
    // while colour 128 becomes 186. The result takes over the size of this list, two entries, even
    // though index 3 lies past its end.
    params.palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{128, 128, 128, 0}};
    CDIBPtr out;
    out = filter.Run(indexed, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetRow(0)[3], 3);
    ASSERT_EQ(out->GetPaletteSize(), 2);
    EXPECT_EQ(out->GetPalette()[1].rgbRed, 186);
    // With no colours passed in, the result carries 256 entries, and entry 128 is still 128
    // instead of 186.
    params.palette.clear();
    out = filter.Run(indexed, params);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetPaletteSize(), 256);
    EXPECT_EQ(out->GetPalette()[128].rgbRed, 128);
}

TEST_F(ImageFilterTest, GammaConvertsOtherFormatsThereAndBackOrRefusesThem) {
    CDIBPtr wide = Make(2, 2, 32);
    // Alpha is 128 as well, so an alpha that went through the gamma curve would show up as 186.
    std::memset(wide->GetBits(), 128, wide->GetImageSize());
    CGamma filter;
    CGammaParams params;
    params.gamma = 2.2;
    CDIBPtr out;
    out = filter.Run(wide, params);
    ASSERT_TRUE(out);
    // the colour runs in 24 bits and comes back as 32 with the input's alpha
    EXPECT_EQ(out->GetPixelFormat(), PF_BGRA32);
    EXPECT_EQ(out->GetRow(0)[0], 186);
    EXPECT_EQ(out->GetRow(0)[3], 128);
    params.allowFormatConversion = 0;
    // out still holds the earlier result, so the checks below also show that a refused run
    // replaces it with nothing.
    out = filter.Run(wide, params);
    EXPECT_FALSE(out);
    EXPECT_FALSE(out.Get());
}

TEST_F(ImageFilterTest, GammaParamsCompareGammaAndColours) {
    CGammaParams a, b;
    a.gamma = b.gamma = 1.5;
    a.palette = b.palette = {RGBQUAD{1, 2, 3, 4}};
    EXPECT_TRUE(a.Equals(b));
    // The reserved byte of a colour takes part in the comparison too.
    b.palette[0].rgbReserved = 5;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.Equals(*a.Clone()));
    CResampleParams r;
    EXPECT_FALSE(a.Equals(r));
}

TEST_F(ImageFilterTest, ResampleKeepsSupportedFormatsAndFlatImages) {
    const struct {
        int bits;
        // Tells 16-bit grey from 16-bit colour, which share a bit count.
        BOOL gray16;
        int code;
    } cases[] = {{8, FALSE, PF_GRAY8},
                 {24, FALSE, PF_BGR24},
                 {32, FALSE, PF_BGRA32},
                 {64, FALSE, PF_RGBA64},
                 {16, TRUE, PF_GRAY16}};
    for (const auto& c : cases) {
        for (int method : {1, 5}) {
            SCOPED_TRACE(testing::Message() << c.code << " method " << method);
            CDIBPtr source = factory->GetDIB(17, 11, c.bits, 0, nullptr, nullptr, c.gray16, 0);
            // In a flat image, weights that add up to one return the same value, so 0x55 must
            // survive while the width grows from 17 to 40 and the height shrinks from 11 to 3 in
            // one run.
            std::memset(source->GetBits(), 0x55, source->GetImageSize());
            CResample filter;
            CResampleParams params;
            params.targetWidth = 40;
            params.targetHeight = 3;
            params.method = method;
            CDIBPtr out;
            out = filter.Run(source, params);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->GetPixelFormat(), c.code);
            EXPECT_EQ(out->GetWidth(), 40);
            EXPECT_EQ(out->GetHeight(), 3);
            // First byte of column 20 in the middle row, for example byte 60 at 24 bits.
            EXPECT_EQ(out->GetRow(1)[c.bits / 8 * 20], 0x55);
        }
    }
}

TEST_F(ImageFilterTest, ResampleReductionAveragesAndEnlargementInterpolates) {
    CDIBPtr stripes = Make(8, 1, 24);
    for (int x = 0; x < 8; ++x)
        PutBGR(stripes, x, 0, x % 2 ? 200 : 0, 0, 0);
    CResample filter;
    CResampleParams params;
    // Each output pixel stands for about four source pixels, such as 0, 200, 0, 200 with mean 100.
    params.targetWidth = 2;
    params.targetHeight = 1;
    params.method = 1;
    CDIBPtr out;
    out = filter.Run(stripes, params);
    ASSERT_TRUE(out);
    // every source pixel counts: no sampling of only the dark or only the bright stripes
    EXPECT_NEAR(out->GetRow(0)[0], 100, 10);
    EXPECT_NEAR(out->GetRow(0)[3], 100, 10);

    CDIBPtr pair = Make(2, 1, 24);
    PutBGR(pair, 0, 0, 0, 0, 0);
    PutBGR(pair, 1, 0, 100, 0, 0);
    // The four output centres map to source positions -0.25, 0.25, 0.75 and 1.25. The first mixes
    // 0.75 x 0 with 0.25 x 100, which gives 25.
    params.targetWidth = 4;
    out = filter.Run(pair, params);
    ASSERT_TRUE(out);
    // Before the first pixel the border mirrors without repeating it: index -1 reads pixel 1.
    EXPECT_EQ(out->GetRow(0)[0], 25);
    EXPECT_EQ(out->GetRow(0)[3], 25);
    EXPECT_EQ(out->GetRow(0)[6], 75);
    // Mirroring at this edge would give 0.75 x 100 + 0.25 x 0 = 75; the expected 100 means the
    // last pixel counts in full here.
    EXPECT_EQ(out->GetRow(0)[9], 100);
}

namespace {} // namespace

TEST_F(ImageFilterTest, ResampleStopsWhenTheProgressRefuses) {
    CDIBPtr source = Make(8, 8, 24);
    CResample filter;
    CResampleParams params;
    params.targetWidth = params.targetHeight = 4;
    params.progress = RefuseProgress;
    CDIBPtr out;
    out = filter.Run(source, params);
    EXPECT_FALSE(out);
    EXPECT_FALSE(out.Get());
    // The callback is removed so that it can't be what makes the second run fail; the zero width
    // is.
    params.progress = nullptr;
    params.targetWidth = 0;
    out = filter.Run(source, params);
    EXPECT_FALSE(out);
}
