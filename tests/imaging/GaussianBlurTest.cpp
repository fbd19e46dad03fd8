// The Gaussian blur filter: its dispatch to the tent kernels by bit count and kernel flag, its
// refusals, format conversion through Run, and the blur cache of the filters.
#include "imaging/GaussianBlur.h"

#include "imaging/FilterKindTable.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/TentBlur.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

class GaussianBlurTest : public FactoryTest {
protected:
    // Random pixels; 8-bit images get the gray ramp, 16-bit ones are 16-bit gray.
    CDIBPtr Noise(int width, int height, int bits, unsigned seed = 5) {
        // The seventh argument is TRUE only at 16 bits, which makes those images 16-bit gray and
        // not 5-5-5 colour.
        CDIBPtr image =
            factory->GetDIB(width, height, bits, 0, nullptr, nullptr, bits == 16 ? TRUE : FALSE, 0);
        // A fixed seed makes the image repeatable: two calls with the same size, depth and seed
        // give equal pixels in separate images, which the cache tests below rely on.
        std::mt19937 random(seed);
        for (UINT i = 0; i < image->GetImageSize(); ++i)
            image->GetBits()[i] = BYTE(random());
        return image;
    }
    // The kernel run on its own over the image's rows.
    CDIBPtr Kernel(const CDIBPtr& in, TentLayout layout, const CGaussianBlurParams& p) {
        // The duplicate supplies a buffer with the same header and size as the input, and the
        // kernel then writes its result there while reading from the untouched original. A kernel
        // that returns 0 turns into an empty pointer, so a comparison against it cannot pass by
        // accident on a half-written image.
        CDIBPtr out = factory->Duplicate(in);
        const BITMAPINFOHEADER& header = in->GetBitmapInfo()->bmiHeader;
        const int done = p.integerKernel
                             ? TentBlurInt(layout, out->GetBits(), &header, in->GetBits(), p)
                             : TentBlur(layout, out->GetBits(), &header, in->GetBits(), p);
        return done ? out : CDIBPtr();
    }
};

} // namespace

TEST_F(GaussianBlurTest, IsKindTenWithItsFormatsAndAlphaMode) {
    const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(10);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetKind(), 10);
    EXPECT_EQ(filter->GetNameStringId(), 8152);
    EXPECT_EQ(filter->supportedFormats,
              (std::vector<int>{PF_BGR24, PF_BGRA32, PF_RGBA64, PF_GRAY8, PF_GRAY16}));
    EXPECT_EQ(filter->alphaMode, 2);
    EXPECT_EQ(filter->threadCap, -1);
    EXPECT_EQ(filter->SupportsBanding(), 0);
    CGaussianBlurParams p;
    EXPECT_EQ(filter->SupportsHighBitDepth(p), 1);
}

TEST_F(GaussianBlurTest, ANegativeRadiusIsEmptyForEveryFormat) {
    // One filter object serves all five depths, so a refused run must also leave it fit for the
    // next one.
    CGaussianBlur blur;
    CGaussianBlurParams p;
    p.radius = -1.0f;
    for (const int bits : {8, 16, 24, 32, 64}) {
        SCOPED_TRACE(bits);
        EXPECT_FALSE(blur.Run(Noise(6, 5, bits), p));
        EXPECT_FALSE(blur.currentInput) << "the input is let go";
    }
}

TEST_F(GaussianBlurTest, RadiusZeroCopiesTheInputAndKeepsItsFormat) {
    CGaussianBlur blur;
    CGaussianBlurParams p;
    p.radius = 0.0f;
    for (const int bits : {8, 16, 24}) {
        SCOPED_TRACE(bits);
        const CDIBPtr in = Noise(9, 7, bits);
        const CDIBPtr out = blur.Run(in, p);
        ASSERT_TRUE(out);
        // The result has to be a separate image even though nothing is blurred, so that a caller
        // who changes it does not change the input.
        EXPECT_FALSE(out.IsSame(in));
        EXPECT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
        EXPECT_TRUE(SamePixelRows(out, in));
    }
    // An 8-bit gray output carries the input's colour table.
    const CDIBPtr in = Noise(4, 4, 8);
    // Entry 3 of the gray ramp would be 3, 3, 3. Setting it to 9 lets the last check tell a table
    // carried over from the input from a freshly built ramp.
    in->GetPalette()[3] = RGBQUAD{9, 9, 9, 0};
    const CDIBPtr out = blur.Run(in, p);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPalette()[3].rgbBlue, 9);
}

TEST_F(GaussianBlurTest, EachBitCountAndFlagRunsItsKernel) {
    CGaussianBlur blur;
    // The radius changes the layout for 16-bit gray with the integer flag off: 127 still runs
    // Gray16, while 127.5 needs Gray16Wide. With the flag on, a radius of 300 stays on Gray16, and
    // 8-bit gray stays on Gray8 at 200.
    const struct {
        int bits;
        float radius;
        int integerKernel;
        TentLayout layout;
    } cases[] = {
        {24, 6.0f, 0, TentLayout::Colour24}, {24, 6.0f, 1, TentLayout::Colour24},
        {8, 6.0f, 0, TentLayout::Gray8},     {8, 200.0f, 1, TentLayout::Gray8},
        {16, 127.0f, 0, TentLayout::Gray16}, {16, 127.5f, 0, TentLayout::Gray16Wide},
        {16, 300.0f, 1, TentLayout::Gray16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, radius " << c.radius);
        const CDIBPtr in = Noise(40, 23, c.bits);
        CGaussianBlurParams p;
        p.radius = c.radius;
        p.integerKernel = c.integerKernel;
        // The same record goes to the filter and to the bare kernel, so the rows agree only if Run
        // passes the edge flag, the radius and the kernel flag on unchanged.
        p.renormalizeEdges = 1;
        const CDIBPtr out = blur.Run(in, p);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
        EXPECT_TRUE(SamePixelRows(out, Kernel(in, c.layout, p)));
    }
}

TEST_F(GaussianBlurTest, AlphaImagesGoToTheDrawingEngineAndAreEmptyWithoutIt) {
    // No runner is installed in this program: there is no CPU blur to fall back on.
    CGaussianBlur blur;
    CGaussianBlurParams p;
    p.radius = 3.0f;
    p.integerKernel = 1;
    EXPECT_FALSE(blur.Run(Noise(8, 8, 32), p));
    EXPECT_FALSE(blur.Run(Noise(8, 8, 64), p));
}

TEST_F(GaussianBlurTest, APaletteInputIsBlurredInTheNearestListedFormat) {
    CDIBPtr in = factory->GetDIB(12, 10, 8, 0, nullptr, nullptr, FALSE, 0);
    RGBQUAD* palette = in->GetPalette();
    // The three channels run differently, so the table is no gray ramp: entry 100 is blue 100,
    // green 155 and red 188 (700 - 512). This makes the image count as PF_PALETTE8, which the
    // filter does not list.
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    std::mt19937 random(2);
    for (UINT i = 0; i < in->GetImageSize(); ++i)
        in->GetBits()[i] = BYTE(random());
    ASSERT_EQ(in->GetPixelFormat(), PF_PALETTE8);

    CGaussianBlur blur;
    CGaussianBlurParams p;
    p.radius = 2.0f;
    const CDIBPtr out = blur.Run(in, p);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat(), PF_PALETTE8) << "the result comes back in the input's format";

    // The expected image is built by the route Run has to take: convert to the nearest of the five
    // listed formats, blur there, and convert back to the palette format.
    const int target = FindNearestPixelFormat(PF_PALETTE8, blur.supportedFormats.data(), 5);
    ASSERT_EQ(target, PF_BGR24);
    const CDIBPtr colour = ConvertDIB(in, target);
    const CDIBPtr expected = ConvertDIB(Kernel(colour, TentLayout::Colour24, p), PF_PALETTE8);
    EXPECT_TRUE(SamePixelRows(out, expected));
}

TEST_F(GaussianBlurTest, ACancelInTheKernelIsAnEmptyResult) {
    CGaussianBlur blur;
    CGaussianBlurParams p;
    p.radius = 4.0f;
    // Both the floating-point and the integer kernel have to heed the callback, hence the loop
    // over the flag.
    p.progress = &RefuseProgress;
    for (const int integerKernel : {0, 1}) {
        p.integerKernel = integerKernel;
        EXPECT_FALSE(blur.Run(Noise(30, 20, 24), p));
    }
}

TEST_F(GaussianBlurTest, TheCacheHitsTheSameImageAtAnEqualRadius) {
    CFilterCacheSlot slot;
    const CDIBPtr image = Noise(20, 15, 24);
    CDIBPtr first, again, other;
    slot.GetBlurred(first, image, 5.0f, 0, nullptr, nullptr, 0.0, 1.0);
    ASSERT_TRUE(first);
    EXPECT_EQ(slot.Key(), 5.0f);
    // Floats near 5 lie about 0.0000005 apart, so 5.000001f is a different value from 5.0f and an
    // exact comparison of keys would miss here.
    slot.GetBlurred(again, image, 5.000001f, 0, nullptr, nullptr, 0.0, 1.0);
    EXPECT_TRUE(again.IsSame(first)) << "within the tolerance: no new blur";
    slot.GetBlurred(other, image, 5.1f, 0, nullptr, nullptr, 0.0, 1.0);
    EXPECT_FALSE(other.IsSame(first));
    EXPECT_EQ(slot.Key(), 5.1f);

    // Another image at the same radius misses, even of the same size.
    const CDIBPtr second = Noise(20, 15, 24, 9);
    CDIBPtr blurredSecond;
    slot.GetBlurred(blurredSecond, second, 5.1f, 0, nullptr, nullptr, 0.0, 1.0);
    EXPECT_FALSE(blurredSecond.IsSame(other));
    // A new image object alone would not prove a right result, so the cached blur is also compared
    // with a direct run on the second image.
    CGaussianBlur blur;
    CGaussianBlurParams p;
    p.radius = 5.1f;
    EXPECT_TRUE(SamePixelRows(blurredSecond, blur.Run(second, p)));

    // The kernel flag reaches the blur.
    CFilterCacheSlot whole;
    CDIBPtr integer;
    // A fresh slot is used because the first one already holds this image at radius 5.1 and could
    // answer without blurring again.
    whole.GetBlurred(integer, second, 5.1f, 1, nullptr, nullptr, 0.0, 1.0);
    p.integerKernel = 1;
    EXPECT_TRUE(SamePixelRows(integer, blur.Run(second, p)));
}

TEST_F(GaussianBlurTest, AnEmptyBlurLeavesTheSlotEmpty) {
    CFilterCacheSlot slot;
    // The output starts out filled, so the checks below show that a failed blur clears it instead
    // of leaving the earlier picture in the caller's hands.
    CDIBPtr out = Noise(2, 2, 24);
    slot.GetBlurred(out, Noise(8, 8, 24), 3.0f, 0, nullptr, nullptr, 0.0, 1.0);
    ASSERT_TRUE(slot.Image());
    // The slot holds a good blur at this point. A failure must drop both image and key, or a later
    // request at radius 3 could be matched against a stale entry.
    slot.GetBlurred(out, Noise(8, 8, 24), -2.0f, 0, nullptr, nullptr, 0.0, 1.0);
    EXPECT_FALSE(out);
    EXPECT_FALSE(slot.Image());
    EXPECT_EQ(slot.Key(), CFilterCacheSlot::kEmptyKey);
    slot.GetBlurred(out, Noise(8, 8, 24), 3.0f, 0, &RefuseProgress, nullptr, 0.0, 1.0);
    EXPECT_FALSE(out) << "a cancelled blur";
    EXPECT_EQ(slot.Key(), CFilterCacheSlot::kEmptyKey);
}

TEST_F(GaussianBlurTest, GetBlurredImageUsesTheCurrentInputWithoutASource) {
    CGaussianBlur filter;
    const CDIBPtr image = Noise(16, 12, 8);
    // An empty source argument stands for currentInput, so the later call that names the same
    // image explicitly must find the same cache entry.
    filter.currentInput = image;
    const CDIBPtr a = filter.GetBlurredImage(4.0f, 0, nullptr, nullptr, CDIBPtr(), 0.0, 1.0);
    ASSERT_TRUE(a);
    EXPECT_TRUE(filter.GetBlurredImage(4.0f, 0, nullptr, nullptr, image, 0.0, 1.0).IsSame(a))
        << "the same image given as the source hits";
    const CDIBPtr other = Noise(16, 12, 8, 3);
    EXPECT_FALSE(filter.GetBlurredImage(4.0f, 0, nullptr, nullptr, other, 0.0, 1.0).IsSame(a));
    filter.ReleaseCaches();
    EXPECT_FALSE(filter.blurCache.Image());
}
