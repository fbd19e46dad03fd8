/*
 * Checks the lens correction by warping small synthetic pictures and comparing the samples with a
 * slow double-precision model. Reference maps an output pixel to the position each colour plane
 * reads, CubicDown interpolates there, and WorstDifference condenses the comparison of a whole
 * picture. Rows are stored from the bottom while rectangles and warp positions count from the top,
 * so row numbers are turned over as bottom - 1 - row. Further tests cover cancelling, a refused
 * format, the source rectangle of a wanted region, and the warp parameters on their own.
 */
#include "develop/DNGLensCorrection.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A picture of smooth waves, different in every channel, stored rows from the bottom.
CDIBPtr Waves(int width, int height, int bits) {
    CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    const int channels = bits == 64 ? 4 : 3;
    const double top = bits == 64 ? 65535.0 : 255.0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < channels; ++k) {
                // The sine term keeps v between 0.05 and 0.95, so the input never touches black or
                // full scale. Each channel has its own wavelength and phase, which makes mixed-up
                // channels show as a difference.
                const double v = 0.5 + 0.45 * std::sin(c / (3.0 + k) + r / (4.0 + 2 * k) + k);
                if (bits == 64)
                    reinterpret_cast<WORD*>(dib->GetRow(r))[4 * c + k] = WORD(v * top);
                else
                    dib->GetRow(r)[3 * c + k] = BYTE(v * top);
            }
    return dib;
}

int SampleOf(const CDIBPtr& dib, int r, int c, int k) {
    if (dib->GetBitCount() == 64)
        return reinterpret_cast<const WORD*>(dib->GetRow(r))[4 * c + k];
    return dib->GetRow(r)[3 * c + k];
}

// Cubic convolution kernel, 1 at zero and 0 at whole distances from 1 on. Halfway between samples
// the four taps weigh -0.125, 0.625, 0.625 and -0.125, which add up to 1; the negative lobes can
// push a result past the range of the inputs.
double Cubic(double t) {
    const double a = std::fabs(t);
    if (a < 1)
        return 1 - 2 * a * a + a * a * a;
    if (a < 2)
        return 4 - 8 * a + 5 * a * a - a * a * a;
    return 0;
}

// Colour `colour` of a pixel whose red, green and blue sit at (x[c], y[c]), storage
// coordinates, rounding down: taps from floor - 1 to floor + 2. The three colours walk their
// taps together: a tap row or column outside the image for any of them is replaced for all,
// rows by the nearest edge row and columns by each colour's own base column.
int CubicDown(const CDIBPtr& dib, int channel, int colour, const double (&x)[3],
              const double (&y)[3]) {
    const int w = dib->GetWidth(), h = dib->GetHeight();
    int bx[3], by[3];
    bool interior = true;
    for (int c = 0; c < 3; ++c) {
        bx[c] = std::clamp(int(std::floor(x[c])), 0, w - 1);
        by[c] = std::clamp(int(std::floor(y[c])), 0, h - 1);
        // One colour near an edge makes the whole pixel count as an edge pixel, because the three
        // walk their taps together. Away from the edges the weights total 1 and the plain sum is
        // used.
        interior = interior && bx[c] > 0 && by[c] > 0 && bx[c] < w - 4 && by[c] < h - 4;
    }
    double sum = 0, weights = 0;
    for (int i = -1; i <= 2; ++i) {
        bool rowOutside = false;
        for (int c = 0; c < 3; ++c)
            rowOutside = rowOutside || by[c] + i < 0 || by[c] + i >= h;
        // The clamped row also feeds the weight below. At y = 0.5 the tap at row -1 moves to row 0
        // and weighs 0.625 instead of -0.125, so the row weights total 1.75 and the division by
        // weights restores the level.
        const int r = rowOutside ? std::clamp(by[colour] + i, 0, h - 1) : by[colour] + i;
        for (int j = -1; j <= 2; ++j) {
            bool colOutside = false;
            for (int c = 0; c < 3; ++c)
                colOutside = colOutside || bx[c] + j < 0 || bx[c] + j >= w;
            const int own = bx[colour] + j;
            // Weight and sample can come from different columns. With base columns 0 and 1 and j =
            // -1, the first colour's tap leaves the image, so the second colour reads its base
            // column 1 but keeps the weight of column 0.
            const int weightColumn = own < 0 || own >= w ? bx[colour] : own;
            const int c = colOutside ? bx[colour] : own;
            const double wt = Cubic(y[colour] - r) * Cubic(x[colour] - weightColumn);
            sum += wt * SampleOf(dib, r, c, channel);
            weights += wt;
        }
    }
    const int top = dib->GetBitCount() == 64 ? 65535 : 255;
    return std::clamp(int(std::floor(interior ? sum : sum / weights)), 0, top);
}

// The DNG WarpRectilinear definition, positions from the top of the full image.
struct Reference {
    dng_warp_params_rectilinear warp;
    RECT tile;
    SIZE full;

    // Channel k of output pixel (storage row i, column j), or -1 when black.
    int At(const CDIBPtr& in, int i, int j, int k) const {
        // The centre is cut to a whole pixel, and R is the distance from there to the farthest
        // corner. A 61 x 47 image centred at 0.5 has its centre at (30, 23), dx = 31, dy = 24 and
        // R = 39.2.
        const int cx = int(full.cx * warp.fCenter.h), cy = int(full.cy * warp.fCenter.v);
        const double dx = std::max(std::abs(full.cx - cx), std::abs(cx));
        const double dy = std::max(std::abs(full.cy - cy), std::abs(cy));
        const double R = std::sqrt(dx * dx + dy * dy);
        // The tile offset turns the tile's column and row into full-image coordinates, with the
        // row counted from the top; px and py below go back to tile columns and storage rows.
        const double x = (tile.left + j - cx) / R, y = (tile.bottom - 1 - i - cy) / R;
        const double r2 = std::min(x * x + y * y, 1.0);
        const int planes = int(std::min<std::uint32_t>(warp.fPlanes, 3));
        double px[3], py[3];
        for (int p = 0; p < planes; ++p) {
            const double* kr = warp.fRadParams[p].values;
            const double* kt = warp.fTanParams[p].values;
            const double f = kr[0] + kr[1] * r2 + kr[2] * r2 * r2 + kr[3] * r2 * r2 * r2;
            const double tx = kt[1] * (r2 + 2 * x * x) + 2 * kt[0] * x * y;
            const double ty = kt[0] * (r2 + 2 * y * y) + 2 * kt[1] * x * y;
            px[p] = (f * x + tx) * R + cx - tile.left;
            py[p] = (tile.bottom - 1) - ((f * y + ty) * R + cy);
        }
        // One plane reading outside the image blackens the pixel in every colour. The limits are
        // those of the tile passed in, not of the full image, and the negated form also counts a
        // NaN position as outside.
        for (int p = 0; p < planes; ++p)
            if (!(px[p] >= 0 && px[p] < in->GetWidth() && py[p] >= 0 && py[p] < in->GetHeight()))
                return -1;
        // Red plane 0, green (and alpha) plane 1, blue plane 2, when there are so many.
        const int colour = in->GetBitCount() == 64 ? (k == 3 ? 1 : k) : 2 - k;
        const int g = planes >= 2 ? 1 : 0, b = planes >= 3 ? 2 : 0;
        const double x3[3] = {px[0], px[g], px[b]}, y3[3] = {py[0], py[g], py[b]};
        return CubicDown(in, k, colour, x3, y3);
    }
};

// The vertical centre comes first, in the arguments as in fCenter. The coefficients keep their
// defaults, which leave the picture unchanged until a test sets them.
dng_warp_params_rectilinear Warp(std::uint32_t planes, double v, double h) {
    dng_warp_params_rectilinear warp;
    warp.fPlanes = planes;
    warp.fCenter = {v, h};
    return warp;
}

class DNGLensCorrectionTest : public ::testing::Test {
protected:
    void SetUp() override { CreateDIBFactory(); }
    void TearDown() override { DestroyDIBFactory(); }
};

// The largest difference from the reference over every sample, and the share of samples
// equal to it; black pixels must be black.
int WorstDifference(const CDIBPtr& in, const CDIBPtr& out, const Reference& ref, std::string& where,
                    double& exactShare) {
    int worst = 0;
    long exact = 0, total = 0;
    const int channels = in->GetBitCount() == 64 ? 4 : 3;
    for (int i = 0; i < in->GetHeight(); ++i)
        for (int j = 0; j < in->GetWidth(); ++j)
            for (int k = 0; k < channels; ++k) {
                const int expected = ref.At(in, i, j, k);
                if (expected < 0 && k == 3)
                    continue; // alpha of a black pixel keeps what the output held
                const int got = SampleOf(out, i, j, k);
                const int d = std::abs(got - std::max(expected, 0));
                exact += d == 0;
                ++total;
                if (d > worst) {
                    worst = d;
                    where = "row " + std::to_string(i) + " column " + std::to_string(j) +
                            " channel " + std::to_string(k) + ": " + std::to_string(got) +
                            " against " + std::to_string(expected);
                }
            }
    exactShare = double(exact) / double(total);
    return worst;
}

} // namespace

TEST_F(DNGLensCorrectionTest, EveryWarpMatchesTheDefinitionWithRoundingDown) {
    struct Case {
        const char* what;
        dng_warp_params_rectilinear warp;
        RECT tile;
        SIZE full;
    };
    std::vector<Case> cases;
    {
        auto w = Warp(1, 0.5, 0.5);
        w.fRadParams[0].values[1] = -0.08;
        w.fRadParams[0].values[2] = 0.02;
        cases.push_back({"one plane, whole image", w, {0, 0, 61, 47}, {61, 47}});
        cases.push_back({"one plane, odd tile inside", w, {13, 7, 50, 40}, {61, 47}});
    }
    {
        auto w = Warp(2, 0.3, 0.6);
        w.fRadParams[0].values[1] = 0.05;
        w.fRadParams[1].values[1] = -0.05;
        cases.push_back(
            {"two planes, off-centre, tile at the top left", w, {0, 0, 33, 29}, {70, 52}});
    }
    {
        auto w = Warp(3, 0.7, 0.35);
        w.fRadParams[0].values[0] = 1.01;
        w.fRadParams[1].values[1] = -0.03;
        w.fRadParams[2].values[0] = 0.99;
        w.fRadParams[2].values[3] = 0.04;
        w.fTanParams[1].values[0] = 0.004;
        cases.push_back({"three planes with tangential terms, tile at the bottom right",
                         w,
                         {31, 20, 70, 52},
                         {70, 52}});
    }
    {
        auto w = Warp(1, 0.4, 0.55);
        w.fTanParams[0].values[0] = 0.01;
        w.fTanParams[0].values[1] = -0.02;
        cases.push_back({"tangential only", w, {0, 0, 45, 39}, {45, 39}});
    }
    for (const Case& k : cases)
        for (const int bits : {24, 64}) {
            SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(bits) + " bits");
            // Only the tile is passed in; the full size travels separately in imageSize, since
            // centre and radius depend on it.
            const CDIBPtr in = Waves(k.tile.right - k.tile.left, k.tile.bottom - k.tile.top, bits);
            CDNGLensCorrectionParams params;
            params.warpParams = k.warp;
            params.regionRect = k.tile;
            params.imageSize = k.full;
            CDNGLensCorrection filter;
            const CDIBPtr out = filter.Run(in, params);
            ASSERT_TRUE(out);
            std::string where;
            double exact = 0;
            // Single-precision weights may land a value on the other side of a whole number;
            // rounding to nearest instead of down would miss about half of the samples (the
            // float sums, rounded down too, miss about one in ten).
            EXPECT_LE(WorstDifference(in, out, Reference{k.warp, k.tile, k.full}, where, exact), 1)
                << where;
            // exact is written by the call inside the EXPECT_LE above, so this check has to come
            // after it.
            EXPECT_GT(exact, 0.8);
            // The rounding mode belongs to the whole thread; leaving it changed would alter
            // floating-point results of code that runs later.
            EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        }
}

TEST_F(DNGLensCorrectionTest, ThreePlanesMoveTheColoursApartAndOneMovesThemTogether) {
    const CDIBPtr in = GetDIBFactory()->GetDIB(41, 41, 24, 0, nullptr, nullptr, FALSE, 0);
    for (int r = 0; r < 41; ++r)
        std::memset(in->GetRow(r), 0, 41 * 3);
    // One white pixel off the centre.
    std::memset(in->GetRow(20) + 3 * 32, 255, 3);
    auto peak = [](const CDIBPtr& img, int k) {
        int best = 0, at = 0;
        for (int c = 0; c < 41; ++c)
            if (img->GetRow(20)[3 * c + k] > best) {
                best = img->GetRow(20)[3 * c + k];
                at = c;
            }
        return at;
    };
    CDNGLensCorrectionParams params;
    params.warpParams = Warp(3, 0.5, 0.5);
    // The factors act on the distance from centre column 20, and the white pixel at 32 is 12 away.
    // Red shows it where 1.1 times the distance is near 12, at column 31, green at 32, and blue,
    // with 0.9, at 33. In 24-bit storage red is channel 2 and blue channel 0.
    params.warpParams.fRadParams[0].values[0] = 1.1; // red read from farther out
    params.warpParams.fRadParams[2].values[0] = 0.9;
    params.regionRect = {0, 0, 41, 41};
    CDNGLensCorrection filter;
    const CDIBPtr apart = filter.Run(in, params);
    ASSERT_TRUE(apart);
    EXPECT_LT(peak(apart, 2), peak(apart, 1));
    EXPECT_LT(peak(apart, 1), peak(apart, 0));
    // Plane 0, still at 1.1, now serves all three colours, and the 0.9 of plane 2 is ignored.
    params.warpParams.fPlanes = 1;
    const CDIBPtr together = filter.Run(in, params);
    ASSERT_TRUE(together);
    EXPECT_EQ(peak(together, 0), peak(together, 1));
    EXPECT_EQ(peak(together, 1), peak(together, 2));
}

TEST_F(DNGLensCorrectionTest, AWarpThatChangesNothingGivesACopyWithTheFlags) {
    const CDIBPtr in = Waves(20, 15, 64);
    in->AddProcessingFlags(0x20);
    CDNGLensCorrectionParams params;
    CDNGLensCorrection filter;
    const CDIBPtr out = filter.Apply(in, params);
    ASSERT_TRUE(out);
    // Sharing the input would also satisfy the memcmp below, so a separate image is asked for
    // here.
    EXPECT_FALSE(out.Holds(in.Get()));
    EXPECT_EQ(out->GetProcessingFlags(), in->GetProcessingFlags());
    EXPECT_EQ(std::memcmp(out->GetBits(), in->GetBits(), in->GetImageSize()), 0);
}

TEST_F(DNGLensCorrectionTest, ACancelAtTheFirstReportAndAnotherFormatGiveNothing) {
    CDNGLensCorrectionParams params;
    // Without this term the warp would change nothing, and Apply would have a copy to give, as in
    // the test above.
    params.warpParams.fRadParams[0].values[1] = 0.1;
    params.progress = [](void*, UINT, UINT) { return 0; };
    CDNGLensCorrection filter;
    EXPECT_FALSE(filter.Apply(Waves(30, 30, 24), params));
    // With the callback gone, an empty result can only come from the 32-bit format.
    params.progress = nullptr;
    const CDIBPtr in32 = GetDIBFactory()->GetDIB(8, 8, 32, 0, nullptr, nullptr, FALSE, 0);
    EXPECT_FALSE(filter.Apply(in32, params));
}

TEST_F(DNGLensCorrectionTest, TheSourceRectangleCoversEveryRowAndColumnTheWarpReads) {
    struct Case {
        double k1, cv, ch;
        RECT wanted;
    };
    const Case cases[] = {
        {-0.1, 0.5, 0.5, {0, 0, 100, 80}},     {0.08, 0.5, 0.5, {0, 0, 50, 40}},
        {-0.1, 0.3, 0.7, {120, 90, 200, 150}}, {0.05, 0.6, 0.4, {10, 100, 90, 150}},
        {-0.1, 0.5, 0.5, {7, 7, 8, 8}},
    };
    const SIZE full{200, 150};
    for (const Case& k : cases) {
        CDNGLensCorrectionParams params;
        params.warpParams = Warp(1, k.cv, k.ch);
        params.warpParams.fRadParams[0].values[1] = k.k1;
        params.imageSize = full;
        const RECT src = CDNGLensCorrection::CalcSourceRect(k.wanted, params);
        EXPECT_GE(src.left, 0);
        EXPECT_GE(src.top, 0);
        EXPECT_LE(src.right, full.cx);
        EXPECT_LE(src.bottom, full.cy);
        for (int y = k.wanted.top; y < k.wanted.bottom; ++y)
            for (int x = k.wanted.left; x < k.wanted.right; ++x) {
                // The position the warp reads for full-image pixel (x, y), from the top.
                const int cx = int(full.cx * k.ch), cy = int(full.cy * k.cv);
                const double R = std::sqrt(std::pow(std::max(full.cx - cx, cx), 2) +
                                           std::pow(std::max(full.cy - cy, cy), 2));
                // With k1 = -0.1 and the centre at (100, 75), R is 125. Pixel (7, 7) has f = 0.915
                // and reads from (14.9, 12.8), so its taps cover columns 13 to 16 and rows 11 to
                // 14, all of which the source rectangle must hold.
                const double xn = (x - cx) / R, yn = (y - cy) / R;
                const double f = 1 + k.k1 * std::min(xn * xn + yn * yn, 1.0);
                const double xs = f * xn * R + cx, ys = f * yn * R + cy;
                const int tapLeft = std::max(int(std::floor(xs)) - 1, 0);
                const int tapRight = std::min(int(std::floor(xs)) + 2, int(full.cx) - 1);
                const int tapTop = std::max(int(std::floor(ys)) - 1, 0);
                const int tapBottom = std::min(int(std::floor(ys)) + 2, int(full.cy) - 1);
                // A positive k1 can read beyond the corners: at 0.08, pixel (0, 0) reads from (-8,
                // -6).
                if (xs < 0 || ys < 0 || xs >= full.cx || ys >= full.cy)
                    continue; // black in any case
                // Left and top are inclusive, right and bottom exclusive, which is why the far
                // taps use a strict comparison.
                ASSERT_GE(tapLeft, src.left) << x << "," << y;
                ASSERT_LT(tapRight, src.right) << x << "," << y;
                ASSERT_GE(tapTop, src.top) << x << "," << y;
                ASSERT_LT(tapBottom, src.bottom) << x << "," << y;
            }
    }
}

TEST_F(DNGLensCorrectionTest, ATileOfTheSourceRectangleGivesTheWholeImagesPixels) {
    const SIZE full{90, 70};
    CDNGLensCorrectionParams params;
    params.warpParams = Warp(1, 0.35, 0.6);
    params.warpParams.fRadParams[0].values[1] = -0.07;
    params.imageSize = full;
    params.regionRect = {0, 0, full.cx, full.cy};
    const CDIBPtr whole = Waves(full.cx, full.cy, 64);
    CDNGLensCorrection filter;
    const CDIBPtr wholeOut = filter.Run(whole, params);
    ASSERT_TRUE(wholeOut);

    const RECT wanted{50, 8, 80, 30};
    const RECT src = CDNGLensCorrection::CalcSourceRect(wanted, params);
    const int tw = src.right - src.left, th = src.bottom - src.top;
    const CDIBPtr tile = GetDIBFactory()->GetDIB(tw, th, 64, 0, nullptr, nullptr, FALSE, 0);
    // Storage row i of the tile is the full image's row src.bottom - 1 - i from the top.
    for (int i = 0; i < th; ++i)
        std::memcpy(tile->GetRow(i), whole->GetRow(full.cy - src.bottom + i) + 8 * src.left,
                    std::size_t(tw) * 8);
    // This tells the filter where the tile sits in the full image. imageSize keeps the full size,
    // so centre and radius match those of the whole run.
    params.regionRect = src;
    const CDIBPtr tileOut = filter.Run(tile, params);
    ASSERT_TRUE(tileOut);
    int worst = 0;
    // Only the wanted part is compared. Pixels in the margin of the tile may read from outside it
    // and differ from the whole run.
    for (int y = wanted.top; y < wanted.bottom; ++y)
        for (int x = wanted.left; x < wanted.right; ++x)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst,
                                 std::abs(SampleOf(tileOut, src.bottom - 1 - y, x - src.left, k) -
                                          SampleOf(wholeOut, full.cy - 1 - y, x, k)));
    EXPECT_LE(worst, 1);
}

TEST(DngWarp, TheRatioTheTangentialOffsetAndTheNoOperationTests) {
    dng_warp_params_rectilinear w;
    EXPECT_TRUE(w.IsNOPAll());
    w.fRadParams[0].values[1] = 0.5;
    w.fRadParams[0].values[3] = 2.0;
    // The second argument is the squared radius: 0.5 x 0.5 + 2 x 0.5^3 on top of the default 1
    // gives 1.5.
    EXPECT_DOUBLE_EQ(w.EvaluateRatio(0, 0.5), 1 + 0.25 + 0.25);
    EXPECT_FALSE(w.IsRadNOP(0));
    EXPECT_TRUE(w.IsTanNOPAll());
    w.fTanParams[0].values[0] = 0.1;
    w.fTanParams[0].values[1] = 0.2;
    // Points list the vertical part first, so v is 0.3 and h is 0.4. The radius argument 0.5
    // differs on purpose from 0.09 + 0.16 = 0.25, which shows that it is used as given; the
    // offsets come to h = 0.188 and v = 0.116.
    const dng_point_real64 t = w.EvaluateTangential(0, 0.5, {0.3, 0.4}, {0.09, 0.16});
    EXPECT_DOUBLE_EQ(t.h, 0.2 * (0.5 + 0.32) + 2 * 0.1 * 0.12);
    EXPECT_DOUBLE_EQ(t.v, 0.1 * (0.5 + 0.18) + 2 * 0.2 * 0.12);
    // Planes past the count are not looked at.
    dng_warp_params_rectilinear two;
    two.fPlanes = 2;
    two.fRadParams[2].values[1] = 1.0;
    EXPECT_TRUE(two.IsRadNOPAll());
    two.fTanParams[1].values[1] = 1.0;
    EXPECT_FALSE(two.IsTanNOPAll());
}
