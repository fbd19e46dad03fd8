// The unsharp mask: its correction against a reference written from the rule over the blur the
// Gaussian filter makes, local sharpness with masks and regions, the overlay, edge masking,
// the streaming path against a direct evaluation of its kernel, the caches, and cancels.
#include "imaging/UnsharpMask.h"

#include "imaging/BlendModes.h"
#include "imaging/ColorSpace.h"
#include "imaging/Crop.h"
#include "imaging/DevelopParams.h"
#include "imaging/FilterKindTable.h"
#include "imaging/GaussianBlur.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelFormat.h"
#include "imaging/UnsharpMaskRows.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/LibraryFilterTestSupport.h"

#include <cmath>
#include <random>

namespace {

// The correction of one sample, written from the rule: below the threshold it grows with the
// difference, above it falls to nothing at the halo limit.
int Corrected(int S, int B, int threshold, int detail, int amount, bool sixteen) {
    // Everything here is integer arithmetic with MulDiv's rounding to nearest, and the tests
    // compare bytes, so a formula that is merely algebraically equal would not do. Example: S =
    // 100, B = 90, threshold 0, detail 50, amount 200 gives d = -10, U = 51 and divisor 51 * 256 =
    // 13056; -5120 * 41 / 13056 rounds to -16, so the result is 116.
    const int maxSample = sixteen ? 65535 : 255;
    // The threshold is given in 8-bit steps, so 16-bit samples scale it by 256; D scales with
    // maxSample instead.
    const int T = sixteen ? threshold * 256 : threshold;
    // The base runs from 0.25 at detail 0 to 0.65 at detail 100. For detail 50 it is 1 - 0.55 =
    // 0.45, squared 0.2025, which truncates to 51 of 255 or 13270 of 65535.
    const int D = int(std::pow(1.0 - (75 - MulDiv(detail, 40, 100)) * 0.01, 2.0) * maxSample);
    const int U = T + D;
    // The difference is blur minus sample, and the correction takes the opposite sign, so a sample
    // darker than its surroundings gets darker still and a brighter one brighter.
    const int d = B - S, m = std::abs(d);
    // A zero difference has to skip both branches: with threshold 0 it would meet m <= T with a
    // zero divisor, for which MulDiv returns -1, and a flat area would shift by one.
    int corr = 0;
    // The two branches meet at m = T, where U - m equals D and both give about -d * amount / 100.
    // In the 16-bit form the 256 inside T is cancelled against the 512, which leaves d * 2 over
    // the unscaled threshold.
    if (d != 0 && m <= T)
        corr = sixteen ? -MulDiv(d * 2, m, MulDiv(threshold, 51200, amount))
                       : -MulDiv(d * 512, m, MulDiv(T, 51200, amount));
    else if (d != 0 && m < U)
        corr = -MulDiv(d * 512, U - m, MulDiv(D, 51200, amount));
    // The correction can push a sample past either end of its range, so it is clamped before the
    // callers narrow it to BYTE or WORD.
    return std::clamp(S + corr, 0, maxSample);
}

// The tests fill this by position, as in Settings{250, radius, 3, 40}, so the order of the members
// matters. Settings{} is the common case of amount 200, radius 2, threshold 0 and detail 50.
struct Settings {
    int amount = 200;
    float radius = 2.0f;
    int threshold = 0;
    int detail = 50;
};

// A progress callback that refuses at the first report; it needs no user pointer, since it ignores
// its arguments.
int Quit(void*, UINT, UINT) {
    return 0;
}

// Fixture that builds inputs and expected images. The expected ones come from Corrected, the
// colour converters and the Gaussian filter, without calling CUnsharpMask, so they stay
// independent of the code under test.
class UnsharpMaskTest : public FactoryTest {
protected:
    // The generator starts from a fixed seed, so equal arguments give equal images and a failure
    // repeats. A test that needs a different image of the same size passes another seed.
    CDIBPtr Noise(int width, int height, int bits, unsigned seed = 7) {
        CDIBPtr image = bits == 8 ? factory->GetGrayDIB(width, height, nullptr)
                                  : factory->GetDIB(width, height, bits, 0, nullptr, nullptr,
                                                    bits == 16 ? TRUE : FALSE, 0);
        std::mt19937 random(seed);
        // The fill goes byte by byte through the whole buffer, so 16-bit samples get two random
        // bytes and cover their full range, and the alpha of 32 and 64-bit images is random too,
        // which lets a lost alpha show.
        for (UINT i = 0; i < image->GetImageSize(); ++i)
            image->GetBits()[i] = BYTE(random());
        return image;
    }
    // Uses the real Gaussian filter, so Reference checks what is done with the blur and not the
    // blur itself; a change in CGaussianBlur moves the expected values along.
    CDIBPtr Blurred(const CDIBPtr& image, float radius) {
        CGaussianBlur blur;
        CGaussianBlurParams p;
        p.radius = radius;
        return blur.Run(image, p);
    }
    // Sets just the four strength settings. Masks, streaming, in-place writing and progress keep
    // the defaults of CUnsharpMaskParams until a test sets them.
    static CUnsharpMaskParams Params(const Settings& s) {
        CUnsharpMaskParams p;
        p.amount = s.amount;
        p.radius = s.radius;
        p.threshold = s.threshold;
        p.detail = s.detail;
        return p;
    }

    // The whole sharpening written out: gray sharpened directly, colour split into Y, Cb, Cr
    // by the converters, Y sharpened against its blur and converted back; alpha kept.
    CDIBPtr Reference(const CDIBPtr& in, const Settings& s) {
        const int bits = in->GetBitCount(), w = in->GetWidth(), h = in->GetHeight();
        const bool sixteen = bits == 16 || bits == 64;
        // Starting from a copy gives the result the input's format and, for 32-bit images, an
        // alpha that the 8-bit path below has no need to restore.
        CDIBPtr out = factory->Duplicate(in);
        if (bits == 8 || bits == 16) {
            // Gray images have no chroma to protect, so the samples themselves are blurred and
            // corrected, with no trip through YCbCr.
            const CDIBPtr blur = Blurred(in, s.radius);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (bits == 8)
                        out->GetRow(y)[x] = BYTE(Corrected(in->GetRow(y)[x], blur->GetRow(y)[x],
                                                           s.threshold, s.detail, s.amount, false));
                    else
                        *Samples(out, x, y, 1) =
                            WORD(Corrected(*Samples(in, x, y, 1), *Samples(blur, x, y, 1),
                                           s.threshold, s.detail, s.amount, true));
                }
            return out;
        }
        // One single-channel image per component, as deep as the input's samples, so that the
        // Gaussian filter can run on Y as on any gray image.
        CDIBPtr planes[3];
        for (CDIBPtr& p : planes)
            p = sixteen ? factory->GetDIB(w, h, 16, 0, nullptr, nullptr, TRUE, 0)
                        : factory->GetGrayDIB(w, h, nullptr);
        const CYCbCrTables forward;
        for (int y = 0; y < h; ++y) {
            // A 64-bit pixel is four WORD samples, hence the step of 4; 8-bit pixels step by 3 or
            // 4 bytes, which is bits / 8.
            if (sixteen)
                RGBToYCbCr16(Samples(in, 0, y, 4), Samples(planes[0], 0, y, 1),
                             Samples(planes[1], 0, y, 1), Samples(planes[2], 0, y, 1), w, 4);
            else
                forward.RGBToYCbCr8(in->GetRow(y), planes[0]->GetRow(y), planes[1]->GetRow(y),
                                    planes[2]->GetRow(y), w, bits / 8);
        }
        // Y is the one plane that is blurred and corrected. Cb and Cr go back as they were split,
        // so sharpening changes brightness and leaves the chroma planes alone.
        const CDIBPtr blur = Blurred(planes[0], s.radius);
        const CYCbCrInverseTables inverse;
        for (int y = 0; y < h; ++y) {
            if (sixteen) {
                std::vector<WORD> luma(std::size_t(w) + 1);
                for (int x = 0; x < w; ++x)
                    luma[std::size_t(x)] =
                        WORD(Corrected(*Samples(planes[0], x, y, 1), *Samples(blur, x, y, 1),
                                       s.threshold, s.detail, s.amount, true));
                YCbCrToRGB16(luma.data(), Samples(planes[1], 0, y, 1), Samples(planes[2], 0, y, 1),
                             Samples(out, 0, y, 4), w, 4);
                // The fourth sample is taken from the input again, so the expected alpha holds
                // whatever the converter writes there.
                for (int x = 0; x < w; ++x)
                    Samples(out, x, y, 4)[3] = Samples(in, x, y, 4)[3];
            } else {
                std::vector<BYTE> luma(std::size_t(w) + 1);
                for (int x = 0; x < w; ++x)
                    luma[std::size_t(x)] =
                        BYTE(Corrected(planes[0]->GetRow(y)[x], blur->GetRow(y)[x], s.threshold,
                                       s.detail, s.amount, false));
                inverse.YCbCrToRGB8(luma.data(), planes[1]->GetRow(y), planes[2]->GetRow(y),
                                    out->GetRow(y), w, bits / 8);
            }
        }
        return out;
    }

    // Every written channel of a 24-bit out is the input and the sharpened image mixed by the
    // weight of the map's sample.
    static void ExpectBlended(const CDIBPtr& out, const CDIBPtr& in, const CDIBPtr& sharp,
                              const CDIBPtr& map, int maskAmount) {
        // A failed ASSERT leaves this helper and not the test that called it, so the caller goes
        // on after a failure here.
        ASSERT_TRUE(out && map && map->HasSameSize(out));
        for (int y = 0; y < out->GetHeight(); ++y)
            for (int x = 0; x < out->GetWidth(); ++x) {
                // maskAmount divides, so it must be above 0. With 40, a map sample of 0 gives 1.3
                // - 1.5 = -0.2, clamped to 0; samples up to 14 keep the input entirely, and from
                // 165 on the weight is 1 and the sharpened value stands.
                const double v = std::clamp(
                    1.3 - 1.5 * std::exp(-(map->GetRow(y)[x] / 255.0) / (maskAmount * 0.01)), 0.0,
                    1.0);
                for (int c = 0; c < 3; ++c) {
                    // n is the input's channel and o the sharpened one; all three channels of a
                    // pixel share the one weight v.
                    const int n = in->GetRow(y)[3 * x + c], o = sharp->GetRow(y)[3 * x + c];
                    // The mix is made in double, narrowed to float and then rounded to nearest.
                    // Since the match is exact, leaving out the narrowing could change results
                    // that lie close to a half.
                    ASSERT_EQ(out->GetRow(y)[3 * x + c],
                              int(std::nearbyint(float(n * (1.0 - v) + o * v))))
                        << x << ", " << y;
                }
            }
    }

    CDIBPtr Mask(int width, int height, BYTE value) {
        CDIBPtr mask = factory->GetGrayDIB(width, height, nullptr);
        std::memset(mask->GetBits(), value, mask->GetImageSize());
        return mask;
    }
    // Fills the first entry that has no mask yet and switches both the entry and its list on. If
    // every entry is taken, nothing is added and nothing is reported.
    static void AddEntry(LocalAdjustmentList& list, const CDIBPtr& mask, int sharpness) {
        list.Active = 1;
        for (LocalAdjustmentEntry& e : list.Entries)
            if (!e.Mask) {
                e.Mask = mask;
                e.Active = e.Enabled = 1;
                e.Sharpness = sharpness;
                return;
            }
    }
};

} // namespace

TEST_F(UnsharpMaskTest, IsKindFortyWithItsFormatsAndSlots) {
    const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(40);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetKind(), 40);
    EXPECT_EQ(filter->GetNameStringId(), 8134);
    EXPECT_EQ(filter->supportedFormats, (std::vector<int>{72, 80, 40, 296, 48}));
    CUnsharpMaskParams p;
    EXPECT_EQ(filter->SupportsBanding(), 0);
    EXPECT_EQ(filter->SupportsHighBitDepth(p), 0);
    EXPECT_EQ(filter->alphaMode, 0);
    EXPECT_EQ(filter->threadCap, -1);
    // The cast is unchecked; it relies on kind 40 being made as a CUnsharpMask.
    const auto& mask = static_cast<const CUnsharpMask&>(*filter);
    // No image is -1 wide, so a new filter's edge key cannot match a real size.
    EXPECT_EQ(mask.edgeKeySize.cx, -1);
    EXPECT_EQ(mask.progressPoints[6], 1.0);
}

TEST_F(UnsharpMaskTest, TheHaloLimitAndTheWorkedExamples) {
    // Each limit is a truncated square: detail 25 gives 0.35 squared * 255 = 31.2, so 31, and
    // detail 75 gives 0.55 squared * 255 = 77.1, so 77.
    const struct { int detail, D8; } rows[] = {{0, 15}, {25, 31}, {50, 51}, {75, 77}, {100, 107}};
    for (const auto& row : rows)
        EXPECT_EQ(UnsharpHaloLimit(row.detail, 255), row.D8) << row.detail;
    EXPECT_EQ(UnsharpHaloLimit(50, 65535), 13270);

    const unsharp::SharpenRule plain = unsharp::SharpenRule::For(0, 50, 200, false);
    // KD is the divisor of the falling branch: 51 * 51200 / 200 = 13056.
    EXPECT_EQ(plain.KD, 13056);
    // Correction takes blur minus sample. Here -(-10 * 512) * (51 - 10) / 13056 is 16.08, so 16 is
    // added.
    EXPECT_EQ(100 + plain.Correction(90 - 100), 116);
    EXPECT_EQ(plain.Correction(0), 0) << "a zero difference, with a zero divisor beside it";
    EXPECT_EQ(plain.Correction(51), 0) << "at the halo limit";
    const unsharp::SharpenRule withThreshold = unsharp::SharpenRule::For(10, 50, 200, false);
    // KT is the divisor of the rising branch, 10 * 51200 / 200 = 2560. The difference of -5 lies
    // below the threshold, so the next check gets 5 * 512 * 5 / 2560 = 5.
    EXPECT_EQ(withThreshold.KT, 2560);
    EXPECT_EQ(100 + withThreshold.Correction(95 - 100), 105);
}

TEST_F(UnsharpMaskTest, EveryFormatAndOddSizeMatchesTheRuleOverTheGaussianBlur) {
    // The rows pair no threshold, a threshold with the narrowest halo limit (detail 0) and a
    // threshold with the widest (detail 100), each with its own radius and amount.
    const Settings settings[] = {{200, 2.0f, 0, 50}, {350, 4.0f, 10, 0}, {90, 1.5f, 3, 100}};
    // The widths leave remainders for vector loops, and the smallest are narrower than the blur's
    // reach. Heights follow as (size + 2) % 67 + 1, so width 1 gets 4 rows and width 67 just 3.
    const int sizes[] = {1, 3, 6, 17, 33, 67};
    for (const int bits : {8, 16, 24, 32, 64})
        for (const Settings& s : settings)
            for (const int size : sizes) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << size << " x "
                                                << (size + 2) % 67 + 1 << ", amount " << s.amount);
                const CDIBPtr in = Noise(size, (size + 2) % 67 + 1, bits, unsigned(size));
                CUnsharpMask filter;
                CUnsharpMaskParams p = Params(s);
                const CDIBPtr out = filter.Run(in, p);
                ASSERT_TRUE(out);
                EXPECT_FALSE(out.IsSame(in));
                EXPECT_TRUE(SamePixelRows(out, Reference(in, s)));
            }
}

TEST_F(UnsharpMaskTest, InPlaceWritesTheInputAndKeepsItsAlpha) {
    for (const int bits : {8, 32, 64}) {
        SCOPED_TRACE(bits);
        const CDIBPtr in = Noise(21, 13, bits);
        // The expected image has to be made before Apply, which overwrites the input it is
        // computed from.
        const CDIBPtr expected = Reference(in, Settings{});
        CUnsharpMask filter;
        CUnsharpMaskParams p = Params(Settings{});
        p.inPlace = 1;
        const CDIBPtr out = filter.Apply(in, p);
        ASSERT_TRUE(out.IsSame(in));
        EXPECT_TRUE(SamePixelRows(out, expected));
    }
}

TEST_F(UnsharpMaskTest, AUniformImageIsUnchanged) {
    for (const int bits : {8, 24, 64}) {
        CDIBPtr in = Make(9, 7, bits);
        // Every byte is 0x80, so each sample equals its blur, the difference is 0 and no
        // correction applies. The colour formats also need this gray to survive the trip to YCbCr
        // and back.
        std::memset(in->GetBits(), 0x80, in->GetImageSize());
        CUnsharpMask filter;
        CUnsharpMaskParams p = Params(Settings{});
        EXPECT_TRUE(SamePixelRows(filter.Run(in, p), in)) << bits;
    }
}

TEST_F(UnsharpMaskTest, RefusalsAreEmpty) {
    CUnsharpMask filter;
    CUnsharpMaskParams p;
    p.amount = 0;
    EXPECT_FALSE(filter.Run(Noise(5, 5, 24), p)) << "amount 0 without local sharpness";
    p.amount = 200;
    CDIBPtr oneBit = factory->GetDIB(8, 8, 1, 0, nullptr, nullptr, FALSE, 0);
    EXPECT_FALSE(filter.Apply(oneBit, p)) << "a bit count Run did not convert";
    // Parameters that belong to another filter must be refused, not read as if they were the
    // mask's own.
    CGaussianBlurParams other;
    EXPECT_FALSE(filter.Apply(Noise(5, 5, 24), other));
}

TEST_F(UnsharpMaskTest, LocalSharpnessRaisesAndLowersTheAmountPerPixel) {
    const CDIBPtr in = Noise(23, 17, 24);
    // Left half of the mask full, right half empty (columns 0 .. 11 of 23).
    CDIBPtr half = Mask(23, 17, 0);
    for (int y = 0; y < 17; ++y)
        std::memset(half->GetRow(y), 255, 12);
    // Under a full mask the amount becomes 200 + 3 * sharpness, held between 1 and 900: 100 gives
    // 500, -60 gives 20, -1000 would give -2800 and stops at 1, and 1000 would give 3200 and stops
    // at 900.
    const struct {
        int list;
        int sharpness;
        int amount; // the effective amount under the full half
    } rows[] = {{0, 100, 500}, {1, 100, 500}, {2, -60, 20}, {0, -1000, 1}, {2, 1000, 900}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "list " << row.list << ", sharpness " << row.sharpness);
        CDevelopParams develop;
        LocalAdjustmentList* lists[] = {&develop.DetailBrushes, &develop.DetailGradients,
                                        &develop.DetailRadialGradients};
        AddEntry(*lists[row.list], half, row.sharpness);
        CUnsharpMask filter;
        CUnsharpMaskParams p = Params(Settings{});
        p.developSettings = &develop;
        const CDIBPtr out = filter.Run(in, p);
        ASSERT_TRUE(out);
        Settings raised;
        raised.amount = row.amount;
        // Local sharpness changes the amount and not the blur, so each half can be compared with a
        // reference made over the whole image, right up to the mask's edge.
        const CDIBPtr full = Reference(in, raised), plain = Reference(in, Settings{});
        for (int y = 0; y < 17; ++y) {
            // Twelve 3-byte pixels make 36 bytes under the full half; the other 11 pixels start at
            // byte 36 and keep the plain amount of 200.
            EXPECT_EQ(std::memcmp(out->GetRow(y), full->GetRow(y), 3 * 12), 0) << y;
            EXPECT_EQ(std::memcmp(out->GetRow(y) + 36, plain->GetRow(y) + 36, 3 * 11), 0) << y;
        }
    }
}

TEST_F(UnsharpMaskTest, LocalSharpnessSumsTheListsAndSavesAZeroAmount) {
    const CDIBPtr in = Noise(15, 11, 8);
    CDevelopParams develop;
    AddEntry(develop.DetailBrushes, Mask(15, 11, 255), 50);
    AddEntry(develop.DetailGradients, Mask(15, 11, 128), 100); // trunc(50.196) = 50
    CUnsharpMask filter;
    CUnsharpMaskParams p = Params(Settings{});
    // Amount 0 alone is refused, as RefusalsAreEmpty shows, so this run gets a result just because
    // the lists raise it.
    p.amount = 0; // 0 + 3 x trunc(50 + 50.196...)
    p.developSettings = &develop;
    Settings expected;
    expected.amount = 300;
    EXPECT_TRUE(SamePixelRows(filter.Run(in, p), Reference(in, expected)));
}

TEST_F(UnsharpMaskTest, ARegionSizedOutputIsTheRegionOfTheWholeOneWithItsAlpha) {
    for (const int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        const CDIBPtr in = Noise(31, 25, bits);
        CDevelopParams develop;
        AddEntry(develop.DetailBrushes, Mask(31, 25, 0), 10); // active, adds nothing
        // Right and bottom are exclusive, so the region is 12 by 9 pixels with its corner at (4,
        // 6).
        develop.renderRegion = RECT{4, 6, 4 + 12, 6 + 9};
        CUnsharpMask filter;
        CUnsharpMaskParams p = Params(Settings{});
        p.developSettings = &develop;
        // A rectangle and target size equal to the image make mask and image coordinates the same.
        p.maskRect = RECT{0, 0, 31, 25};
        p.maskTargetSize = SIZE{31, 25};
        const CDIBPtr out = filter.Run(in, p);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetWidth(), 12);
        EXPECT_EQ(out->GetHeight(), 9);
        CCrop crop;
        CCropParams cut;
        cut.cropRect = develop.renderRegion;
        // The reference is sharpened whole and cut afterwards, so pixels at the region's edge must
        // have been blurred with their neighbours outside it. Cropping first would give other
        // values there.
        const CDIBPtr whole = Reference(in, Settings{});
        EXPECT_TRUE(SamePixelRows(out, crop.Run(whole, cut)));
    }
}

TEST_F(UnsharpMaskTest, TheOverlayTintsWhereTheShownMaskIsSet) {
    const CDIBPtr in = Noise(13, 9, 24);
    CDIBPtr shown = Mask(13, 9, 0);
    // The mask grows from 0 in column 0 to 240 in column 12, so the first column must stay
    // untinted and the others take rising opacities.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            shown->GetRow(y)[x] = BYTE(x * 20);
    CDevelopParams develop;
    // A sharpness of 0 leaves the amount alone, so the tint is the one difference from the plain
    // reference.
    AddEntry(develop.DetailRadialGradients, shown, 0);
    develop.DetailRadialGradients.Entries[0].ShowMask = 1;
    develop.DetailRadialGradients.OverlayColor = OverlayColorRGB{10, 200, 30, 0};
    // Both lists carry the same colour, so the expected tint does not depend on which of them
    // supplies it.
    develop.DetailBrushes.OverlayColor = OverlayColorRGB{10, 200, 30, 0};
    CUnsharpMask filter;
    CUnsharpMaskParams p = Params(Settings{});
    p.developSettings = &develop;
    p.maskOverlay = 1;
    const CDIBPtr out = filter.Run(in, p);
    ASSERT_TRUE(out);
    // Mask row y'' = max(y - 1, 0) of a mask the image's size.
    const CDIBPtr expected = Reference(in, Settings{});
    // Pixels are stored blue, green, red, so the overlay's red 10, green 200, blue 30 is turned
    // round. The opacity below truncates: a mask value of 20 gives 11 and 240 gives 141.
    const BYTE colour[3] = {30, 200, 10};
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            if (const BYTE s = shown->GetRow(std::max(y - 1, 0))[x])
                BlendPixelRGB8(expected->GetRow(y) + 3 * x, colour, int(s * 0.5882352941176471),
                               BLEND_NORMAL);
    EXPECT_TRUE(SamePixelRows(out, expected));
}

TEST_F(UnsharpMaskTest, TheEdgeMapIsTheSobelMagnitudeOfTheBlurredGrayCopy) {
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const CDIBPtr in = Noise(19, 14, bits);
        CUnsharpMask filter;
        CUnsharpMaskParams p;
        p.maskReferenceSize = SIZE{19, 14};
        ASSERT_TRUE(bits == 8 ? filter.BuildEdgeMask8(in, p) : filter.BuildEdgeMask16(in, p));
        // The map is made from a blur of radius 1, whatever radius the sharpening uses.
        const CDIBPtr g = Blurred(in, 1.0f);
        const auto at = [&](const CDIBPtr& image, int x, int y) {
            return bits == 8 ? int(image->GetRow(y)[x]) : int(*Samples(image, x, y, 1));
        };
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 19; ++x) {
                int expected = 0;
                // The Sobel kernel needs all eight neighbours, so the outermost rows and columns,
                // up to x = 18 and y = 13, stay 0.
                if (x > 0 && y > 0 && x < 18 && y < 13) {
                    const auto v = [&](int dx, int dy) { return at(g, x + dx, y + dy); };
                    const int gy =
                        v(-1, -1) + 2 * v(0, -1) + v(1, -1) - v(-1, 1) - 2 * v(0, 1) - v(1, 1);
                    const int gx =
                        v(-1, -1) + 2 * v(-1, 0) + v(-1, 1) - v(1, -1) - 2 * v(1, 0) - v(1, 1);
                    // The gradients turn to float before squaring: at 16 bits one can reach 4 *
                    // 65535 = 262140, whose square does not fit an int.
                    const float magnitude =
                        std::sqrt(float(gx) * float(gx) + float(gy) * float(gy));
                    // The magnitude can exceed the sample range, since one 8-bit gradient alone
                    // reaches 1020, so it saturates at the largest sample and does not wrap.
                    expected = std::min(int(std::nearbyint(magnitude)), bits == 8 ? 255 : 65535);
                }
                ASSERT_EQ(at(filter.edgeMask, x, y), expected) << x << ", " << y;
            }
        EXPECT_EQ(filter.edgeKeySize.cx, 19);
    }
}

TEST_F(UnsharpMaskTest, TheBlendWeighsEdgesAndShowsItsWeight) {
    const CDIBPtr in = Noise(17, 12, 24);
    CUnsharpMaskParams p = Params(Settings{});
    p.maskAmount = 40;
    // Both sizes equal the image, so the map needs no resizing and filter.edgeMask can be compared
    // pixel for pixel.
    p.maskReferenceSize = p.maskTargetSize = SIZE{17, 12};
    CUnsharpMask filter;
    const CDIBPtr out = filter.Run(in, p);
    ASSERT_TRUE(out);
    ASSERT_TRUE(filter.edgeMask);
    ExpectBlended(out, in, Reference(in, Settings{}), filter.edgeMask, 40);
    // The border's map is 0, its weight 0: the input stands there.
    EXPECT_EQ(std::memcmp(out->GetRow(0), in->GetRow(0), 3 * 17), 0);

    // With the mask shown, the output is the weight and not the picture. Amount 0 masks nothing,
    // so the weight is full everywhere and each byte is 255.
    p.showMask = 1;
    p.maskAmount = 0;
    CUnsharpMask shower;
    const CDIBPtr white = shower.Run(in, p);
    ASSERT_TRUE(white);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 3 * 17; ++x)
            ASSERT_EQ(white->GetRow(y)[x], 255);
}

TEST_F(UnsharpMaskTest, AnEdgeSourceIsResizedAndCutToTheInputUnlessTheWeightIsShown) {
    const CDIBPtr in = Noise(17, 12, 24), big = Noise(40, 30, 24, 11);
    CUnsharpMaskParams p = Params(Settings{});
    p.maskAmount = 70;
    p.edgeSource = big;
    p.maskReferenceSize = SIZE{40, 30};
    p.maskTargetSize = SIZE{20, 15};
    p.cropMaskToRect = 1;
    // The rectangle is 17 by 12, the input's size, and lies inside the 20 by 15 target, so the cut
    // map covers the input exactly.
    p.maskRect = RECT{2, 1, 19, 13};
    CUnsharpMask filter;
    const CDIBPtr out = filter.Run(in, p);
    ASSERT_TRUE(filter.edgeMask);
    EXPECT_EQ(filter.edgeMask->GetWidth(), 40) << "the map is the edge source's";
    CCrop crop;
    CCropParams cut;
    cut.cropRect = p.maskRect;
    // The order is fixed: the 40 by 30 map is first scaled to the target size, then cut, because
    // maskRect is in target coordinates. The cached map itself keeps its full size.
    const CDIBPtr map =
        crop.Run(ResizeDIB(filter.edgeMask, p.maskTargetSize, 2, nullptr, nullptr, 5, 1), cut);
    ExpectBlended(out, in, Reference(in, Settings{}), map, 70);

    p.showMask = 1;
    CUnsharpMask shower;
    ASSERT_TRUE(shower.Run(in, p));
    EXPECT_EQ(shower.edgeMask->GetWidth(), 17) << "a shown weight is the input's own";
}

TEST_F(UnsharpMaskTest, EdgeMaskingLeavesAFlatImageAlone) {
    CDIBPtr in = Make(11, 9, 64);
    // The channels differ from one another but not from pixel to pixel. The gradient is therefore
    // 0 and so is the weight, and the input must come back exactly, without any rounding from the
    // colour conversion.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x)
            for (int c = 0; c < 4; ++c)
                Samples(in, x, y, 4)[c] = WORD(20000 + 1000 * c);
    CUnsharpMask filter;
    CUnsharpMaskParams p = Params(Settings{});
    p.maskAmount = 100;
    EXPECT_TRUE(SamePixelRows(filter.Run(in, p), in));
}

TEST_F(UnsharpMaskTest, CachesHitTheSameImageAndMissAnother) {
    const CDIBPtr in = Noise(25, 19, 24), other = Noise(25, 19, 24, 99);
    CUnsharpMask filter;
    CUnsharpMaskParams p = Params(Settings{});
    p.maskAmount = 30;
    p.maskReferenceSize = p.maskTargetSize = SIZE{25, 19};
    ASSERT_TRUE(filter.Run(in, p));
    // These are kept to compare by identity: a rebuilt plane would be another image even if its
    // pixels were equal.
    const CDIBPtr luma = filter.lumaPlane, blur = filter.blurCache.Image(), map = filter.edgeMask;
    ASSERT_TRUE(luma && blur && map);

    p.amount = 400; // the strength alone: everything is reused
    ASSERT_TRUE(filter.Run(in, p));
    EXPECT_TRUE(filter.lumaPlane.IsSame(luma));
    EXPECT_TRUE(filter.blurCache.Image().IsSame(blur));
    EXPECT_TRUE(filter.edgeMask.IsSame(map));
    // The caches go by which image is passed and not by its content, so after an edit like this
    // the runs keep using the old planes until ReleaseCache is called.
    in->GetBits()[100] ^= 0xFF; // the same image, changed: the caller's to release
    ASSERT_TRUE(filter.Run(in, p));
    EXPECT_TRUE(filter.edgeMask.IsSame(map));
    EXPECT_TRUE(filter.lumaPlane.IsSame(luma));

    const CDIBPtr out = filter.Run(other, p); // another image: rebuilt
    // A filter with nothing cached gives the expected result, so any plane left over from the
    // first image would show as a difference.
    CUnsharpMask fresh;
    EXPECT_TRUE(SamePixelRows(out, fresh.Run(other, p)));
    EXPECT_FALSE(filter.lumaPlane.IsSame(luma));
    EXPECT_FALSE(filter.edgeMask.IsSame(map));

    p.radius = 3.0f; // another radius: new planes and blur
    const CDIBPtr second = filter.lumaPlane;
    ASSERT_TRUE(filter.Run(other, p));
    EXPECT_FALSE(filter.lumaPlane.IsSame(second));

    filter.ReleaseCache();
    EXPECT_FALSE(filter.lumaPlane || filter.chromaBPlane || filter.chromaRPlane ||
                 filter.edgeMask || filter.blurCache.Image());
    // The key has to go with the image; a key left behind could match a later run when there is no
    // blur to return.
    EXPECT_EQ(filter.blurCache.Key(), CFilterCacheSlot::kEmptyKey);
}

TEST_F(UnsharpMaskTest, TheEdgeKeyFollowsTheCropRectangleOrTheReferenceSize) {
    const CDIBPtr in = Noise(16, 12, 8);
    CUnsharpMask filter;
    CUnsharpMaskParams p;
    // Without cropMaskToRect the reference size is part of the key, so changing it below must
    // miss.
    p.maskReferenceSize = SIZE{16, 12};
    EXPECT_FALSE(filter.IsEdgeMaskCached(in, p)) << "nothing built yet";
    ASSERT_TRUE(filter.BuildEdgeMask8(in, p));
    EXPECT_TRUE(filter.IsEdgeMaskCached(in, p));
    p.maskReferenceSize = SIZE{32, 24};
    EXPECT_FALSE(filter.IsEdgeMaskCached(in, p));

    // With cropping on, the rectangle takes the place of the reference size in the key.
    p.cropMaskToRect = 1;
    p.maskRect = RECT{1, 2, 9, 10};
    ASSERT_TRUE(filter.BuildEdgeMask8(in, p));
    p.maskReferenceSize = SIZE{64, 48};
    EXPECT_TRUE(filter.IsEdgeMaskCached(in, p)) << "any reference size with the same rectangle";
    // Moving just the left edge is enough to miss.
    p.maskRect = RECT{0, 2, 9, 10};
    EXPECT_FALSE(filter.IsEdgeMaskCached(in, p));
}

namespace {

// The streaming kernel evaluated directly: the squared triangle over the taps and rows inside
// the image, horizontal sums first, each truncated.
std::vector<WORD> StreamedLuma(const std::vector<WORD>& Y, int w, int h, int n) {
    // Weights are squares of a triangle: n = 2 gives 1, 4, 9, 4, 1.
    std::vector<int> weight(std::size_t(2 * n + 1));
    for (int k = 0; k <= 2 * n; ++k)
        weight[std::size_t(k)] = (n + 1 - std::abs(k - n)) * (n + 1 - std::abs(k - n));
    std::vector<WORD> horizontal(Y.size()), out(Y.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Taps outside the image are dropped and the sum is divided by the weights that
            // remain: with n = 1 the first column uses 4 and 1 over 5. The centre tap is always
            // inside, so total is never 0. For n = 15 the weights add up to 2736, and 2736 * 65535
            // still fits an unsigned.
            unsigned sum = 0, total = 0;
            for (int k = 0; k <= 2 * n; ++k)
                if (x - n + k >= 0 && x - n + k < w) {
                    sum += Y[std::size_t(y * w + x - n + k)] * unsigned(weight[std::size_t(k)]);
                    total += unsigned(weight[std::size_t(k)]);
                }
            // Truncating here, before the vertical pass, is part of the result; carrying the full
            // sum into the second pass would round differently.
            horizontal[std::size_t(y * w + x)] = WORD(sum / total);
        }
    // The vertical pass reads rows below the current one, so it starts after the horizontal sums
    // of all rows are done.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned sum = 0, total = 0;
            for (int k = 0; k <= 2 * n; ++k)
                if (y - n + k >= 0 && y - n + k < h) {
                    sum += horizontal[std::size_t((y - n + k) * w + x)] *
                           unsigned(weight[std::size_t(k)]);
                    total += unsigned(weight[std::size_t(k)]);
                }
            out[std::size_t(y * w + x)] = WORD(sum / total);
        }
    return out;
}

} // namespace

TEST_F(UnsharpMaskTest, TheStreamingPathIsItsKernelForAnyWorkerCountAndInPlace) {
    const int w = 29, h = 37;
    const CDIBPtr in = Noise(w, h, 64);
    for (const float radius : {1.0f, 3.5f, 15.9f}) {
        SCOPED_TRACE(radius);
        // The radius truncates to whole taps: 1, 3 and 15. The last gives a window of 31, wider
        // than the 29 columns, so every horizontal sum there is cut at a border.
        const int n = int(radius);
        std::vector<WORD> Y(std::size_t(w * h)), Cb(Y.size()), Cr(Y.size());
        for (int y = 0; y < h; ++y)
            RGBToYCbCr16(Samples(in, 0, y, 4), &Y[std::size_t(y * w)], &Cb[std::size_t(y * w)],
                         &Cr[std::size_t(y * w)], w, 4);
        const std::vector<WORD> B = StreamedLuma(Y, w, h, n);
        CDIBPtr expected = factory->Duplicate(in);
        for (int y = 0; y < h; ++y) {
            std::vector<WORD> luma(static_cast<std::size_t>(w));
            // Corrected takes threshold, detail, amount (3, 40, 250), while the Settings below
            // list amount, radius, threshold, detail; the two must be changed together.
            for (int x = 0; x < w; ++x)
                luma[std::size_t(x)] = WORD(Corrected(Y[std::size_t(y * w + x)],
                                                      B[std::size_t(y * w + x)], 3, 40, 250, true));
            YCbCrToRGB16(luma.data(), &Cb[std::size_t(y * w)], &Cr[std::size_t(y * w)],
                         Samples(expected, 0, y, 4), w, 4);
            for (int x = 0; x < w; ++x)
                Samples(expected, x, y, 4)[3] = Samples(in, x, y, 4)[3];
        }
        // Each row's blur reaches n rows up and down. Neither the split among workers nor writing
        // in place may let a row read neighbours that are already sharpened, so all combinations
        // must give the same bytes.
        for (const int workers : {1, 2, 4}) {
            for (const int inPlace : {0, 1}) {
                SCOPED_TRACE(testing::Message() << workers << " workers, in place " << inPlace);
                const ThreadLimit limit(workers);
                // Each run gets its own copy, since an in-place run overwrites its source and the
                // next would start from a sharpened image.
                CDIBPtr source = factory->Duplicate(in);
                CUnsharpMask filter;
                CUnsharpMaskParams p = Params(Settings{250, radius, 3, 40});
                p.allowStreaming = 1;
                p.inPlace = inPlace;
                const CDIBPtr out = filter.Run(source, p);
                ASSERT_TRUE(out);
                EXPECT_EQ(out.IsSame(source), inPlace == 1);
                EXPECT_TRUE(SamePixelRows(out, expected));
                EXPECT_FALSE(filter.lumaPlane) << "no planes on this path";
            }
        }
    }
}

TEST_F(UnsharpMaskTest, TheStreamingPathsRefusalsAndItsExclusions) {
    const CDIBPtr in = Noise(12, 10, 64);
    CUnsharpMask filter;
    CUnsharpMaskParams p = Params(Settings{200, 0.5f, 0, 50});
    p.allowStreaming = 1;
    EXPECT_FALSE(filter.Run(in, p)) << "radius 0.5 leaves no window";
    // The streaming function handles 64-bit images, so a direct call with 24-bit ones is refused.
    EXPECT_FALSE(filter.SharpenStreaming16(Noise(12, 10, 24), Noise(12, 10, 24), p));

    // detail 100 and a radius of 16 keep to the planes, which are the Gaussian path's.
    for (const Settings s : {Settings{200, 2.0f, 0, 100}, Settings{200, 16.0f, 0, 50}}) {
        CUnsharpMaskParams q = Params(s);
        q.allowStreaming = 1;
        EXPECT_TRUE(SamePixelRows(filter.Run(in, q), Reference(in, s)));
        EXPECT_TRUE(filter.lumaPlane);
    }
}

namespace {

// Refuses once the run has reached a percent, remembering what it was shown.
struct StopAt {
    // The first progress value to refuse; 0 stops the run at its first report.
    UINT percent;
    // Lets a test tell a run stopped by this callback from one that came back empty for some other
    // reason.
    bool refused = false;
    // Static, because the filter takes a plain function pointer; the object travels through
    // progressUser and has to outlive the run.
    static int Call(void* user, UINT done, UINT) {
        auto* self = static_cast<StopAt*>(user);
        // Compares with >= because reports may step over the exact percent.
        if (done >= self->percent) {
            self->refused = true;
            return 0;
        }
        return 1;
    }
};

} // namespace

TEST_F(UnsharpMaskTest, ACancelInEveryStageGivesAnEmptyResult) {
    const ThreadLimit one(1); // every row on the reporting thread
    const CDIBPtr in = Noise(40, 64, 24);
    // Split [0, 20), blur [20, 40), sharpening [40, 60), blend [80, 100).
    for (const UINT percent : {0u, 25u, 45u, 85u}) {
        SCOPED_TRACE(percent);
        // A new filter for each percent, so no cached plane, blur or map lets a run skip the stage
        // it should be stopped in.
        CUnsharpMask filter;
        CUnsharpMaskParams p = Params(Settings{});
        // Edge masking has to be on, or there would be no blend stage for 85 percent to stop in.
        p.maskAmount = 50;
        StopAt stop{percent};
        p.progress = &StopAt::Call;
        p.progressUser = &stop;
        EXPECT_FALSE(filter.Run(in, p));
        EXPECT_TRUE(stop.refused);
        // Half-split planes must not stay behind, or the next run with this image could take them
        // for finished ones.
        if (percent == 0) {
            EXPECT_FALSE(filter.lumaPlane) << "a stopped split empties the planes";
        }
    }
    // A stopped edge map [60, 80) leaves no map to blend with: the sharpened image stands.
    CUnsharpMask filter;
    CUnsharpMaskParams masked = Params(Settings{});
    masked.maskAmount = 50;
    // 62 falls inside the edge map's share, after the sharpening is complete.
    StopAt stop{62};
    masked.progress = &StopAt::Call;
    masked.progressUser = &stop;
    EXPECT_TRUE(SamePixelRows(filter.Run(in, masked), Reference(in, Settings{})));
    EXPECT_TRUE(stop.refused);
    EXPECT_FALSE(filter.edgeMask);

    CUnsharpMask streaming;
    CUnsharpMaskParams p = Params(Settings{});
    p.allowStreaming = 1;
    p.progress = &Quit;
    EXPECT_FALSE(streaming.Run(Noise(20, 30, 64), p));
}

TEST_F(UnsharpMaskTest, TheVectorRowsGiveThePlainLoopsBytes) {
    std::mt19937 random(3);
    // 1003 leaves 11 samples over after lanes of 16 or 32 and 3 after lanes of 8.
    const int count = 1003; // a tail past every lane width
    // Four samples for each pixel serve every step up to 4; the map has one sample for each pixel.
    std::vector<BYTE> s8(count * 4), b8(count * 4), k8(count);
    std::vector<WORD> s16(count * 4), b16(count * 4), k16(count);
    for (auto* v : {&s8, &b8, &k8})
        for (BYTE& x : *v)
            x = BYTE(random());
    for (auto* v : {&s16, &b16, &k16})
        for (WORD& x : *v)
            x = WORD(random());
    // At 8 bits these settings give T = 4 and a halo limit of 34, so random differences fall in
    // the rising branch, the falling one up to 37, and the zero range from 38 on.
    const unsharp::CorrectionTable t8(unsharp::SharpenRule::For(4, 30, 300, false), 255);
    const unsharp::CorrectionTable t16(unsharp::SharpenRule::For(4, 30, 300, true), 65535);
    std::vector<BYTE> o8(count), p8(count);
    unsharp::CorrectRow(s8.data(), b8.data(), t8.Centre(), o8.data(), count);
    unsharp::CorrectRowPlain(s8.data(), b8.data(), t8.Centre(), p8.data(), count);
    EXPECT_EQ(o8, p8);
    std::vector<WORD> o16(count), p16(count);
    unsharp::CorrectRow(s16.data(), b16.data(), t16.Centre(), o16.data(), count);
    unsharp::CorrectRowPlain(s16.data(), b16.data(), t16.Centre(), p16.data(), count);
    EXPECT_EQ(o16, p16);

    const CYCbCrTables tables;
    for (const int step : {3, 4}) {
        std::vector<BYTE> y(count), cb(count), cr(count), ty(count), tcb(count), tcr(count);
        unsharp::SplitRow8(s8.data(), step, y.data(), cb.data(), cr.data(), count);
        tables.RGBToYCbCr8(s8.data(), ty.data(), tcb.data(), tcr.data(), count, step);
        EXPECT_TRUE(y == ty && cb == tcb && cr == tcr) << "the tables' bytes, step " << step;
    }

    // One weight for every possible map sample, by the formula ExpectBlended uses with a mask
    // amount of 37.
    std::vector<double> w8(256), w16(65536);
    for (std::size_t i = 0; i < w8.size(); ++i)
        w8[i] = std::clamp(1.3 - 1.5 * std::exp(-(double(i) / 255.0) / 0.37), 0.0, 1.0);
    for (std::size_t i = 0; i < w16.size(); ++i)
        w16[i] = std::clamp(1.3 - 1.5 * std::exp(-(double(i) / 65535.0) / 0.37), 0.0, 1.0);
    for (const int step : {1, 3, 4}) {
        // With step 4 three channels are blended and the fourth must stay as it was. The whole
        // vectors are compared, so a vector loop that wrote the fourth sample, or went past the
        // row, would show.
        const int channels = step == 1 ? 1 : 3;
        // The second argument is both the sharpened input and the output, so each version gets its
        // own copy of b8.
        std::vector<BYTE> v8 = b8, q8 = b8;
        unsharp::BlendRow(s8.data(), v8.data(), k8.data(), w8.data(), count, step, channels);
        unsharp::BlendRowPlain(s8.data(), q8.data(), k8.data(), w8.data(), count, step, channels);
        EXPECT_EQ(v8, q8) << step;
        std::vector<WORD> v16 = b16, q16 = b16;
        unsharp::BlendRow(s16.data(), v16.data(), k16.data(), w16.data(), count, step, channels);
        unsharp::BlendRowPlain(s16.data(), q16.data(), k16.data(), w16.data(), count, step,
                               channels);
        EXPECT_EQ(v16, q16) << step;
    }
}
