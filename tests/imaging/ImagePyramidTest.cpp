/*
 * Checks the image pyramid against slow reference formulas written out here and against its own
 * round trip. Build reduces the image level by level, then turns every level but the smallest into
 * band-pass samples: the level minus its expanded coarser neighbour, centred on a middle offset.
 * Collapse adds the expansions back, starting from the coarsest level. Level 0 lives in the
 * caller's pixels, so Build overwrites the image and Collapse restores it, and tests that compare
 * with the original must copy its samples first. Arguments refused at the start leave existing
 * levels alone, while a build or full collapse that fails on its way empties the pyramid.
 */
#include "imaging/ImagePyramid.h"

#include "imaging/PixelMemory.h"
#include "tests/imaging/NoiseTestSupport.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The weights add up to 20, so the two-dimensional kernel adds up to 400, the divisor for
// reducing. When expanding, only every other tap lands, 1 + 8 + 1 or 5 + 5, which is 10 either way
// and makes the divisor 10 x 10 = 100.
constexpr int kW[5] = {1, 5, 8, 5, 1};

class ImagePyramidTest : public NoiseTest {
protected:
    // A slowly varying plane with a little noise, whose band-pass samples never clamp.
    CDIBPtr SmoothPlane(int width, int height, int bits, std::uint32_t seed) {
        // Collapse can't recover a clamped band-pass value, so the round-trip tests depend on
        // samples that stay clear of the limits. The row term falls from 88 back to 0 at row 45, a
        // jump that planes taller than that would contain. The factor 257 stretches 8-bit values
        // over 16 bits, 255 becoming 65535.
        CDIBPtr p = Plane(width, height, bits, seed, 0, 8);
        const int scale = bits == 16 ? 257 : 1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Put(p, x, y, (60 + x + 2 * y % 90 + Get(p, x, y)) * scale);
        return p;
    }
    static bool Build(CImagePyramid& pyramid, const CDIBPtr& image, int levels,
                      ImageProgressCallback progress = nullptr, void* user = nullptr) {
        // The pyramid receives a header and a pixel address, not the bitmap itself. Progress gets
        // the whole range from 0 to 1.
        return pyramid.Build(image->GetBitmapInfo()->bmiHeader, image->GetBits(), levels, progress,
                             user, 0.0, 1.0);
    }
    // Levels while both sides can still be halved at 2 or more, plus one.
    static int MostLevels(int w, int h) {
        // Halves round up: 3 x 3 goes to 2 x 2 and 1 x 1, which makes three levels, while 2 x 33
        // goes to 1 x 17 and stops at two.
        int n = 1;
        for (; w >= 2 && h >= 2; ++n)
            w = (w + 1) / 2, h = (h + 1) / 2;
        return n;
    }
};

// The 5 x 5 weighted sum with edges repeated, (sum + 200) / 400.
std::vector<int> ReduceReference(const std::vector<int>& s, int w, int h) {
    // An odd side rounds up, so 5 samples reduce to 3 and the last of them is centred on sample 4.
    const int ow = (w + 1) / 2, oh = (h + 1) / 2;
    std::vector<int> out;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            int sum = 0;
            for (int m = -2; m <= 2; ++m)
                for (int n = -2; n <= 2; ++n) {
                    // Taps that fall outside read the edge sample again: at x = 0, taps -2 and -1
                    // both read sample 0. This keeps the weight total at 400 along the edges.
                    const int sx = std::clamp(2 * x + n, 0, w - 1);
                    const int sy = std::clamp(2 * y + m, 0, h - 1);
                    sum += kW[m + 2] * kW[n + 2] * s[std::size_t(sy * w + sx)];
                }
            // Half the divisor is added to round to the nearest value; a uniform plane of v gives
            // (400v + 200) / 400 = v.
            out.push_back((sum + 200) / 400);
        }
    return out;
}

// The terms of the 5-tap kernel that land on coarse samples: tap t of a fine coordinate lands
// when the coordinate plus t is even, on coarse (coordinate + t) / 2, clamped.
std::vector<int> ExpandReference(const std::vector<int>& coarse, int cw, int ch,
                                 const std::vector<int>& fine, int fw, int fh, int mode, int offset,
                                 int top) {
    std::vector<int> out;
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            long long s = 0;
            for (int m = -2; m <= 2; ++m)
                for (int n = -2; n <= 2; ++n) {
                    // The comparison is with 0 because C++ gives -1 as the remainder of a negative
                    // odd number. Coordinate 0 with tap -1 is skipped; with tap -2 it gives coarse
                    // sample -1, clamped to 0.
                    if ((y + m) % 2 != 0 || (x + n) % 2 != 0)
                        continue;
                    const int i = std::clamp((x + n) / 2, 0, cw - 1);
                    const int j = std::clamp((y + m) / 2, 0, ch - 1);
                    s += kW[m + 2] * kW[n + 2] * (coarse[std::size_t(j * cw + i)] - offset);
                }
            // Division cuts towards zero, so negative sums lose up to one step: -2700 gives -2650
            // / 100 = -26, not -27, while 7300 gives 73. The tested code must cut the same way to
            // match.
            const long long e = (s + 50) / 100;
            const long long v = fine[std::size_t(y * fw + x)] + (mode == 1 ? e : -e);
            // top is twice the offset, 254 or 65534, so the offset sits exactly in the middle and
            // the highest code of the depth, 255 or 65535, isn't produced.
            out.push_back(int(std::clamp<long long>(v, 0, top)));
        }
    return out;
}

TEST_F(ImagePyramidTest, ConstructionOverStaleStorageGivesAnEmptyTable) {
    alignas(CImagePyramid) unsigned char storage[sizeof(CImagePyramid)];
    // Old bytes under the object show whether the constructor sets its own fields; in memory that
    // happened to be zero, a forgotten one could go unnoticed.
    std::memset(storage, 0xA5, sizeof storage);
    auto* table = new (storage) CImagePyramid();
    EXPECT_EQ(table->GetLevelCount(), 0);
    EXPECT_FALSE(table->GetLevel(0));
    // An object made by placement new needs an explicit destructor call; its storage is a local
    // array and isn't freed.
    table->~CImagePyramid();
}

TEST_F(ImagePyramidTest, AnEmptyTableHasNoLevelsAndClearsTwice) {
    CImagePyramid table;
    for (int level : {-1, 0, 1, 7})
        EXPECT_FALSE(table.GetLevel(level)) << level;
    table.Clear();
    EXPECT_EQ(table.GetLevelCount(), 0);
    table.Clear();
    EXPECT_EQ(table.GetLevelCount(), 0);
    // SetLevel replaces a level that exists and can't add the first one.
    EXPECT_FALSE(table.SetLevel(0, Make(2, 2, 8)));
}

TEST_F(ImagePyramidTest, ReduceIsTheWeightedSumOnEverySize) {
    for (int bits : {8, 16})
        for (const auto& [w, h] : OddSizes()) {
            const CDIBPtr in =
                Plane(w, h, bits, std::uint32_t(w * 100 + h), 0, bits == 8 ? 255 : 65535);
            const CDIBPtr out = ReducePyramidLevel(in, nullptr, nullptr, 0, 1);
            // A side of 1 can't be halved, so the call must give an empty result.
            if (w < 2 || h < 2) {
                EXPECT_FALSE(out) << w << "x" << h;
                continue;
            }
            ASSERT_TRUE(out) << w << "x" << h;
            EXPECT_EQ(out->GetWidth(), (w + 1) / 2);
            EXPECT_EQ(out->GetHeight(), (h + 1) / 2);
            EXPECT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
            EXPECT_EQ(Samples(out), ReduceReference(Samples(in), w, h))
                << bits << " bits, " << w << "x" << h;
        }
}

TEST_F(ImagePyramidTest, ExpandSubtractsOrAddsTheExpandedCoarseLevelOnEverySize) {
    for (int bits : {8, 16})
        for (int mode : {0, 1})
            for (const auto& [w, h] : OddSizes()) {
                const int top = bits == 8 ? 254 : 65534, offset = bits == 8 ? 127 : 32767;
                const int cw = (w + 1) / 2, ch = (h + 1) / 2;
                // Input may go up to top + 1, one above the highest output, and unrelated planes
                // give large differences, so clamping is exercised too.
                const CDIBPtr fine = Plane(w, h, bits, std::uint32_t(w + 7 * h), 0, top + 1);
                const CDIBPtr coarse = Plane(cw, ch, bits, std::uint32_t(3 * w + h), 0, top + 1);
                // Must be computed before the call, which writes its result into fine.
                const std::vector<int> expected = ExpandReference(
                    Samples(coarse), cw, ch, Samples(fine), w, h, mode, offset, top);
                ASSERT_TRUE(ExpandPyramidLevel(coarse, fine, mode, nullptr, nullptr, 0, 1));
                EXPECT_EQ(Samples(fine), expected)
                    << bits << " bits, mode " << mode << ", " << w << "x" << h;
            }
}

TEST_F(ImagePyramidTest, ExpandRefusesOtherDepthsAndMixedDepths) {
    // The sizes fit each other, 2 being (3 + 1) / 2, so they are no reason for a refusal.
    EXPECT_FALSE(ExpandPyramidLevel(Make(2, 2, 24), Make(3, 3, 24), 0, nullptr, nullptr, 0, 1));
    EXPECT_FALSE(ExpandPyramidLevel(Plane(2, 2, 8, 1, 0, 9), Plane(3, 3, 16, 1, 0, 9), 0, nullptr,
                                    nullptr, 0, 1));
    EXPECT_FALSE(ReducePyramidLevel(Make(4, 4, 24), nullptr, nullptr, 0, 1));
}

TEST_F(ImagePyramidTest, BuildAndCollapseRoundTripOverTheCallersPixels) {
    for (int bits : {8, 16})
        for (const auto& [w, h] : {std::pair{67, 41}, std::pair{9, 9}, std::pair{2, 33}}) {
            const CDIBPtr image = SmoothPlane(w, h, bits, 5);
            const std::vector<int> before = Samples(image);
            const int levels = MostLevels(w, h);
            CImagePyramid pyramid;
            ASSERT_TRUE(Build(pyramid, image, levels)) << w << "x" << h;
            ASSERT_EQ(pyramid.GetLevelCount(), levels);
            EXPECT_EQ(pyramid.GetLevel(0)->GetBits(), image->GetBits());
            EXPECT_NE(Samples(image), before) << "level 0 holds band-pass samples";
            int lw = w, lh = h;
            for (int k = 0; k < levels; ++k, lw = (lw + 1) / 2, lh = (lh + 1) / 2) {
                EXPECT_EQ(pyramid.GetLevel(k)->GetWidth(), lw);
                EXPECT_EQ(pyramid.GetLevel(k)->GetHeight(), lh);
            }
            // Each step adds back the very expansion that was subtracted, with the same rounding,
            // so the round trip is exact as long as no sample was clamped. One level is left
            // afterwards: the caller's image.
            const CDIBPtr result = pyramid.Collapse(nullptr, nullptr, 0, 1);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->GetBits(), image->GetBits());
            EXPECT_EQ(pyramid.GetLevelCount(), 1);
            EXPECT_EQ(Samples(image), before) << bits << " bits, " << w << "x" << h;
        }
}

TEST_F(ImagePyramidTest, OneLevelMoreThanTheImageCanBeHalvedFailsAndEmpties) {
    const CDIBPtr image = SmoothPlane(3, 3, 8, 1);
    CImagePyramid pyramid;
    ASSERT_TRUE(Build(pyramid, image, 3));
    EXPECT_EQ(pyramid.GetLevel(1)->GetWidth(), 2);
    EXPECT_EQ(pyramid.GetLevel(2)->GetWidth(), 1);
    // A fourth level would have to halve 1 x 1. The three levels of the earlier build aren't kept
    // either.
    EXPECT_FALSE(Build(pyramid, image, 4));
    EXPECT_EQ(pyramid.GetLevelCount(), 0);
}

TEST_F(ImagePyramidTest, UniformPlanesKeepTheirOffsetsAndComeBack) {
    // v, top level, band-pass samples, collapsed
    const int cases[][4] = {{255, 255, 127, 254}, {200, 200, 127, 200}, {127, 127, 127, 127},
                            {126, 126, 126, 126}, {100, 100, 126, 100}, {0, 0, 126, 0}};
    for (const auto& c : cases) {
        // For 100, the coarse sample less the offset is -27 and expands to -26, so the band is 100
        // + 26 = 126 and collapsing gives 126 - 26 = 100. For 255, the expansion is 128 and the
        // band 127; their sum is clamped to 254, so this value alone doesn't come back.
        const CDIBPtr image = Plane(9, 7, 8, 1, c[0], c[0]);
        CImagePyramid pyramid;
        ASSERT_TRUE(Build(pyramid, image, 3));
        // The lengths are pixel counts: 9 x 7 = 63, then 5 x 4 = 20 and 3 x 2 = 6.
        EXPECT_EQ(Samples(pyramid.GetLevel(2)), std::vector<int>(6, c[1])) << c[0];
        EXPECT_EQ(Samples(pyramid.GetLevel(1)), std::vector<int>(20, c[2])) << c[0];
        EXPECT_EQ(Samples(pyramid.GetLevel(0)), std::vector<int>(63, c[2])) << c[0];
        ASSERT_TRUE(pyramid.Collapse(nullptr, nullptr, 0, 1));
        EXPECT_EQ(Samples(image), std::vector<int>(63, c[3])) << c[0];
    }
}

TEST_F(ImagePyramidTest, ARefusedBuildLeavesThePyramidAsItWas) {
    const CDIBPtr image = SmoothPlane(16, 16, 8, 2);
    CImagePyramid pyramid;
    ASSERT_TRUE(Build(pyramid, image, 3));
    const CDIBPtr colour = Make(16, 16, 24);
    // A wrong pixel format or a level count of 0 is turned down before anything changes. Asking
    // for too many levels, as in the test with four, empties the table instead.
    EXPECT_FALSE(Build(pyramid, colour, 3));
    EXPECT_FALSE(Build(pyramid, image, 0));
    EXPECT_EQ(pyramid.GetLevelCount(), 3);
    EXPECT_FALSE(pyramid.GetLevel(-1));
    EXPECT_FALSE(pyramid.GetLevel(3));
    EXPECT_FALSE(pyramid.SetLevel(3, image));
    EXPECT_FALSE(pyramid.SetLevel(-1, image));
}

TEST_F(ImagePyramidTest, MemoryTheFactoryDoesNotKnowIsRefused) {
    // 64 bytes are what 8 x 8 pixels of 8 bits need, so the block isn't too small for the header.
    PixelMemoryPtr pixels(AllocatePixelMemory(64));
    BITMAPINFOHEADER header{};
    header.biWidth = 8;
    header.biHeight = 8;
    header.biBitCount = 8;
    CImagePyramid pyramid;
    EXPECT_FALSE(pyramid.Build(header, pixels.get(), 2, nullptr, nullptr, 0, 1));
    EXPECT_EQ(pyramid.GetLevelCount(), 0);
}

TEST_F(ImagePyramidTest, OneLevelCollapsesToTheUnchangedImage) {
    const CDIBPtr image = SmoothPlane(5, 4, 16, 3);
    const std::vector<int> before = Samples(image);
    CImagePyramid pyramid;
    ASSERT_TRUE(Build(pyramid, image, 1));
    // A single step needs a coarser level to add and fails without one, whereas Collapse treats
    // one level as already finished and succeeds.
    EXPECT_FALSE(pyramid.CollapseStep(nullptr, nullptr, 0, 1));
    const CDIBPtr result = pyramid.Collapse(nullptr, nullptr, 0, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetBits(), image->GetBits());
    EXPECT_EQ(Samples(image), before);
}

TEST_F(ImagePyramidTest, SetLevelReplacesTheLevelThatCollapses) {
    const CDIBPtr image = SmoothPlane(8, 8, 8, 4);
    CImagePyramid pyramid;
    ASSERT_TRUE(Build(pyramid, image, 2));
    // Has the 4 x 4 size of level 1 and holds the 8-bit offset 127 throughout.
    const CDIBPtr flat = Plane(4, 4, 8, 1, 127, 127);
    ASSERT_TRUE(pyramid.SetLevel(1, flat));
    EXPECT_TRUE(pyramid.GetLevel(1).IsSame(flat));
    // Level 0 and image share their pixels, so this copy is what image must still equal after the
    // step.
    const std::vector<int> band = Samples(pyramid.GetLevel(0));
    // A coarse level of plain offsets adds nothing.
    ASSERT_TRUE(pyramid.CollapseStep(nullptr, nullptr, 0, 1));
    EXPECT_EQ(Samples(image), band);
}

struct Canceller {
    int calls = 0;
    int stopAt = -1; // the call that answers 0; -1 never
    std::vector<UINT> percents;
    static int Callback(void* user, UINT done, UINT total) {
        auto* c = static_cast<Canceller*>(user);
        EXPECT_EQ(total, 100u);
        c->percents.push_back(done);
        // The count is compared before it goes up, so stopAt counts from 0, and the refused call
        // is counted and recorded as well.
        return c->calls++ == c->stopAt ? 0 : 1;
    }
};

TEST_F(ImagePyramidTest, ProgressRisesToTheEndAndAStopAtAnyCallFailsAndEmpties) {
    const ThreadLimit serial(1); // so that the calling thread reports every row
    const CDIBPtr image = SmoothPlane(40, 24, 8, 6);
    Canceller build, collapse;
    {
        CImagePyramid pyramid;
        ASSERT_TRUE(Build(pyramid, image, 4, &Canceller::Callback, &build));
        ASSERT_TRUE(pyramid.Collapse(&Canceller::Callback, &collapse, 0, 1));
    }
    for (const Canceller* c : {&build, &collapse}) {
        ASSERT_GT(c->calls, 10);
        EXPECT_TRUE(std::is_sorted(c->percents.begin(), c->percents.end()));
        EXPECT_EQ(c->percents.back(), 100u);
    }
    // The first half of a build's range covers the reductions: 40 x 24 reduces to 12 + 6 + 3
    // rows, then 24 + 12 + 6 rows become band-pass.
    EXPECT_EQ(build.percents[20], 50u);
    // Stops are numbered through both phases: those below build.calls hit the build, the rest the
    // collapse. If a build ignored its stop, the count would already be past stopAt, the collapse
    // would run to its end, and the check there would fail.
    for (int stop = 0; stop < build.calls + collapse.calls; ++stop) {
        // Each round needs fresh pixels, because a build writes into the ones it is given. image
        // itself was restored by the collapse above.
        const CDIBPtr copy = factory->Duplicate(image);
        Canceller c;
        c.stopAt = stop;
        CImagePyramid pyramid;
        if (!Build(pyramid, copy, 4, &Canceller::Callback, &c)) {
            EXPECT_LT(stop, build.calls);
            EXPECT_EQ(pyramid.GetLevelCount(), 0) << stop;
            continue;
        }
        c.calls = build.calls;
        EXPECT_FALSE(pyramid.Collapse(&Canceller::Callback, &c, 0, 1)) << stop;
        EXPECT_EQ(pyramid.GetLevelCount(), 0) << stop;
    }
}

TEST_F(ImagePyramidTest, AStoppedCollapseStepKeepsTheLevels) {
    const CDIBPtr image = SmoothPlane(16, 16, 8, 7);
    CImagePyramid pyramid;
    ASSERT_TRUE(Build(pyramid, image, 3));
    Canceller c;
    // Refuses the very first call. A stopped single step keeps all three levels, unlike a stopped
    // Collapse, which empties the pyramid.
    c.stopAt = 0;
    EXPECT_FALSE(pyramid.CollapseStep(&Canceller::Callback, &c, 0, 1));
    EXPECT_EQ(pyramid.GetLevelCount(), 3);
}

TEST_F(ImagePyramidTest, LevelsAreTheSameOnOneAndOnFourThreads) {
    for (int bits : {8, 16}) {
        const CDIBPtr a = Plane(67, 61, bits, 9, 0, bits == 8 ? 254 : 65534);
        // Each build overwrites its own image, so the two runs need separate bitmaps with equal
        // samples.
        const CDIBPtr b = factory->Duplicate(a);
        CImagePyramid one, four;
        {
            ThreadLimit limit(1);
            ASSERT_TRUE(Build(one, a, 5));
        }
        {
            // A limit lasts for its own block, so the first one has ended before this one starts.
            ThreadLimit limit(4);
            ASSERT_TRUE(Build(four, b, 5));
        }
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(Samples(one.GetLevel(k)), Samples(four.GetLevel(k))) << bits << " " << k;
    }
}

} // namespace
