/*
 * Checks how pixel format codes are compared, chosen and converted. Cost and nearest-format
 * lookups are tested as plain functions; the conversions run on small images with hand-computed
 * samples, both through ConvertDIB and by direct calls to the dedicated converters. A conversion
 * returns a new handle, the same handle when there is nothing to do, or an empty one when it is
 * refused or stopped. The factory's registry size serves to show that intermediate images are
 * released.
 */
#include "imaging/PixelConversion.h"

#include "imaging/DedicatedConverters.h"
#include "imaging/PixelFormat.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Record is static to fit the callback signature and reaches its log through the user pointer, so
// the object must outlive the conversion.
struct ConversionProgress {
    std::vector<std::pair<UINT, UINT>> calls;
    static int Record(void* user, UINT done, UINT total) {
        static_cast<ConversionProgress*>(user)->calls.emplace_back(done, total);
        return 1;
    }
};

} // namespace

using PixelConversionTest = FactoryTest;

TEST(FormatConversionCost, TableValuesAndLossFlags) {
    struct Case {
        int from, to, cost, loss;
    } cases[] = {
        {40, 296, 1, 0}, {40, 37, 3, 1},  {48, 296, 1, 1}, {80, 48, 1, 0},    {65, 129, 1, 0},
        {72, 136, 1, 0}, {136, 72, 5, 1}, {296, 48, 1, 0}, {129, 296, 10, 0}, {68, 65, 10, 1},
        {37, 37, 0, 0},  {40, 41, -1, 0}, {0, 40, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // 7 is neither flag value, so the check below shows that the flag is written for zero-cost
        // and unknown pairs as well.
        int loss = 7;
        EXPECT_EQ(GetFormatConversionCost(c.from, c.to, &loss), c.cost);
        EXPECT_EQ(loss, c.loss);
    }
    EXPECT_EQ(GetFormatConversionCost(40, 296), 1); // no loss flag asked for
}

TEST(FindNearestPixelFormat, PicksLowestCostAndTheLaterAmongEquals) {
    const int alpha[] = {296, 48};
    EXPECT_EQ(FindNearestPixelFormat(40, alpha, 2), 296);
    EXPECT_EQ(FindNearestPixelFormat(80, alpha, 2), 48);
    const int cheaper[] = {136, 40}; // from 72: 136 costs 1, 40 costs 3
    EXPECT_EQ(FindNearestPixelFormat(72, cheaper, 2), 136);
    // Every row of the table is a permutation, so equal costs come only from equal codes.
    const int same[] = {296, 296};
    EXPECT_EQ(FindNearestPixelFormat(40, same, 2), 296);
    // An empty candidate list, like a list holding just unknown codes, gives -1, so the result
    // needs checking before it is used as a format.
    EXPECT_EQ(FindNearestPixelFormat(40, alpha, 0), -1);
    const int unknown[] = {41};
    EXPECT_EQ(FindNearestPixelFormat(40, unknown, 1), -1);
}

TEST_F(PixelConversionTest, ConvertingToTheOwnCodeReturnsTheSameHandle) {
    // With no target table given, a 24-bit image asked for code 40 is handed back without a copy,
    // so writing to the result also writes to the source.
    CDIBPtr dib = Make(3, 3, 24);
    EXPECT_TRUE(ConvertDIB(dib, 40).IsSame(dib));
}

TEST_F(PixelConversionTest, DedicatedConvertersFollowTheValueTable) {
    // One pixel per case: the source written by `fill`, the target sample checked by `check`.
    struct Case {
        const char* name;
        int sourceBits;
        BOOL sourceGray16;
        int target;
        std::vector<WORD> source;   // bytes for 8/24/32-bit sources, samples for 16/64-bit
        std::vector<WORD> expected; // likewise for the target
    } cases[] = {
        {"40 to 296 adds opaque alpha", 24, FALSE, 296, {10, 20, 30}, {10, 20, 30, 255}},
        {"40 to 80 of white is 65535", 24, FALSE, 80, {255, 255, 255}, {65535}},
        {"40 to 80 of blue truncates 255 x 28.27", 24, FALSE, 80, {255, 0, 0}, {7208}},
        {"40 to 48 widens by 256", 24, FALSE, 48, {1, 2, 3}, {768, 512, 256, 65535}},
        {"296 to 40 drops alpha unblended", 32, FALSE, 40, {10, 20, 30, 0}, {10, 20, 30}},
        {"296 to 48 gives alpha 65280", 32, FALSE, 48, {0, 0, 0, 255}, {0, 0, 0, 65280}},
        {"296 to 72 takes the blue byte", 32, FALSE, 72, {0, 0, 255, 255}, {0}},
        {"48 to 296 takes high bytes",
         64,
         FALSE,
         296,
         {0x1234, 0x5678, 0x9ABC, 0xFFFF},
         {0x9A, 0x56, 0x12, 0xFF}},
        {"48 to 40 takes high bytes",
         64,
         FALSE,
         40,
         {0x1234, 0x5678, 0x9ABC, 0},
         {0x9A, 0x56, 0x12}},
        {"48 to 80 of red alone", 64, FALSE, 80, {65535, 0, 0, 65535}, {19660}},
        {"80 to 40 repeats the high byte", 16, TRUE, 40, {0xABCD}, {0xAB, 0xAB, 0xAB}},
        {"80 to 296", 16, TRUE, 296, {0x0100}, {1, 1, 1, 255}},
        {"80 to 48 keeps the sample", 16, TRUE, 48, {0x1234}, {0x1234, 0x1234, 0x1234, 65535}},
        {"72 to 296 uses the index byte", 8, FALSE, 296, {77}, {77, 77, 77, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDIBPtr source =
            factory->GetDIB(1, 1, c.sourceBits, 0, nullptr, nullptr, c.sourceGray16, 0);
        for (std::size_t i = 0; i < c.source.size(); ++i) {
            // Samples of 16- and 64-bit images are whole WORDs; writing them as bytes would fill
            // half of the pixel.
            if (c.sourceBits == 16 || c.sourceBits == 64)
                reinterpret_cast<WORD*>(source->GetBits())[i] = c.source[i];
            else
                source->GetBits()[i] = static_cast<BYTE>(c.source[i]);
        }
        CDIBPtr result = ConvertDIB(source, c.target);
        ASSERT_TRUE(result.Get());
        EXPECT_EQ(result->GetPixelFormat(), c.target);
        // Codes 48 and 80 hold 16-bit samples, so the result is read as WORDs for these and as
        // bytes for the others.
        const bool wide = c.target == 48 || c.target == 80;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const int value =
                wide ? reinterpret_cast<WORD*>(result->GetBits())[i] : result->GetBits()[i];
            EXPECT_EQ(value, c.expected[i]) << "sample " << i;
        }
    }
}

TEST_F(PixelConversionTest, GreyWideningAndNarrowing) {
    CDIBPtr grey8 = factory->GetGrayDIB(2, 1, nullptr);
    grey8->GetBits()[0] = 255;
    grey8->GetBits()[1] = 1;
    CDIBPtr grey16 = ConvertGray8ToGray16(grey8);
    ASSERT_TRUE(grey16.Get());
    EXPECT_EQ(grey16->GetPixelFormat(), 80);
    // Widening multiplies by 256, so white becomes 65280 and not 65535. Narrowing takes the high
    // byte, so 255 survives the round trip.
    EXPECT_EQ(Samples(grey16, 0, 0, 1)[0], 65280);
    EXPECT_EQ(Samples(grey16, 1, 0, 1)[0], 256);
    CDIBPtr back = ConvertGray16ToGray8(grey16);
    EXPECT_EQ(back->GetPixelFormat(), 72);
    EXPECT_EQ(back->GetBits()[0], 255);
}

TEST_F(PixelConversionTest, ConvertersRefuseASourceOfAnotherDepth) {
    CDIBPtr eight = Make(4, 4, 8);
    // The depth is checked, and a mismatch gives an empty handle; the caller has to test it before
    // use.
    EXPECT_FALSE(ConvertBGR24ToBGRA32(eight).Get());
    EXPECT_FALSE(ConvertRGBA64ToBGR24(Make(4, 4, 32)).Get());
}

TEST_F(PixelConversionTest, RefusedProgressGivesEmptyAndLeavesSource) {
    CDIBPtr source = Make(4, 3, 24);
    PutBGR(source, 0, 0, 1, 2, 3);
    // The count is taken with the source alive, so any image left behind by a stopped conversion
    // would raise it.
    const std::size_t before = factory->GetRegistrySize();
    for (int target : {296, 48, 80, 72, 136, 37}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(ConvertDIB(source, target, RefuseProgress, nullptr).Get());
        EXPECT_EQ(factory->GetRegistrySize(), before); // intermediates released
    }
    EXPECT_FALSE(ConvertBGRA32ToGray8(Make(4, 64, 32), RefuseProgress, nullptr).Get());
    EXPECT_FALSE(ConvertRGBA64ToBGR24(Make(4, 64, 64), RefuseProgress, nullptr).Get());
    // PutBGR stored 3 as red, which is byte 2 of the pixel; it must still be there after all the
    // stopped conversions.
    EXPECT_EQ(source->GetRow(0)[2], 3);
}

TEST_F(PixelConversionTest, DedicatedConverterReportsEveryRowWithTheUserValue) {
    ConversionProgress log;
    ConvertDIB(Make(2, 3, 24), 296, ConversionProgress::Record, &log);
    // Each row is reported by its index, before it counts as done, so the last call is (2, 3) and
    // (3, 3) does not occur. The total is the row count here, not 100.
    const std::vector<std::pair<UINT, UINT>> expected = {{0, 3}, {1, 3}, {2, 3}};
    EXPECT_EQ(log.calls, expected);
}

TEST_F(PixelConversionTest, PaletteImageToSixteenBitGreyGoesThroughTwentyFourBits) {
    // RGBQUAD stores blue, green, red, so {0, 0, 255, 0} is red.
    RGBQUAD table[2] = {{0, 0, 0, 0}, {0, 0, 255, 0}}; // black, red
    CDIBPtr palette = factory->GetDIB(8, 1, 8, 2, table, nullptr, FALSE, 0);
    // Index 0 everywhere makes the row black; pixel 3 alone is then set to red.
    std::memset(palette->GetBits(), 0, palette->GetImageSize());
    palette->GetBits()[3] = 1;
    ASSERT_EQ(palette->GetPixelFormat(), 136);
    CDIBPtr grey = ConvertDIB(palette, 80);
    ASSERT_TRUE(grey.Get());
    EXPECT_EQ(grey->GetPixelFormat(), 80);
    EXPECT_EQ(Samples(grey, 3, 0, 1)[0], 19660); // trunc(255 x 77.1)
    EXPECT_EQ(Samples(grey, 0, 0, 1)[0], 0);
    // The two images left are the palette source and the grey result, both still held here.
    EXPECT_EQ(factory->GetRegistrySize(), 2u); // the 24-bit intermediate is gone
}

TEST_F(PixelConversionTest, EightBitPaletteToItsOwnCodeWithATableIsRemapped) {
    RGBQUAD own[2] = {{0, 0, 0, 0}, {0, 0, 250, 0}};
    CDIBPtr palette = factory->GetDIB(4, 1, 8, 2, own, nullptr, FALSE, 0);
    std::memset(palette->GetBits(), 1, 4);
    RGBQUAD target[3] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}};
    CDIBPtr remapped = ConvertDIB(palette, 136, nullptr, nullptr, target, 3);
    ASSERT_TRUE(remapped.Get());
    // The format code is already 136, but a target table asks for new colours, so the same-handle
    // shortcut must not apply.
    EXPECT_TRUE(remapped.IsDifferent(palette));
    EXPECT_EQ(remapped->GetPaletteSize(), 3);
    EXPECT_EQ(remapped->GetPalette()[1].rgbRed, 255);
    // The index is 1 before and after, so this check alone could not tell a remap from a copy; the
    // palette checks above show that index 1 now means pure red.
    EXPECT_EQ(remapped->GetBits()[0], 1); // near-red maps to red
}

TEST_F(PixelConversionTest, AlphaFormatChoice) {
    struct Case {
        int bits;
        BOOL gray16;
        int colors;
        bool grey;
        int expected;
    } cases[] = {
        {24, FALSE, 0, false, 296}, {16, FALSE, 0, false, 296}, {8, FALSE, 0, true, 296},
        {16, TRUE, 0, true, 48},    {1, FALSE, 2, false, 48},   {4, FALSE, 16, false, 48},
        {8, FALSE, 2, false, 296},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        // At least one entry is allocated, so data() is usable even for the cases with 0 colours.
        // Grey cases pass no table, which is what separates 8-bit grey from 8-bit palette images.
        std::vector<RGBQUAD> table(std::max(c.colors, 1), RGBQUAD{0, 0, 200, 0});
        CDIBPtr source = factory->GetDIB(4, 2, c.bits, c.colors, c.grey ? nullptr : table.data(),
                                         nullptr, c.gray16, 0);
        // Index 0 is valid in every table used, including those with two colours.
        std::memset(source->GetBits(), 0, source->GetImageSize());
        CDIBPtr result = ConvertToAlphaFormat(source);
        ASSERT_TRUE(result.Get());
        EXPECT_EQ(result->GetPixelFormat(), c.expected);
    }
    CDIBPtr already = Make(2, 2, 64);
    EXPECT_TRUE(ConvertToAlphaFormat(already).IsSame(already));
}

TEST_F(PixelConversionTest, ConvertTo8BitPerChannel) {
    CDIBPtr bgr = Make(2, 2, 24);
    // The function replaces the caller's handle in place, so a second handle is kept to tell
    // whether it was swapped.
    CDIBPtr kept = bgr;
    EXPECT_TRUE(ConvertTo8BitPerChannel(bgr));
    EXPECT_TRUE(bgr.IsSame(kept));

    CDIBPtr wide = factory->GetDIB(2, 2, 64, 0, nullptr, nullptr, FALSE, 0x20);
    EXPECT_TRUE(ConvertTo8BitPerChannel(wide));
    EXPECT_EQ(wide->GetPixelFormat(), 40);
    // The new 24-bit image takes over the processing flags of the image it replaces.
    EXPECT_EQ(wide->GetProcessingFlags(), 0x20u);

    CDIBPtr grey = factory->GetDIB(2, 2, 16, 0, nullptr, nullptr, TRUE, 0);
    EXPECT_TRUE(ConvertTo8BitPerChannel(grey));
    EXPECT_EQ(grey->GetPixelFormat(), 72);

    CDIBPtr refused = Make(2, 2, 64);
    CDIBPtr original = refused;
    EXPECT_FALSE(ConvertTo8BitPerChannel(refused, RefuseProgress, nullptr));
    // A stopped conversion leaves the caller's handle on the original image, so false does not
    // mean that the image is lost.
    EXPECT_TRUE(refused.IsSame(original));
    CDIBPtr empty;
    EXPECT_FALSE(ConvertTo8BitPerChannel(empty));
}
