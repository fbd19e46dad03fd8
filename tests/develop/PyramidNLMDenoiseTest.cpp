// Pyramid noise removal of developed photos: the colour path through the luma and
// colour-difference planes, detail preservation, the diagnostic views, the caches and the
// Direct2D path.
#include "develop/PyramidNLMDenoise.h"

#include "../effects/EffectsTestSupport.h"
#include "develop/LumaChromaConverter.h"
#include "effects/FilterGpuRunner.h"
#include "effects/PixelShaders.h"
#include "imaging/Composite.h"
#include "imaging/PixelFormat.h"
#include "tests/imaging/LibraryFilterTestSupport.h"

#include <cmath>
#include <random>

namespace {

// Counts progress calls and can ask for a stop. Callback compares the count before raising it, so
// stopAt is zero-based: 5 refuses the sixth call. Just that one call returns 0 and later ones
// return 1 again, so the filter itself has to hold on to the stop. The default of -1 matches no
// call, as calls starts at 0.
struct ProgressCount {
    int calls = 0;
    int stopAt = -1;
    static int Callback(void* user, UINT, UINT) {
        auto* c = static_cast<ProgressCount*>(user);
        return c->calls++ == c->stopAt ? 0 : 1;
    }
};

// Makes repeatable photos and compares results by bytes or by PSNR. The scene depends only on the
// size, and the seed fixes the noise, so a photo with sigma 0 is the clean counterpart of a noisy
// one of the same size.
class PyramidNLMDenoiseTest : public EffectsTest {
protected:
    // A photo of a colour ramp, a saturated disc and dark bars, with seeded Gaussian noise of
    // the given deviation (8-bit steps) in every channel; alpha varies across the picture.
    CDIBPtr Photo(int w, int h, int bits, double sigma, unsigned seed = 9) {
        CDIBPtr dib = bits == 8 ? GetDIBFactory()->GetGrayDIB(w, h, nullptr) : MakeDIB(w, h, bits);
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0.0, sigma);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Red rises and blue falls with x, green rises with the storage row, so both luma
                // and colour vary slowly outside the disc and the bars.
                double rgb[3] = {60 + 140.0 * x / w, 90 + 60.0 * y / h, 170 - 100.0 * x / w};
                const double dx = x - w * 0.6, dy = y - h * 0.5;
                if (dx * dx + dy * dy < (h * 0.3) * (h * 0.3))
                    rgb[0] = 210, rgb[1] = 60, rgb[2] = 40;
                // Bars 6 pixels wide repeat every 24 within the left third. At w = 90 they cover
                // columns 0 to 5 and 24 to 29. They are drawn after the disc and would win where
                // both meet.
                if ((x / 6) % 4 == 0 && x < w / 3)
                    rgb[0] = rgb[1] = rgb[2] = 25;
                // Noise goes in before the clamp, and the clamp keeps the casts to BYTE and WORD
                // below in range.
                for (double& c : rgb)
                    c = std::clamp(c + (sigma > 0 ? noise(random) : 0.0), 0.0, 255.0);
                // Alpha runs from 0 at the left to 255 at the right column. The max avoids a
                // division by zero for a width of 1, where alpha is 0.
                const int alpha = (x * 255) / std::max(w - 1, 1);
                if (bits == 64) {
                    auto* p = reinterpret_cast<WORD*>(dib->GetRow(y)) + 4 * x;
                    // 257 maps the 8-bit scale onto the full 16-bit one: 255 x 257 = 65535.
                    // Samples here are stored R, G, B, A, while the 24- and 32-bit rows below are
                    // B, G, R.
                    for (int c = 0; c < 3; ++c)
                        p[c] = WORD(rgb[c] * 257);
                    p[3] = WORD(alpha * 257);
                } else if (bits == 8) {
                    dib->GetRow(y)[x] = BYTE(0.3 * rgb[0] + 0.6 * rgb[1] + 0.1 * rgb[2]);
                } else {
                    BYTE* p = dib->GetRow(y) + x * (bits / 8);
                    p[0] = BYTE(rgb[2]), p[1] = BYTE(rgb[1]), p[2] = BYTE(rgb[0]);
                    if (bits == 32)
                        p[3] = BYTE(alpha);
                }
            }
        return dib;
    }
    // Copies the used bytes of each row, alpha included, and leaves out the row padding, whose
    // content must not decide a comparison. A 24-bit row of 37 pixels gives (37 x 24 + 7) / 8 =
    // 111 bytes.
    static std::vector<BYTE> Bytes(const CDIBPtr& dib) {
        std::vector<BYTE> v;
        const int rowBytes = (dib->GetWidth() * dib->GetBitCount() + 7) / 8;
        for (int y = 0; y < dib->GetHeight(); ++y)
            v.insert(v.end(), dib->GetRow(y), dib->GetRow(y) + rowBytes);
        return v;
    }
    // The colour samples of pixel (x, storage row y) on the 8-bit scale, R, G, B.
    static std::array<double, 3> Rgb(const CDIBPtr& dib, int x, int y) {
        if (dib->GetBitCount() == 64) {
            const auto* p = reinterpret_cast<const WORD*>(dib->GetRow(y)) + 4 * x;
            return {p[0] / 257.0, p[1] / 257.0, p[2] / 257.0};
        }
        if (dib->GetBitCount() == 8) {
            const double v = dib->GetRow(y)[x];
            return {v, v, v};
        }
        const BYTE* p = dib->GetRow(y) + x * (dib->GetBitCount() / 8);
        return {double(p[2]), double(p[1]), double(p[0])};
    }
    // Peak signal-to-noise ratio in dB over the colour samples; alpha does not count. Image b must
    // be at least as large as a. Equal images have e = 0 and give infinity.
    static double Psnr(const CDIBPtr& a, const CDIBPtr& b) {
        double e = 0;
        int n = 0;
        for (int y = 0; y < a->GetHeight(); ++y)
            for (int x = 0; x < a->GetWidth(); ++x) {
                const auto p = Rgb(a, x, y), q = Rgb(b, x, y);
                for (int c = 0; c < 3; ++c, ++n)
                    e += (p[c] - q[c]) * (p[c] - q[c]);
            }
        return 10 * std::log10(255.0 * 255.0 / (e / n));
    }
    // Uses a fresh filter for every call, so no cached result or stored plane from an earlier run
    // can take part. That makes it the reference for tests that reuse one filter.
    static CDIBPtr Denoise(const CDIBPtr& in, CPyramidNLMDenoiseParams p) {
        CPyramidNLMDenoise filter;
        return filter.Run(in, p);
    }
    static CPyramidNLMDenoiseParams Amounts(float luma, float color, float preserve = 0.0f) {
        CPyramidNLMDenoiseParams p;
        p.lumaAmount = luma;
        p.colorAmount = color;
        p.preserveDetail = preserve;
        return p;
    }
};

// With both amounts at 0 a colour image still goes to luma and colour-difference planes and back,
// so the expected bytes come from that round trip and not from the input. A gray image has to come
// back byte for byte.
TEST_F(PyramidNLMDenoiseTest, AmountsZeroPassOnlyThroughTheColourConversion) {
    for (const int bits : {24, 32, 64}) {
        SCOPED_TRACE(bits);
        const CDIBPtr in = Photo(37, 23, bits, 6);
        const std::vector<BYTE> before = Bytes(in);
        const CDIBPtr out = Denoise(in, Amounts(0, 0));
        ASSERT_TRUE(out);
        ASSERT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
        EXPECT_EQ(Bytes(in), before);

        CLumaChromaConverter c;
        // These are the Rec. 709 weights of red and blue. They and the exponent must match what
        // the filter uses, because the results are compared byte for byte.
        c.SetLumaCoefficients(0.2126f, 0.0722f);
        c.SetExponent(1.5f);
        c.BuildTables();
        const CDIBPtr expected = GetDIBFactory()->Duplicate(in);
        std::vector<WORD> Y(37), Cb(37), Cr(37);
        for (int y = 0; y < 23; ++y) {
            BYTE* row = expected->GetRow(y);
            if (bits == 64) {
                auto* p = reinterpret_cast<WORD*>(row);
                c.ConvertRGBA16ToPlanes(p, Y.data(), Cb.data(), Cr.data(), 37);
                // The three planes carry no alpha, so it is saved before the row is overwritten
                // and put back afterwards. The filter must hand alpha through unchanged in the
                // same way.
                std::vector<WORD> alpha(37);
                for (int x = 0; x < 37; ++x)
                    alpha[std::size_t(x)] = p[4 * x + 3];
                c.ConvertPlanesToRGBA16(Y.data(), Cb.data(), Cr.data(), p, 37);
                for (int x = 0; x < 37; ++x)
                    p[4 * x + 3] = alpha[std::size_t(x)];
            } else {
                c.ConvertRGB8ToPlanes(row, Y.data(), Cb.data(), Cr.data(), 37, bits / 8);
                c.ConvertPlanesToRGB8(Y.data(), Cb.data(), Cr.data(), row, 37, bits / 8, y);
            }
        }
        EXPECT_EQ(Bytes(out), Bytes(expected));
    }
    const CDIBPtr gray = Photo(20, 11, 8, 6);
    const std::vector<BYTE> before = Bytes(gray);
    EXPECT_EQ(Bytes(Denoise(gray, Amounts(0, 0))), before);
}

TEST_F(PyramidNLMDenoiseTest, ANoisyPhotoGainsAtHalfAmounts) {
    for (const int bits : {24, 64, 8}) {
        SCOPED_TRACE(bits);
        const CDIBPtr clean = Photo(160, 120, bits, 0);
        const CDIBPtr noisy = Photo(160, 120, bits, 8);
        const CDIBPtr out = Denoise(noisy, Amounts(0.5f, 0.5f));
        ASSERT_TRUE(out);
        EXPECT_GT(Psnr(out, clean), Psnr(noisy, clean) + 1.0);
    }
}

// The single-threaded result is the reference for 4 and 7 threads. Detail preservation is on as
// well (luma 0.7, preserve 0.6), so its steps are covered too.
TEST_F(PyramidNLMDenoiseTest, TheResultDoesNotDependOnTheThreadCount) {
    const CDIBPtr noisy = Photo(150, 130, 32, 10);
    std::vector<BYTE> first;
    for (const int threads : {1, 4, 7}) {
        const ThreadLimit limit(threads);
        const CDIBPtr out = Denoise(noisy, Amounts(0.7f, 0.6f, 0.6f));
        ASSERT_TRUE(out);
        if (first.empty())
            first = Bytes(out);
        else
            EXPECT_EQ(Bytes(out), first) << threads;
    }
}

TEST_F(PyramidNLMDenoiseTest, DetailPreservationActsOnlyAboveHalfLumaAndIsFullFromHalf) {
    const CDIBPtr noisy = Photo(90, 70, 24, 8);
    // A luma amount of exactly 0.5 still counts as off: preserve 0.8 and 0.0 must give the same
    // bytes.
    EXPECT_EQ(Bytes(Denoise(noisy, Amounts(0.5f, 0.3f, 0.8f))),
              Bytes(Denoise(noisy, Amounts(0.5f, 0.3f, 0.0f))));
    for (const float preserve : {0.3f, 0.5f, 0.9f}) {
        SCOPED_TRACE(preserve);
        const CPyramidNLMDenoiseParams p = Amounts(0.8f, 0.3f, preserve);
        // Rebuilds the result from its parts: the denoised image without preservation as the base,
        // and the detail reference laid over it through the mask.
        CPyramidNLMDenoise parts;
        const CDIBPtr mask = parts.GetDetailMask(noisy, p);
        const CDIBPtr reference = parts.GetDetailReference(noisy, p);
        ASSERT_TRUE(mask && reference);
        CompositeParams options;
        // Opacity in percent grows at twice the preserve value and is capped: 0.3 gives 60, 0.5
        // gives 100, and 0.9 would give 180 but stays at 100.
        options.opacity = std::min(100, int(200 * preserve));
        CDIBPtr expected;
        ASSERT_TRUE(CompositeDIBCopy(expected, Denoise(noisy, Amounts(0.8f, 0.3f)), CDIBPtr(),
                                     reference, mask, options, nullptr, nullptr));
        const CDIBPtr out = Denoise(noisy, p);
        EXPECT_EQ(Bytes(out), Bytes(expected));
        // Without this check the equality above would also hold for a mask or reference that
        // changes nothing.
        EXPECT_NE(Bytes(out), Bytes(Denoise(noisy, Amounts(0.8f, 0.3f))));
    }
}

TEST_F(PyramidNLMDenoiseTest, InPlaceGivesTheSameImage) {
    const CDIBPtr noisy = Photo(80, 60, 24, 8);
    // Taken as bytes before the in-place run, which may write into noisy.
    const std::vector<BYTE> apart = Bytes(Denoise(noisy, Amounts(0.8f, 0.5f, 0.6f)));
    CPyramidNLMDenoiseParams p = Amounts(0.8f, 0.5f, 0.6f);
    p.inPlace = 1;
    const CDIBPtr out = Denoise(noisy, p);
    ASSERT_TRUE(out);
    EXPECT_EQ(Bytes(out), apart);
}

TEST_F(PyramidNLMDenoiseTest, TheMaskViewShowsTheBlurredEdges) {
    for (const int bits : {24, 64}) {
        const CDIBPtr in = Photo(90, 70, bits, 0);
        CPyramidNLMDenoiseParams p = Amounts(0.6f, 0.0f, 0.6f);
        // The mask is returned in place of the photo. The luma amount of 0.6 is above one half, so
        // preservation is active and there is a mask to show.
        p.outputDetailMask = 1;
        const CDIBPtr mask = Denoise(in, p);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->GetPixelFormat(), in->GetPixelFormat());
        double edge = 0, flat = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x) {
                // The mask view is gray, so the channels must agree. One 16-bit step is 1/257,
                // about 0.004 here, so 0.01 allows a difference of two steps.
                const auto v = Rgb(mask, x, y);
                ASSERT_NEAR(v[0], v[1], 0.01);
                ASSERT_NEAR(v[1], v[2], 0.01);
            }
        // The edge of the first dark bar against the ramp, and the middle of the plain disc.
        edge = Rgb(mask, 6, 35)[0];
        // The disc centre is at column 54 and the radius is 0.3 x 70 = 21 pixels, so a 0 here
        // shows that the blurred rim does not reach the middle.
        flat = Rgb(mask, int(90 * 0.6), 35)[0];
        EXPECT_GT(edge, 20);
        EXPECT_EQ(flat, 0);
        // Without preservation the switch does nothing.
        p.preserveDetail = 0;
        EXPECT_EQ(Bytes(Denoise(in, p)), Bytes(Denoise(in, Amounts(0.6f, 0.0f))));
    }
}

TEST_F(PyramidNLMDenoiseTest, DiagnosticViewsShowDetailOnAFlatMiddle) {
    const CDIBPtr noisy = Photo(64, 48, 24, 8);
    // skipDetailPreserve selects the luma view and skipDetailPreserveAlt the colour view.
    for (const bool luma : {true, false}) {
        CPyramidNLMDenoiseParams p = Amounts(0.5f, 0.5f, 0.7f);
        (luma ? p.skipDetailPreserve : p.skipDetailPreserveAlt) = 1;
        const CDIBPtr out = Denoise(noisy, p);
        ASSERT_TRUE(out);
        double lowest = 255, highest = 0, mean = 0, colour = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const auto v = Rgb(out, x, y);
                // Green stands for the brightness of the view. No detail maps to the middle,
                // 127.5, and the noise must swing to both sides of it: below 115 and above 140.
                lowest = std::min(lowest, v[1]);
                highest = std::max(highest, v[1]);
                mean += v[1] / (64 * 48);
                // The largest distance of red or blue from green, which is 0 for a pure gray
                // picture.
                colour = std::max({colour, std::fabs(v[0] - v[1]), std::fabs(v[2] - v[1])});
            }
        EXPECT_NEAR(mean, 127.5, 6);
        EXPECT_LT(lowest, 115);
        EXPECT_GT(highest, 140);
        // The luma view has no colour; the colour view has nothing but.
        if (luma)
            EXPECT_LE(colour, 2.5);
        else
            EXPECT_GT(colour, 10);
    }
}

TEST_F(PyramidNLMDenoiseTest, CacheHitsAreCopiesMadeWithoutWork) {
    const CDIBPtr noisy = Photo(70, 50, 24, 8);
    CPyramidNLMDenoise filter;
    CPyramidNLMDenoiseParams p = Amounts(0.6f, 0.4f);
    // Turns the result cache on. The first run fills it and has no progress callback yet.
    p.detailOption = 1;
    const CDIBPtr first = filter.Run(noisy, p);
    ASSERT_TRUE(first);
    const std::vector<BYTE> firstBytes = Bytes(first);
    ProgressCount count;
    p.progress = ProgressCount::Callback;
    p.progressUser = &count;
    const CDIBPtr second = filter.Run(noisy, p);
    ASSERT_TRUE(second);
    // No progress call means that the result came from the cache. It also shows that a changed
    // callback does not make the settings count as different.
    EXPECT_EQ(count.calls, 0);
    EXPECT_FALSE(second.IsSame(first));
    EXPECT_EQ(Bytes(second), firstBytes);
    // Blackens the first 10 pixels of a row in the returned image. The next run must still give
    // the first result, so the caller's image cannot share pixels with the cache.
    std::memset(second->GetRow(3), 0, 30);
    EXPECT_EQ(Bytes(filter.Run(noisy, p)), firstBytes);
    // Other settings miss.
    p.lumaAmount = 0.7f;
    filter.Run(noisy, p);
    EXPECT_GT(count.calls, 0);
}

TEST_F(PyramidNLMDenoiseTest, CachesAndStoredPlanesBelongToTheirInput) {
    // Seeds 1 and 2 give the same scene and size with different noise, so a cache that looked at
    // the size alone would return the wrong picture.
    const CDIBPtr one = Photo(70, 50, 24, 8, 1);
    const CDIBPtr two = Photo(70, 50, 24, 8, 2);
    // With 0 the result cache is off and the colour planes kept from the last run are what could
    // leak; with 1 a cached result could leak as well.
    for (const int useCache : {0, 1}) {
        SCOPED_TRACE(useCache);
        CPyramidNLMDenoise filter;
        CPyramidNLMDenoiseParams p = Amounts(0.8f, 0.6f, 0.6f);
        p.detailOption = useCache;
        ASSERT_TRUE(filter.Run(one, p));
        // Another image of the same size never takes the first one's colour or result.
        EXPECT_EQ(Bytes(filter.Run(two, p)), Bytes(Denoise(two, p)));
        // Nor does the same image at other colour settings.
        p.colorAmount = 0.3f;
        EXPECT_EQ(Bytes(filter.Run(two, p)), Bytes(Denoise(two, p)));
    }
}

TEST_F(PyramidNLMDenoiseTest, TheNestedRunTakesTheStoredPlanes) {
    const CDIBPtr noisy = Photo(60, 40, 24, 8);
    CPyramidNLMDenoise filter;
    // Image and amounts are the same as for the reference below, so the planes stored by this run
    // fit it.
    CPyramidNLMDenoiseParams run = Amounts(0.8f, 0.6f, 0.6f);
    ASSERT_TRUE(filter.Run(noisy, run));
    const CStoredChromaPlanes stored = filter.StoredPlanes();
    ASSERT_TRUE(stored.cb && stored.cr);
    // The planes remember the image they came from by identity, not by size.
    EXPECT_TRUE(stored.source.IsSame(noisy));
    // A reference made by a fresh filter cleans the planes itself and comes out the same.
    CPyramidNLMDenoise fresh;
    const CPyramidNLMDenoiseParams p = Amounts(0.8f, 0.6f, 0.6f);
    EXPECT_EQ(Bytes(filter.GetDetailReference(noisy, p)),
              Bytes(fresh.GetDetailReference(noisy, p)));
}

TEST_F(PyramidNLMDenoiseTest, AOnePixelImage) {
    for (const int bits : {8, 24, 32, 64}) {
        SCOPED_TRACE(bits);
        // At this size neither the disc nor a bar covers the pixel, so it has the plain ramp
        // colour. With no neighbour there is no edge, and the mask below must be 0.
        const CDIBPtr in = Photo(1, 1, bits, 0);
        CPyramidNLMDenoiseParams p = Amounts(0.9f, 0.9f, 0.7f);
        const CDIBPtr out = Denoise(in, p);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetWidth(), 1);
        EXPECT_EQ(out->GetHeight(), 1);
        EXPECT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
        p.outputDetailMask = 1;
        const CDIBPtr mask = Denoise(in, p);
        ASSERT_TRUE(mask);
        EXPECT_EQ(Rgb(mask, 0, 0)[0], 0);
    }
}

// Stops at the first, the sixth and the 41st progress call. The last case needs a run that reports
// more than 40 times; a run with fewer reports would finish and return an image, so a change in
// how often progress is reported can break this test.
TEST_F(PyramidNLMDenoiseTest, AStopEndsWithAnEmptyImage) {
    const CDIBPtr noisy = Photo(60, 40, 64, 8);
    for (const int stopAt : {0, 5, 40}) {
        ProgressCount count;
        count.stopAt = stopAt;
        CPyramidNLMDenoiseParams p = Amounts(0.7f, 0.5f, 0.6f);
        p.progress = ProgressCount::Callback;
        p.progressUser = &count;
        EXPECT_FALSE(Denoise(noisy, p)) << stopAt;
    }
}

TEST_F(PyramidNLMDenoiseTest, TheGpuPathKeepsSizeAndFormat) {
    RegisterD2DPixelShaders();
    CFilterGpuRunner runner;
    SetFilterGpuRunner(&runner);
    for (const int bits : {24, 32, 64}) {
        SCOPED_TRACE(bits);
        const CDIBPtr in = Photo(41, 27, bits, 8);
        CPyramidNLMDenoiseParams p = Amounts(0.7f, 0.5f);
        // Asks for the GPU path; the comparison run below leaves this field at its default.
        p.reservedE = 1;
        const CDIBPtr out = Denoise(in, p);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetWidth(), 41);
        EXPECT_EQ(out->GetHeight(), 27);
        EXPECT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
        // The two paths are not expected to agree bit for bit. A difference shows that the GPU
        // path really ran and did not quietly fall back to the CPU result.
        EXPECT_NE(Bytes(out), Bytes(Denoise(in, Amounts(0.7f, 0.5f))));
    }
    SetFilterGpuRunner(nullptr);
}

} // namespace
