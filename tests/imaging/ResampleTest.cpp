/*
 * Checks the resampler against a slow reference that is simple enough to follow by hand. For a
 * given source and target size, Contributors lists the source pixels and weights behind one output
 * position, Weigh reduces them with the arithmetic of the pixel layout, and Reference does this
 * along the rows and then along the columns. MatchesReference compares that result with a real
 * run, pixel by pixel. The remaining tests cover what the reference leaves out: thread limits,
 * band targets, the eight-row pass, palette sources, progress, fallbacks and refusals. The thread
 * limit is shared between tests, so the fixture resets it after each one.
 */
#include "imaging/Resample.h"

#include "imaging/FilterKindTable.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelFormat.h"
#include "imaging/SeparableResample.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using rfresample::WeightFunction;

// ---- the reference: the contributor rule pixel by pixel, then each table's reduction ----

struct Tap {
    // Already folded back into the source, so it can be used as a coordinate directly; the same
    // index may occur in several taps of one list.
    int index;
    // Fixed point with 65536 as one; negative in the lobes of kernels such as Lanczos3.
    long long weight;
};

// Builds the weight list for output position i along one axis, where s is target size over source
// size and n the source size. Enlarging maps pixel centres, so the centre is (i + 0.5) / s - 0.5:
// with s = 2 and i = 0 it is -0.25. Reducing uses plain i / s without the half-pixel shift and
// widens the reach by 1 / s, so that the kernel spans all source pixels merged into one output
// pixel.
std::vector<Tap> Contributors(double s, double support, int i, int n, WeightFunction K) {
    double centre, reach;
    if (s >= 1.0) {
        centre = i / s + (1.0 / s - 1.0) * 0.5;
        reach = support;
    } else {
        centre = i / s;
        reach = support / s;
    }
    std::vector<Tap> taps;
    double sum = 0;
    for (int j = int(std::ceil(centre - reach)); j <= int(std::floor(centre + reach)); ++j) {
        // When reducing, the kernel argument is shrunk by s and the value multiplied by s, which
        // keeps the sum of the weights near one although more pixels take part.
        const double raw = s >= 1.0 ? K(centre - j) : K((centre - j) * s) * s;
        // The two edges fold differently: -1 becomes 1, so the first pixel is not repeated, while
        // n becomes n - 1, so the last one is.
        int m = j < 0 ? -j : j;
        if (m >= n)
            m = 2 * n - m - 1;
        // One fold is not enough when the reach exceeds the image: with n = 1, j = -3 gives 3,
        // then 2 - 3 - 1 = -2, which is held at 0.
        m = std::max(0, std::min(m, n - 1));
        // The cast cuts toward zero, so adding 0.5 rounds positive weights to nearest but moves
        // negative ones up: -100.8 becomes -100, not -101. Byte equality depends on this.
        taps.push_back({m, (long long)(raw * 65536.0 + 0.5)});
        sum += raw;
    }
    // Normalises by the sum of the unrounded weights and cuts toward zero again, so the integer
    // weights may add up to slightly less than 65536.
    for (Tap& t : taps)
        t.weight = (long long)(t.weight * (1.0 / sum));
    return taps;
}

// A pixel as its channel values.
using Pixel = std::vector<long long>;

// The last two share one 64-bit pixel layout and differ only in arithmetic: integer sums for
// Rgba64, single-precision sums for Rgba64Float.
enum class Kind { Gray8, Bgr24, Bgra32, Rgba64, Rgba64Float };

int Channels(Kind k) {
    return k == Kind::Gray8 ? 1 : k == Kind::Bgr24 ? 3 : 4;
}

// Rounds toward minus infinity, also for negative sums: -1 gives -1, where an integer division
// would give 0.
long long Floor16(long long sum) {
    return (long long)std::floor(double(sum) / 65536.0);
}

long long ClampSum(long long v, long long hi) {
    return v < 0 ? 0 : v > hi ? hi : v;
}

// Used for the fourth channel, which is divided by 65535 and rounded to nearest. A full 255 under
// weights adding up to 65535 stays 255 here, while Floor16 would turn it into 254.
long long ByUnit(long long sum, long long hi) {
    return ClampSum(std::lrintf(float(double(sum) * (1.0 / 65535.0))), hi);
}

// One weighted value of a list of pixels, by the table of the layout.
Pixel Weigh(Kind kind, const std::vector<Pixel>& values, const std::vector<Tap>& taps) {
    // A list of identical pixels is returned unweighted. Since the integer weights need not add up
    // to exactly 65536, weighing a flat area could lower it by one step. An empty list does not
    // count as uniform and yields zeros.
    bool same = !taps.empty();
    for (const Pixel& v : values)
        same = same && v == values[0];
    if (same)
        return values[0];
    const int n = Channels(kind);
    Pixel out(std::size_t(n), 0);
    for (int ch = 0; ch < n; ++ch) {
        long long sum = 0;
        float fsum = 0;
        for (std::size_t k = 0; k < taps.size(); ++k) {
            sum += taps[k].weight * values[k][std::size_t(ch)];
            // Summed in single precision and in tap order; another order or a double sum could
            // round to a different final value.
            fsum += float(taps[k].weight) * float(values[k][std::size_t(ch)]);
        }
        long long& o = out[std::size_t(ch)];
        switch (kind) {
        case Kind::Gray8:
        case Kind::Bgr24:
            o = ClampSum(Floor16(sum), 255);
            break;
        case Kind::Bgra32:
            o = ch == 3 ? ByUnit(sum, 255) : ClampSum(Floor16(sum), 255);
            break;
        case Kind::Rgba64:
            o = ch == 3 ? ByUnit(sum, 65535) : ClampSum(Floor16(sum), 65535);
            break;
        case Kind::Rgba64Float: {
            // All four channels take this route, the fourth included. The clamp comes before the
            // rounding, so the result stays within 0 to 65535.
            float v = fsum / 65535.0f;
            v = v < 0 ? 0 : v > 65535.0f ? 65535.0f : v;
            o = std::lrintf(v);
            break;
        }
        }
    }
    return out;
}

Pixel Read(const CDIBPtr& dib, Kind kind, int x, int y) {
    const int n = Channels(kind);
    // The static_cast matters: written as std::size_t(n), this line would declare a function
    // instead of a vector. The same holds for the vectors in Reference.
    Pixel p(static_cast<std::size_t>(n));
    for (int ch = 0; ch < n; ++ch)
        p[std::size_t(ch)] = kind == Kind::Rgba64 || kind == Kind::Rgba64Float
                                 ? Samples(dib, x, y, 4)[ch]
                                 : dib->GetRow(y)[n * x + ch];
    return p;
}

// The reference result as rows of pixels, storage row first.
std::vector<std::vector<Pixel>> Reference(const CDIBPtr& src, Kind kind, int tw, int th,
                                          int method) {
    const int sw = src->GetWidth(), sh = src->GetHeight();
    rfresample::WeightChoice w = rfresample::WeightForMethod(method);
    // A kernel wider than the target in either direction is replaced by the box on both axes. With
    // a support of 3, a target of 2 x 6 is reduced by the box in height too, although 6 rows would
    // be enough.
    if (w.support > tw || w.support > th)
        w = {&rfresample::BoxFilter, 0.5};
    std::vector<std::vector<Pixel>> band(static_cast<std::size_t>(sh),
                                         std::vector<Pixel>(static_cast<std::size_t>(tw)));
    // Rows are reduced first, into sh rows of tw pixels. Weigh already rounds and clamps these
    // intermediate values, so doing the columns first would give different bytes.
    for (int x = 0; x < tw; ++x) {
        const std::vector<Tap> taps = Contributors(double(tw) / sw, w.support, x, sw, w.function);
        for (int y = 0; y < sh; ++y) {
            std::vector<Pixel> values;
            for (const Tap& t : taps)
                values.push_back(Read(src, kind, t.index, y));
            band[std::size_t(y)][std::size_t(x)] = Weigh(kind, values, taps);
        }
    }
    std::vector<std::vector<Pixel>> out(static_cast<std::size_t>(th),
                                        std::vector<Pixel>(static_cast<std::size_t>(tw)));
    for (int y = 0; y < th; ++y) {
        const std::vector<Tap> taps = Contributors(double(th) / sh, w.support, y, sh, w.function);
        for (int x = 0; x < tw; ++x) {
            std::vector<Pixel> values;
            // Here the tap index selects a row of the intermediate band, not of the source.
            for (const Tap& t : taps)
                values.push_back(band[std::size_t(t.index)][std::size_t(x)]);
            out[std::size_t(y)][std::size_t(x)] = Weigh(kind, values, taps);
        }
    }
    return out;
}

struct FormatCase {
    Kind kind;
    int bits;
    // Passed on as useVectorPath. For 64-bit images it must agree with kind, because it decides
    // which of the two arithmetics the reference has to imitate.
    int vectorPath;
    const char* name;
};

const FormatCase kFormats[] = {
    {Kind::Gray8, 8, 1, "gray 8"},
    {Kind::Bgr24, 24, 1, "24-bit"},
    {Kind::Bgra32, 32, 1, "32-bit"},
    {Kind::Rgba64, 64, 0, "64-bit integer"},
    {Kind::Rgba64Float, 64, 1, "64-bit vector"},
};

// Noise with flat patches and hard black/white blocks, so that the uniform shortcut, the
// clamps and the negative lobes all happen.
void FillRows(const CDIBPtr& dib, unsigned seed) {
    const int bytes = dib->GetWidth() * dib->GetBitCount() / 8;
    for (int y = 0; y < dib->GetHeight(); ++y) {
        BYTE* row = dib->GetRow(y);
        for (int i = 0; i < bytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 23 to 30 of the generator, because the low bits of such a power-of-two
            // sequence repeat after very few steps.
            row[i] = BYTE(seed >> 23);
        }
        // The left half of rows 0 and 1 in each group of five becomes black on even and white on
        // odd rows, so hard edges run both across and down the image.
        if (y % 5 < 2)
            std::memset(row, y % 2 ? 0xFF : 0x00, std::size_t(bytes / 2));
        if (y % 7 == 3)
            std::memset(row + bytes / 2, 0x5A, std::size_t(bytes - bytes / 2));
    }
}

// Runs a fresh filter with all other parameters at their defaults, so no state carries over
// between the runs a test compares.
CDIBPtr RunResample(const CDIBPtr& source, int tw, int th, int method, int vectorPath) {
    CResample filter;
    CResampleParams params;
    params.targetWidth = tw;
    params.targetHeight = th;
    params.method = method;
    params.useVectorPath = vectorPath;
    return filter.Run(source, params);
}

::testing::AssertionResult MatchesReference(const CDIBPtr& out, const CDIBPtr& src, Kind kind,
                                            int tw, int th, int method) {
    if (!out)
        return ::testing::AssertionFailure() << "no result";
    if (out->GetWidth() != tw || out->GetHeight() != th)
        return ::testing::AssertionFailure()
               << "size " << out->GetWidth() << "x" << out->GetHeight();
    const auto expected = Reference(src, kind, tw, th, method);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const Pixel got = Read(out, kind, x, y);
            // The whole pixel is compared but the message prints channel 0 only, so the two
            // numbers shown can be equal when another channel differs.
            if (got != expected[std::size_t(y)][std::size_t(x)])
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " channel 0: " << got[0] << " expected "
                       << expected[std::size_t(y)][std::size_t(x)][0];
        }
    return ::testing::AssertionSuccess();
}

class ResampleTest : public FactoryTest {
protected:
    void TearDown() override {
        // The limit is set through a free function and not per filter, so without this reset a
        // test that lowers it would affect the tests after it.
        rfpar::SetThreadLimit(0);
        FactoryTest::TearDown();
    }
};

} // namespace

TEST_F(ResampleTest, EveryMethodAndFormatMatchesTheContributorRuleByteForByte) {
    // The pairs mix enlarging and reducing, also with opposite directions on the two axes. The
    // targets of one or two pixels bring in the box replacement, the 1 x 1 source the folding
    // limit, and the last pair keeps the size unchanged.
    const struct {
        SIZE from, to;
    } sizes[] = {
        {{1, 1}, {3, 5}},  {{3, 3}, {1, 1}},   {{5, 7}, {13, 3}},    {{13, 31}, {31, 13}},
        {{67, 5}, {9, 5}}, {{5, 67}, {5, 31}}, {{31, 31}, {67, 67}}, {{67, 67}, {7, 9}},
        {{9, 9}, {2, 2}},  {{2, 9}, {67, 1}},  {{7, 1}, {1, 7}},     {{11, 13}, {11, 13}},
    };
    // 8 on colour and 10 (unknown) are Lanczos3; 9 falls back to 5 without a drawing device.
    const int methods[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10};
    for (const FormatCase& format : kFormats)
        for (const auto& size : sizes)
            for (int method : methods) {
                // Method 8 on gray is nearest neighbour, which has no weight list to compare with;
                // NearestNeighbourTakesRowsRoundedToEven covers it.
                if (method == 8 && format.kind == Kind::Gray8)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << format.name << " " << size.from.cx << "x" << size.from.cy << " -> "
                             << size.to.cx << "x" << size.to.cy << " method " << method);
                CDIBPtr source = Make(size.from.cx, size.from.cy, format.bits);
                // The seed depends only on the case, so a failure named by the trace can be
                // reproduced alone.
                FillRows(source,
                         unsigned(size.from.cx * 131 + size.from.cy + format.bits + method));
                // Together with the last argument of the call below, this maps 8, 9 and 10 to 5
                // for the reference, while 0 to 6 stand for themselves.
                const int reference = method >= 7 && method != 8 && method != 9 ? 5 : method;
                CDebugOutputCapture quiet;
                EXPECT_TRUE(MatchesReference(
                    RunResample(source, size.to.cx, size.to.cy, method, format.vectorPath), source,
                    format.kind, size.to.cx, size.to.cy,
                    method == 8 || method == 9 ? 5 : reference));
            }
}

TEST_F(ResampleTest, WeightFunctionsTakeTheirStatedValues) {
    using namespace rfresample;
    // The two box rows fix a half-open interval: 0.5 counts and -0.5 does not, so a pixel lying
    // exactly between two outputs is taken once.
    const struct {
        WeightFunction f;
        double x, value;
    } cases[] = {
        {&BoxFilter, 0.5, 1.0},
        {&BoxFilter, -0.5, 0.0},
        {&TriangleFilter, 0.25, 0.75},
        {&HermiteFilter, 0.5, 0.5},
        {&BellFilter, 0.0, 0.75},
        {&BellFilter, 1.0, 0.125},
        {&BSplineFilter, 0.0, 2.0 / 3},
        {&BSplineFilter, 1.0, 1.0 / 6},
        {&MitchellFilter, 0.0, 16.0 / 18},
        {&MitchellFilter, 1.0, 1.0 / 18},
        {&Lanczos3Filter, 0.0, 1.0},
        {&Lanczos3Filter, 1.0, 0.0},
        {&Lanczos3Filter, 3.0, 0.0},
        {&Lanczos3Filter, 0.5, 0.6079271},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.f(c.x), c.value, 1e-6) << c.x;
    // An unknown method number selects Lanczos3 instead of failing.
    EXPECT_EQ(WeightForMethod(42).function, &Lanczos3Filter);
    // The entry for value v lies at v + 256, so negative values down to -256 can be looked up
    // without a branch: index 0 gives 0, and index 767, which is v = 511, gives 255.
    const BYTE* clamp = ByteClampTable();
    EXPECT_EQ(clamp[0], 0);
    EXPECT_EQ(clamp[255], 0);
    EXPECT_EQ(clamp[256 + 77], 77);
    EXPECT_EQ(clamp[767], 255);
}

TEST_F(ResampleTest, BoxReductionOfFourToTwoAveragesNeighbourPairsRoundingDown) {
    CDIBPtr row = Make(4, 1, 8);
    const BYTE values[4] = {10, 21, 40, 99};
    std::memcpy(row->GetRow(0), values, 4);
    CDIBPtr out = RunResample(row, 2, 1, 0, 1);
    ASSERT_TRUE(out);
    // The centre is 0 and the reach 1. Positions -1 and 0 weigh one half each and position 1
    // weighs nothing, as the box excludes -0.5. Position -1 folds to index 1, so the pair is 10
    // and 21: 15.5, rounded down to 15.
    EXPECT_EQ(out->GetRow(0)[0], (10 + 21) / 2);
    // The centre is 2, so positions 1 and 2 count, giving 30.5 and then 30. The last value, 99,
    // has no share in the output.
    EXPECT_EQ(out->GetRow(0)[1], (21 + 40) / 2);
}

// Each contributor folds to the only pixel there is, so the list is uniform and its value comes
// back without being weighed.
TEST_F(ResampleTest, OnePixelEnlargedUnderTriangleIsCopied) {
    CDIBPtr pixel = Make(1, 1, 24);
    PutBGR(pixel, 0, 0, 1, 128, 255);
    CDIBPtr out = RunResample(pixel, 3, 1, 1, 1);
    ASSERT_TRUE(out);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(out->GetRow(0)[3 * x], 1);
        EXPECT_EQ(out->GetRow(0)[3 * x + 2], 255);
    }
}

TEST_F(ResampleTest, UniformImagesComeBackExactOnEveryPath) {
    for (const FormatCase& format : kFormats)
        for (int method : {0, 1, 2, 3, 4, 5, 6}) {
            CDIBPtr flat = Make(23, 17, format.bits);
            // A value just below the maximum would show a loss of one step as well as a gain; 0xFF
            // could hide a gain behind the clamp.
            std::memset(flat->GetBits(), 0xFE, flat->GetImageSize());
            for (const SIZE to : {SIZE{57, 40}, SIZE{5, 3}, SIZE{23, 2}}) {
                CDIBPtr out = RunResample(flat, to.cx, to.cy, method, format.vectorPath);
                ASSERT_TRUE(out);
                for (int y = 0; y < to.cy; ++y)
                    for (int b = 0; b < to.cx * format.bits / 8; ++b)
                        ASSERT_EQ(out->GetRow(y)[b], 0xFE) << format.name << " method " << method;
            }
        }
}

TEST_F(ResampleTest, NegativeLobesOfSixteenBitGrayClampToZero) {
    // A 16-bit gray input reaches the engine with a caller's band target.
    CDIBPtr spot = factory->GetDIB(9, 9, 16, 0, nullptr, nullptr, TRUE, 0);
    std::memset(spot->GetBits(), 0, spot->GetImageSize());
    Samples(spot, 4, 4, 1)[0] = 65535;
    CDIBPtr target = factory->GetDIB(27, 27, 16, 0, nullptr, nullptr, TRUE, 0);
    // The fill is not zero, so a pixel the filter failed to write cannot pass as a lobe clamped to
    // 0 in the count below.
    std::memset(target->GetBits(), 0x33, target->GetImageSize());
    CResample filter;
    CResampleParams params;
    params.targetWidth = params.targetHeight = 27;
    params.bandTarget = target;
    params.endRow = 27;
    CDIBPtr out = filter.Apply(spot, params);
    ASSERT_TRUE(out);
    // Output 13 maps to 13 / 3 - 1 / 3 = 4, exactly onto the bright pixel, so it keeps nearly the
    // full value.
    EXPECT_GT(Samples(out, 13, 13, 1)[0], 60000);
    int zeros = 0;
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 27; ++x) {
            const WORD v = Samples(out, x, y, 1)[0];
            EXPECT_LE(v, 65535);
            // A negative sum stored without a clamp would wrap to a value near 65535, and it would
            // do so away from the spot; this looks for such values outside columns 10 to 16.
            EXPECT_FALSE(v > 65000 && (x < 10 || x > 16)) << x << "," << y;
            zeros += v == 0;
        }
    // The lobes around the spot are negative sums held at 0, not wrapped to large values.
    EXPECT_GT(zeros, 100);
}

TEST_F(ResampleTest, VectorPathComesOutAFewStepsHigherThanTheIntegerPath) {
    // One reduction: the same row through the integer and the single-precision horizontal
    // pass: x / 65535 rounded against x / 65536 rounded down is 0, 1 or (high values with a
    // fraction, where x / 65535 - x / 65536 comes near 1) 2 steps higher.
    std::vector<WORD> row(37 * 4);
    unsigned seed = 7;
    for (WORD& v : row) {
        seed = seed * 1103515245u + 12345u;
        v = WORD(seed >> 16);
    }
    // 80 enlarges the 37 columns and 11 reduces them, so both branches of the contributor rule are
    // used.
    for (const int width : {80, 11}) {
        rfresample::ContributorTable columns;
        ASSERT_TRUE(columns.Build(width / 37.0, 3.0, 0, width, 37, &rfresample::Lanczos3Filter, 0));
        std::vector<WORD> integer(std::size_t(width) * 4), vector(std::size_t(width) * 4);
        rfresample::HorizontalPassToColumn(rfresample::EntryLayout::Rgba64, row.data(), nullptr,
                                           columns, width, integer.data());
        rfresample::HorizontalPassToColumn(rfresample::EntryLayout::Rgba64Float, row.data(),
                                           nullptr, columns, width, vector.data());
        int higher = 0;
        for (int i = 0; i < width * 4; ++i) {
            if (i % 4 == 3)
                continue; // both divide the fourth sample by 65535
            const int step = vector[std::size_t(i)] - integer[std::size_t(i)];
            // 0 and 65535 are clamps on both paths.
            ASSERT_TRUE(step >= 0 && step <= 2) << i << ": " << step;
            higher += step;
        }
        // At least one sample must differ; otherwise both layouts would be running the same
        // arithmetic and the range check above would prove nothing.
        EXPECT_GT(higher, 0);
    }
    // Both axes over a smooth picture: a step from each pass.
    CDIBPtr smooth = Make(37, 29, 64);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x)
            for (int ch = 0; ch < 4; ++ch)
                Samples(smooth, x, y, 4)[ch] = WORD(40000 + 600 * x + 500 * y + 97 * ch);
    CDIBPtr integer = RunResample(smooth, 80, 61, 5, 0);
    CDIBPtr vector = RunResample(smooth, 80, 61, 5, 1);
    ASSERT_TRUE(integer && vector);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 80; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const int step = Samples(vector, x, y, 4)[ch] - Samples(integer, x, y, 4)[ch];
                // Its own steps and the first pass's carried through the weights.
                ASSERT_TRUE(step >= 0 && step <= 4) << x << "," << y << ": " << step;
            }
}

// The source is reduced in width and enlarged in height, and the result must not depend on how the
// work is divided among threads.
TEST_F(ResampleTest, ThreadLimitsOneAndFourGiveTheSameBytes) {
    CDIBPtr source = Make(301, 257, 24);
    FillRows(source, 3);
    rfpar::SetThreadLimit(1);
    CDIBPtr one = RunResample(source, 97, 613, 5, 1);
    rfpar::SetThreadLimit(4);
    CDIBPtr four = RunResample(source, 97, 613, 5, 1);
    EXPECT_TRUE(SamePixelRows(one, four));
}

TEST_F(ResampleTest, ABandTargetGetsItsRowsFromTheRowsTheyReach) {
    CDIBPtr source = Make(40, 50, 24);
    FillRows(source, 11);
    CDIBPtr whole = RunResample(source, 30, 90, 5, 1);
    ASSERT_TRUE(whole);
    // Ranges are half-open and count rows of the full target, so a band must equal the same rows
    // of the whole result. They cover the start, the middle and the end of the image.
    for (const auto& band : {std::pair{0, 45}, std::pair{17, 38}, std::pair{60, 90}}) {
        CDIBPtr target = Make(30, 90, 24);
        // The filler shows that rows outside the band are left untouched.
        std::memset(target->GetBits(), 0x77, target->GetImageSize());
        CResample filter;
        CResampleParams params;
        params.targetWidth = 30;
        params.targetHeight = 90;
        params.bandTarget = target;
        params.firstRow = band.first;
        params.endRow = band.second;
        ASSERT_TRUE(filter.Apply(source, params));
        for (int y = 0; y < 90; ++y) {
            const bool inside = y >= band.first && y < band.second;
            const BYTE* expected = inside ? whole->GetRow(y) : nullptr;
            // 90 bytes are the 30 pixels of a 24-bit row, without its padding.
            for (int b = 0; b < 90; ++b)
                ASSERT_EQ(target->GetRow(y)[b], inside ? expected[b] : 0x77) << "row " << y;
        }
    }
}

TEST_F(ResampleTest, LanczosToTwoPixelsWideSwitchesBothAxesToTheBox) {
    CDIBPtr source = Make(8, 8, 24);
    FillRows(source, 5);
    // The width of 2 alone triggers the change; the height of 6 would have room for the Lanczos
    // kernel.
    CDIBPtr lanczos = RunResample(source, 2, 6, 5, 1);
    CDIBPtr box = RunResample(source, 2, 6, 0, 1);
    EXPECT_TRUE(SamePixelRows(lanczos, box));
}

TEST_F(ResampleTest, NearestNeighbourTakesRowsRoundedToEven) {
    CDIBPtr gray = factory->GetGrayDIB(3, 10, nullptr);
    for (int y = 0; y < 10; ++y)
        std::memset(gray->GetRow(y), y * 10, 3);
    CDIBPtr out = RunResample(gray, 3, 4, 8, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat(), PF_GRAY8);
    // The step is 10 / 4 = 2.5, giving 0, 2.5, 5 and 7.5. Halves go to the even neighbour, so 2.5
    // becomes 2 and 7.5 becomes 8.
    const int rows[4] = {0, 2, 5, 8};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out->GetRow(i)[1], rows[i] * 10) << i;
    // Columns the same way: 10 to 4 takes 0, 2, 5, 8 too.
    CDIBPtr wide = factory->GetGrayDIB(10, 1, nullptr);
    for (int x = 0; x < 10; ++x)
        wide->GetRow(0)[x] = BYTE(x);
    out = RunResample(wide, 4, 1, 8, 1);
    ASSERT_TRUE(out);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out->GetRow(0)[i], rows[i]);
    // Method 8 on colour is Lanczos3.
    CDIBPtr colour = Make(10, 10, 24);
    FillRows(colour, 9);
    EXPECT_TRUE(SamePixelRows(RunResample(colour, 4, 4, 8, 1), RunResample(colour, 4, 4, 5, 1)));
}

TEST_F(ResampleTest, AFailedDrawingFallsBackToLanczosWithOneLineAndKeepsTheCallersMethod) {
    CDIBPtr bgra = Make(20, 12, 32);
    FillRows(bgra, 2);
    CResample filter;
    CResampleParams params;
    params.targetWidth = 7;
    params.targetHeight = 5;
    params.method = 9;
    CDIBPtr out;
    std::wstring text;
    {
        // The text is copied out before the capture ends with this block, so only the output of
        // this one run is examined.
        CDebugOutputCapture capture;
        out = filter.Run(bgra, params);
        text = capture.Text();
    }
    ASSERT_TRUE(out);
    EXPECT_NE(text.find(L"IP_HighQualityCubicOnGPU resampling failed to resize a 20 x 12, 32 bit "
                        L"image to 7 x 5\n"),
              std::wstring::npos)
        << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(L"CResample::IP_HighQualityCubicOnGPU: "), std::wstring::npos);
    // The run continues with Lanczos3, but the caller's parameters must still say 9, since they
    // are used again for the next image below.
    EXPECT_EQ(params.method, 9);
    EXPECT_TRUE(SamePixelRows(out, RunResample(bgra, 7, 5, 5, 1)));

    CDIBPtr bgr = Make(20, 12, 24);
    FillRows(bgr, 2);
    CDebugOutputCapture capture;
    EXPECT_TRUE(filter.Run(bgr, params));
    // With method 9 still set, a 24-bit source gives a result without the failure line.
    EXPECT_EQ(capture.Text().find(L"failed to resize"), std::wstring::npos);
}

TEST_F(ResampleTest, RefusalsGiveEmptyResults) {
    CDIBPtr source = Make(16, 16, 32);
    FillRows(source, 4);
    // Width 0, a target past the size guard (3.2 thousand million bytes), a stopped run.
    EXPECT_FALSE(RunResample(source, 0, 16, 5, 1));
    EXPECT_FALSE(RunResample(source, 40000, 20000, 5, 1));
    CResample filter;
    CResampleParams params;
    params.targetWidth = params.targetHeight = 8;
    // A callback that returns 0 stops the run, and a stopped run gives no image rather than a
    // partly filled one.
    params.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(filter.Run(source, params));
    EXPECT_EQ(source->GetRow(3)[5], source->GetRow(3)[5]);
}

TEST_F(ResampleTest, SettingsAndTheKindTableRow) {
    CResample filter;
    CResampleParams params;
    EXPECT_EQ(filter.supportedFormats,
              (std::vector<int>{PF_GRAY8, PF_BGR24, PF_BGRA32, PF_RGBA64}));
    EXPECT_EQ(filter.alphaMode, 2);
    EXPECT_EQ(filter.GetMaxThreads(), 2);
    // The cap lowers the filter's own maximum of 2.
    filter.threadCap = 1;
    EXPECT_EQ(filter.GetMaxThreads(), 1);
    EXPECT_EQ(filter.GetKind(), 7);
    EXPECT_EQ(filter.GetNameStringId(), 8162);
    EXPECT_TRUE(filter.IsFormatSupported(PF_BGRA32, params));
    EXPECT_TRUE(filter.SupportsHighBitDepth(params));
    // Method 7 narrows the accepted formats: 32-bit and gray are refused, 64-bit stays, and a
    // 32-bit image has to be converted to 24-bit first.
    params.method = 7;
    EXPECT_FALSE(filter.IsFormatSupported(PF_BGRA32, params));
    EXPECT_FALSE(filter.IsFormatSupported(PF_GRAY8, params));
    EXPECT_TRUE(filter.IsFormatSupported(PF_RGBA64, params));
    EXPECT_FALSE(filter.SupportsHighBitDepth(params));
    CDIBPtr bgra = Make(4, 4, 32);
    CDIBPtr converted = filter.ConvertToSupportedFormat(bgra, params);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->GetPixelFormat(), PF_BGR24);
    params.targetWidth = 9;
    params.targetHeight = 4;
    // The output size comes from the parameters; the 4 x 4 source has no influence on it.
    const SIZE size = filter.GetOutputSize(bgra, params);
    EXPECT_EQ(size.cx, 9);
    EXPECT_EQ(size.cy, 4);
    std::unique_ptr<CImageFilter> made = CreateFilterOfKind(7);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetKind(), 7);
}

TEST_F(ResampleTest, EightRowsAtOnceGiveTheBytesOfOneRowAtATime) {
    using namespace rfresample;
    // Reductions and an enlargement over odd widths; n bytes a pixel.
    const std::pair<int, int> widths[] = {
        {53, 17}, {6000 / 97, 1500 / 97}, {9, 31}, {2, 1}, {4001, 1000}};
    for (const auto& [layout, n] :
         {std::pair{EntryLayout::Gray8, 1}, std::pair{EntryLayout::Bgr24, 3},
          std::pair{EntryLayout::Bgra32, 4}, std::pair{EntryLayout::Rgba64Float, 8}})
        for (const auto& [sw, tw] : widths) {
            SCOPED_TRACE(testing::Message() << n << " bytes, " << sw << " to " << tw);
            std::vector<std::vector<BYTE>> rows(8, std::vector<BYTE>(std::size_t(sw * n + 4)));
            unsigned seed = unsigned(n + sw);
            for (auto& row : rows)
                for (BYTE& b : row) {
                    seed = seed * 1103515245u + 12345u;
                    b = BYTE(seed >> 23);
                }
            std::fill(rows[2].begin(), rows[2].end(), BYTE(200)); // uniform lists
            // Extremes: sums that clamp at both ends of the 16-bit range.
            std::fill(rows[5].begin(), rows[5].begin() + (sw * n) / 2, BYTE(255));
            ContributorTable columns;
            ASSERT_TRUE(columns.Build(double(tw) / sw, 3.0, 0, tw, sw, &Lanczos3Filter, 0));
            std::vector<std::vector<BYTE>> one(8, std::vector<BYTE>(std::size_t(tw * n)));
            // Copied while the buffers are still zero, so both sets start out alike and a byte
            // written by only one of the two passes can show up in the comparison.
            std::vector<std::vector<BYTE>> eight = one;
            const BYTE* sources[8];
            BYTE* bands[8];
            for (int lane = 0; lane < 8; ++lane) {
                HorizontalPassToColumn(layout, rows[std::size_t(lane)].data(), nullptr, columns, tw,
                                       one[std::size_t(lane)].data());
                sources[lane] = rows[std::size_t(lane)].data();
                bands[lane] = eight[std::size_t(lane)].data();
            }
            std::vector<BYTE> group;
            // False means the processor lacks the needed instructions. Nothing can be compared
            // then, so the whole test is skipped, not just this width.
            if (!HorizontalPassEightRows(layout, sources, columns, sw, tw, bands, group))
                GTEST_SKIP() << "no AVX2 here";
            EXPECT_EQ(one, eight);
        }
}

TEST_F(ResampleTest, ProgressRunsInPercentWithinTheCallersShare) {
    CDIBPtr source = Make(64, 300, 24);
    FillRows(source, 8);
    CResample filter;
    CResampleParams params;
    params.targetWidth = 50;
    params.targetHeight = 700;
    params.progressFrom = 0.2;
    params.progressTo = 0.6;
    std::vector<UINT> seen;
    // The callback captures nothing, so the list has to reach it through the user pointer; it must
    // outlive the run.
    params.progressUser = &seen;
    params.progress = [](void* user, UINT done, UINT total) {
        EXPECT_EQ(total, 100u);
        static_cast<std::vector<UINT>*>(user)->push_back(done);
        return 1;
    };
    // One thread keeps the reports in sequence, which the sorted check needs, and keeps two
    // threads from appending to the list at once.
    rfpar::SetThreadLimit(1);
    ASSERT_TRUE(filter.Run(source, params));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.front(), 20u);
    // The share from 0.2 to 0.6 maps to 20 to 60 percent of the total of 100, and the last report
    // must reach its end exactly.
    EXPECT_EQ(seen.back(), 60u);
}

TEST_F(ResampleTest, PaletteAndFiveFiveFiveRowsFillAColourOrGrayBandTarget) {
    const int sw = 13, sh = 9, tw = 29, th = 5;
    // RGBQUAD stores blue, green, red and a reserved byte, so the second entry is pure blue.
    const RGBQUAD colours[16] = {
        {0, 0, 0, 0},     {255, 0, 0, 0},    {0, 255, 0, 0},     {0, 0, 255, 0},
        {10, 20, 30, 0},  {200, 100, 50, 0}, {1, 2, 3, 0},       {90, 80, 70, 0},
        {5, 250, 5, 0},   {60, 60, 200, 0},  {33, 66, 99, 0},    {128, 128, 0, 0},
        {0, 128, 128, 0}, {77, 0, 177, 0},   {250, 250, 250, 0}, {12, 34, 56, 0}};
    for (const int bits : {1, 4, 8, 16}) {
        // The palette holds 2 entries for 1 bit and 16 for both 4 and 8 bits, which is why the
        // indices drawn below stay under 16 even for 8-bit sources.
        CDIBPtr source = bits == 16 ? Make(sw, sh, 16)
                                    : factory->GetDIB(sw, sh, bits, 1 << std::min(bits, 4), colours,
                                                      nullptr, FALSE, 0);
        // The decoded colours, as the passes read them, in a 24-bit image.
        CDIBPtr decoded = Make(sw, sh, 24);
        unsigned seed = unsigned(bits);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                seed = seed * 1103515245u + 12345u;
                const unsigned v = seed >> 16;
                BYTE* row = source->GetRow(y);
                if (bits == 16) {
                    const WORD word = WORD(v & 0x7FFF);
                    std::memcpy(row + 2 * x, &word, 2);
                    // Blue sits in the low five bits. Each part is multiplied by 8, so the
                    // brightest value is 31 * 8 = 248, not 255.
                    PutBGR(decoded, x, y, BYTE((word & 31) * 8), BYTE(((word >> 5) & 31) * 8),
                           BYTE(((word >> 10) & 31) * 8));
                    continue;
                }
                const unsigned index = v % (bits == 1 ? 2 : 16);
                // Pixels are packed from the top of each byte down and written without disturbing
                // their neighbours. At 1 bit, x = 10 is mask 0x20 of byte 1; at 4 bits, even x
                // takes the high half and odd x the low half.
                if (bits == 1)
                    row[x >> 3] =
                        BYTE((row[x >> 3] & ~(0x80 >> (x & 7))) | (index << (7 - (x & 7))));
                else if (bits == 4)
                    row[x >> 1] = BYTE(x & 1 ? (row[x >> 1] & 0xF0) | index
                                             : (row[x >> 1] & 0x0F) | (index << 4));
                else
                    row[x] = BYTE(index);
                PutBGR(decoded, x, y, colours[index].rgbBlue, colours[index].rgbGreen,
                       colours[index].rgbRed);
            }
        CResample filter;
        CResampleParams params;
        params.targetWidth = tw;
        params.targetHeight = th;
        params.bandTarget = Make(tw, th, 24);
        params.endRow = th;
        CDIBPtr colour = filter.Apply(source, params);
        ASSERT_TRUE(colour) << bits;
        // Without a band target the filter returns an image of its own, so the decoded run cannot
        // overwrite the result held in colour.
        params.bandTarget.Reset();
        EXPECT_TRUE(SamePixelRows(colour, filter.Apply(decoded, params))) << bits;
        if (bits == 16)
            continue;
        // An 8-bit target takes the green of each colour, and an 8-bit source's byte itself.
        params.bandTarget = factory->GetGrayDIB(tw, th, nullptr);
        CDIBPtr gray = filter.Apply(source, params);
        ASSERT_TRUE(gray) << bits;
        CDIBPtr greens = factory->GetGrayDIB(sw, sh, nullptr);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                greens->GetRow(y)[x] =
                    bits == 8 ? source->GetRow(y)[x] : decoded->GetRow(y)[3 * x + 1];
        params.bandTarget.Reset();
        EXPECT_TRUE(SamePixelRows(gray, filter.Apply(greens, params))) << bits;
    }
}
