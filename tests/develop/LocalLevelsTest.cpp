/*
 * Checks the engine that turns an image into a black and a white level map, mostly against results
 * worked out here in a plainer way. RandomPlane and ColourImage make repeatable input,
 * ReferencePass is the yardstick for one filter pass, and Chain strings single passes together as
 * the yardstick for the maps that Compute gets from the engine. Planes carry padded rows, so
 * pixels are copied and compared row by row. The progress tests install their own clock first,
 * because reports depend on elapsed time, and the tuning tests point an environment variable at a
 * file for the length of a block.
 */
#include "develop/LocalLevels.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Clock.h"
#include "platform/win/DeveloperTuning.h"
#include "platform/win/ManualClock.h"
#include "tests/platform/win/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace {

using Plane = std::vector<BYTE>; // working rows

// Other tests of this program end the factory after them.
std::shared_ptr<CDIBFactory> Factory() {
    CreateDIBFactory();
    return GetDIBFactory();
}

// Takes the row distance from the engine's own function, so that the planes here are laid out as
// the engine reads and writes them. Index with y * Stride(width) + x, never with y * width + x.
int Stride(int width) {
    return int(LocalLevelStride(width));
}

// The same seed gives the same plane on every run, since the sequence of mt19937 is fixed by the
// standard. Padding bytes stay 0.
Plane RandomPlane(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Plane plane(std::size_t(Stride(width)) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            // Smooth regions with an edge and noise, so that the weights take part.
            plane[std::size_t(y * Stride(width) + x)] = BYTE(std::clamp(
                int((x * 3 + y * 2) % 90 + (x > width / 2 ? 120 : 0) + int(random() % 21) - 10), 0,
                255));
    return plane;
}

// Describes a plane to LocalRangeFilter as an 8-bit image. The fields not set here are 0.
BITMAPINFOHEADER Header(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    return header;
}

// Answers 1, which lets the work go on; a 0 would stop it.
int NoStep(LocalLevelProgress*, int, int) {
    return 1;
}

// One pass written out plainly: box means by direct summation over the samples inside the
// image, then the weighted average over the grid of box means.
Plane ReferencePass(const Plane& source, int width, int height, int radius,
                    const LocalLevelTuning& t) {
    const int stride = Stride(width);
    // The radius is split between the box (e) and the reach of the grid (h), so that e + h is the
    // radius again. With mFac 2 and radius 7, e is 3, the box is n = 7 wide, h is 4 and the window
    // is 9.
    const int e = radius / t.mFac, n = 2 * e + 1, h = radius - e, window = 2 * h + 1;
    // With window 9 and dFac 2 the step is 4, which puts grid samples at -4, 0 and +4. A small
    // window would divide to 0 and the grid loops would never advance, hence the lower bound of 1.
    const int step = std::max(1, window / t.dFac);
    const auto mean = [&](int sum, int k) {
        // A full box rounds to nearest, since e is half of n, while a box cut by the border
        // divides by the samples it has and truncates. Three samples with sum 302 give 303 / 3 =
        // 101; two with sum 201 give 100. The engine has to show the same difference at the
        // borders to match.
        return k == n ? std::min(255, (sum + e) / n) : sum / k;
    };
    // The vertical means are taken from the already rounded horizontal means, not from the source.
    // One two-dimensional sum would round once instead of twice and could differ by a level.
    Plane across(source.size()), means(source.size()), out(source.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum = 0, k = 0;
            for (int i = x - e; i <= x + e; ++i)
                if (i >= 0 && i < width) {
                    sum += source[std::size_t(y * stride + i)];
                    ++k;
                }
            across[std::size_t(y * stride + x)] = BYTE(mean(sum, k));
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum = 0, k = 0;
            for (int j = y - e; j <= y + e; ++j)
                if (j >= 0 && j < height) {
                    sum += across[std::size_t(j * stride + x)];
                    ++k;
                }
            means[std::size_t(y * stride + x)] = BYTE(mean(sum, k));
        }
    const auto weight = [&](int d) -> long long {
        if (d == 0)
            return 4096;
        // The factor falls as the box mean moves away from the pixel, which is what keeps edges.
        // With divFac 120, power 1 and exponent 6, a difference of 30 gives 4096 x 1.25^-6 =
        // 1073.7, cut to 1073. The cut to an integer matters, as the engine's weights are integers
        // too.
        return (long long)(4096.0 *
                           std::pow(1.0 + std::pow(std::abs(d), t.pow100000 / 1e5) / t.divFac,
                                    -t.exp100000 / 1e5));
    };
    // The setting is in tenths: 10 gives 4096, the same weight as a grid sample equal to the
    // pixel, and 0 leaves the pixel's own value out.
    const long long centre = (long long)(t.centerWeight10 * 409.6);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int u = source[std::size_t(y * stride + x)];
            long long weights = centre, values = centre * u;
            for (int dy = 0; dy < window; dy += step)
                for (int dx = 0; dx < window; dx += step) {
                    // Grid positions outside the image take the nearest border mean, so a border
                    // mean can count several times. The box sums above differ: they leave outside
                    // samples out.
                    const int row = std::clamp(y - h + dy, 0, height - 1);
                    const int column = std::clamp(x - h + dx, 0, width - 1);
                    const int b = means[std::size_t(row * stride + column)];
                    // The weight depends on the box mean against the pixel itself, not against the
                    // pixel's own box mean, so noise in the source pixel shifts its weights.
                    weights += weight(b - u);
                    values += weight(b - u) * b;
                }
            // Half the weight sum is added so that the quotient rounds to nearest.
            out[std::size_t(y * stride + x)] = BYTE((values + weights / 2) / weights);
        }
    return out;
}

// The engine's passes over radii, smallest first, as a chain of single passes.
Plane Chain(Plane level, int width, int height, const std::vector<int>& radii,
            const LocalLevelTuning& tuning = {}) {
    LocalLevelProgress record;
    // The radii are listed from largest to smallest, as BuildLocalLevelRadii gives them, so the
    // list is walked backwards. Each pass reads the result of the one before.
    for (auto r = radii.rbegin(); r != radii.rend(); ++r) {
        Plane out(level.size());
        EXPECT_EQ(LocalRangeFilter(Header(width, height), level.data(), out.data(), *r, 2, NoStep,
                                   &record, tuning),
                  1);
        level = std::move(out);
    }
    return level;
}

// Compares the visible pixels of each row and skips the padding, whose content is no part of the
// result.
bool SamePixels(const Plane& a, const Plane& b, int width, int height) {
    for (int y = 0; y < height; ++y)
        if (std::memcmp(&a[std::size_t(y * Stride(width))], &b[std::size_t(y * Stride(width))],
                        std::size_t(width)) != 0)
            return false;
    return true;
}

CDIBPtr GreyImage(const Plane& plane, int width, int height) {
    CDIBPtr dib = Factory()->GetGrayDIB(width, height, nullptr);
    // Copied by rows, because the image's row distance need not be that of the plane.
    for (int y = 0; y < height; ++y)
        std::memcpy(dib->GetRow(y), &plane[std::size_t(y * Stride(width))], std::size_t(width));
    return dib;
}

// A colour image of the format whose channel c at (x, y) is colour(x, y, c), 0 .. 255 (16-bit
// formats take v x 257); alpha is alpha(x, y).
template <class Colour>
CDIBPtr ColourImage(int format, int width, int height, Colour colour, int alpha = 255) {
    // The factory is asked for a bit depth, not a format, so the check below makes sure that the
    // depth led to the format the pixel writing relies on.
    const int bits = format == PF_BGR24 ? 24 : format == PF_BGRA32 ? 32 : 64;
    CDIBPtr dib = Factory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    EXPECT_EQ(dib->GetPixelFormat(), format);
    for (int y = 0; y < height; ++y) {
        BYTE* row = dib->GetRow(y);
        for (int x = 0; x < width; ++x) {
            const int r = colour(x, y, 0), g = colour(x, y, 1), b = colour(x, y, 2);
            if (format == PF_RGBA64) {
                auto* s = reinterpret_cast<std::uint16_t*>(row) + 4 * x;
                // Multiplying by 257 spreads 0 .. 255 over the full 16-bit range: 255 becomes
                // 65535 and 200 becomes 51400, which is the byte 200 twice. Reduction to 8 bits
                // can therefore give back the exact value.
                s[0] = std::uint16_t(r * 257);
                s[1] = std::uint16_t(g * 257);
                s[2] = std::uint16_t(b * 257);
                s[3] = std::uint16_t(alpha * 257);
            } else {
                BYTE* p = row + x * (bits / 8);
                p[0] = BYTE(b);
                p[1] = BYTE(g);
                p[2] = BYTE(r);
                // Alpha in 32-bit images changes from pixel to pixel, so an extraction that mixed
                // it in would disturb the maps visibly. The 64-bit format gets the same alpha
                // everywhere.
                if (bits == 32)
                    p[3] = BYTE((alpha + x * 37 + y * 11) % 256);
            }
        }
    }
    return dib;
}

// Both maps use the engine's stride. The result is the engine's answer, 1 for success and 0 for a
// refusal or a stop; look at it before the planes.
struct Maps {
    Plane black, white;
    int result = 0;
};

// Runs the engine on an image with buffers sized for its stride. Basis 0 takes both maps from
// luminance; basis 1 takes the black map from the smallest channel and the white map from the
// largest.
Maps Compute(const CDIBPtr& image, int blackRadius, int whiteRadius, int basis,
             ImageProgressCallback progress = nullptr, void* user = nullptr, float start = 0,
             float end = 1) {
    Maps maps;
    const std::size_t bytes = std::size_t(Stride(image->GetWidth())) * image->GetHeight();
    maps.black.assign(bytes, 0);
    maps.white.assign(bytes, 0);
    maps.result = ComputeLocalLevelMaps(image, maps.black.data(), maps.white.data(), blackRadius,
                                        whiteRadius, basis, 2, progress, user, start, end);
    return maps;
}

TEST(LocalLevelsTest, OnePassMatchesThePlainReferenceAtEveryRadiusAndSize) {
    // The sizes include a single pixel and images narrower or lower than the filter window, where
    // nearly every box is cut by a border. Radius 70 exceeds all of them, and radius 0 shrinks box
    // and window to one sample.
    const struct { int width, height; } sizes[] = {{1, 1}, {37, 23}, {5, 64}, {64, 3}, {16, 16}};
    const LocalLevelTuning tuning;
    for (const auto& size : sizes) {
        const Plane source =
            RandomPlane(size.width, size.height, unsigned(size.width * 31 + size.height));
        for (int radius : {0, 1, 2, 3, 4, 7, 12, 20, 70}) {
            Plane out(source.size());
            LocalLevelProgress record;
            ASSERT_EQ(LocalRangeFilter(Header(size.width, size.height), source.data(), out.data(),
                                       radius, 2, NoStep, &record, tuning),
                      1);
            EXPECT_TRUE(SamePixels(out,
                                   ReferencePass(source, size.width, size.height, radius, tuning),
                                   size.width, size.height))
                << size.width << "x" << size.height << " radius " << radius;
        }
    }
}

TEST(LocalLevelsTest, OnePassFollowsOtherTuningAsTheReferenceDoes) {
    const Plane source = RandomPlane(29, 31, 5);
    const struct {
        int mFac, dFac, divFac, exp, pow, centre;
    } cases[] = {{1, 2, 120, 600000, 100000, 10},
                 {3, 4, 60, 300000, 150000, 0},
                 {2, 1, 500, 900000, 80000, 25},
                 // a centre weight so heavy that the sums need 64 bits
                 {2, 2, 120, 600000, 100000, 100000}};
    // The last case has a centre weight of 100000 x 409.6 = 40960000; times a level of 255 that is
    // over 10^10, beyond 32 bits.
    for (const auto& c : cases) {
        LocalLevelTuning t;
        t.mFac = c.mFac;
        t.dFac = c.dFac;
        t.divFac = c.divFac;
        t.exp100000 = c.exp;
        t.pow100000 = c.pow;
        t.centerWeight10 = c.centre;
        for (int radius : {1, 6, 17}) {
            Plane out(source.size());
            LocalLevelProgress record;
            ASSERT_EQ(LocalRangeFilter(Header(29, 31), source.data(), out.data(), radius, 2, NoStep,
                                       &record, t),
                      1);
            EXPECT_TRUE(SamePixels(out, ReferencePass(source, 29, 31, radius, t), 29, 31))
                << "mFac " << c.mFac << " dFac " << c.dFac << " radius " << radius;
        }
    }
}

TEST(LocalLevelsTest, APassRefusesAHeaderThatIsNot8Bit) {
    const Plane source = RandomPlane(4, 4, 1);
    Plane out(source.size());
    BITMAPINFOHEADER header = Header(4, 4);
    // The dimensions and buffers stay valid, so the bit depth is the one reason left for the
    // answer 0.
    header.biBitCount = 24;
    LocalLevelProgress record;
    EXPECT_EQ(LocalRangeFilter(header, source.data(), out.data(), 2, 2, NoStep, &record, {}), 0);
}

TEST(LocalLevelsTest, DefaultWeightsAreTheDocumentedOnes) {
    // The table is indexed by 256 plus the difference, so -255 .. 255 fall on entries 1 .. 511 and
    // a lookup needs no sign test.
    std::int32_t weights[512];
    std::uint32_t centre = 0;
    BuildLocalLevelWeights(LocalLevelTuning{}, weights, &centre);
    const struct {
        int difference, weight;
    } cases[] = {{0, 4096}, {1, 3897}, {10, 2533}, {30, 1073}, {50, 506}, {100, 107}, {255, 4}};
    for (const auto& c : cases) {
        // Both signs must give the same weight, or the filter would lean towards lighter or darker
        // neighbours.
        EXPECT_EQ(weights[256 + c.difference], c.weight) << c.difference;
        EXPECT_EQ(weights[256 - c.difference], c.weight) << -c.difference;
    }
    EXPECT_EQ(centre, 4096u);
}

TEST(LocalLevelsTest, RadiusListsShrinkByTheDivisorAndStopAtTheSmallestRadiusOr32Entries) {
    LocalLevelTuning halving;
    halving.iterDivFac = 2;
    LocalLevelTuning coarse;
    coarse.iterMinRad = 10;
    // The expected lists agree with the next radius being (r + 1) / divisor in integers: with
    // divisor 5, 9 leads to 2 but 8 leads to 1. The first radius stays even when it is below the
    // minimum, as 3 does with a minimum of 10. With divisor 2, radius 1 leads to 1 again, and only
    // the limit of 32 entries ends that list.
    const struct {
        int radius;
        const LocalLevelTuning* tuning;
        std::vector<int> expected;
    } cases[] = {
        {1000, nullptr, {1000, 200, 40, 8, 1}},
        {200, nullptr, {200, 40, 8, 1}},
        {1, nullptr, {1}},
        {0, nullptr, {0}},
        {3, &coarse, {3}},
        {1000, &coarse, {1000, 200, 40}},
        {9, &halving, {9, 5, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    const LocalLevelTuning defaults;
    for (const auto& c : cases) {
        int radii[kMaxLocalLevelRadii];
        const int count = BuildLocalLevelRadii(c.radius, c.tuning ? *c.tuning : defaults, radii);
        // Only the first count entries are compared; the rest of the array was never initialised.
        EXPECT_EQ(std::vector<int>(radii, radii + count), c.expected) << c.radius;
    }
}

TEST(LocalLevelsTest, UniformImagesGiveUniformMapsOfTheirLevels) {
    // A weighted average of equal levels is that level, so neither radius nor rounding in the
    // passes can change it, and what remains visible is the extraction. Weights of 0.299, 0.587
    // and 0.114 for R, G and B give 59.8 + 88.05 + 11.4 = 159.25, which is 159 rounded or
    // truncated.
    const struct {
        int format;
        int black0, white0, black1, white1;
    } cases[] = {
        // B, G, R = 100, 150, 200: luminance 159 (8-bit rounding) or 159 (64-bit truncation).
        {PF_BGR24, 159, 159, 100, 200},
        {PF_BGRA32, 159, 159, 100, 200},
        {PF_RGBA64, 159, 159, 100, 200},
    };
    for (const auto& c : cases)
        for (int basis : {0, 1}) {
            const CDIBPtr image = ColourImage(c.format, 23, 17, [](int, int, int ch) {
                return ch == 0 ? 200 : ch == 1 ? 150 : 100;
            });
            const Maps maps = Compute(image, 11, 3, basis);
            ASSERT_EQ(maps.result, 1);
            const int black = basis == 0 ? c.black0 : c.black1;
            const int white = basis == 0 ? c.white0 : c.white1;
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 23; ++x) {
                    ASSERT_EQ(maps.black[std::size_t(y * Stride(23) + x)], black)
                        << c.format << " basis " << basis;
                    ASSERT_EQ(maps.white[std::size_t(y * Stride(23) + x)], white)
                        << c.format << " basis " << basis;
                }
        }
    for (int bits : {8, 16}) {
        CDIBPtr grey = bits == 8 ? Factory()->GetGrayDIB(9, 13, nullptr)
                                 : Factory()->GetDIB(9, 13, 16, 0, nullptr, nullptr, TRUE, 0);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 9; ++x) {
                // The 16-bit level has a low byte of 200, above one half, so rounding to the
                // nearest multiple of 256 would give 78. The expected 77 is the high byte alone.
                if (bits == 8)
                    grey->GetRow(y)[x] = 77;
                else
                    reinterpret_cast<std::uint16_t*>(grey->GetRow(y))[x] = 77 * 256 + 200;
            }
        // A grey image has a single channel, so both bases must lead to the same maps.
        for (int basis : {0, 1}) {
            const Maps maps = Compute(grey, 4, 30, basis);
            ASSERT_EQ(maps.result, 1);
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 9; ++x) {
                    ASSERT_EQ(maps.black[std::size_t(y * Stride(9) + x)], 77) << bits;
                    ASSERT_EQ(maps.white[std::size_t(y * Stride(9) + x)], 77) << bits;
                }
        }
    }
}

TEST(LocalLevelsTest, TheSequentialPathChainsPassesFromTheLevelSourceForEachMap) {
    const int width = 41, height = 27;
    const Plane level = RandomPlane(width, height, 9);
    const CDIBPtr image = GreyImage(level, width, height);
    // Radius 40 expands to 40, 8, 1 and radius 9 to 9, 2. Both chains below start from the
    // untouched level plane; a white map continued from the black one would fail here.
    const Maps maps = Compute(image, 40, 9, 0);
    ASSERT_EQ(maps.result, 1);
    EXPECT_TRUE(SamePixels(maps.black, Chain(level, width, height, {40, 8, 1}), width, height));
    EXPECT_TRUE(SamePixels(maps.white, Chain(level, width, height, {9, 2}), width, height));
    // The image itself is the level source of an 8-bit image and stays as it was.
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(std::memcmp(image->GetRow(y), &level[std::size_t(y * Stride(width))], width), 0);
}

TEST(LocalLevelsTest, EqualRadiiOnLuminanceGiveAWhiteMapThatCopiesTheBlackMap) {
    const CDIBPtr image = ColourImage(
        PF_BGR24, 30, 20, [](int x, int y, int c) { return (x * 7 + y * 3 + c * 50) % 256; });
    const Maps maps = Compute(image, 10, 10, 0);
    ASSERT_EQ(maps.result, 1);
    // Equal maps alone would also pass if both were wrong in the same way, so the black map is
    // checked against its own chain as well.
    EXPECT_TRUE(SamePixels(maps.black, maps.white, 30, 20));
    LevelBuffer luminance;
    LocalLevelProgress record;
    ASSERT_EQ(ExtractLuminance8(image, &luminance, NoStep, &record), 1);
    // The buffer has the padded layout of the planes, so it is copied whole, with stride times
    // height bytes.
    const Plane level(luminance.get(), luminance.get() + std::size_t(Stride(30)) * 20);
    EXPECT_TRUE(SamePixels(maps.black, Chain(level, 30, 20, {10, 2}), 30, 20));
}

TEST(LocalLevelsTest, TheTwoThreadPathChainsTheSmallestAndLargestChannels) {
    const int width = 35, height = 22;
    for (int format : {PF_BGR24, PF_RGBA64}) {
        const CDIBPtr image = ColourImage(format, width, height, [](int x, int y, int c) {
            // The factors make the order of the channels change across the image. At (1, 0) the
            // channels are 10, 15, 20, while at (20, 0) they are 200, 44, 144 after the wrap at
            // 256, so no fixed channel can pass for the minimum or maximum.
            return (x * (c + 2) * 5 + y * (3 - c) * 4) % 256;
        });
        LevelBuffer low, high;
        LocalLevelProgress record;
        ASSERT_EQ(ExtractChannelMinMax8(image, &low, &high, NoStep, &record), 1);
        const std::size_t bytes = std::size_t(Stride(width)) * height;
        const Plane minimum(low.get(), low.get() + bytes), maximum(high.get(), high.get() + bytes);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int lo = 255, hi = 0;
                for (int c = 0; c < 3; ++c) {
                    lo = std::min(lo, (x * (c + 2) * 5 + y * (3 - c) * 4) % 256);
                    hi = std::max(hi, (x * (c + 2) * 5 + y * (3 - c) * 4) % 256);
                }
                ASSERT_EQ(minimum[std::size_t(y * Stride(width) + x)], lo);
                ASSERT_EQ(maximum[std::size_t(y * Stride(width) + x)], hi);
            }
        // The radii are equal, but the two maps have different sources on this basis, so neither
        // may be a copy of the other.
        const Maps maps = Compute(image, 12, 12, 1);
        ASSERT_EQ(maps.result, 1);
        EXPECT_TRUE(SamePixels(maps.black, Chain(minimum, width, height, {12, 2}), width, height));
        EXPECT_TRUE(SamePixels(maps.white, Chain(maximum, width, height, {12, 2}), width, height));
    }
}

TEST(LocalLevelsTest, AlphaTakesNoPartInAnyExtraction) {
    const auto colour = [](int x, int y, int c) { return (x * 11 + y * 5 + c * 70) % 256; };
    // The 32-bit image has alpha running from 3 upwards with a wrap at 256, the other has no alpha
    // at all, and the colours agree. Equal maps then mean that alpha had no influence.
    const CDIBPtr withAlpha = ColourImage(PF_BGRA32, 19, 14, colour, 3);
    const CDIBPtr opaque = ColourImage(PF_BGR24, 19, 14, colour);
    for (int basis : {0, 1}) {
        const Maps a = Compute(withAlpha, 6, 2, basis), b = Compute(opaque, 6, 2, basis);
        ASSERT_EQ(a.result, 1);
        ASSERT_EQ(b.result, 1);
        EXPECT_TRUE(SamePixels(a.black, b.black, 19, 14)) << basis;
        EXPECT_TRUE(SamePixels(a.white, b.white, 19, 14)) << basis;
    }
}

TEST(LocalLevelsTest, OtherPixelFormatsAreRefused) {
    RGBQUAD table[16] = {};
    // A 4-bit image with a colour table holds indices instead of levels, so it has to be refused
    // on either basis.
    const CDIBPtr palette = Factory()->GetDIB(4, 4, 4, 16, table, nullptr, FALSE, 0);
    EXPECT_EQ(Compute(palette, 2, 2, 0).result, 0);
    EXPECT_EQ(Compute(palette, 2, 2, 1).result, 0);
}

// Progress seen by a test: every percentage, and an answer.
struct Recorder {
    // The two-thread path may report from more than one thread, so the list is guarded.
    std::mutex mutex;
    std::vector<int> percents;
    int stopAt = -1; // the call (0-based) that answers 0
    static int Callback(void* user, UINT percent, UINT total) {
        auto* self = static_cast<Recorder*>(user);
        EXPECT_EQ(total, 100u);
        const std::lock_guard<std::mutex> lock(self->mutex);
        self->percents.push_back(int(percent));
        // The index of the call just recorded is compared, so stopAt 0 stops at the first report.
        // The default of -1 never matches.
        return int(self->percents.size()) - 1 == self->stopAt ? 0 : 1;
    }
};

// A clock that moves 31 ms each time it is read, so that every row may report.
class SteppingClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override {
        // fetch_add returns the value before the addition: the first reading is 0, the next 31 ms.
        // The counter is atomic because several threads may read the clock.
        return m_now.fetch_add(std::chrono::nanoseconds(std::chrono::milliseconds(31)).count()) *
               std::chrono::nanoseconds(1);
    }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds) override {
        // Waits a short real time whatever the deadline is, because the deadline belongs to a
        // clock that has nothing to do with real time. To the caller this looks like a spurious
        // wake-up.
        wake.wait_for(lock, std::chrono::milliseconds(1));
    }
    void SleepUntil(std::chrono::nanoseconds) override {}

private:
    mutable std::atomic<std::int64_t> m_now{0};
};

TEST(LocalLevelsTest, ProgressRisesMonotonicallyToTheEndOfItsRange) {
    SteppingClock clock;
    // Declared after the clock, so that the override ends before the clock it refers to is
    // destroyed.
    const CClockOverride use(clock);
    const CDIBPtr grey = GreyImage(RandomPlane(30, 250, 3), 30, 250);
    const CDIBPtr colour = ColourImage(
        PF_BGR24, 30, 250, [](int x, int y, int c) { return (x * 9 + y + c * 40) % 256; });
    // The cases cover a grey image, luminance taken from colour, and the two-thread path, whose
    // chains have to share one rising percentage.
    const struct {
        const CDIBPtr* image;
        int basis;
    } cases[] = {{&grey, 0}, {&colour, 0}, {&colour, 1}};
    for (const auto& c : cases) {
        Recorder recorder;
        ASSERT_EQ(
            Compute(*c.image, 40, 9, c.basis, Recorder::Callback, &recorder, 0.2f, 0.6f).result, 1);
        ASSERT_GT(recorder.percents.size(), 10u) << c.basis;
        EXPECT_TRUE(std::is_sorted(recorder.percents.begin(), recorder.percents.end())) << c.basis;
        EXPECT_GE(recorder.percents.front(), 20);
        // The range 0.2 .. 0.6 has to end at exactly 60, so that a caller can attach its next
        // stage there without a gap.
        EXPECT_EQ(recorder.percents.back(), 60) << c.basis;
    }
}

TEST(LocalLevelsTest, ABoxBoundaryIsTheOnlyReportOfAPassWhileLessThan30MsPass) {
    CManualClock clock;
    const CClockOverride use(clock);
    Recorder recorder;
    const CDIBPtr grey = GreyImage(RandomPlane(30, 250, 3), 30, 250);
    // Radius 1 makes a list of one entry, and equal radii on luminance let the white map copy the
    // black one, so a single pass fills the whole range. The manual clock stands still, which
    // leaves out the reports that depend on time.
    ASSERT_EQ(Compute(grey, 1, 1, 0, Recorder::Callback, &recorder).result, 1);
    // One pass: after its horizontal box and after its vertical box, at half way; then its end.
    EXPECT_EQ(recorder.percents, (std::vector<int>{50, 50, 100}));
}

TEST(LocalLevelsTest, AStopDuringTheFirstPassFailsAndRunsNoFurtherPass) {
    CManualClock clock;
    const CClockOverride use(clock);
    const CDIBPtr grey = GreyImage(RandomPlane(30, 40, 3), 30, 40);
    Recorder recorder;
    recorder.stopAt = 0;
    EXPECT_EQ(Compute(grey, 40, 9, 0, Recorder::Callback, &recorder).result, 0);
    // One recorded call means that the engine asked nothing more after the 0. Radius 40 would
    // otherwise have gone on to further passes and a second map.
    EXPECT_EQ(recorder.percents.size(), 1u);
}

TEST(LocalLevelsTest, AStopInTheTwoThreadPathCancelsBothChains) {
    CManualClock clock;
    const CClockOverride use(clock);
    const CDIBPtr colour = ColourImage(
        PF_RGBA64, 60, 300, [](int x, int y, int c) { return (x * 9 + y + c * 40) % 256; });
    // Stopping at the first and at the second report catches the chains at different points of
    // their work.
    for (int stopAt : {0, 1}) {
        Recorder recorder;
        recorder.stopAt = stopAt;
        EXPECT_EQ(Compute(colour, 200, 30, 1, Recorder::Callback, &recorder).result, 0) << stopAt;
        // The other chain may still report before it notices the stop, so the count has a lower
        // bound but no exact value.
        EXPECT_GT(int(recorder.percents.size()), stopAt);
    }
    // The same input without a stop must succeed, which shows that the failures above came from
    // the stop and that no cancelled state was left behind.
    Recorder untouched;
    EXPECT_EQ(Compute(colour, 200, 30, 1, Recorder::Callback, &untouched).result, 1);
    EXPECT_EQ(untouched.percents.back(), 100);
}

class LocalLevelsTuningTest : public ::testing::Test {
protected:
    std::string Write(const std::string& text, mode_t mode) {
        const std::string path = m_folder.File("tuning.ini");
        // The temporary stream closes at the end of this statement, so the text is complete before
        // the mode changes. Setting the mode afterwards gives exactly the asked bits, whatever the
        // umask is.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    TempFolder m_folder;
};

TEST_F(LocalLevelsTuningTest, AnOwnFileIsHonouredValueByValueAndOthersAreRefused) {
    // Mixes usable and unusable values: each bad one falls back to its default by itself while its
    // neighbours still count. A key that is absent, such as the exponent, keeps its default too.
    const std::string text = "[LocalLevels]\nIterDivFac=1\nMFac=1\nDFac=0\nIterMinRad=3\n"
                             "[GIWO]\nDivFac=60\n10CenterWeight=-4\n";
    {
        // The variable has to stay set until the end of the block, because Compute further down
        // reads the tuning again.
        const ScopedEnv env(kDeveloperTuningVariable, Write(text, 0600));
        const LocalLevelTuning t = LocalLevelTuning::Read();
        EXPECT_EQ(t.iterDivFac, 5); // 1 would never shrink the radius
        EXPECT_EQ(t.mFac, 1);
        EXPECT_EQ(t.dFac, 2); // 0 would divide by zero
        EXPECT_EQ(t.iterMinRad, 3);
        EXPECT_EQ(t.divFac, 60);
        EXPECT_EQ(t.centerWeight10, 10);
        EXPECT_EQ(t.exp100000, 600000);

        // The engine reads the same values on every call.
        const Plane level = RandomPlane(33, 21, 4);
        const Maps maps = Compute(GreyImage(level, 33, 21), 40, 40, 0);
        ASSERT_EQ(maps.result, 1);
        // With a minimum radius of 3 the list ends at 8, since the next radius would be 1. The
        // file's mFac and divFac act inside each pass through t.
        EXPECT_TRUE(SamePixels(maps.black, Chain(level, 33, 21, {40, 8}, t), 33, 21));
    }
    {
        // The same text with write permission for everyone is ignored as a whole: even the values
        // accepted above are back at their defaults.
        const ScopedEnv env(kDeveloperTuningVariable, Write(text, 0666));
        const LocalLevelTuning t = LocalLevelTuning::Read();
        EXPECT_EQ(t.mFac, 2);
        EXPECT_EQ(t.iterMinRad, 1);
        EXPECT_EQ(t.divFac, 120);
    }
}

} // namespace
