/*
 * Checks the small imaging helpers against values worked out by hand: filling and alpha handling
 * of bitmaps, curve arithmetic, CPU feature queries, byte reading and writing, and shortcut
 * resolution. The bitmap tests take their images from a shared fixture and read results straight
 * from the stored rows, so they fix channel order and rounding as well as the return values. The
 * remaining tests call free functions or small reader and writer objects, and cover refused input
 * along with the normal case.
 */
#include "imaging/AlphaUtilities.h"
#include "imaging/ByteStream.h"
#include "imaging/CpuFeatures.h"
#include "imaging/PixelMath.h"
#include "imaging/Shortcut.h"
#include "platform/win/NativePath.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using AlphaUtilitiesTest = FactoryTest;

TEST_F(AlphaUtilitiesTest, FillDIBPerDepth) {
    CDIBPtr bgra = Make(3, 2, 32);
    // A COLORREF keeps red in its low byte, so 0x00FF0000 is pure blue and lands in byte 0 of a
    // BGRA pixel. The alpha argument is 16 bits wide: 0xFFFF must come out as 255 here.
    ASSERT_TRUE(FillDIB(bgra, 0x00FF0000, 0xFFFF)); // blue
    for (int y = 0; y < 2; ++y) {
        // Eight bytes in is the third pixel, the last column of a three-pixel row.
        const BYTE* p = bgra->GetRow(y) + 8;
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
        EXPECT_EQ(p[3], 255);
    }
    CDIBPtr wide = Make(2, 2, 64);
    ASSERT_TRUE(FillDIB(wide, RGB(33, 255, 0), 1234));
    WORD* s = Samples(wide, 1, 1, 4);
    // 64-bit pixels hold red first, unlike the blue-first bytes above. 33 x 257 is 8481, but the
    // product falls just short of it and truncation leaves 8480; exact integer scaling would fail
    // here.
    EXPECT_EQ(s[0], 8480); // trunc(33 x 0.00392156862745098 x 65535)
    EXPECT_EQ(s[1], 65535);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(s[3], 1234);
    CDIBPtr grey = factory->GetDIB(3, 2, 16, 0, nullptr, nullptr, TRUE, 0);
    ASSERT_TRUE(FillDIB(grey, RGB(2, 0, 0), 0));
    // Grey images are filled from the red part alone: 2 x 257 = 514. The 8-bit case below shows
    // the same, as RGB(9, 1, 1) gives 9 and not the mean of 3.
    EXPECT_EQ(Samples(grey, 2, 1, 1)[0], 514);
    CDIBPtr eight = Make(5, 2, 8);
    ASSERT_TRUE(FillDIB(eight, RGB(9, 1, 1), 0));
    EXPECT_EQ(eight->GetRow(1)[4], 9);
    EXPECT_FALSE(FillDIB(Make(2, 2, 1), 0, 0));
    EXPECT_FALSE(FillDIB(CDIBPtr(), 0, 0));
}

TEST_F(AlphaUtilitiesTest, SetDIBAlphaClampsAndNeedsAlpha) {
    CDIBPtr bgra = Make(2, 2, 32);
    ASSERT_TRUE(SetDIBAlpha(bgra, 1.5f));
    EXPECT_EQ(bgra->GetRow(1)[7], 255);
    ASSERT_TRUE(SetDIBAlpha(bgra, 0.5f));
    // 0.5 x 255 is 127.5, and the fraction is dropped, not rounded up to 128.
    EXPECT_EQ(bgra->GetRow(0)[3], 127);
    CDIBPtr wide = Make(1, 1, 64);
    ASSERT_TRUE(SetDIBAlpha(wide, -1.0f));
    EXPECT_EQ(Samples(wide, 0, 0, 4)[3], 0);
    EXPECT_FALSE(SetDIBAlpha(Make(2, 2, 24), 1.0f));
}

TEST_F(AlphaUtilitiesTest, AlphaMovesBetweenImagesAndGreyImages) {
    CDIBPtr a = Make(2, 1, 32), b = Make(2, 1, 32);
    PutBGRA(a, 1, 0, 0, 0, 0, 77);
    // Pixel 1 is the one given alpha 77, so it is byte 7 of the row in the target. Size and depth
    // must both agree, or the copy is refused.
    ASSERT_TRUE(CopyAlphaChannel(a, b));
    EXPECT_EQ(b->GetRow(0)[7], 77);
    EXPECT_FALSE(CopyAlphaChannel(a, Make(3, 1, 32)));
    EXPECT_FALSE(CopyAlphaChannel(a, Make(2, 1, 64)));

    CDIBPtr grey = ExtractAlphaAsGray(a);
    ASSERT_TRUE(grey.Get());
    EXPECT_EQ(grey->GetPixelFormat(), 72);
    // The extracted image has one byte per pixel, so index 1 is the second pixel.
    EXPECT_EQ(grey->GetRow(0)[1], 77);
    CDIBPtr wideGrey = ExtractAlphaAsGray(Make(2, 1, 64));
    EXPECT_EQ(wideGrey->GetPixelFormat(), 80);
    EXPECT_FALSE(ExtractAlphaAsGray(Make(2, 1, 24)).Get());
}

TEST_F(AlphaUtilitiesTest, WriteGrayAsAlphaScalesBetweenDepths) {
    struct Case {
        // The narrowing divides by 257 and truncates. The value 256 separates this from a shift by
        // eight bits, which would give 1 instead of 0.
        WORD sample;
        BYTE alpha;
    } cases[] = {{65535, 255}, {257, 1}, {256, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        CDIBPtr grey = factory->GetDIB(1, 1, 16, 0, nullptr, nullptr, TRUE, 0);
        Samples(grey, 0, 0, 1)[0] = c.sample;
        CDIBPtr target = Make(1, 1, 32);
        ASSERT_TRUE(WriteGrayAsAlpha(grey, target));
        EXPECT_EQ(target->GetRow(0)[3], c.alpha);
    }
    CDIBPtr grey8 = factory->GetGrayDIB(1, 1, nullptr);
    grey8->GetBits()[0] = 255;
    CDIBPtr wide = Make(1, 1, 64);
    ASSERT_TRUE(WriteGrayAsAlpha(grey8, wide));
    // Widening reaches the full range, 255 x 257 = 65535, so an opaque mask stays opaque at 64
    // bits.
    EXPECT_EQ(Samples(wide, 0, 0, 4)[3], 65535);
    EXPECT_FALSE(WriteGrayAsAlpha(Make(1, 1, 24), wide));
}

TEST_F(AlphaUtilitiesTest, PremultiplyAndUnpremultiply) {
    CDIBPtr opaque = Make(2, 1, 32);
    PutBGRA(opaque, 0, 0, 10, 128, 255, 255);
    PutBGRA(opaque, 1, 0, 200, 100, 50, 0);
    CDIBPtr pre = PremultiplyDIB(opaque);
    ASSERT_TRUE(pre.Get());
    EXPECT_EQ(pre->GetRow(0)[1], 128);
    EXPECT_EQ(pre->GetRow(0)[4], 0); // alpha 0 premultiplies to black
    // The round trip restores the opaque pixel exactly. The transparent one lost its colour in the
    // first step, so it must come back as zero, without a division by its zero alpha.
    CDIBPtr back = UnpremultiplyDIB(pre);
    EXPECT_EQ(back->GetRow(0)[0], 10);
    EXPECT_EQ(back->GetRow(0)[2], 255);
    EXPECT_EQ(back->GetRow(0)[4], 0);
    EXPECT_EQ(back->GetRow(0)[7], 0);

    CDIBPtr half = Make(1, 1, 32);
    // With alpha 100 the factor is 255 / 100 = 2.55, so 40 becomes 102. The value 200 is larger
    // than its alpha and would reach 510, which has to be held at 255 and not wrap.
    PutBGRA(half, 0, 0, 200, 40, 0, 100);
    CDIBPtr straight = UnpremultiplyDIB(half);
    EXPECT_EQ(straight->GetRow(0)[0], 255); // 200 x 2.55 clamps
    EXPECT_EQ(straight->GetRow(0)[1], 102);

    CDIBPtr wide = Make(1, 1, 64);
    WORD* s = Samples(wide, 0, 0, 4);
    s[0] = 40000;
    s[3] = 32768;
    CDIBPtr widePre = PremultiplyDIB(wide);
    // 40000 x 32768 / 65535 is about 20000.3; the tolerance leaves the rounding of the 16-bit path
    // open.
    EXPECT_NEAR(Samples(widePre, 0, 0, 4)[0], 20000, 1);
    EXPECT_FALSE(PremultiplyDIB(Make(1, 1, 24)).Get());
    EXPECT_FALSE(UnpremultiplyDIB(Make(1, 1, 24)).Get());
}

TEST_F(AlphaUtilitiesTest, MeansUnderMasks) {
    CDIBPtr image = Make(2, 1, 24);
    PutBGR(image, 0, 0, 30, 60, 90);    // 60
    PutBGR(image, 1, 0, 100, 100, 101); // 100
    // Without a mask every pixel counts: (60 + 100) / 2 = 80. The second pixel's own mean is 301 /
    // 3, cut to 100.
    EXPECT_EQ(MeanGray24(image, CDIBPtr()), 80);
    CDIBPtr mask = factory->GetGrayDIB(2, 1, nullptr);
    std::memset(mask->GetBits(), 0, mask->GetImageSize());
    // A mask that selects nothing gives 0, which stays distinct from the -1 returned for a mask of
    // the wrong size or an image of the wrong depth.
    EXPECT_EQ(MeanGray24(image, mask), 0);
    // Any nonzero mask value selects the pixel in full. A mask used as a weight would give nearly
    // 0 here.
    mask->GetBits()[1] = 1;
    EXPECT_EQ(MeanGray24(image, mask), 100);
    EXPECT_EQ(MeanGray24(image, factory->GetGrayDIB(1, 1, nullptr)), -1);
    EXPECT_EQ(MeanGray24(Make(2, 1, 32), CDIBPtr()), -1);

    CDIBPtr wide = Make(2, 1, 64);
    std::memset(wide->GetBits(), 0, wide->GetImageSize());
    Samples(wide, 1, 0, 4)[0] = 3000;
    // The mean is over three colours, not four samples: 3000 / 3 = 1000 for the second pixel,
    // halved by the black one. Including alpha would give 375.
    EXPECT_EQ(MeanGray64(wide, CDIBPtr()), 500);
    CDIBPtr mask16 = factory->GetDIB(2, 1, 16, 0, nullptr, nullptr, TRUE, 0);
    Samples(mask16, 0, 0, 1)[0] = 0;
    Samples(mask16, 1, 0, 1)[0] = 9;
    EXPECT_EQ(MeanGray64(wide, mask16), 1000);
    EXPECT_EQ(MeanGray64(image, CDIBPtr()), -1);
}

TEST_F(AlphaUtilitiesTest, CopyDIBRowsChecksItsRanges) {
    CDIBPtr source = Make(2, 4, 24), target = Make(2, 4, 24);
    for (int y = 0; y < 4; ++y)
        std::memset(source->GetRow(y), y + 1, source->GetStride());
    std::memset(target->GetBits(), 0, target->GetImageSize());
    // The arguments are the first target row, the target row to stop before, and the first source
    // row. So target rows 1 and 2 receive source rows 2 and 3, filled with 3 and 4.
    EXPECT_TRUE(CopyDIBRows(source, target, 1, 3, 2));
    EXPECT_EQ(target->GetRow(0)[0], 0);
    EXPECT_EQ(target->GetRow(1)[0], 3);
    EXPECT_EQ(target->GetRow(2)[0], 4);
    // An empty range succeeds and copies nothing.
    EXPECT_TRUE(CopyDIBRows(source, target, 2, 2, 0));
    EXPECT_FALSE(CopyDIBRows(source, target, 0, 3, 2)); // source too short
    EXPECT_FALSE(CopyDIBRows(source, target, -1, 2, 0));
    EXPECT_FALSE(CopyDIBRows(source, target, 0, 5, 0));
    EXPECT_FALSE(CopyDIBRows(source, target, 0, 1, -1));
}

TEST_F(AlphaUtilitiesTest, CheckerboardQuadrants) {
    CDIBPtr board = MakeCheckerboardDIB(8, RGB(255, 255, 255), RGB(128, 128, 128));
    ASSERT_TRUE(board.Get());
    EXPECT_EQ(board->GetPixelFormat(), 296);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const BYTE* p = board->GetRow(y) + 4 * x;
            // The argument 8 is the side of the whole board, so each quadrant is 4 x 4. The first
            // colour fills the quadrant at the storage origin and the one diagonally opposite.
            const bool first = (y < 4) == (x < 4);
            EXPECT_EQ(p[0], first ? 255 : 128) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
}

TEST(PixelMath, AdjustRGBByThresholdCount) {
    struct Case {
        int in[3], level, low, high, out[3];
    } cases[] = {
        {{250, 10, 10}, 0, 0, 240, {167, 7, 7}},    // one high value: x = 2/3
        {{250, 250, 10}, 90, 0, 240, {143, 83, 3}}, // two: x = 1/3, 250/3 + 60
        {{100, 5, 5}, 30, 5, 240, {33, 22, 2}},     // two low: 100/3, 5/3 + 20
        {{100, 100, 100}, 30, 5, 240, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in[0]);
        int s0 = c.in[0], s1 = c.in[1], s2 = c.in[2];
        // The three channels are changed in place. Each is scaled by x, and one of them also gets
        // level x (1 - x): 90 x 2/3 = 60 in the second case, 30 x 2/3 = 20 in the third. A value
        // equal to the low limit counts as low, and with none beyond a limit the level has no
        // effect.
        AdjustRGBByThresholdCount(s0, s1, s2, c.level, c.low, c.high);
        EXPECT_EQ(s0, c.out[0]);
        EXPECT_EQ(s1, c.out[1]);
        EXPECT_EQ(s2, c.out[2]);
    }
}

TEST(PixelMath, GaussianCurveAndLerp) {
    float out[7];
    FillGaussianCurve(2.0f, 0.0f, 1.0f, 1.0f, out, 7);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_NEAR(out[1], 0.60653f, 1e-4);
    EXPECT_NEAR(out[3], 0.60653f, 1e-4);
    // Entry 6 is four away from the centre at 2, so the exponent is 4 x 4 / 2 = 8.
    EXPECT_NEAR(out[6], std::exp(-8.0f), 1e-6); // from the one-at-a-time tail
    float untouched = 5.0f;
    // A count of zero must leave the output alone.
    FillGaussianCurve(0, 0, 1, 1, &untouched, 0);
    EXPECT_EQ(untouched, 5.0f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.25f), 3.0f);
}

TEST(PixelMath, GaussianToneCurveWithPlateaus) {
    // Five entries at t = 0, 0.25, 0.5, 0.75, 1 around the centre 0.5.
    double v[5];
    FillGaussianToneCurve(0.5, 0.1, 2.0, 0.25, 0, 0, v, 5);
    EXPECT_DOUBLE_EQ(v[2], 2.1);
    EXPECT_DOUBLE_EQ(v[1], 2.0 * std::exp(-0.5) + 0.1); // (0.25)^2 / (2 x 0.25^2) = 0.5
    EXPECT_DOUBLE_EQ(v[3], v[1]);
    EXPECT_DOUBLE_EQ(v[0], 2.0 * std::exp(-2.0) + 0.1);
    // The first flag holds every entry below the centre at the peak, 2.0 + 0.1; the other side
    // still falls off as a bell. The second flag, used further down, does the same above the
    // centre.
    FillGaussianToneCurve(0.5, 0.1, 2.0, 0.25, 1, 0, v, 5);
    EXPECT_DOUBLE_EQ(v[0], 2.1);
    EXPECT_DOUBLE_EQ(v[1], 2.1);
    EXPECT_DOUBLE_EQ(v[2], 2.1); // at the centre the bell's own peak
    EXPECT_DOUBLE_EQ(v[4], 2.0 * std::exp(-2.0) + 0.1);
    FillGaussianToneCurve(0.4, 0.0, 1.0, 0.1, 0, 1, v, 5);
    EXPECT_DOUBLE_EQ(v[3], 1.0);
    EXPECT_DOUBLE_EQ(v[4], 1.0);
    EXPECT_DOUBLE_EQ(v[2], 1.0);
    EXPECT_NEAR(v[1], std::exp(-1.125), 1e-12); // (0.25 - 0.4)^2 / (2 x 0.01)
    double one = -1.0;
    // With one entry the usual step of 1 / (count - 1) has no value. The entry is taken at t = 0,
    // which is the centre here, so the result is 1.0 + 0.5.
    FillGaussianToneCurve(0.0, 0.5, 1.0, 0.2, 0, 0, &one, 1);
    EXPECT_DOUBLE_EQ(one, 1.5);
}

TEST(CpuFeatures, UnknownKindsAreFalseAndLongModeOnThisBuild) {
    EXPECT_FALSE(IsCPUFeatureSupported(13));
    EXPECT_FALSE(IsCPUFeatureSupported(-1));
#if defined(__x86_64__)
    EXPECT_TRUE(IsCPUFeatureSupported(CPU_LONG_MODE));
    EXPECT_TRUE(IsCPUFeatureSupported(CPU_SSE2)); // every x86-64 processor has it
#endif
}

TEST(ByteStream, ReaderNeverReadsPastItsEnd) {
    const BYTE bytes[5] = {1, 2, 3, 4, 5};
    CByteReader reader(bytes, 5);
    BYTE two[2];
    ASSERT_TRUE(reader.Read(two, 2));
    EXPECT_EQ(two[1], 2);
    BYTE four[4] = {};
    // A read that asks for too much takes nothing: three bytes remain afterwards, and the same
    // holds for the skip of four.
    EXPECT_FALSE(reader.Read(four, 4));
    EXPECT_EQ(reader.Remaining(), 3u);
    EXPECT_FALSE(reader.Skip(4));
    EXPECT_TRUE(reader.Skip(3));
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(ByteStream, StringsAndMultiStrings) {
    const BYTE multi[] = {'x', 0, 'y', 'z', 0, 0};
    CByteReader reader(multi, sizeof(multi));
    // The list ends at an empty string, so the block returned includes both closing zeros, six
    // bytes in all. A lone zero is a valid empty list.
    auto all = reader.ReadMultiString();
    ASSERT_TRUE(all);
    EXPECT_EQ(std::memcmp(all.get(), multi, 6), 0);
    const BYTE single[] = {0};
    CByteReader one(single, 1);
    EXPECT_TRUE(one.ReadMultiString());
    const BYTE open[] = {'x', 0};
    CByteReader unterminated(open, 2);
    // The same two bytes are a complete single string but an unfinished list, because the zero
    // that closes the list is absent.
    EXPECT_FALSE(unterminated.ReadMultiString());
    CByteReader text(open, 2);
    auto s = text.ReadString();
    ASSERT_TRUE(s);
    EXPECT_STREQ(s.get(), "x");
    EXPECT_FALSE(text.ReadString()); // nothing left
    const BYTE noZero[] = {'a', 'b'};
    CByteReader bad(noZero, 2);
    EXPECT_FALSE(bad.ReadString());
    EXPECT_EQ(bad.Remaining(), 2u);
}

TEST(ByteStream, WriterGrowth) {
    CByteWriter zero(0);
    EXPECT_EQ(zero.Capacity(), 1u);
    CByteWriter four(4);
    const BYTE data[16] = {};
    four.Append(data, 4);
    four.Append(data, 10);
    // Growth takes the larger of double the capacity and the size needed. Here the need wins,
    // while 16 + 3 below is under the doubled 32.
    EXPECT_EQ(four.Capacity(), 14u); // max(8, 4 + 10)
    CByteWriter sixteen(16);
    sixteen.Append(data, 16);
    sixteen.Append(data, 3);
    EXPECT_EQ(sixteen.Capacity(), 32u);
    CByteWriter w;
    w.AppendValue<std::uint32_t>(0x01020304);
    w.AppendString("ab");
    // The literal's own final zero closes the list, so five bytes are written: c, 0, d, 0, 0.
    w.AppendMultiString("c\0d\0");
    const BYTE expected[] = {4, 3, 2, 1, 'a', 'b', 0, 'c', 0, 'd', 0, 0};
    ASSERT_EQ(w.Size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(w.Data(), expected, sizeof(expected)), 0);
    CByteReader back(w.Data(), w.Size());
    std::uint32_t v = 0;
    ASSERT_TRUE(back.ReadValue(v));
    EXPECT_EQ(v, 0x01020304u);
}

TEST(Shortcut, SymbolicLinksAndUrlFilesResolve) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("rf-shortcut-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "photo.jpg") << "x";
    // The link target is relative, so resolving it must join it to the link's own directory to
    // give the full path expected below.
    fs::create_symlink("photo.jpg", dir / "photo.lnk");
    std::ofstream(dir / "site.desktop") << "[Desktop Entry]\nType=Link\nURL=https://example.org/\n";
    std::optional<std::wstring> out;
    const std::wstring link = WidePath((dir / "photo.lnk"));
    EXPECT_EQ(ResolveShortcut(nullptr, link.c_str(), out, 0, FALSE, FALSE, nullptr), S_OK);
    EXPECT_EQ(out.value_or(L""), WidePath((dir / "photo.jpg")));
    const std::wstring desktop = WidePath((dir / "site.desktop"));
    EXPECT_EQ(ResolveShortcut(nullptr, desktop.c_str(), out, 0, FALSE, FALSE, nullptr), E_FAIL);
    // The variable still held the photo's path from the call before, so this shows that a failure
    // clears it.
    EXPECT_FALSE(out);
    EXPECT_EQ(ResolveShortcut(nullptr, desktop.c_str(), out, 0, FALSE, TRUE, nullptr), S_OK);
    EXPECT_EQ(out.value_or(L""), L"https://example.org/");
    const std::wstring plain = WidePath((dir / "photo.jpg"));
    EXPECT_EQ(ResolveShortcut(nullptr, plain.c_str(), out, 0, FALSE, TRUE, nullptr), E_FAIL);
    fs::remove_all(dir);
}
