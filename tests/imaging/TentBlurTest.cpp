// The tent kernels against the weighted sums they stand for, evaluated directly in double (no
// running sums): the whole-number tent exactly, the fractional one within one step; and the
// properties the recurrences must keep: constant images, any thread count, plain and vector
// lanes alike, cancels in either pass, refusals that leave the output alone.
#include "imaging/TentBlur.h"

#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// An image in the kernels' own layout: DWORD-aligned rows in one block.
struct Picture {
    BITMAPINFOHEADER header{};
    std::vector<BYTE> bits;
    int stride = 0;

    Picture(int width, int height, int bitCount) {
        header.biSize = sizeof(header);
        header.biWidth = width;
        header.biHeight = height;
        header.biBitCount = WORD(bitCount);
        header.biPlanes = 1;
        stride = (bitCount * width + 31) / 32 * 4;
        bits.assign(std::size_t(stride) * std::size_t(height), 0);
    }
    int Channels() const { return header.biBitCount == 24 ? 3 : 1; }
    int Max() const { return header.biBitCount == 16 ? 65535 : 255; }
    int Get(int x, int y, int c) const {
        const BYTE* row = bits.data() + std::size_t(y) * std::size_t(stride);
        if (header.biBitCount == 16)
            return reinterpret_cast<const std::uint16_t*>(row)[x];
        return row[x * Channels() + c];
    }
    void Set(int x, int y, int c, int v) {
        BYTE* row = bits.data() + std::size_t(y) * std::size_t(stride);
        if (header.biBitCount == 16)
            reinterpret_cast<std::uint16_t*>(row)[x] = std::uint16_t(v);
        else
            row[x * Channels() + c] = BYTE(v);
    }
    int Width() const { return header.biWidth; }
    int Height() const { return header.biHeight; }
};

int BitsOf(TentLayout layout) {
    return layout == TentLayout::Colour24 ? 24 : layout == TentLayout::Gray8 ? 8 : 16;
}

Picture RandomPicture(int width, int height, TentLayout layout, unsigned seed) {
    Picture p(width, height, BitsOf(layout));
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < p.Channels(); ++c)
                p.Set(x, y, c, int(random() % unsigned(p.Max() + 1)));
    return p;
}

// One line filtered by the Part's sums: s(n) is the line read edge-extended.
using LineFilter = std::vector<int> (*)(const std::vector<int>& x, float radius, bool renorm,
                                        bool roundHalfUp);

std::vector<int> FractionalSums(const std::vector<int>& x, float radius, bool renorm,
                                bool roundHalfUp) {
    const float r = 0.75f * radius;
    const float b = std::sqrt(r * r + 1.0f);
    const std::int64_t f = std::max<std::int64_t>(1, std::int64_t(std::floor(b)));
    const float alpha = b - float(f);
    const double W = double(2 * f + 1) * double(alpha) + double(f) * double(f);
    const std::int64_t n = std::int64_t(x.size());
    auto s = [&](std::int64_t i) {
        return double(x[std::size_t(std::clamp<std::int64_t>(i, 0, n - 1))]);
    };
    std::vector<int> y(x.size());
    for (std::int64_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (std::int64_t d = -f; d <= f; ++d)
            sum += (double(b) - double(std::llabs(d))) * s(k + d);
        double value = sum / W;
        if (renorm) {
            const std::int64_t L = f - k, R = f + k - n;
            const double wl = L >= 1 ? std::trunc(float(L * (L - 1) / 2) + float(L) * alpha) : 0;
            const double wr =
                R >= 0 ? std::trunc(float(R * (R + 1) / 2) + float(R + 1) * alpha) : 0;
            value = (sum - wl * s(0) - wr * s(n - 1)) / (W - wl - wr);
        }
        y[std::size_t(k)] = int(roundHalfUp ? std::trunc(value + 0.5) : std::trunc(value));
    }
    return y;
}

std::vector<int> WholeNumberSums(const std::vector<int>& x, float radius, bool renorm, bool) {
    const std::int64_t D = std::int64_t(std::trunc(0.75f * radius + 0.5f)) + 1;
    const std::int64_t n = std::int64_t(x.size());
    auto s = [&](std::int64_t i) {
        return std::int64_t(x[std::size_t(std::clamp<std::int64_t>(i, 0, n - 1))]);
    };
    std::vector<int> y(x.size());
    for (std::int64_t k = 0; k < n; ++k) {
        std::int64_t sum = 0;
        for (std::int64_t d = -(D - 1); d <= D - 1; ++d)
            sum += (D - std::llabs(d)) * s(k + d);
        std::int64_t gl = 0, gr = 0;
        if (renorm) {
            if (D - k >= 1)
                gl = (D - k - 1) * (D - k) / 2;
            const std::int64_t R = k + D - n;
            if (R >= 0)
                gr = R * (R + 1) / 2;
        }
        const std::int64_t q = D * D - gl - gr;
        y[std::size_t(k)] = int((sum - gl * s(0) - gr * s(n - 1) + q / 2) / q);
    }
    return y;
}

// Columns from the input, then rows of that, each stored in the sample type.
Picture Reference(const Picture& in, float radius, bool renorm, bool integer) {
    const LineFilter line = integer ? WholeNumberSums : FractionalSums;
    const bool roundHalfUp = in.header.biBitCount == 24;
    Picture mid = in, out = in;
    for (int c = 0; c < in.Channels(); ++c) {
        for (int x = 0; x < in.Width(); ++x) {
            std::vector<int> v(std::size_t(in.Height()));
            for (int y = 0; y < in.Height(); ++y)
                v[std::size_t(y)] = in.Get(x, y, c);
            const std::vector<int> r = line(v, radius, renorm, roundHalfUp);
            for (int y = 0; y < in.Height(); ++y)
                mid.Set(x, y, c, r[std::size_t(y)]);
        }
        for (int y = 0; y < in.Height(); ++y) {
            std::vector<int> v(std::size_t(in.Width()));
            for (int x = 0; x < in.Width(); ++x)
                v[std::size_t(x)] = mid.Get(x, y, c);
            const std::vector<int> r = line(v, radius, renorm, roundHalfUp);
            for (int x = 0; x < in.Width(); ++x)
                out.Set(x, y, c, r[std::size_t(x)]);
        }
    }
    return out;
}

Picture Blur(const Picture& in, TentLayout layout, float radius, bool renorm, bool integer,
             int* result = nullptr) {
    Picture out(in.Width(), in.Height(), in.header.biBitCount);
    CGaussianBlurParams p;
    p.radius = radius;
    p.renormalizeEdges = renorm ? 1 : 0;
    const int done = integer ? TentBlurInt(layout, out.bits.data(), &in.header, in.bits.data(), p)
                             : TentBlur(layout, out.bits.data(), &in.header, in.bits.data(), p);
    if (result)
        *result = done;
    return out;
}

int LargestDifference(const Picture& a, const Picture& b) {
    int largest = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            for (int c = 0; c < a.Channels(); ++c)
                largest = std::max(largest, std::abs(a.Get(x, y, c) - b.Get(x, y, c)));
    return largest;
}

struct Size {
    int width, height;
};

const Size kSizes[] = {{1, 1}, {1, 4},  {4, 1},  {2, 3},   {3, 2},  {3, 3},
                       {2, 2}, {17, 9}, {9, 17}, {67, 31}, {31, 67}};
const Size kSmallSizes[] = {{1, 1}, {2, 3}, {5, 4}, {13, 7}};

struct Variant {
    TentLayout layout;
    const char* name;
    std::vector<float> radii;      // on every size
    std::vector<float> largeRadii; // on the small sizes
};

const Variant kVariants[] = {
    // 4000: the whole-number sums of 8-bit samples leave 32 bits (D = 3001); 6000: so do the
    // fractional edge weights' products (f = 4500).
    // 2 and 2.3: the largest radii of three taps (half-width below 2).
    {TentLayout::Colour24, "colour", {0, 1, 2, 2.3f, 2.5f, 5, 10, 30}, {4000, 6000}},
    {TentLayout::Gray8, "gray 8", {0, 1, 2, 2.3f, 2.5f, 5, 10, 30}, {4000, 6000}},
    // 250: the whole-number sums of 16-bit samples leave 32 bits (D = 189 > 181).
    {TentLayout::Gray16, "gray 16", {0, 1, 2, 2.5f, 5, 10, 30, 127, 127.5f}, {250}},
    {TentLayout::Gray16Wide, "gray 16 wide", {127.5f, 130}, {250, 400}},
};

// How far the fractional tent may stray from the exact sums: each pass may land one step below
// a whole-number result that it truncates (gray) or, rounding half up, one step off at a half
// (colour); and the single-precision running sum rounds at every step, a walk of ulps of the
// largest sum over the line's steps that the renormalised edges divide by a denominator as
// small as the half-width. Below radius 30 that walk stays under a step; at the radii past the
// 32-bit limits, on lines shorter than the kernel, it is what is left of 24 bits.
int FractionalTolerance(TentLayout layout, float radius, Size size) {
    const bool gray = layout != TentLayout::Colour24;
    const int maxSample = layout == TentLayout::Gray8 || !gray ? 255 : 65535;
    const float r = 0.75f * radius;
    const float b = std::sqrt(r * r + 1.0f);
    const float f = std::max(1.0f, std::floor(b));
    const float largest = ((2 * f + 1) * (b - f) + f * f) * float(maxSample);
    const double ulp = double(std::nextafter(largest, 2 * largest) - largest);
    const double steps = 2.0 * f + 1.0 + std::max(size.width, size.height);
    const double drift = 4.0 * std::sqrt(steps) * ulp / double(b);
    return (gray ? 2 : 1) + 2 * int(drift);
}

void CheckAgainstReference(const Variant& v, float radius, Size size, bool renorm, bool integer) {
    SCOPED_TRACE(std::string(v.name) + (integer ? " whole" : " fractional") +
                 (renorm ? " renormalised" : " plain") + " radius " + std::to_string(radius) +
                 " size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    const Picture in = RandomPicture(size.width, size.height, v.layout,
                                     unsigned(size.width * 131 + size.height + int(radius)));
    int done = 0;
    const Picture got = Blur(in, v.layout, radius, renorm, integer, &done);
    ASSERT_EQ(done, 1);
    const Picture want = Reference(in, radius, renorm, integer);
    EXPECT_LE(LargestDifference(got, want),
              integer ? 0 : FractionalTolerance(v.layout, radius, size));
}

} // namespace

TEST(TentBlurTest, MatchesTheDirectSumsAtEveryRadiusSizeAndEdgeMode) {
    for (const Variant& v : kVariants)
        for (const bool integer : {false, true})
            for (const bool renorm : {true, false}) {
                for (const float radius : v.radii)
                    for (const Size size : kSizes)
                        CheckAgainstReference(v, radius, size, renorm, integer);
                for (const float radius : v.largeRadii)
                    for (const Size size : kSmallSizes)
                        CheckAgainstReference(v, radius, size, renorm, integer);
            }
}

TEST(TentBlurTest, RadiusZeroAndConstantImagesComeOutUnchanged) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const Picture in = RandomPicture(23, 19, v.layout, 7);
        for (const bool integer : {false, true})
            EXPECT_EQ(Blur(in, v.layout, 0.0f, true, integer).bits, in.bits);
        Picture flat(23, 19, BitsOf(v.layout));
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 23; ++x)
                for (int c = 0; c < flat.Channels(); ++c)
                    flat.Set(x, y, c, flat.Max() * 3 / 7 + c);
        for (const bool renorm : {true, false})
            for (const float radius : {1.0f, 6.0f, 40.0f}) {
                EXPECT_EQ(Blur(flat, v.layout, radius, renorm, true).bits, flat.bits);
                // The fractional tent truncates gray, so only colour keeps a constant exactly.
                if (v.layout == TentLayout::Colour24) {
                    EXPECT_EQ(Blur(flat, v.layout, radius, renorm, false).bits, flat.bits);
                }
            }
    }
}

TEST(TentBlurTest, OneSampleLinesKeepTheirSample) {
    // Renormalised, a one-sample line is its own weighted mean: exactly so for the whole-number
    // tent, and after rounding for the fractional colour one.
    Picture dot(1, 1, 24);
    dot.Set(0, 0, 0, 200), dot.Set(0, 0, 1, 3), dot.Set(0, 0, 2, 77);
    for (const float radius : {1.0f, 9.0f, 100.0f})
        for (const bool integer : {false, true})
            EXPECT_EQ(Blur(dot, TentLayout::Colour24, radius, true, integer).bits, dot.bits);
}

TEST(TentBlurTest, ThreadCountAndVectorLanesDoNotChangeABit) {
    for (const Variant& v : kVariants)
        for (const bool integer : {false, true})
            for (const bool renorm : {true, false}) {
                SCOPED_TRACE(std::string(v.name) + (integer ? " whole" : " fractional") +
                             (renorm ? " renormalised" : " plain"));
                const Picture in = RandomPicture(301, 157, v.layout, 11);
                // 2: three taps; 9.5 and 140: wider tents.
                for (const float radius :
                     {v.layout == TentLayout::Gray16Wide ? 140.0f : 9.5f, 2.0f}) {
                    SCOPED_TRACE(radius);
                    rfpar::SetThreadLimit(4);
                    SetTentVectorFormsForTesting(1);
                    const Picture four = Blur(in, v.layout, radius, renorm, integer);
                    rfpar::SetThreadLimit(1);
                    const Picture one = Blur(in, v.layout, radius, renorm, integer);
                    SetTentVectorFormsForTesting(0);
                    const Picture plain = Blur(in, v.layout, radius, renorm, integer);
                    rfpar::SetThreadLimit(0);
                    SetTentVectorFormsForTesting(-1);
                    EXPECT_EQ(four.bits, one.bits);
                    EXPECT_EQ(plain.bits, one.bits);
                }
            }
}

TEST(TentBlurTest, EightBitVectorLanesMatchThePlainLoopsAtOddWidthsEdgesAndRadiiNearTwo) {
    // Widths about the 16-lane groups and the column strips (a colour strip holds 336 pixels),
    // heights about the row pass's 16-row blocks, and radii about the three-tap tent.
    const Size sizes[] = {{1, 1},  {5, 3},   {15, 16}, {16, 17}, {17, 15},
                          {33, 2}, {47, 33}, {337, 9}, {673, 5}, {2, 70}};
    const float radii[] = {1.0f, 1.5f, 1.9f, 2.0f, 2.1f, 2.3f, 2.5f, 3.0f, 7.0f};
    for (const TentLayout layout : {TentLayout::Colour24, TentLayout::Gray8})
        for (const Size size : sizes) {
            const Picture in = RandomPicture(size.width, size.height, layout,
                                             unsigned(size.width * 7 + size.height));
            for (const float radius : radii)
                for (const bool renorm : {true, false})
                    for (const int threads : {1, 3}) {
                        SCOPED_TRACE(
                            std::string(layout == TentLayout::Colour24 ? "colour" : "gray") + " " +
                            std::to_string(size.width) + "x" + std::to_string(size.height) +
                            " radius " + std::to_string(radius) + (renorm ? " renormalised" : "") +
                            " threads " + std::to_string(threads));
                        rfpar::SetThreadLimit(threads);
                        SetTentVectorFormsForTesting(1);
                        const Picture vector = Blur(in, layout, radius, renorm, false);
                        SetTentVectorFormsForTesting(0);
                        const Picture plain = Blur(in, layout, radius, renorm, false);
                        EXPECT_EQ(vector.bits, plain.bits);
                    }
        }
    rfpar::SetThreadLimit(0);
    SetTentVectorFormsForTesting(-1);
}

namespace {

struct ProgressLog {
    std::vector<UINT> reports;
    UINT stopAbove = 1000; // the first report above this answers 0
    static int Call(void* user, UINT done, UINT total) {
        auto* log = static_cast<ProgressLog*>(user);
        EXPECT_EQ(total, 100u);
        log->reports.push_back(done);
        return done > log->stopAbove ? 0 : 1;
    }
};

int BlurWithProgress(const Picture& in, Picture& out, ProgressLog& log, bool integer) {
    CGaussianBlurParams p;
    p.radius = 4.0f;
    p.progress = &ProgressLog::Call;
    p.progressUser = &log;
    p.progressFrom = 0.2;
    p.progressTo = 0.6;
    return integer ? TentBlurInt(TentLayout::Gray8, out.bits.data(), &in.header, in.bits.data(), p)
                   : TentBlur(TentLayout::Gray8, out.bits.data(), &in.header, in.bits.data(), p);
}

} // namespace

TEST(TentBlurTest, ProgressCoversBothPassesAndACancelStopsEitherPass) {
    // One thread: every line is chunk 0's, so every report is seen.
    rfpar::SetThreadLimit(1);
    const Picture in = RandomPicture(40, 60, TentLayout::Gray8, 3);
    for (const bool integer : {false, true}) {
        SCOPED_TRACE(integer ? "whole" : "fractional");
        Picture out(40, 60, 8);
        ProgressLog all;
        ASSERT_EQ(BlurWithProgress(in, out, all, integer), 1);
        ASSERT_FALSE(all.reports.empty());
        EXPECT_TRUE(std::is_sorted(all.reports.begin(), all.reports.end()));
        EXPECT_EQ(all.reports.back(), 60u); // (100 lines / 100 x 0.4 + 0.2) x 100
        EXPECT_GE(all.reports.front(), 20u);

        // Stopped at the first report: the column pass ends, the row pass never starts.
        ProgressLog first;
        first.stopAbove = 0;
        Picture cancelled(40, 60, 8);
        EXPECT_EQ(BlurWithProgress(in, cancelled, first, integer), 0);
        EXPECT_EQ(first.reports.size(), 1u);

        // Stopped once the column pass (40 of 100 lines, 36 %) is over: in the row pass.
        ProgressLog rows;
        rows.stopAbove = 36;
        Picture partly(40, 60, 8);
        EXPECT_EQ(BlurWithProgress(in, partly, rows, integer), 0);
        EXPECT_GT(rows.reports.back(), 36u);
        EXPECT_LT(rows.reports.size(), all.reports.size());
    }
    rfpar::SetThreadLimit(0);
}

TEST(TentBlurTest, ALayoutOfAnotherBitCountIsRefusedAndTheOutputLeftAlone) {
    const Picture colour = RandomPicture(5, 5, TentLayout::Colour24, 1);
    const Picture gray = RandomPicture(5, 5, TentLayout::Gray8, 1);
    CGaussianBlurParams p;
    const struct {
        const Picture& in;
        TentLayout layout;
    } cases[] = {{colour, TentLayout::Gray8},
                 {colour, TentLayout::Gray16},
                 {gray, TentLayout::Colour24},
                 {gray, TentLayout::Gray16},
                 {gray, TentLayout::Gray16Wide}};
    for (const auto& c : cases) {
        std::vector<BYTE> out(c.in.bits.size() + 64, 0xA5);
        EXPECT_EQ(TentBlur(c.layout, out.data(), &c.in.header, c.in.bits.data(), p), 0);
        EXPECT_EQ(TentBlurInt(c.layout, out.data(), &c.in.header, c.in.bits.data(), p), 0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE b) { return b == 0xA5; }));
    }
}
