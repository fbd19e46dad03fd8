#include "develop/Demosaik.h"

#include "develop/BayerDemosaicStages.h"
#include "imaging/PixelFormat.h"
#include "tests/develop/DemosaicTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace demosaictest;
using demosaicref::Picture;
using demosaicref::Settings;

namespace {

struct Collected {
    std::vector<UINT> percents;
    int refuseAt = -1; // the call (from 0) that answers 0
};

int Collect(void* user, UINT done, UINT total) {
    auto* c = static_cast<Collected*>(user);
    EXPECT_EQ(total, 100u);
    c->percents.push_back(done);
    return int(c->percents.size()) - 1 == c->refuseAt ? 0 : 1;
}

using CDemosaikTest = DemosaicTest;

} // namespace

TEST_F(CDemosaikTest, TheSlotsAreThoseOfADemosaicOfSixtyFourBitImagesInPlace) {
    CDemosaik filter;
    CDemosaikParams params;
    EXPECT_EQ(filter.GetKind(), 25);
    EXPECT_EQ(filter.GetNameStringId(), 8148);
    EXPECT_EQ(filter.supportedFormats, std::vector<int>{PF_RGBA64});
    EXPECT_EQ(filter.alphaMode, 1);
    EXPECT_EQ(filter.SupportsBanding(), 0);
    EXPECT_EQ(filter.UsesSeparateOutput(), 0);
    EXPECT_EQ(filter.SupportsAlphaFormats(params), 0);
    EXPECT_EQ(filter.GetBandOverlap(100, params), 0);
    params.cfaPattern = int(kRGGB);
    EXPECT_EQ(filter.UseAccelerated(params), 1);
    params.cfaPattern = CDemosaik::kXTransPattern;
    EXPECT_EQ(filter.UseAccelerated(params), 0);
}

// Every stage against the reference, sample for sample: odd sizes, widths just past 8, 16 and
// 32 lanes, bands inside the image and bands of fewer than five rows, three patterns (one with
// a second green), neutral and strong gains, with and without the colour balance, at one
// thread and at the machine's count.
TEST_F(CDemosaikTest, EveryLevelMatchesThePlainReferenceSampleForSample) {
    struct Size {
        int width, height, first, end;
    };
    const Size sizes[] = {{1, 1, 0, 1},    {5, 3, 0, 3},    {37, 29, 0, 29},
                          {9, 14, 0, 14},  {17, 12, 0, 12}, {33, 16, 0, 16},
                          {37, 29, 4, 25}, {21, 19, 6, 10}, {21, 19, 0, 4}};
    const std::uint32_t patterns[] = {kRGGB, kGBRG, kRGBG3};
    const std::array<double, 4> gains[] = {{1.0, 1.0, 1.0, 1.0}, {2.1, 1.0, 1.6, 0.9}};
    const int threadCounts[] = {1, rfpar::UsableCores()};
    for (const int threads : threadCounts) {
        const ThreadLimit limit(threads);
        for (const Size& size : sizes)
            for (int level = 0; level <= 2; ++level)
                for (std::size_t pi = 0; pi < std::size(patterns); ++pi)
                    for (std::size_t gi = 0; gi < std::size(gains); ++gi)
                        for (const bool quiet : {false, true}) {
                            Settings s;
                            s.pattern = patterns[pi];
                            s.level = level;
                            s.gains = gains[gi];
                            s.balance = !(gi == 1 && pi == 1);
                            s.first = size.first;
                            s.end = size.end;
                            const unsigned seed = unsigned(size.width * 131 + size.height + level);
                            Picture expected = quiet ? QuietPicture(size.width, size.height, seed)
                                                     : RandomPicture(size.width, size.height, seed);
                            const CDIBPtr image = ToImage(factory, expected);
                            CDemosaikParams params = Record(s);
                            const CDIBPtr result = Demosaic(image, params);
                            demosaicref::Run(expected, s);
                            SCOPED_TRACE(testing::Message()
                                         << threads << " threads, " << size.width << " x "
                                         << size.height << " rows " << size.first << ".."
                                         << size.end << ", level " << level << ", pattern " << pi
                                         << ", gains " << gi << (quiet ? ", quiet" : ""));
                            ASSERT_TRUE(result);
                            EXPECT_EQ(result->GetBits(), image->GetBits());
                            ASSERT_EQ(FirstDifference(FromImage(result), expected), "");
                        }
    }
}

// With neutral gains a flat grey comes back the same grey in every channel. At levels 1 and 2
// the green enhancement next to the band's first and last interior rows weighs four equal
// estimates unequally (the neighbours' colours there are not interpolated yet), and the
// weighted mean can fall an ulp short of the whole value, which truncates one lower: there
// every sample is within one of the grey.
TEST_F(CDemosaikTest, FlatGreyStaysTheSameGreyInEveryChannel) {
    for (int level = 0; level <= 2; ++level) {
        Picture flat{23, 17, std::vector<std::uint16_t>(23 * 17 * 4, 0)};
        for (int r = 0; r < flat.height; ++r)
            for (int c = 0; c < flat.width; ++c)
                flat.At(r, c)[(r % 2) + (c % 2)] = 12345; // R G / G B
        const CDIBPtr image = ToImage(factory, flat);
        CDemosaikParams params = Record({kRGGB, level, {1, 1, 1, 1}, true, 0, 17});
        ASSERT_TRUE(Demosaic(image, params));
        const Picture out = FromImage(image);
        for (std::uint16_t v : out.samples)
            ASSERT_LE(std::abs(int(v) - 12345), level == 0 ? 0 : 1) << "level " << level;
    }
}

// Channel 3 ends as the balanced green: with gains 2, 1, 1.5 the largest is red, so green's
// factor is 0.5 and a flat 1000 comes back 1000 in channels 0..2 and 500 in channel 3. Without
// the colour balance channel 3 keeps what it held.
TEST_F(CDemosaikTest, ChannelThreeAfterTheUndoIsTheBalancedGreenOrUntouchedWithoutBalance) {
    for (const bool balance : {true, false}) {
        Picture flat{15, 15, std::vector<std::uint16_t>(15 * 15 * 4, 0)};
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < 15; ++c) {
                flat.At(r, c)[(r % 2) + (c % 2)] = 1000;
                flat.At(r, c)[3] = 777;
            }
        const CDIBPtr image = ToImage(factory, flat);
        CDemosaikParams params = Record({kRGGB, 1, {2.0, 1.0, 1.5, 1.0}, balance, 0, 15});
        ASSERT_TRUE(Demosaic(image, params));
        const Picture out = FromImage(image);
        for (std::size_t i = 0; i < out.samples.size(); i += 4) {
            ASSERT_EQ(out.samples[i + 1], 1000);
            ASSERT_EQ(out.samples[i + 3], balance ? 500 : 777);
        }
    }
}

TEST_F(CDemosaikTest, RefusedRecordsGiveNothingAndLeaveTheInputAsItWas) {
    struct Case {
        const char* what;
        void (*change)(CDemosaikParams&);
    };
    const Case cases[] = {
        {"pattern 0", [](CDemosaikParams& p) { p.cfaPattern = 0; }},
        {"four colours", [](CDemosaikParams& p) { p.colorCount = 4; }},
        {"unsupported layout", [](CDemosaikParams& p) { p.layoutFlag = 1; }},
        {"level 3", [](CDemosaikParams& p) { p.interpolation = 3; }},
        {"level -1", [](CDemosaikParams& p) { p.interpolation = -1; }},
        {"repeated rows, pattern 0",
         [](CDemosaikParams& p) {
             p.reductionA = 2;
             p.cfaPattern = 0;
         }},
        {"repeated rows, four colours",
         [](CDemosaikParams& p) {
             p.reductionA = 2;
             p.colorCount = 4;
         }},
        {"X-Trans under 272 rows",
         [](CDemosaikParams& p) { p.cfaPattern = CDemosaik::kXTransPattern; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture before = RandomPicture(19, 12, 7);
        const CDIBPtr image = ToImage(factory, before);
        CDemosaikParams params = Record({kRGGB, 1, {2.0, 1.0, 1.5, 1.0}, true, 0, 12});
        c.change(params);
        EXPECT_FALSE(Demosaic(image, params));
        EXPECT_EQ(FirstDifference(FromImage(image), before), "");
    }
}

// At one thread the colour balance reports after its first row; a refusal there ends the run
// with only that row balanced.
TEST_F(CDemosaikTest, ARefusalAtTheFirstReportEndsTheRunWithOnlyTheFirstRowChanged) {
    const ThreadLimit limit(1);
    const Picture before = QuietPicture(19, 12, 3);
    const CDIBPtr image = ToImage(factory, before);
    CDemosaikParams params = Record({kRGGB, 2, {2.0, 1.0, 1.5, 1.0}, true, 0, 12});
    Collected collected;
    collected.refuseAt = 0;
    params.progress = Collect;
    params.progressUser = &collected;
    EXPECT_FALSE(Demosaic(image, params));
    EXPECT_EQ(collected.percents.size(), 1u);
    Picture expected = before;
    for (int c = 0; c < 19; ++c)
        for (int k = 0; k < 3; ++k)
            expected.At(0, c)[k] = std::uint16_t(std::rint(
                float(before.samples[std::size_t(c) * 4 + std::size_t(k)]) * (k == 0   ? 1.0f
                                                                              : k == 1 ? 0.5f
                                                                                       : 0.75f)));
    for (int c = 0; c < 19; ++c)
        expected.At(0, c)[3] = 0;
    EXPECT_EQ(FirstDifference(FromImage(image), expected), "");
}

// With the range 0.2 .. 0.8 the reports end at the range's end at level 0 (6 H of 6 H) and at
// ten elevenths of it above: (10 / 11 x 0.6 + 0.2) x 100 = 74.5, rounded 75. Without the
// colour balance level 0 ends at five sixths: (5 / 6 x 0.6 + 0.2) x 100 = 70.
TEST_F(CDemosaikTest, TheReportsRiseAndEndAtTheRangeEndOrTenEleventhsOfIt) {
    const ThreadLimit limit(1);
    struct Case {
        int level;
        bool balance;
        UINT last;
    };
    for (const Case c :
         {Case{0, true, 80}, Case{1, true, 75}, Case{2, true, 75}, Case{0, false, 70}}) {
        const CDIBPtr image = ToImage(factory, QuietPicture(24, 20, 5));
        CDemosaikParams params = Record({kRGGB, c.level, {1, 1, 1, 1}, c.balance, 0, 20});
        params.progressFrom = 0.2;
        params.progressTo = 0.8;
        Collected collected;
        params.progress = Collect;
        params.progressUser = &collected;
        ASSERT_TRUE(Demosaic(image, params));
        ASSERT_FALSE(collected.percents.empty());
        EXPECT_TRUE(std::is_sorted(collected.percents.begin(), collected.percents.end()));
        EXPECT_GE(collected.percents.front(), 20u);
        EXPECT_EQ(collected.percents.back(), c.last) << "level " << c.level;
    }
}

TEST_F(CDemosaikTest, OnlyTheCallingThreadReports) {
    const CDIBPtr image = ToImage(factory, QuietPicture(64, 200, 5));
    CDemosaikParams params = Record({kRGGB, 2, {1, 1, 1, 1}, true, 0, 200});
    struct Threads {
        std::thread::id caller = std::this_thread::get_id();
        int foreign = 0;
    } threads;
    params.progress = [](void* user, UINT, UINT) {
        auto* t = static_cast<Threads*>(user);
        if (std::this_thread::get_id() != t->caller)
            ++t->foreign;
        return 1;
    };
    params.progressUser = &threads;
    ASSERT_TRUE(Demosaic(image, params));
    EXPECT_EQ(threads.foreign, 0);
}

TEST_F(CDemosaikTest, AnImageMarkedDemosaicedIsDemosaicedAgainWhenRunDirectly) {
    Picture expected = QuietPicture(16, 16, 9);
    const CDIBPtr image = ToImage(factory, expected);
    image->AddProcessingFlags(CDemosaik::kDemosaicedFlag);
    const Settings s{kRGGB, 0, {1, 1, 1, 1}, true, 0, 16};
    CDemosaikParams params = Record(s);
    const CDIBPtr result = Demosaic(image, params);
    ASSERT_TRUE(result);
    demosaicref::Run(expected, s);
    EXPECT_EQ(FirstDifference(FromImage(result), expected), "");
    EXPECT_NE(result->GetProcessingFlags() & CDemosaik::kDemosaicedFlag, 0u);
}

namespace {

// A 5 x 5 mosaic (RGGB unless given) with every sample 0; the stage tests fill the cross.
struct SmallMosaic {
    std::vector<WORD> samples = std::vector<WORD>(5 * 5 * 4, 0);
    std::vector<int> a = std::vector<int>(25, 0), b = std::vector<int>(25, 0);
    bayer::Mosaic m;
    bayer::Differences d;
    explicit SmallMosaic(std::uint32_t pattern = kRGGB)
        : m{samples.data(), 5, 5, pattern}, d{a.data(), b.data(), 1, 5} {}
    void Own(int r, int c, int v) { m.Pixel(r, c)[m.Colour(r, c)] = WORD(v); }
};

} // namespace

// Centre (2, 2) is red, T = 80; red at distance two 100, 101 (east), 100, 100: Lh = -41,
// Lv = -40. Greens west 50, east 69, north 90, south 110: DH = 19 + 41 = 60 = DV = 20 + 40.
// G = ((50 + 69 + 90 + 110) >> 2) + ((320 - 401) >> 3) = 79 + (-81 >> 3 = -11) = 68 (a shift
// that truncated would give 69); the plane keeps 68 - 80.
TEST(BayerStages, EqualGradientsTakeTheSmoothFormulaWithAnArithmeticShift) {
    SmallMosaic s;
    s.Own(2, 2, 80);
    s.Own(2, 0, 100);
    s.Own(2, 4, 101);
    s.Own(0, 2, 100);
    s.Own(4, 2, 100);
    s.Own(2, 1, 50);
    s.Own(2, 3, 69);
    s.Own(1, 2, 90);  // north: row r - 1
    s.Own(3, 2, 110); // south
    bayer::InterpolateGreen(s.m, s.d, 2, bayer::kPipelineRules);
    EXPECT_EQ(s.m.Pixel(2, 2)[1], 68);
    EXPECT_EQ(s.d.A(2, 2), 68 - 80);
}

// A green above 65535 is clamped in channel 1 and the plane keeps the clamped difference;
// a colour estimate below 0 is clamped in its channel while the plane keeps the estimate.
TEST(BayerStages, ClampedChannelsKeepTheirDifferencesAsTheStagesDefine) {
    // Red 8000 with greens 65535 round it and nothing two away: both gradients 16000, so
    // G = 65535 + (32000 >> 3) = 69535, clamped; the plane keeps 65535 - 8000.
    SmallMosaic g;
    g.Own(2, 2, 8000);
    for (const auto& [r, c] : {std::pair{1, 2}, {3, 2}, {2, 1}, {2, 3}})
        g.Own(r, c, 65535);
    bayer::InterpolateGreen(g.m, g.d, 2, bayer::kPipelineRules);
    EXPECT_EQ(g.m.Pixel(2, 2)[1], 65535);
    EXPECT_EQ(g.d.A(2, 2), 65535 - 8000);

    // Blue at (2, 2) of B G / G R; the diagonal red differences are all 5000 and green is 1000.
    SmallMosaic rb(demosaicref::PatternWord(2, 1, 1, 0));
    for (const auto& [r, c] : {std::pair{1, 1}, {3, 3}, {1, 3}, {3, 1}})
        rb.d.A(r, c) = 5000;
    rb.m.Pixel(2, 2)[1] = 1000;
    bayer::InterpolateInterpolateRedAtBlueBlueAtRed(rb.m, rb.d, 2);
    EXPECT_EQ(rb.m.Pixel(2, 2)[0], 0);
    EXPECT_EQ(rb.d.A(2, 2), 5000);
}

// The west weight reads the east neighbour's red (Fe), not the west one's (Fw): with Fe far
// from the centre and Fw equal to it, west and east weigh alike.
TEST(BayerStages, TheGreenEnhancementWeighsWestByTheEastNeighbour) {
    SmallMosaic s;
    s.Own(2, 2, 1000); // red centre; every red two away equals it, so each estimate is a green
    for (const auto& [r, c] : {std::pair{2, 0}, {2, 4}, {0, 2}, {4, 2}})
        s.Own(r, c, 1000);
    s.Own(1, 2, 500); // north green
    s.Own(3, 2, 520); // south
    s.Own(2, 1, 300); // west
    s.Own(2, 3, 700); // east
    s.m.Pixel(1, 2)[0] = 1000;
    s.m.Pixel(3, 2)[0] = 1000;
    s.m.Pixel(2, 1)[0] = 1000; // Fw
    s.m.Pixel(2, 3)[0] = 9000; // Fe
    bayer::EnhanceGreen(s.m, s.d, 2);
    // wn = ws = 1 / (1 + |500 - 520|) = 1 / 21; ww = we = 1 / (1 + |9000 - 1000| + 400) = 1 / 8401
    // G = (1020 / 21 + 1000 / 8401) / (2 / 21 + 2 / 8401) = 509.97, truncated 509. With Fw the
    // west weight would be 1 / 401 and G 504.87.
    const double wv = 1.0 / 21, wh = 1.0 / 8401, wSymmetric = 1.0 / 401;
    const int asWritten = int((500 * wv + 520 * wv + 300 * wh + 700 * wh) / (wv + wv + wh + wh));
    const int symmetric =
        int((500 * wv + 520 * wv + 300 * wSymmetric + 700 * wh) / (wv + wv + wSymmetric + wh));
    ASSERT_EQ(asWritten, 509);
    ASSERT_EQ(symmetric, 504);
    EXPECT_EQ(s.m.Pixel(2, 2)[1], 509);
    EXPECT_EQ(s.d.A(2, 2), 509 - 1000);
}

TEST(BayerStages, TheBorderAveragesOnlyNeighboursInsideAndLeavesAbsentColours) {
    // Corner (0, 0) of R G / G B: inside neighbours (0,0) R, (0,1) G, (1,0) G, (1,1) B.
    SmallMosaic s;
    s.Own(0, 0, 100);
    s.Own(0, 1, 200);
    s.Own(1, 0, 300);
    s.Own(1, 1, 400);
    bayer::InterpolateBorder(s.m, 0, 5, 3, bayer::kPipelineRules);
    EXPECT_EQ(s.m.Pixel(0, 0)[0], 100);
    EXPECT_EQ(s.m.Pixel(0, 0)[1], 250);
    EXPECT_EQ(s.m.Pixel(0, 0)[2], 400);
    // A single row of R G R G: no blue anywhere near, so blue keeps its value.
    std::vector<WORD> row(4 * 4, 0);
    const bayer::Mosaic line{row.data(), 4, 1, kRGGB};
    line.Pixel(0, 1)[2] = 77;
    line.Pixel(0, 0)[0] = 10;
    line.Pixel(0, 2)[0] = 30;
    bayer::InterpolateBorder(line, 0, 1, 3, bayer::kPipelineRules);
    EXPECT_EQ(line.Pixel(0, 1)[2], 77);
    EXPECT_EQ(line.Pixel(0, 1)[0], 20);
}

namespace {

// A 16-bit scene with detail: slanted tiles with sharp edges over colour gradients.
Picture Scene(int width, int height) {
    Picture p{width, height, std::vector<std::uint16_t>(std::size_t(width) * height * 4)};
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const double x = c - width / 2.0, y = r - height / 2.0;
            const int tile = int(std::floor(x / 7 + 0.3 * y / 7)) + int(std::floor(y / 5));
            const double ring = tile % 2 ? 0.8 : 0.2;
            const double u = double(c) / width, v = double(r) / height;
            std::uint16_t* px = p.At(r, c);
            px[0] = std::uint16_t(65535 * (0.15 + 0.7 * ring * (0.4 + 0.6 * u)));
            px[1] = std::uint16_t(65535 * (0.1 + 0.8 * ring * (0.5 + 0.5 * v)));
            px[2] = std::uint16_t(65535 * (0.2 + 0.6 * ring * (1.0 - 0.5 * u)));
            px[3] = 0;
        }
    return p;
}

Picture Mosaiced(const Picture& scene) {
    Picture m = scene;
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c) {
            const int own = (r % 2) + (c % 2);
            for (int k = 0; k < 4; ++k)
                if (k != own)
                    m.At(r, c)[k] = 0;
        }
    return m;
}

// Each channel of each pixel the mean of its nearest samples of that colour.
Picture Bilinear(const Picture& mosaic) {
    Picture out = mosaic;
    Picture m = mosaic;
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c)
            for (int k = 0; k < 3; ++k) {
                if ((r % 2) + (c % 2) == k)
                    continue;
                int sum = 0, count = 0;
                for (int y = std::max(r - 1, 0); y <= std::min(r + 1, m.height - 1); ++y)
                    for (int x = std::max(c - 1, 0); x <= std::min(c + 1, m.width - 1); ++x)
                        if ((y % 2) + (x % 2) == k && !(k == 1 && y != r && x != c)) {
                            sum += m.At(y, x)[k];
                            ++count;
                        }
                out.At(r, c)[k] = std::uint16_t(count ? sum / count : 0);
            }
    return out;
}

double Psnr(Picture& a, Picture& b, int margin) {
    double error = 0;
    long n = 0;
    for (int r = margin; r < a.height - margin; ++r)
        for (int c = margin; c < a.width - margin; ++c)
            for (int k = 0; k < 3; ++k) {
                const double d = double(a.At(r, c)[k]) - double(b.At(r, c)[k]);
                error += d * d;
                ++n;
            }
    return 10 * std::log10(65535.0 * 65535.0 / (error / double(n)));
}

} // namespace

TEST_F(CDemosaikTest, ADetailedSceneComesBackAtLeastAsCloseAsBilinearAtEveryLevel) {
    Picture scene = Scene(160, 120);
    const Picture mosaic = Mosaiced(scene);
    Picture bilinear = Bilinear(mosaic);
    const double floor = Psnr(scene, bilinear, 8);
    for (int level = 0; level <= 2; ++level) {
        const CDIBPtr image = ToImage(factory, mosaic);
        CDemosaikParams params = Record({kRGGB, level, {1, 1, 1, 1}, true, 0, 120});
        ASSERT_TRUE(Demosaic(image, params));
        Picture out = FromImage(image);
        const double psnr = Psnr(scene, out, 8);
        EXPECT_GE(psnr, floor) << "level " << level;
        RecordProperty("psnr_level_" + std::to_string(level), std::to_string(psnr));
    }
    RecordProperty("psnr_bilinear", std::to_string(floor));
}
