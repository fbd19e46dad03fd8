#include "develop/DemosaikDuplicateRows.h"

#include "develop/Demosaik.h"
#include "tests/develop/DemosaicTestSupport.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

using namespace demosaictest;
using demosaicref::Picture;
using demosaicref::Settings;

namespace {

// Every sensor row stored `repeat` times; rows past the last whole group hold other samples.
Picture Repeated(const Picture& sensor, int repeat, int extraRows) {
    Picture p{sensor.width, sensor.height * repeat + extraRows,
              std::vector<std::uint16_t>(std::size_t(sensor.width) *
                                         std::size_t(sensor.height * repeat + extraRows) * 4)};
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c)
            for (int k = 0; k < 4; ++k)
                p.At(r, c)[k] = r < sensor.height * repeat
                                    ? const_cast<Picture&>(sensor).At(r / repeat, c)[k]
                                    : std::uint16_t(3 + k);
    return p;
}

using DuplicateRowsTest = DemosaicTest;

} // namespace

// One band (below 161 collapsed rows): the collapsed rows are demosaiced by the driver's rules
// and every result row comes back `repeat` times; with an odd height the last row, which
// belongs to no pair, takes the last result row instead of staying mosaic.
TEST_F(DuplicateRowsTest, RepeatedRowsComeBackAsIdenticalGroupsOfTheDemosaicedSensorRows) {
    struct Case {
        int width, sensorRows, repeat, extra;
        std::uint32_t pattern;
    };
    const Case cases[] = {{37, 29, 2, 0, kRGGB}, {37, 29, 2, 1, kRGBG3}, {17, 12, 3, 2, kGBRG},
                          {9, 4, 2, 1, kRGGB},   {5, 3, 2, 0, kRGBG3},   {33, 20, 2, 1, kRGBG3}};
    for (const int threads : {1, rfpar::UsableCores()}) {
        const ThreadLimit limit(threads);
        for (const Case& c : cases)
            for (int level = 0; level <= 2; ++level) {
                SCOPED_TRACE(testing::Message()
                             << threads << " threads, " << c.width << " x " << c.sensorRows << " x "
                             << c.repeat << " + " << c.extra << ", level " << level);
                const Picture sensor =
                    RandomPicture(c.width, c.sensorRows, unsigned(level + c.width));
                const CDIBPtr image = ToImage(factory, Repeated(sensor, c.repeat, c.extra));
                const Settings s{c.pattern,    level, {1.9, 1.0, 1.4, 1.2}, true, 0,
                                 c.sensorRows, true};
                CDemosaikParams params = Record(s);
                params.reductionA = c.repeat;
                const CDIBPtr result = Demosaic(image, params);
                ASSERT_TRUE(result);
                Picture expected = sensor;
                demosaicref::Run(expected, s);
                Picture whole = Repeated(expected, c.repeat, 0);
                for (int e = 0; e < c.extra; ++e)
                    whole.samples.insert(whole.samples.end(),
                                         expected.samples.end() - std::ptrdiff_t(c.width) * 4,
                                         expected.samples.end());
                whole.height += c.extra;
                ASSERT_EQ(FirstDifference(FromImage(result), whole), "");
            }
    }
}

// A second repeat alone: no collapse, the picture is demosaiced in place by the driver, where
// colour 3 is green and channel 3 is colour-balanced.
TEST_F(DuplicateRowsTest, ASecondRepeatAloneDemosaicsInPlaceByTheDriversRules) {
    for (int level = 0; level <= 2; ++level) {
        Picture expected = QuietPicture(21, 30, unsigned(level));
        const CDIBPtr image = ToImage(factory, expected);
        const Settings s{kRGBG3, level, {1.0, 1.3, 1.0, 1.1}, true, 0, 30, true};
        CDemosaikParams params = Record(s);
        params.reductionB = 2;
        const CDIBPtr result = Demosaic(image, params);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetBits(), image->GetBits());
        demosaicref::Run(expected, s);
        EXPECT_EQ(FirstDifference(FromImage(result), expected), "") << "level " << level;
    }
}

namespace {

// The stored rows the seam copy writes for a collapsed height: w = height / 2 made even,
// u = (height - (w + 16)) mod 2, rows [height - (w + 16 + u) + 8, height - (w - 1) + 8).
std::pair<int, int> SeamRows(int height) {
    int w = height / 2;
    w -= w % 2;
    const int u = (height - (w + 16)) % 2;
    return {height - (w + 16 + u) + 8, height - (w - 1) + 8};
}

Picture RunAt(const std::shared_ptr<CDIBFactory>& factory, const Picture& in, int level,
              int threads) {
    const ThreadLimit limit(threads);
    const CDIBPtr image = ToImage(factory, in);
    CDemosaikParams params = Record({kRGGB, level, {1.7, 1.0, 1.3, 1.0}, true, 0, in.height, true});
    params.reductionB = 2;
    CDemosaik filter;
    EXPECT_TRUE(filter.Run(image, params));
    return FromImage(image);
}

} // namespace

// From 161 collapsed rows on, two processors split the picture into two bands and repair the
// seam from a strip of 33 or 34 rows. At level 0 the result is the one band's byte for byte,
// and 160 rows stay one band at every level. At levels 1 and 2 the in-place median carries
// each band's start into the rows after it, so rows near the copied seam rows may differ a
// little; rows farther than 24 from them are the one band's.
TEST_F(DuplicateRowsTest, TwoBandsGiveTheOneBandResultOutsideTheSeam) {
    if (rfpar::UsableCores() < 2)
        GTEST_SKIP() << "one processor: one band only";
    for (const int height : {160, 161, 162, 201}) {
        const Picture in = QuietPicture(47, height, unsigned(height));
        const auto [seamFirst, seamEnd] = SeamRows(height);
        for (int level = 0; level <= 2; ++level) {
            SCOPED_TRACE(testing::Message() << height << " rows, level " << level);
            Picture one = RunAt(factory, in, level, 1);
            Picture two = RunAt(factory, in, level, 2);
            if (height == 160 || level == 0) {
                EXPECT_EQ(FirstDifference(one, two), "");
                continue;
            }
            int differing = 0;
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < in.width; ++c)
                    for (int k = 0; k < 4; ++k) {
                        const int d = std::abs(int(one.At(r, c)[k]) - int(two.At(r, c)[k]));
                        if (d == 0)
                            continue;
                        ++differing;
                        ASSERT_TRUE(r >= seamFirst - 24 && r < seamEnd + 24)
                            << "row " << r << " column " << c << " channel " << k;
                        ASSERT_LE(d, 655) << "row " << r << " column " << c << " channel " << k;
                    }
            EXPECT_GT(differing, 0) << "two bands were expected";
        }
    }
}

// The worker band answers to the run's own continue flag: the caller's callback is only ever
// called on the caller's thread, and its refusal during the own band ends both bands.
TEST_F(DuplicateRowsTest, TheCallersCallbackIsCalledOnItsThreadAloneAndItsRefusalEndsBoth) {
    if (rfpar::UsableCores() < 2)
        GTEST_SKIP() << "one processor: one band only";
    struct Calls {
        std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> foreign{0};
        std::atomic<int> count{0};
        int refuseAt = -1;
    };
    for (const int refuseAt : {-1, 400}) {
        Calls calls;
        calls.refuseAt = refuseAt;
        const CDIBPtr image = ToImage(factory, Repeated(QuietPicture(64, 300, 1), 2, 0));
        CDemosaikParams params = Record({kRGGB, 2, {1, 1, 1, 1}, true, 0, 300, true});
        params.reductionA = 2;
        params.progressUser = &calls;
        params.progress = [](void* user, UINT, UINT) {
            auto* c = static_cast<Calls*>(user);
            if (std::this_thread::get_id() != c->caller)
                ++c->foreign;
            return ++c->count == c->refuseAt ? 0 : 1;
        };
        const CDIBPtr result = Demosaic(image, params);
        EXPECT_EQ(calls.foreign.load(), 0);
        if (refuseAt < 0) {
            EXPECT_TRUE(result);
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(calls.count.load(), refuseAt);
        }
    }
}

TEST(MedianNetworks, TheNetworksGiveTheExactMedianOfNineAndTwentyFive) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20000; ++trial) {
        // Narrow ranges give many ties.
        const int range = trial % 3 == 0 ? 4 : trial % 3 == 1 ? 1000 : 1 << 30;
        int nine[9], twentyFive[25];
        for (int& v : nine)
            v = int(rng() % unsigned(range)) - range / 2;
        for (int& v : twentyFive)
            v = int(rng() % unsigned(range)) - range / 2;
        std::vector<int> a(nine, nine + 9), b(twentyFive, twentyFive + 25);
        std::nth_element(a.begin(), a.begin() + 4, a.end());
        std::nth_element(b.begin(), b.begin() + 12, b.end());
        ASSERT_EQ(MedianOf9(nine), a[4]);
        ASSERT_EQ(MedianOf25(twentyFive), b[12]);
    }
    // Every arrangement of nine distinct values.
    int order[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    do {
        int copy[9];
        std::copy(order, order + 9, copy);
        ASSERT_EQ(MedianOf9(copy), 4);
    } while (std::next_permutation(order, order + 9));
}
