/*
 * Compares the hybrid median filter with a slow reference that sorts its samples. Images are
 * unpacked into a Grid, HybridAtReference computes the median of one pixel at one radius, and
 * FilterReference walks the radius list to choose which median replaces the sample. The filter's
 * own results, from the single-pixel function up to whole runs, must equal that grid exactly.
 * Colour images take the same path after being split into one luma and two chroma planes. The last
 * tests check that bands, threads and progress reports do not alter the outcome, and that a stop
 * gives an empty result.
 */
#include "imaging/HybridNoiseRemoval.h"

#include "imaging/ColorSpace.h"
#include "imaging/HybridMedian.h"
#include "tests/imaging/NoiseTestSupport.h"

#include <array>

namespace {

class HybridNoiseRemovalTest : public NoiseTest {
protected:
    CDIBPtr Blank16(int w, int h) {
        return factory->GetDIB(w, h, 16, 0, nullptr, nullptr, TRUE, 0);
    }
};

using Grid = std::vector<std::vector<int>>; // [row][column]

Grid GridOf(const std::vector<int>& samples, int w, int h) {
    // The samples are expected row after row without padding, so the one at column x of row y is
    // number y * w + x.
    Grid g(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g[std::size_t(y)][std::size_t(x)] = samples[std::size_t(y * w + x)];
    return g;
}

// The hybrid median of radius r by sorting: v and the samples at q and r both ways along the
// four lines, each line's median, then the median of v with the pairs.
int HybridAtReference(const Grid& g, int x, int y, int r) {
    // A pixel closer than r to a border keeps its value, because its lines would leave the grid.
    // At r = 9 on 19 rows, only row 9 is filtered.
    const int h = int(g.size()), w = int(g[0].size());
    const int v = g[std::size_t(y)][std::size_t(x)];
    if (x < r || x >= w - r || y < r || y >= h - r)
        return v;
    // The inner distance is half the radius rounded up: 5 gives 3, 2 gives 1 and 9 gives 5. At r =
    // 1 both distances are 1, so each neighbour counts twice in its line.
    const int q = (r + 1) / 2;
    const auto at = [&](int dx, int dy) { return g[std::size_t(y + dy)][std::size_t(x + dx)]; };
    const auto line = [&](int dx, int dy) {
        return SortedMedian({at(-r * dx, -r * dy), at(-q * dx, -q * dy), v, at(q * dx, q * dy),
                             at(r * dx, r * dy)});
    };
    // The pairing matters, since a median of medians depends on the grouping: the vertical line
    // goes with one diagonal and the horizontal line with the other. The filter has to use the
    // same pairs to agree.
    const int mv = line(0, 1), mh = line(1, 0), md = line(1, 1), ma = line(-1, 1);
    return SortedMedian({v, SortedMedian({v, mv, md}), SortedMedian({v, mh, ma})});
}

// The choice of the text: the first step whose median differs by less than its tolerance.
Grid FilterReference(const Grid& g, const CHybridRadiusList& list) {
    // Medians are read from g and written to the copy, so a pixel already replaced never feeds the
    // medians of its neighbours. This is also what makes the result independent of the order of
    // the rows.
    Grid out = g;
    for (std::size_t y = 0; y < g.size(); ++y)
        for (std::size_t x = 0; x < g[0].size(); ++x) {
            const int v = g[y][x];
            for (const CHybridRadiusStep& s : list) {
                if (s.radius == 0)
                    continue;
                const int m = HybridAtReference(g, int(x), int(y), s.radius);
                // A median equal to the sample does not end the search, and neither does one that
                // is too far away: both go on to the next step. If no step fits, the sample keeps
                // its value. The comparison is strict, so a tolerance of 10 accepts a difference
                // of 9 but not of 10.
                if (m != v && std::abs(m - v) < s.tolerance) {
                    out[y][x] = m;
                    break;
                }
            }
        }
    return out;
}

CHybridNoiseRemovalParams Record(int window, double luma, double chroma) {
    CHybridNoiseRemovalParams p;
    p.windowSize = window;
    p.lumaTolerance = luma;
    p.chromaTolerance = chroma;
    return p;
}

TEST_F(HybridNoiseRemovalTest, KindSlotsAndBandOverlap) {
    ExpectSlots(KindSlots{9, 8154, 1, 0, 0, 0, {40, 48}});
    const CHybridNoiseRemoval filter;
    // The expected overlaps fit window / 2 + 1 in integer division: 10 gives 6, 4 gives 3, and
    // both 1 and 0 give 1. That is one row more than the largest radius, which is window / 2.
    for (const auto& [window, overlap] :
         {std::pair{10, 6}, std::pair{4, 3}, std::pair{1, 1}, std::pair{0, 1}})
        EXPECT_EQ(filter.GetBandOverlap(100, Record(window, 0.3, 0.3)), overlap) << window;
}

TEST_F(HybridNoiseRemovalTest, RadiusListsFromTheWindowAndTolerances) {
    struct Case {
        int window;
        double tolerance;
        bool sixteen;
        std::array<int, 4> radii, tolerances;
    };
    // The first radius is half the window and the last is always 1 here, while steps in between
    // may be 0 and are then skipped. The 16-bit tolerances are the 8-bit ones times 256, so 300
    // becomes 76800, which no longer fits a WORD. The last three tolerances keep the ratio 1 : 4 :
    // 20, so 0.104 gives 5, 20 and 100, not the 104 that plain scaling from 0.3 and 300 would
    // suggest.
    for (const Case& c : {Case{10, 0.3, false, {5, 2, 1, 1}, {10, 15, 60, 300}},
                          Case{10, 0.3, true, {5, 2, 1, 1}, {2560, 3840, 15360, 76800}},
                          Case{4, 0.3, false, {2, 0, 0, 1}, {10, 15, 60, 300}},
                          Case{19, 0.104, false, {9, 3, 2, 1}, {3, 5, 20, 100}},
                          Case{0, 0.0, false, {0, 0, 0, 1}, {0, 0, 0, 0}}}) {
        for (bool chroma : {false, true}) {
            // The tolerance that must not be used is set to 9, so a list built from the wrong one
            // would be far off.
            const CHybridNoiseRemovalParams p =
                chroma ? Record(c.window, 9, c.tolerance) : Record(c.window, c.tolerance, 9);
            const CHybridRadiusList list =
                CHybridNoiseRemoval::BuildRadiusList(p, chroma, c.sixteen);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(list[std::size_t(i)].radius, c.radii[std::size_t(i)]) << c.window;
                EXPECT_EQ(list[std::size_t(i)].tolerance, c.tolerances[std::size_t(i)])
                    << c.window << " " << c.tolerance << " step " << i;
            }
        }
    }
}

TEST_F(HybridNoiseRemovalTest, MedianOfFiveIsTheSortedMiddleForEveryOrder) {
    // The five base-5 digits of code run through all 5^5 = 3125 arrangements of the values 0 to 4,
    // including every kind of tie.
    for (int code = 0; code < 3125; ++code) {
        std::array<int, 5> v{};
        for (int i = 0, c = code; i < 5; ++i, c /= 5)
            v[std::size_t(i)] = c % 5;
        const int expected = SortedMedian({v.begin(), v.end()});
        EXPECT_EQ(Median5<BYTE>(BYTE(v[0]), BYTE(v[1]), BYTE(v[2]), BYTE(v[3]), BYTE(v[4])),
                  expected);
        // Multiplying by 9000 takes the samples up to 36000, past 32767, so treating words as
        // signed would give a wrong order.
        EXPECT_EQ(Median5<WORD>(WORD(v[0] * 9000), WORD(v[1] * 9000), WORD(v[2] * 9000),
                                WORD(v[3] * 9000), WORD(v[4] * 9000)),
                  expected * 9000);
    }
}

TEST_F(HybridNoiseRemovalTest, HybridMedianAtMatchesTheSortedLinesAtEveryRadius) {
    for (int bits : {8, 16}) {
        // The plane is just high enough for the largest radius: at r = 9 row 9 is the only one
        // whose lines fit, and only columns 9 to 13 in it.
        const CDIBPtr p = Plane(23, 19, bits, 3, 0, bits == 8 ? 255 : 65535);
        const Grid g = GridOf(Samples(p), 23, 19);
        for (int r = 1; r <= 9; ++r)
            for (int y = 0; y < 19; ++y) {
                for (int x = 0; x < 23; ++x) {
                    int got;
                    if (bits == 8) {
                        std::vector<const BYTE*> rows;
                        for (int t = 0; t < 19; ++t)
                            rows.push_back(p->GetRow(t));
                        // Rows outside the plane are never read within r of a border.
                        std::vector<const BYTE*> padded(std::size_t(19 + 2 * r), nullptr);
                        // Row t sits at index t + r, so the pointer handed over, &padded[y + r],
                        // can be indexed from -r to r for every y. Rows that do not exist are
                        // null, which makes a read across the top or bottom border crash instead
                        // of passing unseen.
                        std::copy(rows.begin(), rows.end(), padded.begin() + r);
                        got = CHybridNoiseRemoval::HybridMedianAt(&padded[std::size_t(y + r)], x, y,
                                                                  23, 19, r);
                    } else {
                        std::vector<const WORD*> padded(std::size_t(19 + 2 * r), nullptr);
                        for (int t = 0; t < 19; ++t)
                            padded[std::size_t(t + r)] =
                                reinterpret_cast<const WORD*>(p->GetRow(t));
                        got = CHybridNoiseRemoval::HybridMedianAt(&padded[std::size_t(y + r)], x, y,
                                                                  23, 19, r);
                    }
                    ASSERT_EQ(got, HybridAtReference(g, x, y, r))
                        << bits << " bits, r " << r << " at " << x << "," << y;
                }
            }
    }
}

TEST_F(HybridNoiseRemovalTest, GrayPlanesMatchTheReferenceChoice) {
    for (int bits : {8, 16})
        for (int window : {0, 4, 10, 19})
            for (const auto& [w, h] : OddSizes()) {
                const CDIBPtr in =
                    Plane(w, h, bits, std::uint32_t(w * h + window), 0, bits == 8 ? 255 : 65535);
                // Gray must use the luma tolerance. The chroma one differs, so a mix-up would
                // change the radius list and the result.
                const CHybridNoiseRemovalParams p = Record(window, 0.6, 0.3);
                CHybridNoiseRemoval filter;
                CHybridNoiseRemovalParams run = p;
                const CDIBPtr out = filter.Apply(in, run);
                ASSERT_TRUE(out);
                const Grid expected =
                    FilterReference(GridOf(Samples(in), w, h),
                                    CHybridNoiseRemoval::BuildRadiusList(p, false, bits == 16));
                EXPECT_EQ(GridOf(Samples(out), w, h), expected)
                    << bits << " bits, window " << window << ", " << w << "x" << h;
            }
}

TEST_F(HybridNoiseRemovalTest, EveryToleranceAndSkippedStepChoosesAsTheReference) {
    // Tolerances about 0, 1, the 8-bit differences' end and past it, on rows wider and narrower
    // than the 32 samples a vector step takes; radius 0 steps are passed over.
    const CHybridRadiusList lists[] = {{{{3, 0}, {2, 1}, {1, 2}, {1, 3}}},
                                       {{{2, 255}, {1, 256}, {0, 40}, {1, 257}}},
                                       {{{0, 90}, {2, 7}, {0, 1000}, {1, 2147483647}}},
                                       {{{4, 60}, {3, 30}, {2, 12}, {1, 254}}},
                                       {{{0, 5}, {0, 5}, {0, 5}, {0, 5}}}};
    // The lists go straight to FilterGray because a window and tolerance would not produce them.
    // Tolerances 0 and 1 can never choose a median, as the difference must be below them yet not
    // zero, while 2 accepts a difference of exactly 1. In 8 bits 255 refuses only the largest
    // possible difference, and 256 or more accepts them all.
    for (const auto& list : lists)
        for (const auto& [w, h] : {std::pair{77, 11}, std::pair{31, 9}, std::pair{64, 12}}) {
            const CDIBPtr in = Plane(w, h, 8, std::uint32_t(w + h), 0, 255);
            const CDIBPtr out = factory->GetDIB(w, h, 8, 0, nullptr, nullptr, FALSE, 0);
            ASSERT_TRUE(CHybridNoiseRemoval::FilterGray(SIZE{w, h}, in->GetBits(), out->GetBits(),
                                                        list, nullptr, nullptr, 0, 1));
            // 16-bit samples of the same values and of them times 257 (differences past 255).
            for (const int scale : {1, 257}) {
                // Scale 257 stretches 255 to 65535, so the samples fill the whole 16-bit range and
                // neighbouring levels lie 257 apart. Scale 1 gives the 16-bit code the same values
                // as the 8-bit code, and with them the same expected choices.
                const CDIBPtr wide = Plane(w, h, 16, 1, 0, 0), wideOut = Blank16(w, h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        Put(wide, x, y, Get(in, x, y) * scale);
                ASSERT_TRUE(CHybridNoiseRemoval::FilterGray(
                    SIZE{w, h}, reinterpret_cast<const WORD*>(wide->GetBits()),
                    reinterpret_cast<WORD*>(wideOut->GetBits()), list, nullptr, nullptr, 0, 1));
                EXPECT_EQ(GridOf(Samples(wideOut), w, h),
                          FilterReference(GridOf(Samples(wide), w, h), list))
                    << w << "x" << h << ", 16 bits times " << scale;
            }
            EXPECT_EQ(GridOf(Samples(out), w, h), FilterReference(GridOf(Samples(in), w, h), list))
                << w << "x" << h << ", first tolerance " << list[0].tolerance;
        }
}

TEST_F(HybridNoiseRemovalTest, ABrightPixelFallsAtTheFirstRadiusThatToleratesIt) {
    // Tolerances 3, 5, 20 and 100 at radii 5, 2, 1 and 1.
    for (const auto& [rise, expected] : {std::pair{2, 100}, std::pair{4, 100}, std::pair{15, 100},
                                         std::pair{50, 100}, std::pair{150, 250}}) {
        // Every median at the bright pixel is 100, since it is the only odd sample, so the rise
        // alone decides the step. A rise of 2 is below 3 at radius 5, 4 is below 5 at radius 2, 15
        // is below 20 and 50 is below 100 at radius 1. A rise of 150 is beyond them all, so 250
        // stays.
        const CDIBPtr in = Plane(21, 21, 8, 1, 100, 100);
        Put(in, 10, 10, 100 + rise);
        CHybridNoiseRemoval filter;
        CHybridNoiseRemovalParams p = Record(10, 0.1, 0.1);
        const CDIBPtr out = filter.Apply(in, p);
        ASSERT_TRUE(out);
        EXPECT_EQ(Get(out, 10, 10), expected) << rise;
    }
}

TEST_F(HybridNoiseRemovalTest, AMedianEqualToTheSampleStillTriesTheSmallerRadii) {
    const CDIBPtr in = Plane(21, 21, 8, 1, 100, 100);
    // Every sample of the radius-5 lines (at 3 and 5) is the centre's value 104.
    for (int d : {-5, -3, 3, 5}) {
        Put(in, 10 + d, 10, 104), Put(in, 10, 10 + d, 104);
        Put(in, 10 + d, 10 + d, 104), Put(in, 10 - d, 10 + d, 104);
    }
    Put(in, 10, 10, 104);
    CHybridNoiseRemoval filter;
    CHybridNoiseRemovalParams p = Record(10, 0.3, 0.3);
    // At radius 5 every sample is 104, so the median equals the centre and changes nothing. At
    // radius 2 the samples lie at distances 1 and 2, where the plane is still 100, and the
    // difference of 4 is below that step's tolerance of 15. A search that stopped at the equal
    // median would leave 104.
    const CDIBPtr out = filter.Apply(in, p);
    ASSERT_TRUE(out);
    EXPECT_EQ(Get(out, 10, 10), 100);
}

TEST_F(HybridNoiseRemovalTest, ColourIsFilteredInLumaAndChromaPlanes) {
    for (int bits : {24, 64}) {
        const int w = 29, h = 17;
        const CDIBPtr in = Noise(w, h, bits, 11);
        // Luma and chroma get different tolerances, so a plane filtered with the wrong list would
        // show.
        const CHybridNoiseRemovalParams p = Record(6, 0.4, 0.9);
        const bool wide = bits == 64;
        // Planes by the landed converters, filtered by the reference, joined again.
        std::vector<int> planes[3];
        const CYCbCrTables forward;
        for (int y = 0; y < h; ++y) {
            std::vector<WORD> y16(static_cast<std::size_t>(w)), cb16(static_cast<std::size_t>(w)),
                cr16(static_cast<std::size_t>(w));
            std::vector<BYTE> y8(static_cast<std::size_t>(w)), cb8(static_cast<std::size_t>(w)),
                cr8(static_cast<std::size_t>(w));
            // 64-bit images are converted with four samples per pixel and 24-bit ones with three;
            // only the vectors of the matching width are filled with real data.
            if (wide)
                RGBToYCbCr16(reinterpret_cast<const WORD*>(in->GetRow(y)), y16.data(), cb16.data(),
                             cr16.data(), w, 4);
            else
                forward.RGBToYCbCr8(in->GetRow(y), y8.data(), cb8.data(), cr8.data(), w, 3);
            for (int x = 0; x < w; ++x) {
                planes[0].push_back(wide ? y16[std::size_t(x)] : y8[std::size_t(x)]);
                planes[1].push_back(wide ? cb16[std::size_t(x)] : cb8[std::size_t(x)]);
                planes[2].push_back(wide ? cr16[std::size_t(x)] : cr8[std::size_t(x)]);
            }
        }
        Grid filtered[3];
        for (int i = 0; i < 3; ++i)
            filtered[i] = FilterReference(GridOf(planes[i], w, h),
                                          CHybridNoiseRemoval::BuildRadiusList(p, i != 0, wide));
        CDIBPtr expected = Make(w, h, bits);
        const CYCbCrInverseTables inverse;
        for (int y = 0; y < h; ++y) {
            std::vector<WORD> c16[3];
            std::vector<BYTE> c8[3];
            for (int i = 0; i < 3; ++i)
                for (int x = 0; x < w; ++x) {
                    // Both widths are filled to keep the loop simple. Narrowing a 16-bit value to
                    // a BYTE loses its high half, but in that case only c16 is read afterwards.
                    c16[i].push_back(WORD(filtered[i][std::size_t(y)][std::size_t(x)]));
                    c8[i].push_back(BYTE(filtered[i][std::size_t(y)][std::size_t(x)]));
                }
            if (wide)
                YCbCrToRGB16(c16[0].data(), c16[1].data(), c16[2].data(),
                             reinterpret_cast<WORD*>(expected->GetRow(y)), w, 4);
            else
                inverse.YCbCrToRGB8(c8[0].data(), c8[1].data(), c8[2].data(), expected->GetRow(y),
                                    w, 3);
        }
        CHybridNoiseRemoval filter;
        CHybridNoiseRemovalParams run = p;
        const CDIBPtr out = filter.Apply(in, run);
        ASSERT_TRUE(out);
        // The comparison is exact, which holds only if the filter uses the same converters with
        // the same rounding as the planes above.
        EXPECT_EQ(FirstDifference(out, expected), "") << bits;
        if (wide) { // the converter's fourth sample: opaque
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(::Samples(out, x, y, 4)[3], 65535);
        }
    }
}

TEST_F(HybridNoiseRemovalTest, APaletteImageIsFilteredAsGrayAndThirtyTwoBitsFail) {
    RGBQUAD table[256] = {};
    // One entry that is not gray makes the table recognisable. The filter must treat the indices
    // as gray levels and hand the table on unchanged, so the samples equal those of the gray run
    // while entry 7 stays red.
    table[7].rgbRed = 255;
    const CDIBPtr gray = Plane(15, 15, 8, 2, 0, 9);
    const CDIBPtr palette = factory->GetDIB(15, 15, 8, 256, table, nullptr, FALSE, 0);
    for (int y = 0; y < 15; ++y)
        std::memcpy(palette->GetRow(y), gray->GetRow(y), 15);
    CHybridNoiseRemovalParams p = Record(6, 0.05, 0.05);
    CHybridNoiseRemoval filter;
    const CDIBPtr a = filter.Apply(palette, p);
    const CDIBPtr b = filter.Apply(gray, p);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Samples(a), Samples(b));
    EXPECT_EQ(a->GetPalette()[7].rgbRed, 255);
    EXPECT_FALSE(filter.Apply(Make(15, 15, 32), p));
    // A parameter record of another filter is refused, although Apply accepts it by type.
    CGaussianBlurParams other;
    EXPECT_FALSE(filter.Apply(gray, other));
}

TEST_F(HybridNoiseRemovalTest, BandedRunsEqualTheUnbandedOneAtOneAndFourThreads) {
    const CDIBPtr in = Noise(37, 160, 24, 5);
    for (int window : {0, 3, 10, 21}) {
        CHybridNoiseRemovalParams whole = Record(window, 0.5, 0.5);
        // The unbanded run is the standard. A band whose overlap were smaller than the filter's
        // reach would treat its edge rows as picture borders and leave them unfiltered, which
        // shows as a difference at the seam.
        whole.allowBanding = 0;
        const CDIBPtr expected = RunKind(CHybridNoiseRemoval::kKind, whole, in);
        ASSERT_TRUE(expected);
        for (int threads : {1, 4}) {
            const ThreadLimit limit(threads);
            CHybridNoiseRemovalParams banded = Record(window, 0.5, 0.5);
            CHybridNoiseRemoval filter;
            filter.threadCap = threads;
            const CDIBPtr out = filter.Run(in, banded);
            EXPECT_EQ(FirstDifference(out, expected), "")
                << "window " << window << ", " << threads << " threads";
        }
    }
}

// The rows are shared out over the threads in blocks: every depth, on pictures of one block, of
// several and of several with a short last one, gives on four threads the samples and the
// reports of one thread.
TEST_F(HybridNoiseRemovalTest, OneFilteringGivesTheSameSamplesAndReportsOnAnyThreads) {
    for (const int bits : {8, 16, 24, 64})
        for (const int h : {30, 200, 301}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << h << " rows");
            const CDIBPtr in = Noise(29, h, bits, std::uint32_t(h + bits));
            const auto filter = [&](int threads, StopCounter* progress) {
                const ThreadLimit limit(threads);
                CHybridNoiseRemovalParams p = Record(10, 0.5, 0.5);
                p.progress = &StopCounter::Callback;
                p.progressUser = progress;
                CHybridNoiseRemoval hybrid;
                return hybrid.Apply(in, p);
            };
            // Each run reports to its own counter, so that calls and last value can be compared
            // between one and four threads.
            StopCounter one, four;
            const CDIBPtr expected = filter(1, &one);
            const CDIBPtr out = filter(4, &four);
            ASSERT_TRUE(expected && out);
            EXPECT_EQ(FirstDifference(out, expected), "");
            // Guards the comparison above: two runs that merely copied the input would also be
            // equal.
            EXPECT_NE(FirstDifference(expected, in), "") << "the filter changed nothing";
            EXPECT_EQ(four.calls, one.calls);
            // One report for each row and five more, so 200 rows give 205. On four threads none
            // may be lost or sent twice.
            EXPECT_EQ(four.calls, h + 5);
            EXPECT_EQ(four.last, one.last);
        }
}

TEST_F(HybridNoiseRemovalTest, ProgressEndsAtTheTopOfItsRangeAndAStopEmpties) {
    for (int bits : {8, 24}) {
        const CDIBPtr in = Noise(12, 30, bits, 9);
        StopCounter all;
        CHybridNoiseRemovalParams p = Record(10, 0.3, 0.3);
        p.progress = &StopCounter::Callback;
        p.progressUser = &all;
        // The range 0.2 to 0.6 corresponds to 20 and 60 percent. That the last and the highest
        // report are both 60 shows that progress never overshoots the top of the caller's range.
        p.progressFrom = 0.2;
        p.progressTo = 0.6;
        CHybridNoiseRemoval filter;
        ASSERT_TRUE(filter.Apply(in, p));
        EXPECT_EQ(all.calls, 30 + 5);
        EXPECT_EQ(all.last, 60u);
        EXPECT_EQ(all.highest, 60u);
        // With 35 reports in all, these stops fall at the start, in the middle and at the end.
        // Even a stop after the rows are filtered has to give an empty result and not the nearly
        // finished image.
        for (int stop : {0, 17, 34}) {
            StopCounter c;
            c.stopAt = stop;
            p.progressUser = &c;
            EXPECT_FALSE(filter.Apply(in, p)) << stop;
        }
    }
}

} // namespace
