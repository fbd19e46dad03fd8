/*
 * Runs the demosaic on six-by-six patterned sensor pictures and compares the result with the plain
 * reference in xtransref, mostly sample for sample. A typical test reduces a picture to one sample
 * per pixel, wraps it with ToImage, fills a CDemosaikParams through XTransRecord and calls
 * Demosaic, which works on the image in place. Other tests cover the colour tables, inputs that
 * are refused or passed through, progress reports and failed tile allocations. The allocation test
 * uses a shared hook and g_failSize, so the fixture takes the hook out again after each test.
 */
#include "develop/XTransDemosaic.h"

#include "tests/develop/DemosaicTestSupport.h"
#include "tests/develop/XTransReference.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace demosaictest;
using demosaicref::Picture;

namespace {

// A scene as photographs have them: luminance detail (rings and hard-edged squares) over
// slowly changing colour.
Picture XTransScene(int width, int height) {
    Picture p{width, height, std::vector<std::uint16_t>(std::size_t(width) * height * 4)};
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const double u = double(c) / width, v = double(r) / height;
            const double ring =
                0.5 + 0.5 * std::cos(std::hypot(c - width / 2.0, r - height / 2.0) / 5.0);
            const bool square = ((c / 24) + (r / 24)) % 2 == 0;
            // Luminance runs from 0.2 to 0.85 and the colour factors stay at or below 1, so the
            // products below fit 16 bits without a clamp.
            const double l = 0.2 + 0.35 * ring + (square ? 0.3 : 0.0);
            std::uint16_t* px = p.At(r, c);
            px[0] = std::uint16_t(65535 * l * (0.7 + 0.3 * u));
            px[1] = std::uint16_t(65535 * l);
            px[2] = std::uint16_t(65535 * l * (0.6 + 0.3 * v));
            px[3] = 0;
        }
    return p;
}

// Sensor samples of random content with room for the estimates.
Picture RandomMosaic(int width, int height, unsigned seed) {
    return xtransref::Mosaic(QuietPicture(width, height, seed));
}

// The gains are all 1, so even with balance on the expected picture can come straight from
// xtransref::Run; a test that wants real multipliers overwrites channelGains.
CDemosaikParams XTransRecord(int height, bool balance) {
    CDemosaikParams params;
    params.cfaPattern = CDemosaik::kXTransPattern;
    params.colorCount = 3;
    params.channelGains = {1.0, 1.0, 1.0, 1.0};
    params.applyGains = balance ? 1 : 0;
    params.firstRow = 0;
    params.endRow = height;
    return params;
}

// Signal to noise ratio in dB over the three colours, against a peak of 65535. A root mean square
// error of 655.35 is a hundredth of the peak and gives 10 * log10(10000) = 40 dB. The picture must
// be larger than twice the margin, or n stays 0.
double XTransPsnr(Picture& a, Picture& b, int margin) {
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

struct Calls {
    int count = 0;
    UINT done = 0;
    UINT total = 0;
};

// Keeps the figures of the first report but counts every call, so a test can tell whether reports
// went on after the refusal. Returning 0 is what refuses.
int RefuseFirstCall(void* user, UINT done, UINT total) {
    auto* calls = static_cast<Calls*>(user);
    if (calls->count++ == 0) {
        calls->done = done;
        calls->total = total;
    }
    return 0;
}

// The hook has no user argument, so the size to refuse, count times size, is passed through this
// global.
std::size_t g_failSize = 0;
void* FailOneSize(std::size_t count, std::size_t size) {
    return count * size == g_failSize ? nullptr : std::calloc(count, size);
}

class XTransTest : public DemosaicTest {
protected:
    // Also runs after a failed ASSERT, so FailOneSize cannot stay installed for the tests that
    // follow.
    void TearDown() override {
        xtrans::SetTileAllocatorForTesting(nullptr);
        DemosaicTest::TearDown();
    }
};

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(XTransTables, TheColoursAreTheSixBySixLayoutAndEveryCellFindsItsNeighbours) {
    EXPECT_EQ(xtrans::ColorAt(9, 0, 2), 0);
    EXPECT_EQ(xtrans::ColorAt(9, 5, 1), 2);
    // Rows and columns wrap by six: (8, 10) is the cell (2, 4).
    EXPECT_EQ(xtrans::ColorAt(9, 6 + 2, 6 + 4), 2);
    EXPECT_EQ(xtrans::ColorAt(9, -1, 0), 0); // row 5
    // Other pattern words keep the two-by-two rule.
    EXPECT_EQ(xtrans::ColorAt(demosaicref::PatternWord(0, 1, 1, 2), 3, 3), 2);
    xtrans::Job job;
    xtrans::CodeTables tables;
    xtrans::BuildXTransCodeTables(job, tables);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            const xtrans::Cell& cell = tables.cells[r][c];
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            if (cell.colour != 0) {
                EXPECT_GE(cell.red.count, 2);
            }
            if (cell.colour != 2) {
                EXPECT_GE(cell.blue.count, 2);
            }
            // Green cells already hold their green, so only red and blue cells are asked for the
            // two directional lists.
            if (cell.colour == 1)
                continue;
            for (const xtrans::GreenList* list : {&cell.horizontal, &cell.vertical}) {
                EXPECT_GE(list->limitCount, 1);
                long weights = 0;
                for (int e = 0; e < list->count; ++e)
                    weights += list->entries[e].weight;
                // The colour terms cancel, so a flat picture keeps its level.
                EXPECT_EQ(weights, list->divisor);
            }
        }
}

TEST_F(XTransTest, TheFilterMatchesThePlainReferenceAtOneThreadAndAtMany) {
    struct Case {
        int width, height;
    };
    // 289 rows leave the first band one row; 517 columns take three tile columns.
    const Case cases[] = {{61, 272}, {333, 289}, {517, 400}};
    // Both thread settings must give the same samples, so the result may not depend on where the
    // bands are cut or on the order they finish in.
    for (const Case& k : cases)
        for (const int threads : {1, 0}) {
            SCOPED_TRACE(std::to_string(k.width) + " x " + std::to_string(k.height) + ", threads " +
                         std::to_string(threads));
            const ThreadLimit limit(threads);
            const Picture mosaic = RandomMosaic(k.width, k.height, unsigned(k.width));
            const CDIBPtr image = ToImage(factory, mosaic);
            CDemosaikParams params = XTransRecord(k.height, true);
            const CDIBPtr out = Demosaic(image, params);
            ASSERT_TRUE(out);
            EXPECT_EQ(FirstDifference(FromImage(out), xtransref::Run(mosaic)), "");
        }
}

TEST_F(XTransTest, TheBalanceIsAppliedAroundTheDemosaicAndUndone) {
    const Picture mosaic = RandomMosaic(45, 280, 3);
    CDemosaikParams params = XTransRecord(280, true);
    params.channelGains = {2.0, 1.0, 1.5, 1.0};
    // The reference only knows multipliers of 1, so the test balances a copy by hand, runs the
    // reference on it and takes the balance off the result. Both views write straight into the
    // pictures' own samples.
    Picture balanced = mosaic;
    const bayer::Mosaic view{reinterpret_cast<WORD*>(balanced.samples.data()), 45, 280, 9};
    const bayer::BalanceFactors f = bayer::BalanceFactors::From(params.channelGains);
    for (int r = 0; r < 280; ++r)
        bayer::ColorBalance(view, r, f, bayer::kPipelineRules);
    Picture expected = xtransref::Run(balanced);
    const bayer::Mosaic done{reinterpret_cast<WORD*>(expected.samples.data()), 45, 280, 9};
    for (int r = 0; r < 280; ++r)
        bayer::UndoColorBalance(done, r, f);
    const CDIBPtr image = ToImage(factory, mosaic);
    ASSERT_TRUE(Demosaic(image, params));
    EXPECT_EQ(FirstDifference(FromImage(image), expected), "");
}

TEST_F(XTransTest, FlatGreyStaysTheSameGreyEverywhere) {
    // With every sample equal, the colour differences are 0 and the averages return 23456 exactly,
    // so an error of one rounding step shows. The fourth channel is checked as well, since it ends
    // up as a copy of green.
    Picture grey = QuietPicture(70, 300, 1);
    for (auto& v : grey.samples)
        v = 23456;
    const CDIBPtr image = ToImage(factory, xtransref::Mosaic(grey));
    CDemosaikParams params = XTransRecord(300, true);
    ASSERT_TRUE(Demosaic(image, params));
    const Picture out = FromImage(image);
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        ASSERT_EQ(out.samples[i], 23456) << "sample " << i;
}

TEST_F(XTransTest, TheFrameHoldsFiveByFiveAveragesThatNoTileTouches) {
    const Picture mosaic = RandomMosaic(50, 272, 9);
    const CDIBPtr image = ToImage(factory, mosaic);
    CDemosaikParams params = XTransRecord(272, false);
    ASSERT_TRUE(Demosaic(image, params));
    Picture out = FromImage(image);
    // Starts from the mosaic, so each pixel's own sample is expected back unchanged. With 50
    // columns and 272 rows the frame leaves columns 16 to 33 and rows 16 to 255 to the tiles.
    Picture expected = mosaic;
    for (int r = 0; r < 272; ++r)
        for (int c = 0; c < 50; ++c)
            if (r < 16 || r >= 256 || c < 16 || c >= 34) {
                xtransref::Average5x5(expected, mosaic, r, c);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(out.At(r, c)[k], expected.At(r, c)[k])
                        << "row " << r << " column " << c << " channel " << k;
            }
}

TEST_F(XTransTest, AnImageMarkedDemosaicedIsLeftAsItIs) {
    const Picture mosaic = RandomMosaic(40, 280, 2);
    const CDIBPtr image = ToImage(factory, mosaic);
    image->AddProcessingFlags(CDemosaik::kDemosaicedFlag);
    CDemosaikParams params = XTransRecord(280, true);
    // The flagged image counts as a success, not a refusal, yet no sample changes.
    ASSERT_TRUE(Demosaic(image, params));
    EXPECT_EQ(FirstDifference(FromImage(image), mosaic), "");
}

TEST_F(XTransTest, ImagesUnder272RowsAreRefusedUntouched) {
    const Picture mosaic = RandomMosaic(300, 271, 4);
    const CDIBPtr image = ToImage(factory, mosaic);
    CDemosaikParams params = XTransRecord(271, true);
    EXPECT_FALSE(Demosaic(image, params));
    EXPECT_EQ(FirstDifference(FromImage(image), mosaic), "");
}

TEST_F(XTransTest, ARefusalAtTheFirstReportEndsTheRunEmpty) {
    const ThreadLimit limit(0);
    const Picture mosaic = RandomMosaic(300, 320, 5);
    const CDIBPtr image = ToImage(factory, mosaic);
    CDemosaikParams params = XTransRecord(320, false);
    Calls calls;
    params.progress = &RefuseFirstCall;
    params.progressUser = &calls;
    EXPECT_FALSE(Demosaic(image, params));
    EXPECT_EQ(calls.count, 1);
    // The last band reports: its first tile's top row and its end - 2.
    const int q = (320 - 16) / 16;
    // q is 304 / 16 = 19, so the last of the 16 bands starts at row 285, and the total is 302.
    EXPECT_EQ(calls.done, UINT(15 * q));
    EXPECT_EQ(calls.total, UINT(320 - 16 - 2));
}

TEST_F(XTransTest, ABandWithoutItsTilesSaysSoAndTheRunFails) {
    struct Case {
        std::size_t size;
        const char* message;
    };
    const Case cases[] = {
        {3548864, "lmmse_interpolate() calloc failure\n"},
        {967872, "LSMME AHD front-end calloc failure\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        // The size must equal what the filter asks for, so a change to its tile buffers has to be
        // followed in the table above, or no allocation fails.
        g_failSize = k.size;
        xtrans::SetTileAllocatorForTesting(&FailOneSize);
        const CDIBPtr image = ToImage(factory, RandomMosaic(40, 272, 6));
        CDemosaikParams params = XTransRecord(272, false);
        testing::internal::CaptureStderr();
        const CDIBPtr out = Demosaic(image, params);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(out);
        // Each of the 16 bands asks for its own tiles and reports its own failure.
        EXPECT_EQ(Occurrences(err, k.message), 16);
    }
}

TEST_F(XTransTest, ADetailedSceneComesBackCloserThanFiveByFiveAverages) {
    Picture scene = XTransScene(240, 288);
    const Picture mosaic = xtransref::Mosaic(scene);
    Picture baseline = mosaic;
    for (int r = 0; r < 288; ++r)
        for (int c = 0; c < 240; ++c)
            xtransref::Average5x5(baseline, mosaic, r, c);
    const CDIBPtr image = ToImage(factory, mosaic);
    CDemosaikParams params = XTransRecord(288, true);
    ASSERT_TRUE(Demosaic(image, params));
    Picture out = FromImage(image);
    // In the 16-pixel frame the filter itself writes 5 x 5 averages, so the margin keeps the frame
    // out of both figures. A lead of 3 dB means about half the mean squared error.
    const double floor = XTransPsnr(scene, baseline, 16), psnr = XTransPsnr(scene, out, 16);
    EXPECT_GT(psnr, floor + 3.0);
    RecordProperty("psnr_xtrans", std::to_string(psnr));
    RecordProperty("psnr_average5x5", std::to_string(floor));
}
