#include "imaging/Composite.h"

#include "imaging/BlendModes.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

class CompositeTest : public FactoryTest {
protected:
    CDIBPtr Filled(int w, int h, int bits, BYTE value) {
        CDIBPtr dib = Make(w, h, bits);
        std::memset(dib->GetBits(), value, dib->GetImageSize());
        return dib;
    }
    CDIBPtr Mask(int w, int h, BYTE value) {
        CDIBPtr mask = factory->GetGrayDIB(w, h, nullptr);
        std::memset(mask->GetBits(), value, mask->GetImageSize());
        return mask;
    }
    static std::vector<BYTE> Bytes(const CDIBPtr& dib) {
        return std::vector<BYTE>(dib->GetBits(), dib->GetBits() + dib->GetImageSize());
    }
};

struct ThreadCount {
    explicit ThreadCount(int n) { rfpar::SetThreadLimit(n); }
    ~ThreadCount() { rfpar::SetThreadLimit(0); }
};

} // namespace

TEST_F(CompositeTest, FullOpacityNormalCopiesOnlyTheOverlap) {
    CDIBPtr dst = Filled(4, 3, 24, 0);
    CDIBPtr src = Make(3, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            PutBGR(src, x, y, BYTE(10 * x + y), BYTE(100 + x), BYTE(200 + y));
    CompositeParams p;
    p.x = 2;  // only source columns 0 and 1 land
    p.y = -1; // the source's top row lies above the destination
    ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
    // source stored row r lands on row r + (3 + 1 - 2): only source row 0 shows, at the top
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const BYTE* d = dst->GetRow(y) + 3 * x;
            if (y == 2 && x >= 2) {
                EXPECT_EQ(d[0], 10 * (x - 2));
                EXPECT_EQ(d[1], 100 + x - 2);
                EXPECT_EQ(d[2], 200);
            } else {
                EXPECT_EQ(d[0] + d[1] + d[2], 0);
            }
        }
}

TEST_F(CompositeTest, FullOpacityCopiesAlphaWhileLowerOpacityKeepsIt) {
    CDIBPtr src = Make(2, 2, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            PutBGRA(src, x, y, 200, 200, 200, 10);
    for (int opacity : {100, 99}) {
        SCOPED_TRACE(opacity);
        CDIBPtr dst = Filled(2, 2, 32, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                PutBGRA(dst, x, y, 0, 0, 0, 90);
        CompositeParams p;
        p.opacity = opacity;
        ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
        EXPECT_EQ(dst->GetRow(1)[3], opacity == 100 ? 10 : 90);
        EXPECT_EQ(dst->GetRow(1)[0], opacity == 100 ? 200 : 196); // (252 x 200) >> 8
    }
}

TEST_F(CompositeTest, HalfOpacityWeighsBy127) {
    const struct { BYTE d, s, expected; } cases[] = {{0, 200, 99}, {200, 0, 100}, {50, 50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.d) << " " << int(c.s));
        CDIBPtr dst = Filled(3, 3, 24, c.d);
        CDIBPtr src = Filled(3, 3, 24, c.s);
        CompositeParams p;
        p.opacity = 50;
        ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
        EXPECT_EQ(dst->GetRow(1)[4], c.expected);
    }
}

TEST_F(CompositeTest, ClipAndOffsetCountFromTheTop) {
    CDIBPtr src = Filled(1, 1, 24, 255);
    CompositeParams p;
    p.x = 2;
    p.y = 0;
    {
        CDIBPtr dst = Filled(4, 3, 24, 0);
        ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
        EXPECT_EQ(dst->GetRow(2)[6], 255); // top stored row
        EXPECT_EQ(dst->GetRow(0)[6], 0);
    }
    {
        CDIBPtr dst = Filled(4, 3, 24, 0);
        const RECT clip{0, 0, 2, 3};
        p.clip = &clip;
        ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
        EXPECT_EQ(Bytes(dst), Bytes(Filled(4, 3, 24, 0)));
    }
    {
        CDIBPtr dst = Filled(4, 3, 24, 0);
        p.clip = nullptr;
        p.x = 9; // nothing overlaps: done, unchanged
        ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
        EXPECT_EQ(dst->GetRow(2)[6], 0);
    }
}

TEST_F(CompositeTest, BadInputIsRefusedAndChangesNothing) {
    CDIBPtr dst = Filled(2, 2, 24, 7);
    CompositeParams p;
    EXPECT_EQ(CompositeDIB(dst, CDIBPtr(), Filled(2, 2, 32, 1), CDIBPtr(), p, nullptr, nullptr), 0);
    EXPECT_EQ(
        CompositeDIB(dst, Mask(3, 2, 255), Filled(2, 2, 24, 1), CDIBPtr(), p, nullptr, nullptr), 0);
    EXPECT_EQ(CompositeDIB(CDIBPtr(), CDIBPtr(), dst, CDIBPtr(), p, nullptr, nullptr), 0);
    EXPECT_EQ(dst->GetRow(0)[0], 7);
}

TEST_F(CompositeTest, AZeroMaskLeavesThePixelInEveryMode) {
    for (int bits : {8, 24, 32}) {
        for (int mode = 0; mode <= 27; ++mode) {
            SCOPED_TRACE(testing::Message() << bits << " bits, mode " << mode);
            CDIBPtr dst = Filled(3, 1, bits, 90);
            CDIBPtr src = Filled(3, 1, bits, 200);
            CDIBPtr mask = Mask(3, 1, 255);
            mask->GetRow(0)[1] = 0;
            const std::vector<BYTE> before = Bytes(dst);
            CompositeParams p;
            p.blendMode = mode;
            p.opacity = 80;
            ASSERT_EQ(CompositeDIB(dst, mask, src, CDIBPtr(), p, nullptr, nullptr), 1);
            const int n = bits / 8;
            for (int k = 0; k < n; ++k)
                EXPECT_EQ(dst->GetRow(0)[n + k], before[n + k]);
        }
    }
}

TEST_F(CompositeTest, SixteenBitImagesNeedSixteenBitMasksUnlessCopied) {
    CDIBPtr dst = Filled(2, 2, 64, 0);
    CDIBPtr src = Filled(2, 2, 64, 0xFF);
    CDIBPtr mask = Mask(2, 2, 128);
    CompositeParams p;
    EXPECT_EQ(CompositeDIB(dst, CDIBPtr(), src, mask, p, nullptr, nullptr), 0);
    CDIBPtr result;
    ASSERT_EQ(CompositeDIBCopy(result, dst, CDIBPtr(), src, mask, p, nullptr, nullptr), 1);
    ASSERT_TRUE(result.Get());
    EXPECT_FALSE(result.IsSame(dst));
    // mask 128 x 256 = 32768 moves R, G, B half way and keeps A
    EXPECT_EQ(Samples(result, 0, 0, 4)[0], 32767);
    EXPECT_EQ(Samples(result, 0, 0, 4)[3], 0);
    EXPECT_EQ(Samples(dst, 0, 0, 4)[0], 0);
}

TEST_F(CompositeTest, SourceMaskPathBlendsEightBitImagesWithRounding) {
    CDIBPtr dst = Filled(2, 2, 8, 0);
    CDIBPtr src = Filled(2, 2, 8, 200);
    CompositeParams p;
    ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, Mask(2, 2, 128), p, nullptr, nullptr), 1);
    EXPECT_EQ(dst->GetRow(0)[0], 100); // rint(128 x 200 / 255)
}

TEST_F(CompositeTest, BothMasksMultiply) {
    CDIBPtr dst = Filled(1, 1, 24, 0);
    CDIBPtr src = Filled(1, 1, 24, 255);
    CompositeParams p;
    ASSERT_EQ(CompositeDIB(dst, Mask(1, 1, 128), src, Mask(1, 1, 128), p, nullptr, nullptr), 1);
    // mask (128 x 128) >> 8 = 64, weight 64: (64 x 255) >> 8 = 63
    EXPECT_EQ(dst->GetRow(0)[0], 63);
}

TEST_F(CompositeTest, IndexedImagesCopyIndicesWhereTheMaskSelects) {
    CDIBPtr dst = Filled(8, 1, 1, 0x00);
    CDIBPtr src = Filled(8, 1, 1, 0xFF);
    CDIBPtr mask = Mask(8, 1, 0);
    mask->GetRow(0)[2] = 1;
    CompositeParams p;
    ASSERT_EQ(CompositeDIB(dst, mask, src, CDIBPtr(), p, nullptr, nullptr), 1);
    EXPECT_EQ(dst->GetRow(0)[0], 0x20);
    CDIBPtr dst4 = Filled(4, 1, 4, 0x00);
    CDIBPtr src4 = Filled(4, 1, 4, 0x77);
    CDIBPtr mask4 = Mask(4, 1, 0);
    mask4->GetRow(0)[1] = 9;
    ASSERT_EQ(CompositeDIB(dst4, mask4, src4, CDIBPtr(), p, nullptr, nullptr), 1);
    EXPECT_EQ(dst4->GetRow(0)[0], 0x07);
}

TEST_F(CompositeTest, SourceOverOnOpaqueDestinationsMixesByTheSourceAlpha) {
    CDIBPtr dst = Make(1, 1, 32);
    PutBGRA(dst, 0, 0, 0, 0, 200, 255);
    CDIBPtr src = Make(1, 1, 32);
    PutBGRA(src, 0, 0, 200, 0, 0, 128);
    CompositeParams p;
    p.alphaMode = ALPHA_SOURCE_OVER;
    ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
    const BYTE* d = dst->GetRow(0);
    EXPECT_EQ(d[0], 100); // trunc(200 x 128/255)
    EXPECT_EQ(d[2], 99);  // trunc(200 x 127/255)
    EXPECT_EQ(d[3], 255);
}

TEST_F(CompositeTest, BlendModesReachTheSixteenBitImages) {
    CDIBPtr dst = Filled(2, 2, 64, 0);
    CDIBPtr src = Filled(2, 2, 64, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 4; ++k) {
                Samples(dst, x, y, 4)[k] = 51400;
                Samples(src, x, y, 4)[k] = 25700;
            }
    CompositeParams p;
    p.blendMode = BLEND_MULTIPLY;
    ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
    EXPECT_EQ(Samples(dst, 1, 1, 4)[0], 20156);
    EXPECT_EQ(Samples(dst, 1, 1, 4)[3], 51400);
}

namespace {
int StopAtOnce(void* user, UINT, UINT) {
    ++*static_cast<int*>(user);
    return 0;
}
} // namespace

TEST_F(CompositeTest, ACancelStopsAfterTheReportingRow) {
    ThreadCount one(1);
    CDIBPtr dst = Filled(2, 20, 24, 0);
    CDIBPtr src = Filled(2, 20, 24, 255);
    CompositeParams p;
    p.opacity = 50;
    int calls = 0;
    EXPECT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, StopAtOnce, &calls), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dst->GetRow(0)[0], 126); // (127 x 255) >> 8
    EXPECT_EQ(dst->GetRow(1)[0], 0);
}

TEST_F(CompositeTest, DissolveGivesTheSameImageWhateverTheThreadCount) {
    CDIBPtr src = Filled(64, 64, 24, 255);
    std::vector<BYTE> results[2];
    int i = 0;
    for (int threads : {1, 3}) {
        ThreadCount count(threads);
        CDIBPtr dst = Filled(64, 64, 24, 0);
        CompositeParams p;
        p.blendMode = BLEND_DISSOLVE;
        p.opacity = 50;
        ASSERT_EQ(CompositeDIB(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
        results[i++] = Bytes(dst);
    }
    EXPECT_EQ(results[0], results[1]);
    int taken = 0;
    for (BYTE b : results[0])
        taken += b == 255;
    // weight 127 keeps a pixel when r > 48: about half of the 64 x 64 x 3 bytes change
    EXPECT_GT(taken, 64 * 64 * 3 * 4 / 10);
    EXPECT_LT(taken, 64 * 64 * 3 * 6 / 10);
}

TEST_F(CompositeTest, CopyConvertsTheSourceAndIntoChangesTheDestination) {
    CDIBPtr dst = Filled(2, 2, 32, 0);
    CDIBPtr src = Filled(2, 2, 24, 120);
    CompositeParams p;
    CDIBPtr result;
    ASSERT_EQ(CompositeDIBCopy(result, dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
    EXPECT_EQ(result->GetBitCount(), 32);
    EXPECT_EQ(result->GetRow(0)[0], 120);
    EXPECT_EQ(dst->GetRow(0)[0], 0);
    ASSERT_EQ(CompositeDIBInto(dst, CDIBPtr(), src, CDIBPtr(), p, nullptr, nullptr), 1);
    EXPECT_EQ(dst->GetRow(1)[4], 120);
}
