#include "imaging/Crop.h"

#include "imaging/PixelFormat.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

class CropTest : public FactoryTest {
protected:
    CDIBPtr Noise(int w, int h, int bits, BOOL gray16 = FALSE) {
        CDIBPtr dib = factory->GetDIB(w, h, bits, 0, nullptr, nullptr, gray16, 0);
        std::mt19937 rng(unsigned(w + h + bits));
        for (UINT i = 0; i < dib->GetImageSize(); ++i)
            dib->GetBits()[i] = BYTE(rng());
        return dib;
    }
    CDIBPtr Cut(const CDIBPtr& in, RECT r) {
        CCrop crop;
        CCropParams params;
        params.cropRect = r;
        return crop.Run(in, params);
    }
};

int Collect(void* user, UINT done, UINT) {
    static_cast<std::vector<UINT>*>(user)->push_back(done);
    return 1;
}

TEST_F(CropTest, EveryListedFormatIsCutPixelByPixelFromOddLefts) {
    const struct {
        int bits;
        BOOL gray16;
    } depths[] = {{1, FALSE}, {4, FALSE},  {8, FALSE},  {16, FALSE},
                  {16, TRUE}, {24, FALSE}, {32, FALSE}, {64, FALSE}};
    for (const auto& d : depths)
        for (const RECT r : {RECT{3, 1, 12, 6}, RECT{1, 0, 2, 7}, RECT{0, 0, 13, 7}}) {
            SCOPED_TRACE(testing::Message() << d.bits << " bits, left " << r.left);
            const CDIBPtr in = Noise(13, 7, d.bits, d.gray16);
            const CDIBPtr out = Cut(in, r);
            ASSERT_TRUE(out.Get());
            EXPECT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
            ASSERT_EQ(out->GetWidth(), r.right - r.left);
            ASSERT_EQ(out->GetHeight(), r.bottom - r.top);
            for (int y = 0; y < out->GetHeight(); ++y)
                for (int x = 0; x < out->GetWidth(); ++x)
                    ASSERT_EQ(PixelValueAt(out, x, y), PixelValueAt(in, r.left + x, r.top + y))
                        << x << ", " << y;
            if (d.bits < 8) {
                const int used = out->GetWidth() * d.bits;
                for (int y = 0; used % 8 != 0 && y < out->GetHeight(); ++y) {
                    EXPECT_EQ(out->GetRow(y)[used / 8] & (0xFF >> (used % 8)), 0);
                }
            }
        }
}

TEST_F(CropTest, PaletteImagesKeepTheirTable) {
    RGBQUAD table[16] = {};
    for (int i = 0; i < 16; ++i)
        table[i] = RGBQUAD{BYTE(i * 3), BYTE(200 - i), BYTE(i), 0};
    CDIBPtr in = factory->GetDIB(7, 3, 4, 16, table, nullptr, FALSE, 0);
    std::memset(in->GetBits(), 0x5A, in->GetImageSize());
    ASSERT_EQ(in->GetPixelFormat(), PF_PALETTE4);
    const CDIBPtr out = Cut(in, RECT{1, 0, 6, 3});
    ASSERT_TRUE(out.Get());
    EXPECT_EQ(out->GetPixelFormat(), PF_PALETTE4);
    EXPECT_EQ(out->GetPalette()[5].rgbBlue, 15);
    EXPECT_EQ(out->GetRow(0)[0], 0xA5); // nibbles moved to the other half of their bytes
}

TEST_F(CropTest, RectanglesReachingOutsideOrEmptyAreRefused) {
    const CDIBPtr in = Noise(10, 8, 24);
    EXPECT_TRUE(Cut(in, RECT{0, 0, 10, 8}).Get());
    for (const RECT r : {RECT{0, 0, 11, 8}, RECT{0, 0, 10, 9}, RECT{-1, 0, 5, 5}, RECT{4, 4, 4, 6},
                         RECT{5, 5, 2, 2}, RECT{0, 0, 0x7FFFFFFF, 8}})
        EXPECT_FALSE(Cut(in, r).Get())
            << r.left << " " << r.top << " " << r.right << " " << r.bottom;
}

TEST_F(CropTest, AlphaOfSixtyFourBitsIsCutWithTheColour) {
    const CDIBPtr in = Noise(6, 6, 64);
    const CDIBPtr out = Cut(in, RECT{2, 1, 5, 4});
    ASSERT_TRUE(out.Get());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelValueAt(out, x, y) >> 48, PixelValueAt(in, 2 + x, 1 + y) >> 48);
}

TEST_F(CropTest, ProgressOverFiftyRowsIsEveryEvenPercentAndARefusalEmpties) {
    const CDIBPtr in = Noise(4, 60, 8);
    CCrop crop;
    CCropParams params;
    params.cropRect = RECT{0, 5, 4, 55};
    std::vector<UINT> seen;
    params.progress = Collect;
    params.progressUser = &seen;
    ASSERT_TRUE(crop.Run(in, params).Get());
    ASSERT_EQ(seen.size(), 50u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], 2 * (i + 1));
    params.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(crop.Run(in, params).Get());
}

TEST_F(CropTest, ABandTargetMustHaveTheCutsShape) {
    const CDIBPtr in = Noise(8, 8, 24);
    CCrop crop;
    CCropParams params;
    params.cropRect = RECT{1, 1, 5, 4};
    params.bandTarget = Make(4, 3, 24);
    const CDIBPtr out = crop.Run(in, params);
    EXPECT_EQ(out.Get(), params.bandTarget.Get());
    params.bandTarget = Make(5, 3, 24);
    EXPECT_FALSE(crop.Run(in, params).Get());
    params.bandTarget = Make(4, 3, 32);
    EXPECT_FALSE(crop.Run(in, params).Get());
    EXPECT_EQ(crop.GetKind(), 55);
    EXPECT_EQ(crop.GetNameStringId(), 8206);
}

} // namespace
