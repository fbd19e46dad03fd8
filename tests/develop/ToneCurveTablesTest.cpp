// The natural cubic spline, the curve tables built through it, the three channel planes of a
// curve group, and the shared table builders (iterated logarithm, cross process, white-balance
// multipliers).
#include "develop/ChannelToneCurves.h"
#include "develop/SplineCurve.h"
#include "develop/ToneTableBuilders.h"
#include "imaging/DevelopParams.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Nodes come as a flat x, y, x, y list, so the node count is half the vector's size. Init,
// SetNodes and Solve run in that order before a test calls Evaluate or Sample.
std::unique_ptr<SplineCurve> Spline(const std::vector<int>& pairs) {
    auto s = std::make_unique<SplineCurve>();
    s->Init();
    s->SetNodes(pairs.data(), int(pairs.size() / 2));
    s->Solve();
    return s;
}

// The natural spline's second derivatives by a plain Thomas solve of the tridiagonal system
// h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1] = 6 (slope[i] - slope[i-1]), M = 0 at
// both ends; then the cubic of each segment at t.
double NaturalSpline(const std::vector<double>& x, const std::vector<double>& y, double t) {
    // Needs at least two nodes with strictly rising x, because every segment width in h is a
    // divisor. With exactly two nodes the elimination loops don't run, M stays zero and the result
    // is the straight line.
    const int n = int(x.size());
    std::vector<double> h(n - 1), a(n), b(n), c(n), r(n), M(n, 0.0);
    for (int i = 0; i < n - 1; ++i)
        h[i] = x[i + 1] - x[i];
    for (int i = 1; i < n - 1; ++i) {
        a[i] = h[i - 1];
        b[i] = 2 * (h[i - 1] + h[i]);
        c[i] = h[i];
        r[i] = 6 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
    }
    // Elimination starts at row 2: the lower neighbour of row 1 is M[0], which is zero, so that
    // row has nothing to remove.
    for (int i = 2; i < n - 1; ++i) {
        const double w = a[i] / b[i - 1];
        b[i] -= w * c[i - 1];
        r[i] -= w * r[i - 1];
    }
    // Back substitution runs from the last interior node down, since each M[i] needs M[i + 1]. The
    // last interior row drops that term because M at the end node is zero.
    for (int i = n - 2; i >= 1; --i)
        M[i] = (r[i] - (i + 1 < n - 1 ? c[i] * M[i + 1] : 0.0)) / b[i];
    int s = 0;
    // A t exactly on a node stays in the segment to its left. The bound n - 2 keeps s + 1 a valid
    // node even for a t past the end.
    while (s < n - 2 && t > x[s + 1])
        ++s;
    // A and B are the distances to the two ends as shares of the segment, so they add up to 1. On
    // a node one is 1 and the other 0, both cubic terms vanish and the node's own y comes out.
    const double A = (x[s + 1] - t) / h[s], B = (t - x[s]) / h[s];
    return A * y[s] + B * y[s + 1] +
           ((A * A * A - A) * M[s] + (B * B * B - B) * M[s + 1]) * h[s] * h[s] / 6.0;
}

} // namespace

TEST(SplineCurveTest, TwoNodesMakeTheStraightLineAndItsUpsideDownSamples) {
    const auto s = Spline({0, 0, 1000, 1000});
    EXPECT_EQ(s->kind, 2);
    EXPECT_DOUBLE_EQ(s->b[0], 1.0);
    EXPECT_DOUBLE_EQ(s->q[0], 0.0);
    EXPECT_DOUBLE_EQ(s->d[0], 0.0);
    for (const double t : {0.0, 1.5, 500.0, 999.0, 1000.0})
        EXPECT_DOUBLE_EQ(s->Evaluate(t), t);
    std::vector<int> out(1000);
    // The samples run against the curve's y: position k gives 1000 - k, so out[0] is 1000 and
    // out[999] is 1.
    s->Sample(out.data(), 1000, 0, 1000, 0, 1000);
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(out[k], 1000 - k) << k;
}

TEST(SplineCurveTest, MatchesADirectTridiagonalSolveAndPassesThroughItsNodes) {
    // The gaps between nodes differ (150, 250, 220, 380), so a solver that assumed even spacing
    // would not agree with the reference.
    const std::vector<int> pairs{0, 1000, 150, 700, 400, 620, 620, 200, 1000, 0};
    const auto s = Spline(pairs);
    std::vector<double> x, y;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        x.push_back(pairs[i]);
        y.push_back(pairs[i + 1]);
    }
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(s->Evaluate(x[i]), y[i], 1e-9) << "node " << i;
    // A step of 12.5 is exact in binary, so t gathers no error and the 80th step lands on 1000
    // itself, the last node.
    for (double t = 0; t <= 1000; t += 12.5)
        EXPECT_NEAR(s->Evaluate(t), NaturalSpline(x, y, t), 1e-9) << t;
    // Outside the nodes there is no segment.
    EXPECT_EQ(s->Evaluate(-0.5), 0.0);
    EXPECT_EQ(s->Evaluate(1000.5), 0.0);
    // Natural ends: no curvature at the first and last node.
    EXPECT_DOUBLE_EQ(s->q[0], 0.0);
    EXPECT_DOUBLE_EQ(s->q[4], 0.0);
}

TEST(CurveTableTest, IdentityNodesSplineNodesAndTooManyNodes) {
    const int N = 65536;
    // The fill of -7 is no valid entry, so an index the builder skipped would fail the comparison
    // with k.
    std::vector<std::int32_t> table(N, -7);
    const double idX[] = {0.0, 1.0}, idY[] = {0.0, 1.0};
    ASSERT_EQ(BuildCurveTable(2, idX, idY, table.data(), N), 1);
    for (int k = 0; k < N; ++k)
        ASSERT_EQ(table[k], k);

    // Three nodes on the line y = x go through the spline and still give the line.
    const double lineX[] = {0.0, 0.4, 1.0}, lineY[] = {0.0, 0.4, 1.0};
    ASSERT_EQ(BuildCurveTable(3, lineX, lineY, table.data(), 1000), 1);
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(table[k], k) << k;

    const double bendX[] = {0.0, 0.5, 1.0}, bendY[] = {0.0, 0.7, 1.0};
    ASSERT_EQ(BuildCurveTable(3, bendX, bendY, table.data(), 1000), 1);
    // The middle node (0.5, 0.7) falls on index 500 of 1000 and must give 0.7 x 1000 = 700.
    EXPECT_EQ(table[500], 700);
    // The same bend with y turned over and scaled to 1000: 0.7 becomes 1000 - 700 = 300. Taking
    // the spline value from 1000 turns it back, and adding 0.5 before the cut to int rounds it.
    const auto s = Spline({0, 1000, 500, 300, 1000, 0});
    for (const int k : {0, 123, 250, 777, 999})
        EXPECT_EQ(table[k], int(1000 - s->Evaluate(k) / 1000 * 1000 + 0.5)) << k;

    std::vector<double> many(257, 0.5);
    std::vector<std::int32_t> untouched(16, 42);
    // One list of 257 nodes gives 0, and the buffer still holds 42 throughout, so the count has to
    // be rejected before the first write.
    EXPECT_EQ(BuildCurveTable(257, many.data(), many.data(), untouched.data(), 16), 0);
    EXPECT_EQ(untouched, std::vector<std::int32_t>(16, 42));
}

TEST(ChannelToneCurvesTest, IdentityPlanesMasterGammaAndARefusedList) {
    const int levels = 65536, N = levels - 1;
    // The three planes lie one after another, so level i of channel c is at c * levels + i.
    std::vector<std::uint16_t> out(3 * levels, 0);
    const double x[] = {0.0, 1.0}, y[] = {0.0, 1.0};
    // Each curve is passed as node count, x list, y list and gamma. The master comes first, then
    // the curves for planes 0, 1 and 2.
    ASSERT_EQ(BuildChannelToneCurves(out.data(), 2, x, y, 1.0, 2, x, y, 1.0, 2, x, y, 1.0, 2, x, y,
                                     1.0, levels, 0),
              1);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < levels; ++i)
            ASSERT_EQ(out[c * levels + i], i) << c << " " << i;

    // A master gamma of 2 raises the level to the power 1/2, so a quarter of the range maps to
    // half of it. All three planes change alike because the master applies to each.
    ASSERT_EQ(BuildChannelToneCurves(out.data(), 2, x, y, 2.0, 2, x, y, 1.0, 2, x, y, 1.0, 2, x, y,
                                     1.0, levels, 0),
              1);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < levels; i += 97)
            ASSERT_EQ(out[c * levels + i], int(std::floor(std::pow(double(i) / N, 0.5) * N + 0.5)));

    // The channel curve comes first, the master second: red halves, the master doubles.
    const double halfY[] = {0.0, 0.5}, doubleX[] = {0.0, 0.5, 1.0}, doubleY[] = {0.0, 1.0, 1.0};
    const int small = 1001;
    std::vector<std::uint16_t> planes(3 * small);
    // The cubic through (0, 0), (0.5, 1), (1, 1) is no pair of straight lines. Red level 400 first
    // halves to about 200, where the cubic gives about 484. Green reads the cubic at 400 directly
    // and gets about 872.
    ASSERT_EQ(BuildChannelToneCurves(planes.data(), 3, doubleX, doubleY, 1.0, 2, x, halfY, 1.0, 2,
                                     x, y, 1.0, 2, x, y, 1.0, small, 0),
              1);
    std::vector<std::int32_t> master(small);
    BuildCurveTable(3, doubleX, doubleY, master.data(), small);
    std::vector<std::int32_t> red(small);
    BuildCurveTable(2, x, halfY, red.data(), small);
    // The inner clamp keeps the red value a valid index into master. The outer one is there
    // because the cubic rises above 1 between its last two nodes, to about 1.094 at 0.75.
    for (const int i : {0, 100, 400, 800, 1000})
        EXPECT_EQ(planes[i], std::clamp(master[std::clamp(red[i], 0, 1000)], 0, 1000)) << i;
    EXPECT_NE(planes[400], planes[small + 400]); // green keeps its own (identity) curve

    std::vector<std::uint16_t> before = out;
    std::vector<double> many(257, 0.5);
    // Only the red list is too long, yet the whole call is refused and the planes keep the result
    // of the last successful build.
    EXPECT_EQ(BuildChannelToneCurves(out.data(), 2, x, y, 1.0, 257, many.data(), many.data(), 1.0,
                                     2, x, y, 1.0, 2, x, y, 1.0, levels, 0),
              0);
    EXPECT_EQ(out, before);
}

TEST(ToneTableBuildersTest, IteratedLogTableHoldsTenLogarithms) {
    std::unique_ptr<double[]> holder;
    BuildIteratedLogTable(holder);
    ASSERT_TRUE(holder);
    const double* first = holder.get();
    // Indices above 65535 stand for inputs above 1: the last one is 199999 / 65535, about 3.05.
    for (const int i : {0, 1, 65535, 131070, 199999}) {
        double y = i / 65535.0;
        for (int k = 0; k < 10; ++k)
            y = std::log1p(y);
        EXPECT_NEAR(holder[i], y, 1e-15) << i;
    }
    BuildIteratedLogTable(holder);
    EXPECT_EQ(holder.get(), first); // allocated once per holder
}

TEST(ToneTableBuildersTest, CrossProcessCurvesOfAnEightBitGrey) {
    const CrossProcessTables t = BuildCrossProcessTables(255, false);
    ASSERT_EQ(t.p.size(), 257u);
    EXPECT_EQ(t.p[128], 114); // 114.4995
    // x = 128 / 255 gives (sin((x - 0.5) pi) + 1) x 0.5 x 255 = 128.285, the same formula that is
    // checked below at 65535.
    EXPECT_EQ(t.s[128], 128); // 128.285
    EXPECT_EQ(t.l[128], 128); // 127.9
    EXPECT_EQ(t.p[255], 255); // 1.1 x 255 clamped
    EXPECT_EQ(t.l[0], 26);    // 25.5 rounded up
    const CrossProcessTables wide = BuildCrossProcessTables(65535, true);
    for (const int j : {0, 1000, 32768, 65535}) {
        const double x = j / 65535.0;
        // The expected value is narrowed to float before rounding, which can decide the result
        // when it lies close to a half.
        EXPECT_EQ(wide.s[j], std::lround(float((std::sin((x - 0.5) * M_PI) + 1) * 0.5 * 65535)));
    }
}

TEST(ToneTableBuildersTest, WhiteBalanceMultipliersOnlyForAChosenBalance) {
    CDevelopParams p;
    double r, g, b;
    ComputeWhiteBalanceMultipliers(p, r, g, b); // inactive
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(b, 1.0);
    p.WhiteBalance->Active = 1;
    // The temperature is already 3000 here and stays so, which leaves AsShot as the one difference
    // between this neutral result and the correction below.
    p.WhiteBalance->AsShot = 1;
    p.WhiteBalance->Temperature = 3000;
    ComputeWhiteBalanceMultipliers(p, r, g, b);
    EXPECT_EQ(r, 1.0);
    p.WhiteBalance->AsShot = 0;
    ComputeWhiteBalanceMultipliers(p, r, g, b);
    // A warm white is corrected by lowering red and lifting blue.
    EXPECT_LT(r, 1.0);
    EXPECT_GT(b, 1.0);
    p.WhiteBalance->Strength = 0;
    // r and b still hold the correction from the call before, so reading 1.0 shows that a strength
    // of zero writes the neutral values.
    ComputeWhiteBalanceMultipliers(p, r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(b, 1.0);
    // A white without any blue lifts blue by at most one 8-bit step's worth.
    p.WhiteBalance->Strength = 100;
    p.WhiteBalance->Temperature = 6500;
    p.WhiteBalance->Tint = 255;
    ComputeWhiteBalanceMultipliers(p, r, g, b);
    EXPECT_TRUE(std::isfinite(r) && std::isfinite(b));
    EXPECT_LE(b, 255.0);
}
