/*
 * Tests a noise filter that works on the levels of an image pyramid, from its single steps up to
 * whole images. The median and the range-weighted smoothing are compared sample by sample with
 * slow reference versions written here, and the coring step with its formula. Further tests check
 * how the settings are planned for a reduced resolution, and when a plane or image comes back as
 * the same object, as a new one or empty. The last ones cover stopping through the progress
 * callback and equal results on one and four threads.
 */
#include "imaging/PyramidNoiseRemoval.h"

#include "imaging/HybridMedian.h"
#include "tests/imaging/NoiseTestSupport.h"

#include <cmath>
#include <numbers>

namespace {

class PyramidNoiseRemovalTest : public NoiseTest {
protected:
    // The returned pointers lead into the plane's own memory, so the plane must outlive the list.
    static std::vector<const BYTE*> Rows8(const CDIBPtr& p) {
        std::vector<const BYTE*> rows;
        for (int y = 0; y < p->GetHeight(); ++y)
            rows.push_back(p->GetRow(y));
        return rows;
    }
    static std::vector<const WORD*> Rows16(const CDIBPtr& p) {
        std::vector<const WORD*> rows;
        for (int y = 0; y < p->GetHeight(); ++y)
            rows.push_back(reinterpret_cast<const WORD*>(p->GetRow(y)));
        return rows;
    }
    // Gives a target with the size and depth of the source, for the functions that read one buffer
    // and write another.
    CDIBPtr Blank(const CDIBPtr& like) {
        return factory->GetDIB(like->GetWidth(), like->GetHeight(), like->GetBitCount(), 0, nullptr,
                               nullptr, like->GetBitCount() == 16 ? TRUE : FALSE, 0);
    }
};

// The 5 x 5 hybrid median by sorting, coordinates clamped.
int Hybrid5x5Reference(const CDIBPtr& p, int x, int y) {
    const int w = p->GetWidth(), h = p->GetHeight();
    const auto at = [&](int dx, int dy) {
        return NoiseTest::Get(p, std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
    };
    // Five samples through the centre in direction (dx, dy). Near a border the clamped coordinates
    // repeat the edge sample, so the list still holds five values.
    const auto line = [&](int dx, int dy) {
        std::vector<int> v;
        for (int t = -2; t <= 2; ++t)
            v.push_back(at(t * dx, t * dy));
        return SortedMedian(v);
    };
    const int v = at(0, 0);
    return SortedMedian(
        {v, SortedMedian({v, line(0, 1), line(1, 1)}), SortedMedian({v, line(1, 0), line(-1, 1)})});
}

// The weighted mean of the text with sums in 64 bits, weights from the stated formulas.
std::vector<int> SmoothReference(const CDIBPtr& p, double blend, double a, double b, int r,
                                 int centreFlag) {
    const int w = p->GetWidth(), h = p->GetHeight();
    const int range = p->GetBitCount() == 16 ? 65535 : 255;
    // The blend as 16.16 fixed point, rounded: 0.4 becomes 26214 and 1 becomes 65536.
    const long long d = (long long)(blend * 65536 + 0.5);
    // Weights are scaled by 4096 and cut to integers, so a large difference can end at weight 0.
    // The difference is divided by the full range first, which makes a and b independent of the
    // bit depth. With b at or below 0 only the difference counts; otherwise distance from the
    // centre lowers the weight too.
    const auto weight = [&](int i, int j, int delta) -> long long {
        const double u = double(delta) / range;
        if (b <= 0)
            return (long long)(4096 * 0.5 * a /
                               (std::numbers::pi * u * u + std::numbers::pi / 4 * a * a));
        // The lower bounds keep the divisions below defined when a or b is tiny.
        const double bs = std::max(a * 0.5, 1e-6), ss = std::max(2 * b, 1e-6);
        // The centre is set to 0 explicitly because radius 0 would otherwise compute 0 / 0.
        const double spatial = i == 0 && j == 0 ? 0 : (i * i + j * j) / (2 * ss * ss * r * r);
        return (long long)(4096 * std::pow(std::numbers::e, -spatial - u * u / (bs * bs)));
    };
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = NoiseTest::Get(p, x, y);
            unsigned long long sw = 0, swv = 0;
            for (int i = -r; i <= r; ++i)
                for (int j = -r; j <= r; ++j) {
                    // The window is a disc: at radius 2 the offset (1, 1) is in, but (1, 2) is out
                    // at about 2.24. The centre follows its own flag instead of the distance.
                    const bool in =
                        i == 0 && j == 0 ? centreFlag != 0 : std::sqrt(double(i * i + j * j)) <= r;
                    // Neighbours outside the plane are left out, not clamped as in the median, so
                    // a border sample is averaged over fewer values.
                    if (!in || y + i < 0 || y + i >= h || x + j < 0 || x + j >= w)
                        continue;
                    const int s = NoiseTest::Get(p, x + j, y + i);
                    const long long wt = weight(std::abs(i), std::abs(j), c - s);
                    sw += wt;
                    swv += wt * s;
                }
            // Without weight the sample is kept. That happens at radius 0 with the centre flag
            // off, where no sample is summed. Adding half of the divisor rounds the mean to
            // nearest.
            const long long v = sw == 0 ? c : (long long)((swv + sw / 2) / sw);
            out.push_back(d == 65536 ? int(v) : int(((65536 - d) * c + d * v + 32768) >> 16));
        }
    return out;
}

TEST_F(PyramidNoiseRemovalTest, KindSlots) {
    ExpectSlots(KindSlots{37, 8159, 0, 0, 0, 0, {40}});
}

TEST_F(PyramidNoiseRemovalTest, HybridMedian5x5MatchesTheSortedLines) {
    for (int bits : {8, 16})
        for (const auto& [w, h] : OddSizes()) {
            const CDIBPtr p =
                Plane(w, h, bits, std::uint32_t(w * 3 + h), 0, bits == 8 ? 255 : 65535);
            // Both pointer lists are built at either depth, but only the one that matches the
            // depth is read through.
            const auto rows8 = Rows8(p);
            const auto rows16 = Rows16(p);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int got = bits == 8 ? HybridMedian5x5(rows8.data(), x, y, w, h)
                                              : HybridMedian5x5(rows16.data(), x, y, w, h);
                    ASSERT_EQ(got, Hybrid5x5Reference(p, x, y))
                        << bits << " bits " << w << "x" << h << " at " << x << "," << y;
                }
        }
}

// Covers the unchanged source at 0, the pure median at 1, and 1.5, which goes beyond the median
// because the source then gets the negative factor 65536 - 98304.
TEST_F(PyramidNoiseRemovalTest, HybridMedianBlendMixesInSixteenSixteenFixedPoint) {
    for (int bits : {8, 16})
        for (double weight : {0.0, 0.35, 1.0, 1.5})
            for (const auto& [w, h] : OddSizes()) {
                const CDIBPtr src = Plane(w, h, bits, 4, 0, bits == 8 ? 255 : 65535);
                const CDIBPtr dst = Blank(src);
                const bool done =
                    bits == 8
                        ? HybridMedianBlend(w, h, src->GetBits(), dst->GetBits(), weight, nullptr,
                                            nullptr, 0, 1)
                        : HybridMedianBlend(w, h, reinterpret_cast<const WORD*>(src->GetBits()),
                                            reinterpret_cast<WORD*>(dst->GetBits()), weight,
                                            nullptr, nullptr, 0, 1);
                ASSERT_TRUE(done);
                const long long d = (long long)(weight * 65536 + 0.5);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const long long v = Get(src, x, y), m = Hybrid5x5Reference(src, x, y);
                        const long long expected = (32768 + d * m + (65536 - d) * v) >> 16;
                        // A weight of 1.5 can leave the sample range, and the result then wraps
                        // instead of clamping. For 8 bits, a source of 0 with a median of 200
                        // gives 300, stored as 300 & 0xFF = 44.
                        ASSERT_EQ(Get(dst, x, y), bits == 8 ? expected & 0xFF : expected & 0xFFFF)
                            << bits << " bits, weight " << weight << ", " << w << "x" << h;
                    }
            }
}

TEST_F(PyramidNoiseRemovalTest, HybridMedianBlendStopsWhenAsked) {
    const CDIBPtr src = Plane(8, 40, 8, 4, 0, 255);
    const CDIBPtr dst = Blank(src);
    StopCounter c;
    // The counter reaches the callback through the user pointer. Once it asks for a stop, the
    // blend must answer false.
    c.stopAt = 3;
    EXPECT_FALSE(HybridMedianBlend(8, 40, src->GetBits(), dst->GetBits(), 0.5,
                                   &StopCounter::Callback, &c, 0, 1));
}

TEST_F(PyramidNoiseRemovalTest, GainsAndResolutionShiftsMoveAndScaleTheSlots) {
    CPyramidNoiseRemovalParams p;
    // Each level gets values in proportion to its number, so a planned value shows which level it
    // came from.
    for (int k = 0; k < 4; ++k) {
        const double n = k + 1;
        p.lumaLevels[std::size_t(k)] = {0.1 * n, n, 0.05 * n, 7, 0.01 * n, k + 1, k + 1};
        p.chromaLevels[std::size_t(k)] = {0.1 * n, n, 0.05 * n, 7, 0.01 * n, k + 1, k + 1};
    }
    p.lumaMix = 2;
    p.lumaStrength = 3;
    p.chromaStrength = 0.5;
    // Traced for resolution 0.5, slot 0: the second level has threshold 2, luma strength 3 makes
    // it 6, and the factor 4 x 0.5 = 2 gives 12. Its median blend 0.1 becomes 0.2 with the mix and
    // then 0.4. Chroma passes of 3 and 4 come out as 2 and 3, while luma keeps its 4.
    struct Row {
        double resolution;
        int slot;
        double lumaCoring, lumaMedian, lumaSigma, chromaCoring;
        int chromaPasses;
    };
    for (const Row& r :
         {Row{1.0, 0, 3, 0.1, 0.03, 0.5, 1}, Row{1.0, 3, 12, 0.4, 0.12, 2, 3},
          Row{0.8, 1, 4.8, 0.16, 0.048, 0.8, 2}, Row{0.75, 0, 2.25, 0.075, 0.0225, 0.375, 1},
          Row{0.5, 0, 12, 0.4, 0.12, 2, 2}, Row{0.5, 2, 24, 0.8, 0.24, 4, 3},
          Row{0.5, 3, 0, 0, 0, 0, 0}, Row{0.375, 0, 9, 0.3, 0.09, 1.5, 2},
          Row{0.25, 0, 18, 0.6, 0.18, 3, 2}, Row{0.25, 1, 24, 0.8, 0.24, 4, 3},
          Row{0.25, 2, 0, 0, 0, 0, 0}, Row{0.125, 0, 9, 0.3, 0.09, 1.5, 2}}) {
        p.resolution = r.resolution;
        const CNoiseLevelPlan plan = PlanNoiseLevels(p);
        ASSERT_FALSE(plan.skip);
        const CNoiseLevelParams& l = plan.luma[std::size_t(r.slot)];
        const CNoiseLevelParams& c = plan.chroma[std::size_t(r.slot)];
        const std::string at = std::to_string(r.resolution) + " slot " + std::to_string(r.slot);
        EXPECT_NEAR(l.coringThreshold, r.lumaCoring, 1e-9) << at;
        EXPECT_NEAR(l.medianBlend, r.lumaMedian, 1e-9) << at;
        EXPECT_NEAR(l.rangeSigma, r.lumaSigma, 1e-9) << at;
        EXPECT_NEAR(c.coringThreshold, r.chromaCoring, 1e-9) << at;
        EXPECT_EQ(c.passes, r.chromaPasses) << at;
        // The input describes four levels, so the fifth slot of the plan stays at its defaults.
        EXPECT_EQ(plan.luma[4], CNoiseLevelParams{}) << at;
    }
    p.resolution = 1;
    const CNoiseLevelPlan plain = PlanNoiseLevels(p);
    EXPECT_NEAR(plain.luma[0].blend, 0.2, 1e-12);   // luma blend x mix
    EXPECT_NEAR(plain.chroma[0].blend, 0.1, 1e-12); // chroma blend unscaled
    EXPECT_NEAR(plain.chroma[0].medianBlend, 0.05, 1e-12);
    EXPECT_EQ(plain.luma[3].passes, 4);
    p.lumaMix = 30; // 1.5 and then 3: each product held at 1
    p.resolution = 0.5;
    EXPECT_EQ(PlanNoiseLevels(p).luma[0].medianBlend, 1.0);
    // 0.125 is still planned above; 0.1 lies below it, and the whole plan is skipped.
    p.resolution = 0.1;
    EXPECT_TRUE(PlanNoiseLevels(p).skip);
}

// Samples are coefficients stored around a midpoint of 127 or 32767. A distance e below the
// threshold t shrinks to e * e / t, rounded; at or above t it is untouched. Sample 132 with t = 10
// has e = 5, so (25 + 5) / 10 = 3 and the result is 130.
TEST_F(PyramidNoiseRemovalTest, CoringShrinksSmallCoefficientsSoftly) {
    // depth, threshold, blend, sample, result
    struct Case {
        int bits;
        double t, s;
        int sample, expected;
    };
    // The threshold is rounded first: 9.6 acts as 10, so e = 9 becomes (81 + 5) / 10 = 8. In 16
    // bits it is multiplied by 256, so 10 means 2560, and a distance of 2559 still shrinks while
    // 2560 does not.
    for (const Case& c :
         {Case{8, 10, 1, 132, 130}, Case{8, 10, 1, 140, 140}, Case{8, 10, 1, 122, 124},
          Case{8, 10, 1, 127, 127}, Case{8, 10, 0.5, 132, 131}, Case{8, 10, 0, 132, 132},
          Case{8, 0, 1, 130, 130}, Case{8, 9.6, 1, 136, 135},
          Case{16, 10, 1, 32767 + 1000, 32767 + 391}, Case{16, 10, 1, 32767 - 2559, 32767 - 2558},
          Case{16, 10, 1, 32767 + 2560, 32767 + 2560}}) {
        // Equal lower and upper bounds fill the plane with one value.
        const CDIBPtr level = Plane(3, 2, c.bits, 1, c.sample, c.sample);
        CoreBandPassLevel(level, c.t, c.s);
        EXPECT_EQ(Samples(level), std::vector<int>(6, c.expected))
            << c.bits << " bits, t " << c.t << ", s " << c.s << ", sample " << c.sample;
    }
}

TEST_F(PyramidNoiseRemovalTest, CoringOfWholeLevelsFollowsTheFormula) {
    // 300 x 230: more 16-bit samples than there are sample values.
    for (int bits : {8, 16})
        for (const auto& [width, height] : {std::pair{45, 33}, std::pair{300, 230}}) {
            const int d = bits == 8 ? 127 : 32767;
            const CDIBPtr level = Plane(width, height, bits, 2, d - (bits == 8 ? 40 : 9000),
                                        d + (bits == 8 ? 40 : 9000));
            const std::vector<int> before = Samples(level);
            CoreBandPassLevel(level, 17.3, 0.7);
            // 17.3 rounds to 17, or 4352 in 16 bits. The sample spreads of 40 and 9000 lie beyond
            // that, so both the shrunk and the untouched branch are met.
            const long long t = 17 * (bits == 8 ? 1 : 256);
            const std::vector<int> after = Samples(level);
            for (std::size_t i = 0; i < before.size(); ++i) {
                const long long b = before[i], e = b - d;
                long long expected = b;
                if (std::llabs(e) < t) {
                    // The rounding works on the squared distance and the sign is applied
                    // afterwards, so values above and below the midpoint shrink alike.
                    const long long q = e >= 0 ? d + (e * e + t / 2) / t : d - (e * e + t / 2) / t;
                    // The blended value is cut to an integer, not rounded, and the comparison is
                    // exact.
                    expected = (long long)((1 - 0.7) * double(b) + 0.7 * double(q));
                }
                ASSERT_EQ(after[i], expected) << bits << " bits, sample " << b;
            }
        }
}

// Rows narrow and wider than the pieces the sums are made in, the window reaching across.
TEST_F(PyramidNoiseRemovalTest, RangeSmoothingIsTheDirectSixtyFourBitMean) {
    // The cases switch between both weight formulas, full and partial blends, and the centre flag.
    // Radius 0 without the centre leaves an empty sum, and a = 0.0005 makes the centre weight very
    // large and the weight of a full-range difference 0.
    struct Case {
        double blend, a, b;
        int radius, centre;
    };
    // 1026: the last piece starts within the window's reach of the row's end.
    const struct { int w, h; } sizes[] = {{19, 13}, {1030, 4}, {1026, 4}};
    for (const auto [w, h] : sizes)
        for (int bits : {8, 16})
            for (const Case& c :
                 {Case{1, 0.1, 0, 2, 1}, Case{0.4, 0.3, 0, 3, 0}, Case{1, 0.02, 0, 1, 1},
                  Case{0.75, 0.2, 0.5, 2, 1}, Case{1, 0.1, 0, 0, 0}, Case{1, 0.0005, 0, 2, 1},
                  Case{1, 0.05, 0, 0, 1}}) {
                const CDIBPtr src = Plane(w, h, bits, 8, 0, bits == 8 ? 255 : 65535);
                const CDIBPtr dst = Blank(src);
                const bool done =
                    bits == 8
                        ? RangeWeightedSmooth(w, h, src->GetBits(), dst->GetBits(), c.blend, c.a,
                                              c.b, c.radius, c.centre, nullptr, nullptr, 0, 1)
                        : RangeWeightedSmooth(w, h, reinterpret_cast<const WORD*>(src->GetBits()),
                                              reinterpret_cast<WORD*>(dst->GetBits()), c.blend, c.a,
                                              c.b, c.radius, c.centre, nullptr, nullptr, 0, 1);
                ASSERT_TRUE(done);
                EXPECT_EQ(Samples(dst), SmoothReference(src, c.blend, c.a, c.b, c.radius, c.centre))
                    << w << " wide, " << bits << " bits, a " << c.a << ", b " << c.b << ", r "
                    << c.radius;
            }
}

TEST_F(PyramidNoiseRemovalTest, BrightSixteenBitPlanesDoNotOverflowTheSums) {
    // w(0) is about 52,000 at a = 0.05: two samples of 65535 already pass 2^32.
    const CDIBPtr src = Plane(9, 9, 16, 1, 65535, 65535);
    // One darker sample gives its neighbours unequal weights, so the test does not rest on a
    // constant plane alone.
    Put(src, 4, 4, 65000);
    const CDIBPtr dst = Blank(src);
    ASSERT_TRUE(RangeWeightedSmooth(9, 9, reinterpret_cast<const WORD*>(src->GetBits()),
                                    reinterpret_cast<WORD*>(dst->GetBits()), 1, 0.05, 0, 2, 1,
                                    nullptr, nullptr, 0, 1));
    // The window of radius 2 at the corner does not reach the darker sample at (4, 4), so the mean
    // of equal values must be exactly 65535. A wrapped sum would miss it.
    EXPECT_EQ(Get(dst, 0, 0), 65535);
    EXPECT_EQ(Samples(dst), SmoothReference(src, 1, 0.05, 0, 2, 1));
}

TEST_F(PyramidNoiseRemovalTest, TheSameSigmaSmoothsEightAndSixteenBitPlanesAlike) {
    const CDIBPtr p8 = Plane(24, 24, 8, 3, 90, 160);
    const CDIBPtr p16 = Plane(24, 24, 16, 3, 0, 0);
    // 257 is 65535 / 255, so each difference is the same fraction of the full range at both depths
    // and receives the same weight.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            Put(p16, x, y, Get(p8, x, y) * 257);
    const CDIBPtr o8 = Blank(p8), o16 = Blank(p16);
    ASSERT_TRUE(RangeWeightedSmooth(24, 24, p8->GetBits(), o8->GetBits(), 1, 0.15, 0, 2, 1, nullptr,
                                    nullptr, 0, 1));
    ASSERT_TRUE(RangeWeightedSmooth(24, 24, reinterpret_cast<const WORD*>(p16->GetBits()),
                                    reinterpret_cast<WORD*>(o16->GetBits()), 1, 0.15, 0, 2, 1,
                                    nullptr, nullptr, 0, 1));
    int changed = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // Each depth rounds to its own steps, so one 8-bit level of difference is allowed.
            EXPECT_NEAR(Get(o16, x, y) / 257.0, Get(o8, x, y), 1.0) << x << "," << y;
            changed += Get(o8, x, y) != Get(p8, x, y);
        }
    // Without this count, two outputs that merely copied their inputs would pass as well.
    EXPECT_GT(changed, 24 * 24 / 2);
}

// A new table holds zeros until it is filled. The Cauchy form depends on the size of the
// difference only: for 51, u = 51 / 255 = 0.2 and the weight is 204.8 / 0.1335, cut to 1533. The
// Gaussian form adds the offsets: (1, 2) at radius 2 gives the exponent 5 / 8.
TEST_F(PyramidNoiseRemovalTest, WeightTablesFollowTheirFormulas) {
    CRangeWeightTable t(255);
    EXPECT_EQ(t.Weight(0), 0);
    t.FillCauchy(0.1);
    EXPECT_EQ(t.Mode(), 0);
    EXPECT_EQ(t.Weight(0), int(4096 * 0.5 * 0.1 / (std::numbers::pi / 4 * 0.01)));
    EXPECT_EQ(t.Weight(-255), t.Weight(255));
    EXPECT_EQ(t.Weight(51), int(2048 * 0.1 / (std::numbers::pi * 0.04 + std::numbers::pi / 400)));
    t.FillGaussian(std::numbers::e, 0.5, 1.0, 2);
    EXPECT_EQ(t.Mode(), 1);
    EXPECT_EQ(t.Weight(0, 0, 0), 4096);
    EXPECT_EQ(t.Weight(1, 2, 0), int(4096 * std::exp(-5.0 / 8)));
    EXPECT_EQ(t.Weight(2, 0, 255), int(4096 * std::exp(-0.5 - 4.0)));
}

// Unsupported input and refused input are told apart: a low resolution or 32-bit image returns the
// same object, whereas an empty image or parameters of another filter give an empty result.
TEST_F(PyramidNoiseRemovalTest, ABelowEighthResolutionOrAnotherDepthReturnsTheInputItself) {
    const CDIBPtr in = Noise(16, 16, 24, 1);
    CPyramidNoiseRemovalParams p;
    // Gives the first level real work, so the low resolution is what makes the filter return its
    // input.
    p.lumaLevels[0].coringThreshold = 5;
    p.resolution = 0.1;
    CPyramidNoiseRemoval filter;
    EXPECT_TRUE(filter.Apply(in, p).IsSame(in));
    p.resolution = 1;
    const CDIBPtr colour32 = Noise(16, 16, 32, 1);
    EXPECT_TRUE(filter.Apply(colour32, p).IsSame(colour32));
    EXPECT_FALSE(filter.Apply(CDIBPtr(), p));
    CGaussianBlurParams other;
    EXPECT_FALSE(filter.Apply(in, other));
}

TEST_F(PyramidNoiseRemovalTest, NoLevelWorkGivesThePlaneItselfUntouched) {
    const CDIBPtr plane = Plane(20, 20, 8, 5, 0, 255);
    const std::vector<int> before = Samples(plane);
    CNoiseLevelParams levels[4] = {};
    levels[2].radius = 3; // no threshold, median or blend: still no work
    levels[2].passes = 2;
    // The final 0 asks for a copy, yet without work the caller still gets its own plane back. A
    // caller must not assume that the result is a separate object.
    const CDIBPtr out = DenoisePlanePyramid(plane, levels, 4, nullptr, nullptr, 0, 1, 0);
    EXPECT_TRUE(out.IsSame(plane));
    EXPECT_EQ(Samples(plane), before);
}

TEST_F(PyramidNoiseRemovalTest, FiveLevelsNeedNineSamplesEachWay) {
    CPyramidNoiseRemovalParams p;
    p.lumaLevels[1].coringThreshold = 4;
    p.lumaLevels[1].blend = 1;
    CPyramidNoiseRemoval filter;
    // Either side being 8 is enough to fail, and the result is then empty rather than the input.
    // The check holds for a grey plane and for a 24-bit image.
    for (const auto& [w, h, ok] :
         {std::tuple{8, 20, false}, std::tuple{20, 8, false}, std::tuple{9, 9, true}}) {
        EXPECT_EQ(bool(filter.Apply(Plane(w, h, 8, 1, 0, 255), p)), ok) << w << "x" << h;
        EXPECT_EQ(bool(filter.Apply(Noise(w, h, 24, 1), p)), ok) << w << "x" << h;
    }
}

TEST_F(PyramidNoiseRemovalTest, ACopyKeepsTheCallersPlaneAndInPlaceWritesIt) {
    CNoiseLevelParams levels[4] = {};
    levels[0] = {1, 6, 0.5, 0, 0.2, 2, 1};
    levels[1] = {1, 6, 0.5, 0, 0.2, 1, 2};
    const CDIBPtr plane = Plane(33, 29, 16, 6, 20000, 40000);
    const std::vector<int> before = Samples(plane);
    const CDIBPtr copy = DenoisePlanePyramid(plane, levels, 4, nullptr, nullptr, 0, 1, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Samples(plane), before);
    EXPECT_NE(Samples(copy), before);
    // The in-place call has to come last, because it may overwrite the plane that the copying call
    // reads.
    const CDIBPtr inPlace = DenoisePlanePyramid(plane, levels, 4, nullptr, nullptr, 0, 1, 1);
    ASSERT_TRUE(inPlace);
    EXPECT_EQ(Samples(inPlace), Samples(copy));
}

TEST_F(PyramidNoiseRemovalTest, ALevelWithoutPassesIsCoredButNotSmoothed) {
    const CDIBPtr plane = Plane(40, 40, 8, 7, 60, 190);
    CNoiseLevelParams cored[4] = {}, coredWithSettings[4] = {}, smoothed[4] = {};
    // The last value is the number of passes. The second set differs from the first only in median
    // blend, range sigma and radius, which must have no effect while the passes are 0.
    cored[1] = {1, 8, 0, 0, 0, 0, 0};
    coredWithSettings[1] = {1, 8, 0.6, 0, 0.3, 2, 0};
    smoothed[1] = {1, 8, 0.6, 0, 0.3, 2, 1};
    const auto run = [&](const CNoiseLevelParams* l) {
        return Samples(DenoisePlanePyramid(plane, l, 4, nullptr, nullptr, 0, 1, 0));
    };
    EXPECT_EQ(run(coredWithSettings), run(cored));
    // These two checks show that smoothing and coring each change this plane, so the equality
    // above is not met by idle steps.
    EXPECT_NE(run(smoothed), run(cored));
    EXPECT_NE(run(cored), Samples(plane));
}

TEST_F(PyramidNoiseRemovalTest, NoiseOnAFlatCardIsMostlyRemoved) {
    const CDIBPtr in = Noise(64, 48, 24, 12, 108, 148);
    CPyramidNoiseRemovalParams p;
    for (int k = 0; k < 4; ++k) {
        p.lumaLevels[std::size_t(k)] = {1, 12, 0.5, 0, 0.3, 2, 1};
        p.chromaLevels[std::size_t(k)] = {1, 12, 0.5, 0, 0.3, 2, 2};
    }
    CPyramidNoiseRemoval filter;
    const CDIBPtr out = filter.Run(in, p);
    ASSERT_TRUE(out);
    // Mean distance from 128, the middle of the noise range 108 to 148, over three bytes per
    // pixel. Padding at the row ends is not read.
    const auto spread = [](const CDIBPtr& image) {
        double sum = 0;
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth() * 3; ++x)
                sum += std::abs(image->GetRow(y)[x] - 128);
        return sum / (image->GetWidth() * image->GetHeight() * 3);
    };
    EXPECT_LT(spread(out), spread(in) / 2) << spread(in);
}

TEST_F(PyramidNoiseRemovalTest, SixtyFourBitsComeBackWithTheConvertersFourthSample) {
    const CDIBPtr in = Noise(12, 12, 64, 3);
    CPyramidNoiseRemovalParams p;
    p.chromaLevels[0] = {1, 10, 0, 0, 0.2, 1, 1};
    CPyramidNoiseRemoval filter;
    const CDIBPtr out = filter.Apply(in, p);
    ASSERT_TRUE(out);
    ASSERT_FALSE(out.IsSame(in));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(::Samples(out, x, y, 4)[3], 65535);
    // With the flag set the filter must return the caller's image itself, whereas the call above
    // had to return another one.
    p.inPlace = 1;
    EXPECT_TRUE(filter.Apply(in, p).IsSame(in));
}

TEST_F(PyramidNoiseRemovalTest, AStopAtAnyReportEmptiesTheResult) {
    // One thread keeps the order and number of reports the same in each run, so a stop index from
    // the counting run hits the same point later.
    const ThreadLimit serial(1);
    const CDIBPtr in = Noise(18, 12, 24, 4);
    CPyramidNoiseRemovalParams p;
    for (int k = 0; k < 4; ++k) {
        p.lumaLevels[std::size_t(k)] = {0.8, 6, 0.4, 0, 0.2, 1, 1};
        p.chromaLevels[std::size_t(k)] = {0.8, 6, 0.4, 0, 0.2, 1, 2};
    }
    StopCounter all;
    p.progress = &StopCounter::Callback;
    p.progressUser = &all;
    CPyramidNoiseRemoval filter;
    ASSERT_TRUE(filter.Apply(in, p));
    // The stops below are only meaningful if the filter reports often, hence the minimum.
    ASSERT_GT(all.calls, 50);
    EXPECT_EQ(all.last, 100u);
    // The range includes the final report of 100, so a stop requested at the very end must empty
    // the result too.
    for (int stop = 0; stop < all.calls; ++stop) {
        StopCounter c;
        c.stopAt = stop;
        // The counter lives for one round only, so the pointer is renewed before each call.
        p.progressUser = &c;
        EXPECT_FALSE(filter.Apply(in, p)) << "stop at report " << stop << " of " << all.calls;
    }
}

TEST_F(PyramidNoiseRemovalTest, ResultsAreTheSameOnOneAndFourThreads) {
    // Neither 67 nor 45 is divisible by four, so four threads cannot get equal shares of rows or
    // columns.
    const CDIBPtr in = Noise(67, 45, 24, 5);
    CPyramidNoiseRemovalParams p;
    for (int k = 0; k < 4; ++k) {
        p.lumaLevels[std::size_t(k)] = {0.9, 9, 0.5, 0, 0.25, 2, 2};
        p.chromaLevels[std::size_t(k)] = {0.9, 9, 0.5, 0, 0.25, 3, 1};
    }
    ExpectSameAtOneAndFourThreads(CPyramidNoiseRemoval::kKind, p, in);
}

} // namespace
