/*
 * Runs tone and relief filters on small images and compares each byte with a plain recomputation
 * made in the test. Solarize and threshold are recomputed inline, while emboss and oil paint have
 * reference functions that rebuild the whole image for FirstDifference, whose empty string means
 * equal. Inputs are seeded noise or uniform images, so a failure repeats with the same pixels.
 * Further checks compare one thread with four and require that a progress callback answering 0
 * leaves no result.
 */
#include "imaging/ToneReliefFilters.h"

#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "tests/imaging/LibraryFilterTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

class ToneReliefFiltersTest : public LibraryFilterTest {
protected:
    CDIBPtr Gray(int w, int h, std::uint32_t seed) {
        // Noise is made in 24 bits and then converted, so the gray pixels depend on ConvertDIB as
        // well as on the seed.
        const CDIBPtr noise = Noise(w, h, 24, seed);
        return ConvertDIB(noise, PF_GRAY8);
    }
};

TEST_F(ToneReliefFiltersTest, SolarizeInvertsOneSideOfTheThreshold) {
    for (const int above : {0, 1})
        for (const int threshold : {-5, 0, 100, 255, 300}) {
            // The offset of 1000 keeps the seed positive for -5 (995), and 400 exceeds the spread
            // of the thresholds, so no two combinations share an image.
            const CDIBPtr in = Noise(13, 9, 24, std::uint32_t(threshold + 400 * above + 1000));
            CSolarizeParams p;
            p.threshold = threshold;
            p.invertAbove = above;
            const CDIBPtr out = RunKind(CSolarize::kKind, p, in);
            ASSERT_TRUE(out);
            // Thresholds outside the byte range act as its nearest end: 300 becomes 255, so
            // inverting above changes nothing, while inverting below changes every pixel whose
            // average is under 255.
            const int t = std::clamp(threshold, 0, 255);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 13; ++x) {
                    const BYTE* s = Px(in, x, y);
                    const int a = (s[0] + s[1] + s[2]) / 3;
                    // Both comparisons are strict, so a pixel whose average equals the threshold
                    // is kept in either mode.
                    const bool invert = above ? a > t : a < t;
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(Px(out, x, y)[c], invert ? 255 - s[c] : s[c]);
                }
        }
    // Leaves invertAbove at its default, which must mean inverting above. Samples 99, 100, 101
    // average exactly 100 and stay; 100, 101, 102 average 101, so the first becomes 255 - 100 =
    // 155.
    CSolarizeParams p;
    p.threshold = 100;
    const CDIBPtr out = RunKind(CSolarize::kKind, p, Uniform(1, 1, 99, 100, 101));
    EXPECT_EQ(Px(out, 0, 0)[0], 99);
    EXPECT_EQ(Px(RunKind(CSolarize::kKind, p, Uniform(1, 1, 100, 101, 102)), 0, 0)[0], 155);
}

TEST_F(ToneReliefFiltersTest, ThresholdOnGrayAndColour) {
    CDIBPtr gray = factory->GetGrayDIB(4, 1, nullptr);
    // 128 and 129 straddle the limit: the threshold value itself counts as dark and goes to 0, the
    // next one up to 255.
    const BYTE values[4] = {0, 128, 129, 255};
    std::copy(values, values + 4, gray->GetRow(0));
    CThresholdParams p;
    p.threshold = 128;
    CDIBPtr out = RunKind(CThreshold::kKind, p, gray);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat(), PF_GRAY8);
    EXPECT_EQ(std::vector<int>(out->GetRow(0), out->GetRow(0) + 4),
              (std::vector<int>{0, 0, 255, 255}));
    // With keepColor the bright samples keep their own value, so 129 stays 129, while dark ones
    // still go to 0.
    p.keepColor = 1;
    out = RunKind(CThreshold::kKind, p, gray);
    EXPECT_EQ(std::vector<int>(out->GetRow(0), out->GetRow(0) + 4),
              (std::vector<int>{0, 0, 129, 255}));
    for (const int keep : {0, 1}) {
        const CDIBPtr in = Noise(31, 67, 24, std::uint32_t(5 + keep));
        CThresholdParams q;
        q.threshold = 120;
        q.keepColor = keep;
        CDIBPtr one;
        {
            // The inner block ends this limit's lifetime before the four-thread limit is made; the
            // image is declared outside so that it survives for the comparison.
            ThreadLimit limit(1);
            one = RunKind(CThreshold::kKind, q, in);
        }
        ThreadLimit limit(4);
        const CDIBPtr result = RunKind(CThreshold::kKind, q, in);
        EXPECT_EQ(FirstDifference(result, one), "");
        for (int y = 0; y < 67; ++y)
            for (int x = 0; x < 31; ++x) {
                const BYTE* s = Px(in, x, y);
                const bool dark = (s[0] + s[1] + s[2]) / 3 <= 120;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(Px(result, x, y)[c], dark ? 0 : keep ? s[c] : 255);
            }
    }
    // Progress: percents of the calling thread's share, a 0 answer empties the result.
    std::vector<UINT> seen;
    CThresholdParams q;
    q.progressUser = &seen;
    // A lambda that captures nothing converts to a plain function pointer, so the log has to
    // travel through progressUser. A total other than 100 answers 0, which cancels the run and
    // fails the assertion below.
    q.progress = [](void* user, UINT done, UINT total) {
        static_cast<std::vector<UINT>*>(user)->push_back(done);
        return total == 100 ? 1 : 0;
    };
    {
        ThreadLimit limit(1);
        ASSERT_TRUE(RunKind(CThreshold::kKind, q, Noise(5, 41, 24, 3)));
    }
    // The values match rows 1, 11, 21, 31 and 41 of 41, rounded to the nearest percent: 11 / 41 is
    // 26.8 %, reported as 27. One thread makes the calling thread's share the whole image.
    EXPECT_EQ(seen, (std::vector<UINT>{2, 27, 51, 76, 100}));
    q.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(RunKind(CThreshold::kKind, q, Noise(5, 41, 24, 3)));
}

// The relief by its formula, on the gray working image.
CDIBPtr EmbossReference(const CDIBPtr& gray, const CEmbossParams& p,
                        const std::shared_ptr<CDIBFactory>& f) {
    const int w = gray->GetWidth(), h = gray->GetHeight();
    CDIBPtr out = f->GetGrayDIB(w, h, nullptr);
    const double rad = 0.017453292519943295;
    // The light direction as whole numbers, truncated toward zero. The factor 255.9 lets a full
    // component reach 255 even if the sine falls slightly short of 1; at elevation 90 the light is
    // (0, 0, 255).
    const int lx = int(std::cos(p.azimuth * rad) * std::cos(p.elevation * rad) * 255.9);
    const int ly = int(std::sin(p.azimuth * rad) * std::cos(p.elevation * rad) * 255.9);
    const int lz = int(std::sin(p.elevation * rad) * 255.9);
    // A larger depth gives a smaller z and so a steeper relief: 510 at depth 3, 218 at depth 7.
    // Depth 0 is raised to 1, which also avoids dividing by zero.
    const int nz = 1530 / std::max(p.depth, 1);
    const auto v = [&](int x, int y) { return int(gray->GetRow(y)[x]); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Border pixels and flat areas take the light's z alone. Only its low byte is kept:
            // elevation -20 gives lz = -87, stored as 169.
            int result = lz & 0xFF;
            // The outermost rows and columns lack a full 3 x 3 neighbourhood, so an image under
            // three pixels wide or high consists of border only.
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                const int nx = v(x - 1, y - 1) + v(x - 1, y) + v(x - 1, y + 1) - v(x + 1, y - 1) -
                               v(x + 1, y) - v(x + 1, y + 1);
                const int ny = v(x - 1, y + 1) + v(x, y + 1) + v(x + 1, y + 1) - v(x - 1, y - 1) -
                               v(x, y - 1) - v(x + 1, y - 1);
                // Flat spots must skip the formula: with a negative lz it would give 0, not the
                // masked byte.
                if (nx != 0 || ny != 0) {
                    const int d = nz * lz + ny * ly + nx * lx;
                    // A slope facing away from the light is black. Dividing by the normal's length
                    // alone leaves the light's own length as the upper bound, at most 255.9, so
                    // the result fits a byte.
                    result = d < 0 ? 0 : int(d / std::sqrt(double(nx * nx + ny * ny + nz * nz)));
                }
            }
            out->GetRow(y)[x] = BYTE(result);
        }
    return out;
}

TEST_F(ToneReliefFiltersTest, EmbossFollowsItsLight) {
    struct Case {
        int azimuth, elevation, depth;
    };
    // The cases include a depth of 0, a light straight overhead and one from below the horizon.
    for (const Case c :
         {Case{135, 45, 3}, Case{0, 30, 0}, Case{270, 10, 1}, Case{45, 90, 7}, Case{200, -20, 2}})
        for (const auto& [w, h] : OddSizes()) {
            const CDIBPtr gray = Gray(w, h, std::uint32_t(w * 3 + h + c.azimuth));
            CEmbossParams p;
            p.azimuth = c.azimuth;
            p.elevation = c.elevation;
            p.depth = c.depth;
            const CDIBPtr out = RunKind(CEmboss::kKind, p, gray);
            EXPECT_EQ(FirstDifference(out, EmbossReference(gray, p, factory)), "")
                << c.azimuth << "/" << c.elevation << " at " << w << " x " << h;
        }
    // A single pixel is all border, so it shows lz itself: 255 at elevation 90.
    CEmbossParams p;
    p.elevation = 90;
    const CDIBPtr one = RunKind(CEmboss::kKind, p, Gray(1, 1, 1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->GetRow(0)[0], 255);
    // A colour input: converted to gray, and back when restoreFormat is 1.
    const CDIBPtr colour = Noise(21, 25, 24, 4);
    const CDIBPtr back = RunKind(CEmboss::kKind, p, colour);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetBitCount(), 24);
    const CDIBPtr gray = ConvertDIB(colour, PF_GRAY8);
    // The result is compared in gray, which relies on gray to colour and back returning the same
    // value.
    EXPECT_EQ(FirstDifference(ConvertDIB(back, PF_GRAY8), EmbossReference(gray, p, factory)), "");
    ExpectSameAtOneAndFourThreads(CEmboss::kKind, p, Noise(33, 70, 24, 5));
}

// The oil paint by its formula: the window's most frequent class (the lower on a tie), the
// mean of its pixels, the boost on the dominant channel.
CDIBPtr OilPaintReference(const CDIBPtr& in, const COilPaintParams& p,
                          const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight(), r = p.radius;
    const int l = p.levels;
    // The level count is rounded up to a power of two, and the shift leaves that many classes: 16
    // levels shift by 4, for 256 / 16 = 16 classes. From 129 to 255 all 256 values stay apart;
    // anything above 255 falls back to 8 classes.
    const int shift = l <= 2     ? 7
                      : l <= 4   ? 6
                      : l <= 8   ? 5
                      : l <= 16  ? 4
                      : l <= 32  ? 3
                      : l <= 64  ? 2
                      : l <= 128 ? 1
                      : l <= 255 ? 0
                                 : 5;
    CDIBPtr out = f->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
    const auto cls = [&](int x, int y) {
        const BYTE* s = Px(in, x, y);
        // The weights 2, 5 and 1 add up to 8, so the shift by 3 brings the gray value back to
        // 0..255 before it is classed.
        return ((2 * s[2] + 5 * s[1] + s[0]) >> 3) >> shift;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::array<int, 256> count{};
            // The window is clipped at the image edge, not extended: with radius 1 a corner counts
            // only four pixels.
            for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
                    ++count[std::size_t(cls(xx, yy))];
            // max_element returns the first of equal counts, which is what settles ties on the
            // lower class.
            const int best = int(std::max_element(count.begin(), count.end()) - count.begin());
            int sum[3] = {};
            for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
                    if (cls(xx, yy) == best)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += Px(in, xx, yy)[c];
            BYTE v[3];
            // The winning count is at least 1, because the window holds the pixel itself, so the
            // division is defined.
            for (int c = 0; c < 3; ++c)
                v[c] = BYTE(sum[c] / count[std::size_t(best)]);
            const int e = p.colorBoost;
            // For a positive boost, samples below 140 take the large step, 140 to 179 the small
            // one and higher ones none. For a negative boost the large step applies above 100, the
            // small one from 61 to 100.
            const auto boost = [&](BYTE& ch, int large, int small) {
                if ((ch < 140 && e > 0) || (ch > 100 && e < 0))
                    ch = BYTE(ch + large * e);
                else if ((ch < 180 && e > 0) || (ch > 60 && e < 0))
                    ch = BYTE(ch + small * e);
            };
            if (e != 0) {
                // Blue must be strictly largest and red strictly above green; otherwise green is
                // boosted, even in a neutral gray pixel. Red needs no test against blue, since a
                // blue above both was taken already.
                if (v[0] > v[1] && v[0] > v[2])
                    boost(v[0], 10, 5);
                else if (v[2] > v[1])
                    boost(v[2], 6, 3);
                else
                    boost(v[1], 3, 1);
            }
            std::copy(v, v + 3, out->GetRow(y) + 3 * x);
        }
    return out;
}

TEST_F(ToneReliefFiltersTest, OilPaintMatchesItsFormula) {
    struct Case {
        int radius, levels, boost;
    };
    // Radius 0 must return the input itself, as each window is one pixel; 300 levels exercise the
    // fallback.
    for (const Case c : {Case{0, 16, 0}, Case{1, 2, 0}, Case{2, 8, 3}, Case{3, 300, -4},
                         Case{4, 200, 2}, Case{2, 64, -1}})
        for (const auto& [w, h] : OddSizes()) {
            const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w + h * 5 + c.levels));
            COilPaintParams p;
            p.radius = c.radius;
            p.levels = c.levels;
            p.colorBoost = c.boost;
            EXPECT_EQ(FirstDifference(RunKind(COilPaint::kKind, p, in),
                                      OilPaintReference(in, p, factory)),
                      "")
                << c.radius << "/" << c.levels << " at " << w << " x " << h;
        }
    COilPaintParams p;
    p.levels = 300;
    // Copied before the boost is set, so the two runs differ only in their levels; 300 and 8 must
    // both shift by 5.
    COilPaintParams eight = p;
    eight.levels = 8;
    const CDIBPtr in = Noise(23, 19, 24, 77);
    EXPECT_EQ(
        FirstDifference(RunKind(COilPaint::kKind, p, in), RunKind(COilPaint::kKind, eight, in)),
        "");
    p.colorBoost = 5;
    // One value from each band at boost 5: 139 + 10 x 5 = 189, 150 + 5 x 5 = 175, and 190 is left
    // alone.
    for (const auto& [blue, boosted] :
         {std::pair{139, 189}, std::pair{150, 175}, std::pair{190, 190}}) {
        const CDIBPtr out = RunKind(COilPaint::kKind, p, Uniform(3, 3, BYTE(blue), 20, 30));
        EXPECT_EQ(Px(out, 1, 1)[0], boosted) << blue;
    }
    p.radius = 4;
    ExpectSameAtOneAndFourThreads(COilPaint::kKind, p, Noise(29, 80, 24, 12));
    CSolarizeParams solarize;
    ExpectSameAtOneAndFourThreads(CSolarize::kKind, solarize, Noise(29, 80, 24, 13));
}

TEST_F(ToneReliefFiltersTest, ACancelEmptiesEveryResult) {
    // Answers 0 at the first report, so each filter must report at least once even on a 9 x 9
    // image.
    const auto stop = [](void*, UINT, UINT) { return 0; };
    CSolarizeParams solarize;
    solarize.progress = stop;
    CEmbossParams emboss;
    emboss.progress = stop;
    COilPaintParams oil;
    oil.progress = stop;
    CCrosshatchParams hatch;
    hatch.progress = stop;
    const CDIBPtr in = Noise(9, 9, 24, 1);
    EXPECT_FALSE(RunKind(CSolarize::kKind, solarize, in));
    EXPECT_FALSE(RunKind(CEmboss::kKind, emboss, in));
    EXPECT_FALSE(RunKind(COilPaint::kKind, oil, in));
    EXPECT_FALSE(RunKind(CCrosshatch::kKind, hatch, in));
}

} // namespace
