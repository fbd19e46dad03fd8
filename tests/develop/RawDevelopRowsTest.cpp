// The vector rows of the RAW develop against the general rows, sample for sample: the colour
// stage's camera and output halves over a table of settings, and the demosaic at every level,
// each run once on the general rows and once on the vector rows, on pictures whose widths end
// in a part group and whose values reach the clip and both ends of the range.
#include "develop/RawDevelopRows.h"

#include "develop/DevelopProcessor.h"
#include "effects/AdjustmentEffects.h"
#include "tests/develop/DemosaicTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace demosaictest;

namespace {

constexpr int kRowsW = 45; // five groups of eight and five pixels more
constexpr int kRowsH = 13;

// Keeps the rows to the general ones for its lifetime.
class PlainGeneralRows {
public:
    // The limit lives outside this object, in the row selection that the develop code consults, so
    // it holds for whatever runs until the destructor.
    PlainGeneralRows() { LimitAdjustmentRows(AdjustmentRows::General); }
    // The limit goes back to Avx512, not to the value it had before, so one of these must not live
    // inside another: the inner one's end would lift the outer one's limit too.
    ~PlainGeneralRows() { LimitAdjustmentRows(AdjustmentRows::Avx512); }
};

// Takes the nine values row by row: index 5, for example, goes to row 5 / 3 = 1, column 5 % 3 = 2.
dng_matrix MatrixRows(const std::array<double, 9>& r) {
    dng_matrix m(3, 3);
    for (int i = 0; i < 9; ++i)
        m[i / 3][i % 3] = r[i];
    return m;
}

// The white level of 65535 is the largest 16-bit sample, so the samples that Source sets to 65535
// lie exactly at the clip.
DevelopRenderRequest RowsRequest(bool cameraCurves) {
    DevelopRenderRequest request;
    request.IsRaw = 1;
    request.RawInfo.PlaneCount = 3;
    request.RawInfo.RawWhiteLevel = 65535;
    request.RawInfo.RenderParams.CameraProfile.SetColorMatrix1(
        MatrixRows({0.62, 0.18, -0.08, -0.35, 1.25, 0.12, 0.02, -0.15, 0.55}));
    request.RawInfo.RenderParams.CameraProfile.SetCalibrationIlluminant1(21);
    request.AsShotMultipliers = {2.0, 1.0, 1.5, 0.0};
    if (cameraCurves) {
        request.CameraCurvesValid = 1;
        // Only the RGB curve gets a middle node, lifting 0.4 to 0.6. The other camera curves keep
        // the request's defaults.
        request.CameraCurves[kCameraCurveRGB].NodeCount = 3;
        request.CameraCurves[kCameraCurveRGB].X = {0.0, 0.4, 1.0};
        request.CameraCurves[kCameraCurveRGB].Y = {0.0, 0.6, 1.0};
    }
    return request;
}

// One row of the settings table. The half picks the flags that Render passes on, and set edits a
// default CDevelopParams just before the run, so a case states only what differs from the
// defaults.
struct ColourCase {
    const char* name;
    bool cameraHalf;
    bool cameraCurves;
    std::function<void(CDevelopParams&)> set;
};

class RawDevelopRowsTest : public DemosaicTest {
protected:
    // Skipping here keeps the test bodies from running at all. Without it, a machine lacking the
    // vector rows would compare the general rows with themselves, or fail the assertion that the
    // vector rows are back.
    void SetUp() override {
        DemosaicTest::SetUp();
        if (!RawDevelopVectorRows())
            GTEST_SKIP() << "no AVX2 and FMA: only the general rows run here";
    }

    // Channels spread over the range, every fifth sample at 65535 or near 0.
    CDIBPtr Source(unsigned seed) {
        demosaicref::Picture p = RandomPicture(kRowsW, kRowsH, seed);
        // Indices 0, 10, 20 become 65535. Indices 5, 15, 25 keep the remainder by 300, so 40000
        // becomes 100. The other samples stay as drawn.
        for (std::size_t i = 0; i < p.samples.size(); ++i)
            if (i % 5 == 0)
                p.samples[i] = i % 10 == 0 ? 65535 : std::uint16_t(p.samples[i] % 300);
        return ToImage(factory, p);
    }

    demosaicref::Picture Render(const ColourCase& c, const CDIBPtr& source) {
        // A new processor for each run, so nothing one set up under the general rows is carried
        // into the vector run.
        const std::unique_ptr<CDevelopProcessor> processor = CreateDevelopProcessor();
        processor->SetRunRequest(RowsRequest(c.cameraCurves));
        CDevelopParams params;
        c.set(params);
        // The two halves are exclusive: a camera case passes 0, 1, 1, 0 after the parameters and
        // an output case 1, 1, 0, 1. The rectangle covers the whole source.
        const CDIBPtr out =
            processor->RenderColor(source, RECT{0, 0, kRowsW, kRowsH}, params, c.cameraHalf ? 0 : 1,
                                   1, c.cameraHalf ? 1 : 0, c.cameraHalf ? 0 : 1, 0, 0, 0,
                                   CDIBPtr(), CDIBPtr(), CDIBPtr(), CDIBPtr(), 0, 0, 0);
        // A failed render is recorded here and returned as an empty picture. The caller must check
        // for that, since two empty pictures would compare equal.
        EXPECT_TRUE(out);
        return out ? FromImage(out) : demosaicref::Picture{};
    }
};

TEST_F(RawDevelopRowsTest, TheColourStageHalvesEqualTheGeneralRows) {
    const ColourCase cases[] = {
        {"camera half, defaults", true, false, [](CDevelopParams&) {}},
        {"camera half, exposure -1 rebuilds the clipped pixels", true, false,
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Exposure = -1.0;
         }},
        {"camera half, exposure +0.6", true, false,
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Exposure = 0.6;
         }},
        {"camera half, legacy camera curve", true, false,
         [](CDevelopParams& p) { p.BrightnessContrastCurves->UseLegacyCameraCurve = 1; }},
        {"camera half, camera curves", true, true, [](CDevelopParams&) {}},
        {"output half, conversion only", false, false, [](CDevelopParams&) {}},
        {"output half, tone curves", false, false,
         [](CDevelopParams& p) {
             p.ToneCurves->Active = 1;
             p.ToneCurves->RGB.NodeCount = 3;
             p.ToneCurves->RGB.NodesX[1] = 0.5;
             // Steep at the top, so that the table's last two entries differ.
             p.ToneCurves->RGB.NodesY[1] = 0.2;
             p.ToneCurves->RGB.NodesX[2] = 1.0;
             p.ToneCurves->RGB.NodesY[2] = 1.0;
             // Green gets a curve of its own, so rows that applied one channel's table to another
             // would show.
             p.ToneCurves->G.Gamma = 1.4;
         }},
        {"output half, contrast", false, false,
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Contrast = 45;
         }},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CDIBPtr source = Source(17);
        demosaicref::Picture general;
        {
            // The braces matter: the limit has to end before the second render, or both would take
            // the general rows.
            const PlainGeneralRows rows;
            // This and the assertion after the block prove that the two renders really take
            // different rows. Equality would mean nothing otherwise.
            ASSERT_FALSE(RawDevelopVectorRows());
            general = Render(c, source);
        }
        ASSERT_TRUE(RawDevelopVectorRows());
        const demosaicref::Picture vector = Render(c, source);
        ASSERT_FALSE(general.samples.empty());
        // An empty text means no sample differs. Otherwise the text goes into the failure message.
        EXPECT_EQ(FirstDifference(vector, general), "");
    }
}

TEST_F(RawDevelopRowsTest, TheDemosaicEqualsTheGeneralRowsAtEveryLevel) {
    struct Case {
        int level;
        std::array<double, 4> gains;
        bool balance;
    };
    const Case cases[] = {
        {0, {2.1, 1.0, 1.6, 1.0}, true},  {1, {2.1, 1.0, 1.6, 1.0}, true},
        {1, {1.0, 1.7, 1.2, 1.0}, true}, // green not the largest: channel 3 differs from green
        {1, {1.0, 1.0, 1.0, 1.0}, false}, {2, {1.8, 1.0, 1.3, 1.0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The seed follows the level, so the three cases at level 1 share one mosaic and differ
        // only in gains and balance.
        const demosaicref::Picture mosaic = RandomPicture(kRowsW, 29, 5 + unsigned(c.level));
        // Settings and parameters are built anew in each call, so the two runs start from the same
        // state and differ only in the row limit.
        const auto run = [&] {
            demosaicref::Settings s;
            s.pattern = kRGGB;
            s.level = c.level;
            s.gains = c.gains;
            s.balance = c.balance;
            s.first = 0;
            s.end = mosaic.height;
            CDemosaikParams params = Record(s);
            const CDIBPtr out = Demosaic(ToImage(factory, mosaic), params);
            EXPECT_TRUE(out);
            return out ? FromImage(out) : demosaicref::Picture{};
        };
        demosaicref::Picture general;
        {
            const PlainGeneralRows rows;
            general = run();
        }
        const demosaicref::Picture vector = run();
        ASSERT_FALSE(general.samples.empty());
        EXPECT_EQ(FirstDifference(vector, general), "");
    }
}

} // namespace
