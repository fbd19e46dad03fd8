/*
 * Checks the edge-aware resampler, selected as method 7, against a reference written here from the
 * filter weights. NearScaleValue and ReductionValue each compute one channel of one output pixel,
 * and the first test demands exact equality with the real direct pass. Later tests use that pass,
 * run alone through Direct, as the baseline: where the full driver, reached through Method7, gives
 * different pixels, the edge pass must have altered them. The remaining tests cover refusals, the
 * hand-over to another filter, alpha, progress counts and the lookup helpers.
 */
#include "imaging/EdgeAwareResample.h"

#include "imaging/PixelFormat.h"
#include "imaging/Resample.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// ---- the direct pass written from its weights, pixel by pixel ----

float Cubic(float s, float x) {
    const float a = std::fabs(x);
    if (a < 1.0f)
        return (0.5f + s * 0.6666667f) * a * a * a - (1.0f + s) * x * x +
               (0.6666667f + s * 0.6666667f * 0.33333334f);
    if (a < 2.0f)
        return -((1.0f + 4.0f * s * 0.33333334f) * 0.16666667f) * a * a * a + (1.0f + s) * x * x -
               (2.0f + 4.0f * s * 0.33333334f) * a +
               (4.0f * 0.33333334f + 4.0f * s * 0.33333334f * 0.33333334f);
    return 0.0f;
}

// Five neighbouring source positions along one axis, with the distance of each from the sampling
// point. Cubic turns the distances into weights.
struct Taps5 {
    int index[5];
    float d[5];
};

// Maps output position i to source coordinates with pixel centres aligned: c = (i + 0.5) * ratio -
// 0.5. With ratio 0.5 and i = 3, c is 1.25, the nearest pixel n is 1 and the distances are 2.25,
// 1.25, 0.25, 0.75, 1.75.
Taps5 NearTaps(int i, float ratio, int size) {
    const float c = i * ratio + (ratio - 1.0f) / 2.0f;
    int n = int(c + 0.5f);
    n = std::max(0, std::min(n, size - 1));
    Taps5 t{};
    // Indices are clamped but distances are not, so near a border the edge pixel is read several
    // times, each time with the weight of the position it replaces.
    for (int k = -2; k <= 2; ++k)
        t.index[k + 2] = std::max(0, std::min(n + k, size - 1));
    t.d[2] = std::fabs(c - n);
    t.d[1] = std::fabs(c - (n - 1));
    t.d[3] = std::fabs(c - (n + 1));
    // The outer taps lie one pixel beyond their neighbours, so their distance is one more; Cubic
    // gives 0 from distance 2 on.
    t.d[0] = t.d[1] + 1.0f;
    t.d[4] = t.d[3] + 1.0f;
    return t;
}

template <typename T>
T Sample(const CDIBPtr& dib, int x, int y, int ch, int channels) {
    return reinterpret_cast<const T*>(dib->GetRow(y))[channels * x + ch];
}

// 24-bit or 64-bit near-scale value of one channel.
int NearScaleValue(const CDIBPtr& src, float s, int i, int j, int ch, int tw, int th) {
    // Depth decides the arithmetic: integer weights scaled by 1024 for 24-bit, plain floats for
    // 64-bit. The comparison is exact, so the two must not be merged.
    const bool wide = src->GetBitCount() == 64;
    const Taps5 cx = NearTaps(i, float(src->GetWidth()) / float(tw), src->GetWidth());
    const Taps5 cy = NearTaps(j, float(src->GetHeight()) / float(th), src->GetHeight());
    if (!wide) {
        long long sum = 0;
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                sum += (long long)(int(1024.0f * Cubic(s, cy.d[a]) + 0.5f)) *
                       int(1024.0f * Cubic(s, cx.d[b]) + 0.5f) *
                       Sample<BYTE>(src, cx.index[b], cy.index[a], ch, 3);
        // Two weights scaled by 1024 multiply to a scale of 1048576, which is divided out here.
        // The division truncates, and the result is clamped because negative weights can push the
        // sum below 0 or above 255.
        const long long v = sum / 1048576;
        return int(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    float sum = 0;
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            sum += Cubic(s, cy.d[a]) * Cubic(s, cx.d[b]) *
                   float(Sample<WORD>(src, cx.index[b], cy.index[a], ch, 4));
    // Truncated, not rounded, and capped at the WORD maximum while still a float, before the
    // conversion to int.
    return sum <= 0 ? 0 : int(std::min(sum, 65535.0f));
}

// Catmull-Rom weight stretched so that its support of 2 covers reach. The distance is first
// quantised to 512 steps, as a table lookup would do: at half the reach k is 256, x is 1 and the
// weight is 0. Evaluating the curve at the unquantised distance would give slightly different
// weights and break the exact match.
float CatmullRomWeight(float distance, float reach, bool wide) {
    const int k = int(distance * 512.0f / reach);
    if (k >= 512)
        return 0.0f;
    const float x = k / 256.0f;
    const float v = x < 1.0f ? 1.5f * x * x * x - 2.5f * x * x + 1.0f
                             : -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f;
    // 24-bit weights are whole numbers at scale 1024. The scale needs no removal, since
    // ReductionValue divides by the sum of the same weights.
    return wide ? v : float(int(1024.0f * v + 0.5f));
}

// Reference for the reduction case: a separable weighted mean over a window that widens with the
// reduction factor.
int ReductionValue(const CDIBPtr& src, int i, int j, int ch, int tw, int th) {
    const bool wide = src->GetBitCount() == 64;
    const int sw = src->GetWidth(), sh = src->GetHeight();
    // The reach is twice the reduction factor, limited by half the source side less 1 and by 16.
    // For 40 to 11 the three values are 7.27, 19 and 16, so 7.27 is used.
    const float sx = float(std::min(std::min(2.0 * sw / tw, sw / 2.0 - 1.0), 16.0));
    const float sy = float(std::min(std::min(2.0 * sh / th, sh / 2.0 - 1.0), 16.0));
    // There is no half-pixel shift here, unlike in NearTaps: output pixel 0 is centred exactly on
    // source pixel 0.
    const float cx = i * (float(sw) / float(tw)), cy = j * (float(sh) / float(th));
    float acc = 0, total = 0;
    // For 36 rows to 9 and j = 4, cy is 16 and sy is 8, so rows 9 to 24 are visited; row 24 lies
    // at the full reach and gets weight 0.
    for (int r = std::max(0, int(cy - sy) + 1); r <= std::min(sh - 1, int(cy + sy)); ++r) {
        const float rw = CatmullRomWeight(std::fabs(r - cy), sy, wide);
        float rowAcc = 0, rowW = 0;
        for (int c = std::max(0, int(cx - sx) + 1); c <= std::min(sw - 1, int(cx + sx)); ++c) {
            const float cw = CatmullRomWeight(std::fabs(c - cx), sx, wide);
            rowAcc +=
                cw * float(wide ? Sample<WORD>(src, c, r, ch, 4) : Sample<BYTE>(src, c, r, ch, 3));
            rowW += cw;
        }
        acc += rw * rowAcc;
        total += rw * rowW;
    }
    // Windows are cut off at the borders, so the weight sum varies by pixel and must be divided
    // out. Multiplying by the reciprocal can round differently from a direct division, so keep
    // this form.
    const int v = int(acc * (1.0f / total) + 0.5f);
    const int max = wide ? 65535 : 255;
    return v < 1 ? 0 : v > max ? max : v;
}

// Fills the whole buffer from a linear congruential generator, so a given seed always gives the
// same picture. The top byte is taken because the low bits of such a generator repeat quickly. In
// 64-bit images the fourth channel gets noise too.
void FillRandom(const CDIBPtr& dib, unsigned seed) {
    BYTE* p = dib->GetBits();
    for (UINT i = 0; i < dib->GetImageSize(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        p[i] = BYTE(seed >> 24);
    }
}

using EdgeAwareTest = FactoryTest;

// Runs only the direct pass over the whole of out, without the driver's checks or the edge pass.
// The caller must supply out at the target size and in the source's depth, as the source alone
// selects the 8- or 16-bit pass. The pass's return value goes to ran if given.
CDIBPtr Direct(const CDIBPtr& src, CDIBPtr& out, float s, int* ran = nullptr) {
    std::vector<int> scratch(std::size_t(5 * out->GetWidth()));
    const BITMAP a = ResampleViewOf(src), b = ResampleViewOf(out);
    const int r =
        src->GetBitCount() == 64
            ? DirectResamplePass16(a, b, out->GetBits(), src->GetWidth(), src->GetHeight(), 0, 0,
                                   out->GetWidth(), out->GetHeight(), s, scratch.data(), nullptr,
                                   nullptr, 0)
            : DirectResamplePass8(a, b, out->GetBits(), src->GetWidth(), src->GetHeight(), 0, 0,
                                  out->GetWidth(), out->GetHeight(), s, scratch.data(), nullptr,
                                  nullptr, 0);
    if (ran)
        *ran = r;
    return out;
}

// Runs the full driver with s as the sharpness. A refused or stopped run shows up as an empty
// pointer.
CDIBPtr Method7(const CDIBPtr& src, int tw, int th, float s, int skin = 0) {
    CResample filter;
    CResampleParams params;
    params.targetWidth = tw;
    params.targetHeight = th;
    params.method = 7;
    params.detailAmount = s;
    params.edgeValue = skin;
    return filter.Apply(src, params);
}

} // namespace

TEST_F(EdgeAwareTest, DirectPassesMatchTheirWeightsEvaluatedDirectly) {
    const struct {
        int bits, sw, sh, tw, th;
        float s;
    } cases[] = {
        {24, 20, 17, 33, 29, 0.0f}, {24, 20, 17, 33, 29, 1.5f}, {24, 31, 23, 25, 19, 0.7f},
        {24, 40, 36, 11, 9, 1.0f},  {24, 67, 9, 15, 8, 0.3f},   {64, 20, 17, 33, 29, 1.2f},
        {64, 31, 23, 25, 19, 0.0f}, {64, 40, 36, 11, 9, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.sw << "x" << c.sh << " -> "
                                        << c.tw << "x" << c.th << " s " << c.s);
        CDIBPtr src = Make(c.sw, c.sh, c.bits);
        FillRandom(src, unsigned(c.sw * 7 + c.tw));
        CDIBPtr out = Make(c.tw, c.th, c.bits);
        std::memset(out->GetBits(), 0, out->GetImageSize());
        int ran = 0;
        Direct(src, out, c.s, &ran);
        ASSERT_EQ(ran, 1);
        // Both sides must exceed two thirds of the source for the near-scale formula. 67x9 to 15x8
        // therefore counts as a reduction: 8 is above 6, but 15 is not above 44.7.
        const bool near = double(c.tw) > 2.0 / 3.0 * c.sw && double(c.th) > 2.0 / 3.0 * c.sh;
        const int channels = c.bits == 64 ? 4 : 3;
        for (int j = 0; j < c.th; ++j)
            for (int i = 0; i < c.tw; ++i)
                for (int ch = 0; ch < 3; ++ch) {
                    const int got = c.bits == 64 ? Sample<WORD>(out, i, j, ch, channels)
                                                 : Sample<BYTE>(out, i, j, ch, channels);
                    const int expected = near ? NearScaleValue(src, c.s, i, j, ch, c.tw, c.th)
                                              : ReductionValue(src, i, j, ch, c.tw, c.th);
                    ASSERT_EQ(got, expected) << i << "," << j << " channel " << ch;
                }
        if (c.bits == 64 && near) {
            for (int i = 0; i < c.tw; ++i)
                EXPECT_EQ(Sample<WORD>(out, i, 3, 3, 4), 0);
        }
    }
}

// At equal size the taps fall exactly on pixels, at distances 2, 1, 0, 1, 2, so a single white dot
// exposes the weights themselves. Method7 refuses equal sizes, hence the use of Direct.
TEST_F(EdgeAwareTest, SharpnessZeroIsTheBSplineAndOnePointFiveCatmullRom) {
    CDIBPtr spot = Make(16, 16, 24);
    std::memset(spot->GetBits(), 0, spot->GetImageSize());
    PutBGR(spot, 8, 8, 255, 255, 255);
    CDIBPtr out = Make(16, 16, 24);
    Direct(spot, out, 0.0f);
    // 2/3 and 1/6 at 1024: 683 and 171.
    EXPECT_EQ(out->GetRow(8)[3 * 8], 255 * 683 * 683 / 1048576);
    // The centre comes to 113 and its side neighbour to 28, after truncation.
    EXPECT_EQ(out->GetRow(8)[3 * 9], 255 * 683 * 171 / 1048576);
    Direct(spot, out, 1.5f);
    // Catmull-Rom is 1 at distance 0 and 0 at 1 and 2, so the picture must come back unchanged.
    EXPECT_TRUE(SamePixelRows(out, spot));
}

TEST_F(EdgeAwareTest, TheDriverRunsThePassesItShouldAndReportsWhatHappened) {
    CDIBPtr src = Make(100, 100, 24);
    FillRandom(src, 1);
    // Enlarged: direct pass, then the edge pass changes some pixels.
    CDIBPtr enlarged = Method7(src, 150, 150, 1.0f);
    ASSERT_TRUE(enlarged);
    CDIBPtr direct = Make(150, 150, 24);
    Direct(src, direct, 1.0f);
    EXPECT_FALSE(SamePixelRows(enlarged, direct));
    // Reduced to 90 (near scale) and to 50 (reduction): the direct pass alone.
    for (int side : {90, 50}) {
        CDIBPtr reduced = Method7(src, side, side, 1.0f);
        CDIBPtr alone = Make(side, side, 24);
        Direct(src, alone, 1.0f);
        EXPECT_TRUE(SamePixelRows(reduced, alone)) << side;
    }
    // Only the height doubling runs both passes too.
    CDIBPtr taller = Method7(src, 100, 200, 1.0f);
    CDIBPtr tallerDirect = Make(100, 200, 24);
    Direct(src, tallerDirect, 1.0f);
    EXPECT_FALSE(SamePixelRows(taller, tallerDirect));
}

TEST_F(EdgeAwareTest, RefusalsAndFailuresGiveEmptyResults) {
    CDIBPtr src = Make(20, 20, 24);
    FillRandom(src, 2);
    EXPECT_FALSE(Method7(src, 20, 20, 1.0f)); // the same size
    CDIBPtr small = Make(5, 5, 24);
    FillRandom(small, 3);
    EXPECT_FALSE(Method7(small, 10, 10, 1.0f)); // a source side below 8: nothing done
    // Sharpness outside [0, 1.5] is refused on every call, not only the first.
    for (int i = 0; i < 2; ++i) {
        // The valid call between the refused ones shows that neither outcome carries over into the
        // next call.
        EXPECT_FALSE(Method7(src, 30, 30, 2.0f));
        EXPECT_FALSE(Method7(src, 30, 30, -0.1f));
        EXPECT_TRUE(Method7(src, 30, 30, 1.0f));
    }
    // Differing depths.
    CDIBPtr out64 = Make(30, 30, 64);
    EXPECT_EQ(IP_EdgeAwareResample(src, out64, 1.0f, 0, nullptr, nullptr), 0);
    // A stopped run.
    CResample filter;
    CResampleParams params;
    params.targetWidth = params.targetHeight = 30;
    params.method = 7;
    params.detailAmount = 1.0f;
    // A callback that returns 0 stops the run, and the caller then gets no partial picture.
    params.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(filter.Apply(src, params));
}

TEST_F(EdgeAwareTest, SmallTargetsGoToTheSeparableLanczos) {
    CDIBPtr src = Make(20, 30, 24);
    FillRandom(src, 4);
    CResample filter;
    // The method is left at its default, which serves as the Lanczos reference. A width of 7 alone
    // is enough to switch filters, although the height grows from 30 to 100.
    CResampleParams lanczos;
    lanczos.targetWidth = 7;
    lanczos.targetHeight = 100;
    EXPECT_TRUE(SamePixelRows(Method7(src, 7, 100, 1.0f), filter.Apply(src, lanczos)));
}

TEST_F(EdgeAwareTest, ThirtyTwoBitInputIsResampledAsColourWithItsAlphaApart) {
    CDIBPtr src = Make(16, 16, 32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            PutBGRA(src, x, y, BYTE(x * 16), BYTE(y * 16), 90, 200);
    CResample filter;
    CResampleParams params;
    params.targetWidth = params.targetHeight = 24;
    params.method = 7;
    params.detailAmount = 1.0f;
    CDIBPtr out = filter.Run(src, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat(), PF_BGRA32);
    // Alpha is 200 throughout the source, so it must still be exactly 200 whatever happens to the
    // colour gradients.
    EXPECT_EQ(out->GetRow(10)[4 * 10 + 3], 200);
}

TEST_F(EdgeAwareTest, EdgeStepsOnSmallBlocks) {
    // Each case: a 12 x 12 source, enlarged to 18 x 18; what the edge pass does to it.
    struct Case {
        const char* name;
        void (*paint)(const CDIBPtr&);
        bool changes;
    };
    const Case cases[] = {
        {"flat", [](const CDIBPtr& d) { std::memset(d->GetBits(), 120, d->GetImageSize()); },
         false},
        {"faint noise below the contrast floor",
         [](const CDIBPtr& d) {
             // Blue takes only the values 100 to 102 while green and red stay constant, so the
             // edge pass must leave the direct result alone.
             for (int y = 0; y < 12; ++y)
                 for (int x = 0; x < 12; ++x)
                     PutBGR(d, x, y, BYTE(100 + (x + y) % 3), 100, 100);
         },
         false},
        {"a hard diagonal edge",
         [](const CDIBPtr& d) {
             for (int y = 0; y < 12; ++y)
                 for (int x = 0; x < 12; ++x) {
                     const BYTE v = x > y ? 230 : 20;
                     PutBGR(d, x, y, v, v, v);
                 }
         },
         true},
    };
    for (const Case& c : cases) {
        CDIBPtr src = Make(12, 12, 24);
        c.paint(src);
        CDIBPtr refined = Method7(src, 18, 18, 1.0f);
        ASSERT_TRUE(refined) << c.name;
        CDIBPtr direct = Make(18, 18, 24);
        Direct(src, direct, 1.0f);
        // Any difference from the direct pass alone is the work of the edge pass, so inequality
        // must agree with the changes flag.
        EXPECT_EQ(!SamePixelRows(refined, direct), c.changes) << c.name;
        // No value rises above the brightest source value by more than the held overshoot.
        for (int y = 0; y < 18; ++y)
            for (int b = 0; b < 54; ++b)
                EXPECT_LE(refined->GetRow(y)[b], 240) << c.name;
    }
}

// The random source has a noisy fourth channel, so the zeros show that it is not carried through
// to the result.
TEST_F(EdgeAwareTest, SixtyFourBitResultsHaveAZeroFourthChannel) {
    CDIBPtr src = Make(12, 10, 64);
    FillRandom(src, 6);
    CDIBPtr out = Method7(src, 20, 17, 0.8f);
    ASSERT_TRUE(out);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Samples(out, x, y, 4)[3], 0);
}

TEST_F(EdgeAwareTest, TablesAndHelpers) {
    EXPECT_FLOAT_EQ(PythagoreanSum(0.005f, 0.0f), 0.005f);
    // One step of the iteration (r = 0.5625, then 0.0055 stops it): 4 x (1 + 2 x 9/73).
    EXPECT_NEAR(PythagoreanSum(3.0f, -4.0f), 4.9863014f, 1e-5f);
    EXPECT_EQ(Lanczos3Table(0).fixed, 1024);
    EXPECT_FLOAT_EQ(Lanczos3Table(0).value, 1.0f);
    EXPECT_EQ(Lanczos3Table(738).fixed, 0);
    // Index 128 stands for distance 0.5, as sinc(0.5) x sinc(1/6) = 0.6366 x 0.9549 = 0.6079; one
    // unit of distance thus spans 256 entries.
    EXPECT_NEAR(Lanczos3Table(128).value, 0.6079271f, 1e-6f);
    EXPECT_EQ(CatmullRomTable(0).fixed, 1024);
    // The same indexing as k in CatmullRomWeight: 256 and 512 are distances 1 and 2, where the
    // curve crosses zero.
    EXPECT_EQ(CatmullRomTable(256).fixed, 0);
    EXPECT_EQ(CatmullRomTable(512).fixed, 0);
    EXPECT_EQ(LogLevelTable(0), 0);
    EXPECT_EQ(LogLevelTable(255), 255);
    // These are values of the quadratic B-spline: 0.75 at the centre, 0.5 x (1.5 - 1)^2 = 0.125 at
    // distance 1, and 0 at the end of its support, 1.5.
    EXPECT_FLOAT_EQ(BellWeight(0.0f), 0.75f);
    EXPECT_FLOAT_EQ(BellWeight(1.0f), 0.125f);
    EXPECT_FLOAT_EQ(BellWeight(1.5f), 0.0f);
    const struct {
        BYTE b, g, r;
        float w;
    } skin[] = {
        {128, 128, 128, 3.0f}, {0, 0, 255, 3.0f}, {140, 170, 220, 1.0f}, {77, 77, 118, 1.5f}};
    for (const auto& c : skin)
        EXPECT_FLOAT_EQ(SkinWeight(c.b, c.g, c.r), c.w)
            << int(c.b) << "," << int(c.g) << "," << int(c.r);
}

// The total is five units per output row, 5 x 15 = 75. The direct pass counts one unit per row and
// the edge pass four, so the 30 calls are 15 from each pass, and the count jumps from 14 to 19
// between them.
TEST_F(EdgeAwareTest, ProgressCoversOneFifthThenFourFifths) {
    CDIBPtr src = Make(10, 10, 24);
    FillRandom(src, 9);
    std::vector<std::pair<UINT, UINT>> seen;
    CResample filter;
    CResampleParams params;
    params.targetWidth = params.targetHeight = 15;
    params.method = 7;
    params.detailAmount = 1.0f;
    params.progressUser = &seen;
    params.progress = [](void* user, UINT done, UINT total) {
        // The cast must name the exact type of seen, since progressUser passes through as an
        // untyped pointer.
        static_cast<std::vector<std::pair<UINT, UINT>>*>(user)->push_back({done, total});
        return 1;
    };
    ASSERT_TRUE(filter.Apply(src, params));
    ASSERT_EQ(seen.size(), 30u);
    // Direct pass: rows 0 .. 14 out of 75; edge pass from row 14 down: 75 - 4 x row.
    EXPECT_EQ(seen[0], (std::pair<UINT, UINT>{0, 75}));
    EXPECT_EQ(seen[14], (std::pair<UINT, UINT>{14, 75}));
    EXPECT_EQ(seen[15], (std::pair<UINT, UINT>{75 - 4 * 14, 75}));
    EXPECT_EQ(seen[29], (std::pair<UINT, UINT>{75, 75}));
}
