#include "imaging/Convolution.h"

#include "imaging/DistortionCorrection.h"
#include "imaging/PixelFormat.h"
#include "imaging/ToneReliefFilters.h"
#include "tests/imaging/LibraryFilterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

class ConvolutionTest : public LibraryFilterTest {
protected:
    // The convolution summed directly per pixel: every tap reads the neighbourhood clamped to
    // the image, the sum of all entries decides the division, then bias and clamping.
    CDIBPtr Reference(const CDIBPtr& in, const CConvolveParams& p) {
        const int w = in->GetWidth(), h = in->GetHeight();
        const int side = int(std::sqrt(double(p.kernel.size())));
        const int half = side / 2;
        std::int64_t sum = 0;
        for (const int e : p.kernel)
            sum += e;
        CDIBPtr out = Make(w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    std::int64_t s = 0;
                    for (int j = 0; j < side; ++j)
                        for (int k = 0; k < side; ++k) {
                            const int sy = std::clamp(y - half + j, 0, h - 1);
                            const int sx = std::clamp(x - half + k, 0, w - 1);
                            s += std::int64_t(p.kernel[std::size_t(j * side + k)]) *
                                 Px(in, sx, sy)[c];
                        }
                    // The sums wrap as int32 sums.
                    s = std::int32_t(std::uint32_t(std::uint64_t(s)));
                    if (std::uint32_t(p.divisor) > 1u)
                        s /= p.divisor;
                    else if (std::uint32_t(std::int32_t(sum)) > 1u)
                        s /= std::int32_t(sum);
                    s += p.bias;
                    const bool border = y < half || y >= h - half || x < half || x >= w - half;
                    BYTE v = BYTE(std::clamp<std::int64_t>(s, 0, 255));
                    if (border && p.restoreBorder)
                        v = Px(in, x, y)[c];
                    out->GetRow(y)[3 * x + c] = v;
                }
        return out;
    }
    static CConvolveParams Kernel(std::vector<int> kernel, int divisor = 1, int bias = 0) {
        CConvolveParams p;
        p.kernel = std::move(kernel);
        p.divisor = divisor;
        p.bias = bias;
        return p;
    }
};

std::vector<int> Seeded(int count, int low, int high, std::uint32_t seed) {
    std::vector<int> v(static_cast<std::size_t>(count));
    for (int& e : v) {
        seed = seed * 1664525u + 1013904223u;
        e = low + int((seed >> 16) % std::uint32_t(high - low + 1));
    }
    return v;
}

TEST_F(ConvolutionTest, SlotsFollowTheKindTable) {
    for (const KindSlots& row :
         {KindSlots{2, 8167, 1, 1, 0, 0, {40}}, KindSlots{4, 8142, 0, 0, 0, 0, {40}},
          KindSlots{11, 8168, 1, 0, 0, 0, {40}}, KindSlots{14, 8170, 0, 0, 0, 0, {40, 72}},
          KindSlots{22, 8149, 0, 0, 1, 2, {72, 40, 296, 48}}})
        ExpectSlots(row);
    CFilterKindTestRecord any;
    for (const auto& [kind, name] : {std::pair{12, 8144}, std::pair{13, 8150}}) {
        const auto filter = CreateFilterOfKind(kind);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->GetNameStringId(), name);
        EXPECT_EQ(filter->SupportsBanding(), 1);
        EXPECT_EQ(filter->UsesSeparateOutput(), 0);
        EXPECT_EQ(filter->GetBandOverlap(100, any), 3);
    }
    COilPaintParams oil;
    oil.radius = 7;
    const auto paint = CreateFilterOfKind(17);
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->GetNameStringId(), 8156);
    EXPECT_EQ(paint->GetBandOverlap(100, oil), 7);
    EXPECT_EQ(CEdgeDetect().GetKind(), 0);
    EXPECT_EQ(CEdgeDetect().GetNameStringId(), 8196);
}

TEST_F(ConvolutionTest, MatchesTheDirectSumsForKernelsAndOddSizes) {
    const std::vector<CConvolveParams> kernels{
        Kernel({0, 0, 0, 0, 1, 0, 0, 0, 0}),
        Kernel(std::vector<int>(9, 1)),                           // divided by its sum, 9
        Kernel(std::vector<int>(9, 1), 4),                        // the divisor takes precedence
        Kernel({1, 2, 1, 0, -8, 0, 1, 2, 1}, 1, 128),             // sum 0: no division, bias
        Kernel({-1, -1, -1, -1, -2, -1, -1, -1, -1}),             // a negative sum divides
        Kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, -3),                  // a negative divisor is used
        Kernel(Seeded(15, -3, 5, 7)),                             // side 3, the sum of all 15
        Kernel(Seeded(25, -9, 9, 11), 1, 40),                     // 5 x 5
        Kernel(Seeded(49, -4, 6, 13)),                            // 7 x 7
        Kernel({5}),                                              // one entry: divided by 5
        Kernel({3000000, -1, 2, 5, -4000000, 7, 1, 1, 1}, 1, -9), // sums past 2^22, no wrap
        Kernel({20000000, 30000000, -7, 9, 40000000, 1, 3, 2, 50000000}, 7), // sums wrap
        Kernel(std::vector<int>(9, 1), 1 << 30),                             // a divisor past 2^22
        Kernel({0, -1, 0, -1, 4, -1, 0, -1, 0})};
    for (std::size_t i = 0; i < kernels.size(); ++i)
        for (const auto& [w, h] : OddSizes()) {
            const CDIBPtr in = Noise(w, h, 24, std::uint32_t(i * 100 + w * 3 + h));
            CConvolveParams p = kernels[i];
            const CDIBPtr out = RunKind(CConvolve::kKind, p, in);
            const int side = int(std::sqrt(double(p.kernel.size())));
            if (w < side || h < side) {
                EXPECT_FALSE(out) << "kernel " << i << " at " << w << " x " << h;
                continue;
            }
            EXPECT_EQ(FirstDifference(out, Reference(in, p)), "")
                << "kernel " << i << " at " << w << " x " << h;
            p.restoreBorder = 1;
            EXPECT_EQ(FirstDifference(RunKind(CConvolve::kKind, p, in), Reference(in, p)), "")
                << "kernel " << i << " restored at " << w << " x " << h;
        }
}

TEST_F(ConvolutionTest, RefusesEvenKernelsAndSmallImages) {
    const CDIBPtr in = Noise(9, 9, 24, 3);
    for (const int count : {0, 8, 10}) {
        CConvolveParams p = Kernel(std::vector<int>(std::size_t(count), 1));
        EXPECT_FALSE(RunKind(CConvolve::kKind, p, in)) << count;
    }
    CConvolveParams p = Kernel(std::vector<int>(9, 1));
    EXPECT_FALSE(RunKind(CConvolve::kKind, p, Noise(2, 2, 24, 4)));
    // A 3 x 3 image: only the centre is interior.
    const CDIBPtr small = Noise(3, 3, 24, 5);
    EXPECT_EQ(FirstDifference(RunKind(CConvolve::kKind, p, small), Reference(small, p)), "");
}

TEST_F(ConvolutionTest, LargeKernelsAndThreadCountsGiveTheSameBytes) {
    const CDIBPtr in = Noise(80, 71, 24, 21);
    CConvolveParams p = Kernel(Seeded(67 * 67 - 2 * 67, -2, 3, 5)); // odd, side 65, cut short
    ASSERT_EQ(p.kernel.size() % 2, 1u);
    CDIBPtr one, four;
    {
        ThreadLimit limit(1);
        one = RunKind(CConvolve::kKind, p, in);
    }
    {
        ThreadLimit limit(4);
        four = RunKind(CConvolve::kKind, p, in);
    }
    EXPECT_EQ(FirstDifference(one, Reference(in, p)), "");
    EXPECT_EQ(FirstDifference(four, one), "");
}

TEST_F(ConvolutionTest, AZeroProgressAnswerEmptiesTheResult) {
    CConvolveParams p = Kernel(std::vector<int>(9, 1));
    p.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(RunKind(CConvolve::kKind, p, Noise(20, 30, 24, 2)));
    CEdgeDetectParams edges;
    edges.progress = p.progress;
    CEdgeDetect detect;
    EXPECT_FALSE(detect.Run(Noise(20, 30, 24, 2), edges));
}

// The Sobel operator by its formula, per channel.
CDIBPtr SobelReference(const CDIBPtr& in, const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight();
    CDIBPtr out = f->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                int v = 0;
                if (x > 0 && x < w - 1 && y > 0 && y < h - 1) {
                    const auto a = [&](int dx, int dy) { return int(Px(in, x + dx, y + dy)[c]); };
                    const int vert =
                        (a(-1, 1) + 2 * a(0, 1) + a(1, 1)) - (a(-1, -1) + 2 * a(0, -1) + a(1, -1));
                    const int horz =
                        (a(-1, -1) + 2 * a(-1, 0) + a(-1, 1)) - (a(1, -1) + 2 * a(1, 0) + a(1, 1));
                    v = std::min(std::max({vert, -vert, horz, -horz}), 255);
                }
                out->GetRow(y)[3 * x + c] = BYTE(v);
            }
    return out;
}

TEST_F(ConvolutionTest, SobelMatchesItsFormulaBandedOrNot) {
    for (const auto& [w, h] : OddSizes()) {
        const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w * 7 + h));
        CFilterKindTestRecord p;
        EXPECT_EQ(FirstDifference(RunKind(CSobel::kKind, p, in), SobelReference(in, factory)), "")
            << w << " x " << h;
    }
    const CDIBPtr tall = Noise(37, 90, 24, 8);
    CFilterKindTestRecord p;
    ExpectSameAtOneAndFourThreads(CSobel::kKind, p, tall);
    ThreadLimit limit(4);
    EXPECT_EQ(FirstDifference(RunKind(CSobel::kKind, p, tall), SobelReference(tall, factory)), "");
    EXPECT_EQ(FirstDifference(RunKind(CSobel::kKind, p, Uniform(9, 9, 40, 90, 200)),
                              Uniform(9, 9, 0, 0, 0)),
              "");
}

TEST_F(ConvolutionTest, SobelRefusesABandTargetOfAnotherShape) {
    CFilterKindTestRecord p;
    p.bandTarget = Make(10, 11, 24);
    p.firstRow = 0;
    p.endRow = 10;
    CSobel sobel;
    EXPECT_FALSE(sobel.Apply(Noise(10, 10, 24, 1), p));
    p.bandTarget = Make(10, 10, 32);
    EXPECT_FALSE(sobel.Apply(Noise(10, 10, 24, 1), p));
}

TEST_F(ConvolutionTest, EdgeDetectionAndCrosshatchAreTheirConvolutions) {
    for (const auto& [w, h] : OddSizes()) {
        const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w + 13 * h));
        CConvolveParams laplacian = Kernel(CEdgeDetect::Kernel());
        CEdgeDetectParams edges;
        CEdgeDetect detect;
        const CDIBPtr detected = detect.Run(in, edges);
        EXPECT_TRUE(SamePixelRows(detected, RunKind(CConvolve::kKind, laplacian, in)) ||
                    (!detected && w < 3) || (!detected && h < 3))
            << w << " x " << h;
        CConvolveParams hatch = Kernel(CCrosshatch::Kernel());
        CCrosshatchParams crosshatch;
        const CDIBPtr hatched = RunKind(CCrosshatch::kKind, crosshatch, in);
        const CDIBPtr direct = RunKind(CConvolve::kKind, hatch, in);
        EXPECT_EQ(bool(hatched), bool(direct));
        if (direct) {
            EXPECT_EQ(FirstDifference(hatched, direct), "") << w << " x " << h;
        }
    }
    CCrosshatchParams crosshatch;
    ExpectSameAtOneAndFourThreads(CCrosshatch::kKind, crosshatch, Noise(41, 67, 24, 9));
}

TEST_F(ConvolutionTest, EdgeDetectionLightsTheNeighboursOfABrightPixel) {
    CDIBPtr in = Uniform(5, 5, 0, 0, 0);
    PutBGR(in, 2, 2, 255, 255, 255);
    CEdgeDetect detect;
    CEdgeDetectParams p;
    const CDIBPtr out = detect.Run(in, p);
    ASSERT_TRUE(out);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool neighbour =
                std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1 && (x != 2 || y != 2);
            EXPECT_EQ(Px(out, x, y)[1], neighbour ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(FirstDifference(detect.Run(Uniform(7, 7, 9, 99, 199), p), Uniform(7, 7, 0, 0, 0)),
              "");
    // A 32-bit input comes back 32-bit with its own alpha.
    CDIBPtr rgba = Make(6, 6, 32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            PutBGRA(rgba, x, y, BYTE(x * 40), BYTE(y * 40), 7, BYTE(100 + x + y));
    const CDIBPtr edges32 = detect.Run(rgba, p);
    ASSERT_TRUE(edges32);
    EXPECT_EQ(edges32->GetBitCount(), 32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Px(edges32, x, y)[3], 100 + x + y);
}

} // namespace
