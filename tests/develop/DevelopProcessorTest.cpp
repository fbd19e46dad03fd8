// The develop processor: its construction, the render request and tuning hand-offs, the lighting
// curves it fills, the sensor region and demosaic stage (also on a mosaic the RAW decoder hands
// over for a DNG the tests write), and its small stages.
#include "develop/DevelopProcessor.h"

#include "develop/AddColor.h"
#include "develop/GradientMap.h"
#include "develop/PageDecoder.h"
#include "develop/PhotoEffect.h"
#include "develop/VariableBlur.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelRotation.h"
#include "platform/mfc/Resources.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/TextConversion.h"
#include "tests/plugins/modules/ModuleTestSupport.h"
#include "tests/support/TestDng.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <vector>

namespace {

// The picture helpers call this themselves, so they work in any order. It also means that
// CreateDIBFactory is called many times while pictures of earlier calls are still in use.
std::shared_ptr<CDIBFactory> ProcessorFactory() {
    CreateDIBFactory();
    return GetDIBFactory();
}

// Rows from the top (y), four 16-bit samples a pixel.
WORD* Pixel64(const CDIBPtr& dib, int x, int y) {
    // GetRow counts from the bottom while y counts from the top, hence the flip: in a picture 30
    // rows high, y = 0 is GetRow(29). Code that mixes both ways of counting must convert, as the
    // lighting test does for its level maps.
    return reinterpret_cast<WORD*>(dib->GetRow(dib->GetHeight() - 1 - y)) + 4 * x;
}

// Noise in four 16-bit channels that is the same on each run, because the generator and the seed
// are fixed. The samples stay below 4000, in the low part of the 16-bit range.
CDIBPtr Noise64(int width, int height, unsigned seed, DWORD flags = 0) {
    CDIBPtr dib = ProcessorFactory()->GetDIB(width, height, 64, 0, nullptr, nullptr, FALSE, flags);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                Pixel64(dib, x, y)[c] = WORD(random() % 4000);
    return dib;
}

// A slanted ramp with noise on top. The ramp gives at most 179 and the noise at most 59, so the
// sum ends at 238 and a BYTE does not wrap.
CDIBPtr Picture24(int width, int height, unsigned seed) {
    CDIBPtr dib = ProcessorFactory()->GetDIB(width, height, 24, 0, nullptr, nullptr, FALSE, 0);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            dib->GetRow(y)[x] = BYTE((x * 5 + y * 3) % 180 + random() % 60);
    return dib;
}

// The pixel bytes without the padding at the end of a row, whose content is not part of the
// picture. Rows are taken in GetRow order, so two results can be compared only when they have the
// same shape.
std::vector<BYTE> DibBytes(const CDIBPtr& dib) {
    std::vector<BYTE> out;
    for (int r = 0; r < dib->GetHeight(); ++r)
        out.insert(out.end(), dib->GetRow(r),
                   dib->GetRow(r) + std::size_t(dib->GetWidth()) * (dib->GetBitCount() / 8));
    return out;
}

// A sensor region cut by hand: rows and columns of rect, top row 0.
CDIBPtr Cut(const CDIBPtr& input, const RECT& rect) {
    // The rectangle is half open, so right and bottom are the first column and row outside it.
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    CDIBPtr out = ProcessorFactory()->GetDIB(w, h, 64, 0, nullptr, nullptr, FALSE, 0);
    // Whole rows are copied at 8 bytes a pixel. Going through Pixel64 on both sides makes rect.top
    // count from the top row of the sensor.
    for (int y = 0; y < h; ++y)
        std::memcpy(Pixel64(out, 0, y), Pixel64(input, rect.left, rect.top + y),
                    std::size_t(w) * 8);
    return out;
}

// An RGGB sensor request for the demosaic stage.
DevelopRenderRequest BayerRequest() {
    DevelopRenderRequest request;
    request.IsRaw = 1;
    request.RawInfo.DemosaicMethod = int(0x94949494); // R G / G B in every row pair
    request.RawInfo.DemosaicFactors = {1.0, 1.0, 1.0, 1.0};
    return request;
}

// Keeps the done value of each report in the order they arrive, so tests can check both the values
// and the number of calls.
struct ProcessorReports {
    std::vector<UINT> done;
    int refuseAt = -1; // the call that answers 0
    static int Callback(void* user, UINT done, UINT /*total*/) {
        auto* self = static_cast<ProcessorReports*>(user);
        self->done.push_back(done);
        // The value is stored first, so the index of this call is the new size less 1. With
        // refuseAt = 0 the first call is refused and yet recorded.
        return int(self->done.size()) - 1 != self->refuseAt;
    }
};

class DevelopProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { ProcessorFactory(); }
    // One test sets the thread limit for the whole process. Resetting it here also covers a test
    // that stops early at a failed ASSERT.
    void TearDown() override { rfpar::SetThreadLimit(0); }
};

TEST_F(DevelopProcessorTest, IsMadeWithItsMembersFormatsAndAlphaMode) {
    const std::unique_ptr<CDevelopProcessor> p = CreateDevelopProcessor();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->supportedFormats, (std::vector<int>{40, 48, 72, 80}));
    EXPECT_EQ(p->alphaMode, 3);
    // The reference points into the processor's own settings. It stands for a filter's general
    // parameter record and is used again for the Run on an empty picture at the end.
    CFilterParams& params = *p->LastParams;
    EXPECT_EQ(p->SupportsAlphaFormats(params), 1);
    EXPECT_EQ(p->GetKind(), 0);
    EXPECT_EQ(p->SupportsBanding(), 0);
    EXPECT_EQ(p->GetNameStringId(), 8134);
    EXPECT_EQ(p->LightCurve.CubeLogMode(), 1);
    ASSERT_TRUE(p->LightCurveHistograms[0] && p->LightCurveHistograms[1]);
    // Checking each 997th entry is enough to notice uncleared memory and keeps the test quick. The
    // two values are joined with OR, so the result is 0 just when both are 0.
    for (int i = 0; i < CDevelopProcessor::kHistogramEntries; i += 997)
        ASSERT_EQ(p->LightCurveHistograms[0][i] | p->LightCurveHistograms[1][i], 0);
    EXPECT_EQ(p->LightCurveHistogramsReady, 0);
    EXPECT_TRUE(p->LastParams && p->HistogramParams && p->AdvancedColorProcessor &&
                p->DemosaicFilter);
    // Freshly built settings must equal a record made with the argument 0, which the lighting test
    // also uses as its neutral settings.
    EXPECT_TRUE(p->LastParams->Equals(CDevelopParams(0)));
    EXPECT_FALSE(p->ToneCurveTable);
    EXPECT_FALSE(p->LocalExposureTable);
    EXPECT_EQ(p->LocalExposureStrength, 0);
    for (const CDIBPtr& slot : p->CacheSlots)
        EXPECT_FALSE(slot);
    EXPECT_EQ(p->RenderRequest.InterpolationQuality, 2);
    EXPECT_EQ(p->RenderRequest.Scale, 1.0);
    EXPECT_EQ(p->RenderRequest.IsRaw, 0);
    // An empty input gives an empty result without running anything.
    EXPECT_FALSE(p->Run(CDIBPtr(), params));
}

TEST_F(DevelopProcessorTest, TakesItsRequestAndHandsTheTuningSettingsOn) {
    CDevelopProcessor p;
    DevelopRenderRequest request = BayerRequest();
    request.Scale = 0.25;
    request.RawInfo.SensorRotation = 270;
    request.CameraCurvesValid = 1;
    // One entry inside one of the curves is changed, to prove that the request is taken over down
    // to its nested arrays.
    request.CameraCurves[2].NodeCount = 3;
    request.CameraCurves[2].Y[2] = 0.7;
    p.SetRunRequest(request);
    EXPECT_EQ(p.RenderRequest.Scale, 0.25);
    EXPECT_EQ(p.RenderRequest.RawInfo.SensorRotation, 270);
    EXPECT_EQ(p.RenderRequest.RawInfo.DemosaicMethod, request.RawInfo.DemosaicMethod);
    EXPECT_EQ(p.RenderRequest.CameraCurves[2].Y[2], 0.7);

    CDevelopParams settings;
    settings.Exposure->ClarityStrength = 35;
    settings.SoftFocus->Strength = 20;
    settings.PostCropVignette->Strength = -40;
    // The processor's address merely serves as a recognisable pointer. It is compared below and
    // not called through.
    settings.progressUser = &p;
    // An untouched record shows which fields the call left alone, without writing the default
    // values into the test.
    const CDevelopTuningPartIIIParams defaults;
    CDevelopTuningPartIIIParams tuning;
    // With the flags 0, 1, 0 the clarity strength is taken over while soft focus and vignette keep
    // their defaults. The settings pointer and the progress user are passed on as well.
    FillTuningPartIIIParams(p, tuning, settings, 0, 1, 0);
    EXPECT_EQ(tuning.clarityStrength, 35);
    EXPECT_EQ(tuning.softFocusStrength, defaults.softFocusStrength);
    EXPECT_EQ(tuning.softFocusTonalWidth, defaults.softFocusTonalWidth);
    EXPECT_EQ(tuning.vignetteStrength, defaults.vignetteStrength);
    EXPECT_EQ(tuning.vignetteRadius, defaults.vignetteRadius);
    EXPECT_EQ(tuning.developSettings, &settings);
    EXPECT_EQ(tuning.progressUser, &p);
    // The same record is filled again with the flags turned round, so soft focus and vignette now
    // come through.
    FillTuningPartIIIParams(p, tuning, settings, 1, 0, 1);
    EXPECT_EQ(tuning.softFocusStrength, 20);
    EXPECT_EQ(tuning.vignetteStrength, -40);
    EXPECT_EQ(tuning.vignetteFeathering, settings.PostCropVignette->Feathering);
}

TEST_F(DevelopProcessorTest, StrokePointsScaleToTheRectangleRounded) {
    // The rectangle is 100 wide and 50 high and does not start at 0. The expected (50, 25) shows
    // that its size scales the point and its origin is not added.
    const RECT r{10, 20, 110, 70};
    const POINT a = ScaleStrokePoint(0.5f, 0.5f, r);
    EXPECT_EQ(a.x, 50);
    EXPECT_EQ(a.y, 25);
    // 0.004 * 100 = 0.4 rounds down to 0, and 0.011 * 50 = 0.55 rounds up to 1. Cutting off the
    // fraction would give 0 for both.
    const POINT b = ScaleStrokePoint(0.004f, 0.011f, r);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 1);
}

TEST_F(DevelopProcessorTest, TheLocalExposureTableFollowsItsFormula) {
    CDevelopProcessor p;
    p.BuildLocalExposureTable(0, nullptr);
    ASSERT_TRUE(p.LocalExposureTable);
    const std::uint16_t* t = p.LocalExposureTable.get();
    // The table has 256 columns for each level. Column 128 stands for the exponent -5 + 128 * 10 /
    // 256 = 0, so the curve's parameter is 2 to the power 0 = 1.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[i * 256 + 128], i) << "a = 1 keeps the level";
    // The formula written out a second time as the reference. The level is taken over 256, bent
    // towards a log curve by h * 0.3, sent through the curve for its column and rounded. The
    // parameter runs from 2 to the power -5 = 1/32 in column 0 to nearly 32 in column 255.
    const auto expected = [](int level, double h, int j) {
        double v = level / 256.0;
        // At strength 0 the bend is skipped, so the first table depends on the column's curve
        // alone.
        if (h > 0)
            v += (-std::log(1 - 0.99 * v) / std::log(100.0) - v) * h * 0.3;
        return int(LogCurveValue(v, std::exp2(-5 + j * 10.0 / 256)) * 256 + 0.5);
    };
    EXPECT_EQ(t[200 * 256 + 0], expected(200, 0, 0));
    EXPECT_LT(t[200 * 256 + 0], 200);
    EXPECT_GT(t[200 * 256 + 255], 200);

    // A level map gives each row its green byte; the strength bends the input first.
    std::vector<RGBQUAD> map(256);
    // RGBQUAD starts with blue, then green, then red. The three are set differently here, so
    // reading the wrong byte would give another level: row 10 must use 255 - 10 = 245.
    for (int i = 0; i < 256; ++i)
        map[std::size_t(i)] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(7), 0};
    // The pointer t taken above is read again after this call, so the second build must refill the
    // same memory and not allocate a new table.
    p.BuildLocalExposureTable(0.8, map.data());
    EXPECT_EQ(p.LocalExposureStrength, 0.8);
    // The rows 0 and 255 cover both ends of the map, and the columns lie on both sides of the
    // neutral 128.
    for (const auto& [row, column] : {std::pair{0, 128}, {10, 0}, {100, 200}, {255, 37}})
        EXPECT_EQ(t[row * 256 + column], expected(255 - row, 0.8, column)) << row << " " << column;
}

TEST_F(DevelopProcessorTest, ARepeatedLocalContrastPreparationDoesNothing) {
    CDevelopProcessor p;
    CDevelopParams params;
    // An empty picture is refused with 0 before any map is made.
    EXPECT_EQ(p.PrepareLocalContrast(CDIBPtr(), params, nullptr), 0);
    const CDIBPtr image = Picture24(40, 30, 3);
    // Ten times the picture's own size, to show below that the maps still follow the picture
    // itself.
    const SIZE size{400, 300};
    ProcessorReports reports;
    params.progress = ProcessorReports::Callback;
    params.progressUser = &reports;
    ASSERT_EQ(p.PrepareLocalContrast(image, params, &size), 1);
    const CDIBPtr black = p.LocalContrastFilter.GetBlackLevelMap();
    ASSERT_TRUE(black && black->HasSameSize(image));
    EXPECT_FALSE(reports.done.empty());
    // Cleared so that any report from here on would come from a repeated preparation.
    reports.done.clear();
    EXPECT_EQ(p.PrepareLocalContrast(image, params, &size), 1);
    // Leaving out the size after a run with one still counts as the same preparation for this
    // picture.
    EXPECT_EQ(p.PrepareLocalContrast(image, params, nullptr), 1);
    EXPECT_TRUE(reports.done.empty());
    // The very same map object must still be there; equal content in a new one would mean that the
    // work was done again.
    EXPECT_EQ(p.LocalContrastFilter.GetBlackLevelMap().Get(), black.Get());

    // The maps are those of half the smaller side (and a tenth for the black one).
    CLocalContrastEnhancement direct;
    // The smaller side is 30, which gives 30 / 2 = 15 and 30 / 10 = 3. The given size of 400 x 300
    // would have led to 150 and 30.
    ASSERT_EQ(direct.ComputeLocalLevels(image, 15, 3, 1, 2, 0, nullptr, nullptr, 0, 1, nullptr), 1);
    EXPECT_EQ(DibBytes(direct.GetBlackLevelMap()), DibBytes(black));
    EXPECT_EQ(DibBytes(direct.GetWhiteLevelMap()),
              DibBytes(p.LocalContrastFilter.GetWhiteLevelMap()));

    // Camera data is first rendered by the RAW colour stage, which takes camera planes only.
    CDevelopProcessor raw;
    raw.SetRunRequest(BayerRequest());
    EXPECT_EQ(raw.PrepareLocalContrast(image, params, &size), 0);
}

TEST_F(DevelopProcessorTest, LightCurveHistogramsCountATinyPicture) {
    CDevelopProcessor p;
    CDevelopParams params;
    // 15 pixels are few enough to count by hand in the loops below.
    const CDIBPtr image = Picture24(5, 3, 9);
    ASSERT_EQ(p.PrepareLocalContrast(image, params, nullptr), 1);
    ASSERT_TRUE(p.EnsureLightCurveHistograms(image, params));
    EXPECT_EQ(p.LightCurveHistogramsReady, 1);
    // The copy gives dark the same length and zeros as bright.
    std::vector<std::int32_t> bright(CDevelopProcessor::kHistogramEntries, 0), dark = bright;
    const CDIBPtr d1 = p.LocalContrastFilter.GetBlackLevelMap();
    const CDIBPtr d2 = p.LocalContrastFilter.GetWhiteLevelMap();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Picture and maps are all read with GetRow(y), so the bottom-up order needs no flip
            // here.
            const BYTE* px = image->GetRow(y) + 3 * x;
            // The index is the map level times 256 plus the sample. The dark histogram counts just
            // the largest channel of a pixel but with weight 3, so both histograms add up to the
            // same total.
            dark[std::size_t(d1->GetRow(y)[x] * 256 + std::max({px[0], px[1], px[2]}))] += 3;
            for (int c = 0; c < 3; ++c)
                ++bright[std::size_t(d2->GetRow(y)[x] * 256 + px[c])];
        }
    EXPECT_TRUE(std::equal(bright.begin(), bright.end(), p.LightCurveHistograms[0].get()));
    EXPECT_TRUE(std::equal(dark.begin(), dark.end(), p.LightCurveHistograms[1].get()));
    // 15 pixels with 3 channels make 45 counts.
    EXPECT_EQ(p.LightCurve.Total(), 45);

    // 16-bit samples count by their high byte; exposure goes through its log curve.
    CDevelopProcessor sixteen;
    CDIBPtr wide = Noise64(5, 3, 2);
    // The other samples are below 4000 and have a high byte of at most 15, so this full-scale one
    // stands out.
    Pixel64(wide, 1, 1)[0] = 65535;
    ASSERT_EQ(sixteen.PrepareLocalContrast(wide, params, nullptr), 1);
    params.Exposure->Active = 1;
    params.Exposure->Exposure = 1;
    ASSERT_TRUE(sixteen.BuildLightCurveHistograms(wide, params));
    // Pixel64 counts rows from the top and GetRow from the bottom, but in a picture of three rows
    // the middle one is row 1 either way.
    const int level = sixteen.LocalContrastFilter.GetWhiteLevelMap()->GetRow(1)[1];
    // The expected sample after the exposure step, rounded. The limit of 65535 in the next line
    // keeps the high byte within 255, so the index stays inside its level's 256 entries.
    const int red = int(std::floor(65535 * LogCurveValue(1.0, 2.0) + 0.5));
    // At least 1 and not exactly 1, since other samples may fall into the same entry.
    EXPECT_GE(sixteen.LightCurveHistograms[0][level * 256 + (std::min(red, 65535) >> 8)], 1);
    // The settings the histograms were made with are kept beside them.
    EXPECT_TRUE(sixteen.HistogramParams->Equals(params));

    // Maps of another size give no histogram, and the flag stays clear.
    CDevelopProcessor other;
    ASSERT_EQ(other.PrepareLocalContrast(image, params, nullptr), 1);
    // 6 x 3 against maps of 5 x 3: the gathering looks up a map level for each pixel, so the sizes
    // have to agree.
    EXPECT_FALSE(other.BuildLightCurveHistograms(Picture24(6, 3, 1), params));
    EXPECT_EQ(other.LightCurveHistogramsReady, 0);
}

TEST_F(DevelopProcessorTest, TheLightingModeChoosesHowTheCurvesAreMade) {
    CDevelopProcessor p;
    CDevelopParams params;
    const CDIBPtr image = Picture24(24, 16, 5);
    DevelopLighting& l = *params.Lighting;
    // A default record has CurvesValid set, which is why this curve is taken without looking at
    // the mode. The flag has to be cleared below before any mode comes into play.
    l.BrighteningCurve.fill(2.0);
    ASSERT_TRUE(p.UpdateLightCurve(image, params)) << "valid curves are taken as they are";
    EXPECT_EQ(p.LightCurve.BrighteningCurve()[9], 2.0);

    l.CurvesValid = 0;
    l.Mode = 0;
    l.Shadows = 1;
    ASSERT_TRUE(p.UpdateLightCurve(image, params));
    // Full shadows lift the darkest level to 6, the same upper bound that the automatic curve is
    // held to further down.
    EXPECT_DOUBLE_EQ(p.LightCurve.BrighteningCurve()[0], 6.0);

    l.Mode = 1;
    l.NumEQPoints = 0;
    // A value is stored while the count is 0. Unlike the query HasLightingAdjustment, the curve
    // maker must go by NumEQPoints.
    l.BrighteningEQPoints[3] = 1;
    ASSERT_TRUE(p.UpdateLightCurve(image, params));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p.LightCurve.BrighteningCurve()[i], 1.0) << "no points: both curves stay 1";
    l.NumEQPoints = 4;
    ASSERT_TRUE(p.UpdateLightCurve(image, params));
    // With four points the one at index 3 is the last and sits at the bright end, so its value 1
    // shows up as 3.5 at level 255.
    EXPECT_NEAR(p.LightCurve.BrighteningCurve()[255], 3.5, 1e-9);

    // A mode that is not known fails and does not fall back to another one.
    l.Mode = 7;
    EXPECT_FALSE(p.UpdateLightCurve(image, params));
    l.Mode = 2;
    EXPECT_FALSE(p.UpdateLightCurve(image, params)) << "no level maps yet";
    // The value of the last good curve is still there, so a failed update must return before it
    // writes anything.
    EXPECT_NEAR(p.LightCurve.BrighteningCurve()[255], 3.5, 1e-9) << "curves kept";
    ASSERT_EQ(p.PrepareLocalContrast(image, params, nullptr), 1);
    l.BrighteningComp = 0.5;
    l.DarkeningComp = 0.5;
    ASSERT_TRUE(p.UpdateLightCurve(image, params));
    // This is a reference into the processor and not a copy. It stays valid for the comparison
    // below because p is not updated again.
    const CLCELightCurve::Curve& b = p.LightCurve.BrighteningCurve();
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](double v) { return v >= 1 && v <= 6; }));
    // A flat curve of 1 would pass the range check above, so this line makes sure that the mode
    // did something.
    EXPECT_GT(*std::max_element(b.begin(), b.end()), 1.0);

    // A second processor on the same picture and settings finds the same curves.
    CDevelopProcessor again;
    // The curves must depend on the picture and settings alone. The first processor went through
    // other modes before, the second did not, and both have to agree exactly.
    ASSERT_EQ(again.PrepareLocalContrast(image, params, nullptr), 1);
    ASSERT_TRUE(again.UpdateLightCurve(image, params));
    EXPECT_EQ(again.LightCurve.BrighteningCurve(), b);
    EXPECT_EQ(again.LightCurve.DarkeningCurve(), p.LightCurve.DarkeningCurve());
}

TEST_F(DevelopProcessorTest, AnImageAlreadyDemosaicedComesBackUntouched) {
    CDevelopProcessor p;
    p.SetRunRequest(BayerRequest());
    // The flag travels with the picture, so the stage can tell that the work is done without
    // looking at the pixels.
    const CDIBPtr input = Noise64(12, 10, 1, CDevelopProcessor::kDemosaiced);
    const std::vector<BYTE> before = DibBytes(input);
    const CDIBPtr result = p.Demosaic(input, RECT{0, 0, 12, 10}, CDevelopParams(), 1, 1);
    // The same object comes back, not a copy.
    EXPECT_EQ(result.Get(), input.Get());
    EXPECT_EQ(DibBytes(input), before);
}

TEST_F(DevelopProcessorTest, TheSensorRegionIsCopiedExactlyBeforeTheDemosaic) {
    const CDIBPtr input = Noise64(40, 30, 4, CDevelopProcessor::kLensWarpCorrected);
    const std::vector<BYTE> before = DibBytes(input);
    // The second region is 22 x 21 pixels and starts at the even position (6, 4), so the RGGB
    // pattern begins with the same colour as in the whole sensor.
    for (const RECT rect : {RECT{0, 0, 40, 30}, RECT{6, 4, 28, 25}}) {
        // Separate processors, so that the second result cannot profit from anything the first one
        // kept.
        CDevelopProcessor cut, byHand;
        cut.SetRunRequest(BayerRequest());
        byHand.SetRunRequest(BayerRequest());
        // The last argument is 0 here, and the stage cuts the rectangle out of the whole sensor
        // itself. The run by hand passes 1 with a picture that is already cut.
        const CDIBPtr result = cut.Demosaic(input, rect, CDevelopParams(), 1, 0);
        ASSERT_TRUE(result);
        EXPECT_EQ(DibBytes(input), before) << "the input is not demosaiced in place";
        EXPECT_EQ(result->GetWidth(), rect.right - rect.left);
        // The flag the input came with must survive the copy, with the demosaic flag added. Losing
        // it would let the lens correction run a second time.
        EXPECT_EQ(result->GetProcessingFlags(),
                  CDevelopProcessor::kLensWarpCorrected | CDevelopProcessor::kDemosaiced);
        const CDIBPtr expected = byHand.Demosaic(Cut(input, rect), rect, CDevelopParams(), 1, 1);
        EXPECT_EQ(DibBytes(result), DibBytes(expected));
    }
    CDevelopProcessor p;
    p.SetRunRequest(BayerRequest());
    // The right edge of 41 is one column past the width of 40. The region is refused and not
    // trimmed to fit.
    EXPECT_FALSE(p.Demosaic(input, RECT{30, 0, 41, 10}, CDevelopParams(), 1, 0)) << "outside";
}

TEST_F(DevelopProcessorTest, TheCopyReportsAcrossItsRangeAndARefusalStopsBeforeTheDemosaic) {
    // With a single thread the reports arrive in a fixed order, which the comparison of the first
    // three values needs.
    rfpar::SetThreadLimit(1);
    // Narrow but 250 rows high: the copy reports by rows, so the height decides how many reports
    // come.
    const CDIBPtr input = Noise64(8, 250, 6);
    CDevelopParams params;
    ProcessorReports reports;
    params.progress = ProcessorReports::Callback;
    params.progressUser = &reports;
    params.progressFrom = 0.2;
    params.progressTo = 0.6;
    CDevelopProcessor p;
    p.SetRunRequest(BayerRequest());
    ASSERT_TRUE(p.Demosaic(input, RECT{0, 0, 8, 250}, params, 0, 0));
    ASSERT_GT(reports.done.size(), 3u);
    // These values fit reports at rows 0, 100 and 200 of 250 within the range from 0.2 to 0.6: 0.2
    // + 0.4 * 100 / 250 = 0.36 and 0.2 + 0.4 * 200 / 250 = 0.52, as percentages.
    EXPECT_EQ(std::vector<UINT>(reports.done.begin(), reports.done.begin() + 3),
              (std::vector<UINT>{20, 36, 52}));

    // The cancel is tried with the normal thread setting, where a refusal also has to hold back
    // the rows of other threads.
    rfpar::SetThreadLimit(0);
    ProcessorReports refusing;
    refusing.refuseAt = 0;
    params.progressUser = &refusing;
    CDevelopProcessor cancelled;
    cancelled.SetRunRequest(BayerRequest());
    EXPECT_FALSE(cancelled.Demosaic(input, RECT{0, 0, 8, 250}, params, 0, 0));
    // One recorded call means that no further report was made after the refusal, neither by the
    // copy nor by the demosaic.
    EXPECT_EQ(refusing.done.size(), 1u) << "the demosaic never ran";
}

TEST_F(DevelopProcessorTest, TheVignetteStepRunsTheFilterWithTheSettings) {
    CDevelopParams params;
    params.Vignette->Active = 1;
    params.Vignette->Radius = 30;
    params.Vignette->Strength = 60;
    DevelopRenderRequest request = BayerRequest();
    // A camera white level far from 65535, so that using the wrong one changes the result.
    request.RawInfo.RawWhiteLevel = 3000;
    struct Case {
        int bits;
        int raw;
        int levelCount;
        int linear;
    };
    // Both conditions are needed for the camera treatment: 64-bit pixels and a RAW request. A
    // 24-bit picture under a RAW request and a 64-bit one without it both keep the full range of
    // 65535 and the tone tables.
    for (const Case c : {Case{24, 0, 65535, 0}, Case{24, 1, 65535, 0}, Case{64, 0, 65535, 0},
                         Case{64, 1, 3000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, RAW " << c.raw);
        const CDIBPtr image = c.bits == 64 ? Noise64(33, 21, 8) : Picture24(33, 21, 8);
        CDevelopProcessor p;
        // The request is shared by the cases and changed here, so this must come before
        // SetRunRequest.
        request.IsRaw = c.raw;
        p.SetRunRequest(request);
        const CDIBPtr result = p.ApplyVignetteCorrection(0, image, params);
        ASSERT_TRUE(result);
        // The step answers with a new picture, leaving the input free to serve the direct run
        // below.
        EXPECT_NE(result.Get(), image.Get());
        EXPECT_TRUE(result->GetProcessingFlags() & CDevelopProcessor::kVignetteCorrected);
        CVignetteCorrection direct;
        CVignetteCorrectionParams record;
        record.radius = 30;
        record.strength = 60;
        record.levelCount = c.levelCount;
        record.skipToneTables = c.linear;
        const CDIBPtr expected = direct.Run(image, record);
        ASSERT_TRUE(expected);
        EXPECT_EQ(DibBytes(result), DibBytes(expected));
    }
}

TEST_F(DevelopProcessorTest, TheChainedPhotoFiltersAnswerTheirKindsAndNames) {
    CAddColor addColor;
    CGradientMap gradientMap;
    CPhotoEffect photoEffect;
    CVariableBlur variableBlur;
    // The rows hold references to the four filters above, which live until the test ends.
    const struct {
        const CImageFilter& filter;
        int kind, name;
        const wchar_t* text;
    } cases[] = {{addColor, 68, 8226, L"色を追加"},
                 {gradientMap, 60, 8236, L"グラデーション マップ"},
                 {photoEffect, 67, 8240, L"写真効果"},
                 {variableBlur, 49, 8152, L"ガウスぼかし"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.filter.GetKind(), c.kind);
        EXPECT_EQ(c.filter.GetNameStringId(), c.name);
        wchar_t text[64] = {};
        // A missing string gives length 0 and stops here, which tells it apart from a wrong text
        // in the next line.
        ASSERT_GT(LoadString(nullptr, UINT(c.name), text, 64), 0);
        EXPECT_STREQ(text, c.text);
    }
}

// A camera picture the tests write, decoded by the RAW module and demosaiced, with its request.
struct DevelopedShot {
    CDIBPtr image;
    DevelopRenderRequest request;
};

// A DNG the tests write, through the RAW decoder the program uses, into the demosaic stage.
class DevelopProcessorRawTest : public ModuleTest {
protected:
    // The base class goes first because StartWith builds on its set-up.
    void SetUp() override {
        ModuleTest::SetUp();
        ProcessorFactory();
        StartWith(L"ID_QorRaw.apl");
    }

    // The sensor image and the shot description the page decoder would hand to the develop.
    CDIBPtr Decode(const testdng::Shot& shot, RawImageInfo& info) {
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        // Each decode writes a file of its own name, so a test may decode several shots one after
        // another. A result other than 0 means that no decoder took the file, and nothing has to
        // be closed.
        if (OpenFile("shot" + std::to_string(++m_files) + ".dng", testdng::WriteDng(shot), &handle,
                     &decoder) != 0)
            return CDIBPtr();
        PlugInDecodeParams params{};
        params.flags = kDecodeFullSize;
        PlugInDecodeResult result{};
        DecodedDib dib;
        CDIBPtr sensor;
        // Both parts are needed before rawInfo is followed: the decoder must report success with 0
        // and must say that it supplied the shot description.
        if (decoder->PageDecode(handle, &params, &result) == 0 &&
            (result.flags & kDecodeResultRawInfo) != 0) {
            // The description goes through CopyRawInfo as in the program, so the test also covers
            // that step. What is needed from the result is copied here, ahead of CloseImage.
            PageDecodeParams settings;
            CopyRawInfo(settings, *result.rawInfo);
            info = settings.rawInfo;
            // The develop reads four 16-bit samples a pixel, so a decoded page of any other depth
            // is not accepted.
            if (ReadDecoded(result.packedDib, dib) == 0 && dib.bits == 64) {
                sensor = ProcessorFactory()->GetDIB(dib.width, dib.height, 64, 0, nullptr, nullptr,
                                                    FALSE, 0);
                for (int y = 0; y < dib.height; ++y)
                    for (int x = 0; x < dib.width; ++x)
                        for (int c = 0; c < 4; ++c)
                            Pixel64(sensor, x, y)[c] = WORD(dib.At(x, y, c));
            }
        }
        // There is no early return after a successful open, so the image is closed on failure as
        // well.
        decoder->CloseImage(handle);
        return sensor;
    }
    int m_files = 0;

    // The written shot decoded and demosaiced; an empty image when either fails.
    DevelopedShot Develop(const testdng::Shot& written) {
        DevelopedShot shot;
        RawImageInfo info;
        const CDIBPtr sensor = Decode(written, info);
        if (!sensor)
            return shot;
        shot.request.IsRaw = 1;
        shot.request.DemosaicEnabled = 1;
        shot.request.RawInfo = info;
        CDevelopProcessor p;
        p.SetRunRequest(shot.request);
        // The rectangle is the whole sensor and the last argument is 1, so the stage takes the
        // picture as it is without cutting a region.
        shot.image = p.Demosaic(sensor, RECT{0, 0, sensor->GetWidth(), sensor->GetHeight()},
                                CDevelopParams(), 1, 1);
        return shot;
    }
};

TEST_F(DevelopProcessorRawTest, EveryTwoByTwoPhaseIsDevelopedToFullColour) {
    // The four ways a 2 x 2 pattern with two greens on a diagonal can begin. The numbers are the
    // colour codes of the file format: 0 is red, 1 green and 2 blue.
    const std::vector<std::uint8_t> phases[] = {
        {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}, {1, 2, 0, 1}};
    for (const auto& pattern : phases) {
        SCOPED_TRACE(testing::Message()
                     << int(pattern[0]) << int(pattern[1]) << int(pattern[2]) << int(pattern[3]));
        testdng::Shot shot;
        shot.width = 40;
        shot.height = 32;
        shot.pattern = pattern;
        // The neutral differs between the channels, yet the result is compared with the plain
        // scene values. White balance must therefore not be part of what comes out of the
        // demosaic.
        shot.asShotNeutral = std::array<double, 3>{0.5, 1.0, 0.8};
        // Each channel is a straight ramp, which interpolation can restore closely. The values
        // stay between 0 and 1 everywhere: red ends at 0.2 + 0.015 * 39 = 0.785 and blue falls to
        // 0.8 - 0.008 * 70 = 0.24, so nothing is clipped.
        shot.scene = [](int x, int y) {
            return std::array<double, 3>{0.2 + 0.015 * x, 0.3 + 0.01 * y, 0.8 - 0.008 * (x + y)};
        };
        RawImageInfo info;
        const CDIBPtr sensor = Decode(shot, info);
        ASSERT_TRUE(sensor);
        DevelopRenderRequest request;
        request.IsRaw = 1;
        request.DemosaicEnabled = 1;
        request.RawInfo = info;
        CDevelopProcessor p;
        p.SetRunRequest(request);
        const CDIBPtr result = p.Demosaic(sensor, RECT{0, 0, 40, 32}, CDevelopParams(), 1, 1);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->GetProcessingFlags() & CDevelopProcessor::kDemosaiced);
        // The black level is already taken off the samples, so a scene value of 1 stands for white
        // minus black.
        const double range = shot.white - shot.black[0];
        // Away from the borders, where the stages' windows reach past the picture.
        double worst = 0;
        // Five pixels are left out on each side of the 40 x 32 picture.
        for (int y = 5; y < 27; ++y)
            for (int x = 5; x < 35; ++x) {
                const auto scene = shot.scene(x, y);
                for (int c = 0; c < 3; ++c)
                    worst = std::max(
                        worst, std::abs(Pixel64(result, x, y)[c] - scene[std::size_t(c)] * range));
            }
        EXPECT_LT(worst, 0.01 * range);
    }
}

// Keeps the long argument list in one place, so that the lit, unlit and neutral renderings of the
// tests differ just in the processor and the settings. The rectangle covers the whole picture, and
// the optional pictures are left empty.
CDIBPtr RenderBoth(CDevelopProcessor& p, const CDIBPtr& image, CDevelopParams& settings) {
    return p.RenderColor(image, RECT{0, 0, image->GetWidth(), image->GetHeight()}, settings, 0, 1,
                         1, 1, 0, 0, 0, CDIBPtr(), CDIBPtr(), CDIBPtr(), CDIBPtr(), 0, 0, 0);
}

CDevelopParams AutomaticLighting() {
    CDevelopParams settings;
    DevelopLighting& l = *settings.Lighting;
    l.Active = 1;
    // With CurvesValid left set the stored curves would be used as they are, and the automatic
    // mode would not be reached.
    l.CurvesValid = 0;
    l.Mode = 2;
    l.BrighteningComp = 0.8;
    l.DarkeningComp = 0.8;
    l.BrighteningAmp = 0.3;
    return settings;
}

TEST_F(DevelopProcessorRawTest, AutomaticLightingOfCameraDataFollowsItsOwnHistograms) {
    testdng::Shot written;
    written.width = 48;
    written.height = 36;
    // Dark on the left, bright on the right: both automatic curves have something to do.
    written.scene = [](int x, int y) {
        // The square keeps most columns dark and leaves a few bright ones at the right. The
        // largest value is the green 0.03 + 0.85 + 0.002 * 35 = 0.95, so the scene itself does not
        // clip.
        const double t = x / 47.0;
        return std::array<double, 3>{0.02 + 0.9 * t * t, 0.03 + 0.85 * t * t + 0.002 * y,
                                     0.02 + 0.8 * t * t};
    };
    const DevelopedShot shot = Develop(written);
    ASSERT_TRUE(shot.image);

    // The local-contrast preparation renders the camera data with neutral settings first.
    CDevelopProcessor p;
    p.SetRunRequest(shot.request);
    CDevelopParams settings = AutomaticLighting();
    ProcessorReports reports;
    settings.progress = ProcessorReports::Callback;
    settings.progressUser = &reports;
    ASSERT_EQ(p.PrepareLocalContrast(shot.image, settings, nullptr), 1);
    const CDIBPtr black = p.LocalContrastFilter.GetBlackLevelMap();
    ASSERT_TRUE(black && black->HasSameSize(shot.image));
    // The rendering and the level computation report through the caller's settings, although the
    // rendering uses neutral ones.
    EXPECT_FALSE(reports.done.empty());
    {
        // Its level maps are those of the neutral rendering, brought to 8 bits.
        CDevelopProcessor render;
        render.SetRunRequest(shot.request);
        // Neutral settings here mean that the maps do not depend on the user's own adjustments,
        // lighting included.
        CDevelopParams neutral(0);
        CDIBPtr rendered = RenderBoth(render, shot.image, neutral);
        ASSERT_TRUE(rendered && ConvertTo8BitPerChannel(rendered));
        // For 48 x 36 this is 36, which gives 18 and, in whole numbers, 36 / 10 = 3.
        const int m = std::min(rendered->GetWidth(), rendered->GetHeight());
        CLocalContrastEnhancement direct;
        ASSERT_EQ(direct.ComputeLocalLevels(rendered, m / 2, m / 10, 1, 2, 0, nullptr, nullptr, 0,
                                            1, nullptr),
                  1);
        EXPECT_EQ(DibBytes(direct.GetBlackLevelMap()), DibBytes(black));
    }

    // The callback is dropped, so the renderings below run without reports.
    settings.progress = nullptr;
    const CDIBPtr lit = RenderBoth(p, shot.image, settings);
    ASSERT_TRUE(lit);
    ASSERT_EQ(p.LightCurveHistogramsReady, 1);
    const int pixels = 48 * 36;
    const std::int32_t* bright = p.LightCurveHistograms[0].get();
    const std::int32_t* dark = p.LightCurveHistograms[1].get();
    // On camera data the dark histogram counts a pixel once, so its total is 48 * 36 = 1728, and
    // the bright one counts all three channels, 5184. A rendered picture counts differently: there
    // the dark entry has weight 3.
    EXPECT_EQ(std::accumulate(dark, dark + 65536, std::int64_t(0)), pixels);
    EXPECT_EQ(std::accumulate(bright, bright + 65536, std::int64_t(0)), 3 * pixels);

    // The automatic curves are the ones those histograms give.
    CLCELightCurve expected;
    // The processor's own curve object is in this mode from its construction, so the reference
    // needs it too before the curves are computed.
    expected.SetCubeLogMode(1);
    expected.SetHistograms(bright, dark);
    // 0.8 and 0.3 come from AutomaticLighting. The remaining numbers must be the ones the
    // processor passes, as the curves are compared for exact equality.
    ASSERT_TRUE(expected.ComputeAutoBrighteningCurve(0.8, 0.001, 0.3));
    ASSERT_TRUE(expected.ComputeAutoDarkeningCurve(0.8, 0.01, 1.0));
    EXPECT_EQ(p.LightCurve.BrighteningCurve(), expected.BrighteningCurve());
    EXPECT_EQ(p.LightCurve.DarkeningCurve(), expected.DarkeningCurve());
    const auto& b = p.LightCurve.BrighteningCurve();
    // If the brightening curve were flat, the comparison with the unlit picture would have nothing
    // to show.
    ASSERT_GT(*std::max_element(b.begin(), b.end()), 1.0);

    // Gathered once: a second render counts nothing again.
    const std::vector<std::int32_t> before(bright, bright + 65536);
    CDIBPtr changed = ProcessorFactory()->Duplicate(shot.image);
    // One row of 48 pixels at 8 bytes is set to black. A second count would move its samples to
    // other entries and change the histogram.
    std::memset(changed->GetRow(5), 0, std::size_t(8 * 48));
    ASSERT_TRUE(RenderBoth(p, changed, settings));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bright));

    // Against Lighting off: where the brightening factor of a pixel's level exceeds its
    // darkening factor the pixel comes out brighter (or stays at white), never darker; its
    // channels may trade a little where some of them meet white.
    CDevelopProcessor off;
    // A second processor renders without lighting, so that the maps and curves of the first cannot
    // reach this picture.
    off.SetRunRequest(shot.request);
    CDevelopParams plain;
    const CDIBPtr unlit = RenderBoth(off, shot.image, plain);
    ASSERT_TRUE(unlit);
    const CDIBPtr white = p.LocalContrastFilter.GetWhiteLevelMap();
    const auto& d = p.LightCurve.DarkeningCurve();
    int lifted = 0, brighter = 0, against = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            // The maps are read with GetRow, which counts from the bottom, while Pixel64 counts
            // from the top. For 36 rows the matching row is 35 - y. The brightening curve goes
            // with the white map and the darkening curve with the black one.
            const double gb = b[std::size_t(white->GetRow(35 - y)[x])];
            const double gd = d[std::size_t(black->GetRow(35 - y)[x])];
            // Where the darkening factor wins or ties, the pixel may rightly get darker, so it is
            // left out.
            if (gb <= gd)
                continue;
            ++lifted;
            int delta = 0;
            // The three channels are summed, because a single one may drop a little while the
            // pixel as a whole gets brighter.
            for (int c = 0; c < 3; ++c)
                delta += Pixel64(lit, x, y)[c] - Pixel64(unlit, x, y)[c];
            brighter += delta > 0;
            against += delta < 0;
        }
    // More than 864 of the 1728 pixels must have been compared, or the strict check for darker
    // pixels below would say little.
    EXPECT_GT(lifted, pixels / 2);
    EXPECT_GT(brighter, lifted / 2);
    EXPECT_EQ(against, 0);
}

TEST_F(DevelopProcessorRawTest, LevelMapsOfAnotherSizeGiveNoHistogramAndALaterTry) {
    testdng::Shot written;
    const DevelopedShot shot = Develop(written);
    ASSERT_TRUE(shot.image);
    CDevelopProcessor p;
    p.SetRunRequest(shot.request);
    CDevelopParams settings = AutomaticLighting();
    // Maps larger than the picture serve the lighting step but not the gathering.
    const CDIBPtr larger = Picture24(shot.image->GetWidth() + 6, shot.image->GetHeight() + 4, 2);
    // The maps are put in directly, bypassing PrepareLocalContrast, which would have made them in
    // the size of the picture.
    ASSERT_EQ(p.LocalContrastFilter.ComputeLocalLevels(larger, 8, 2, 1, 2, 0, nullptr, nullptr, 0,
                                                       1, nullptr),
              1);
    ASSERT_TRUE(RenderBoth(p, shot.image, settings));
    // The rendering succeeded, but the flag must stay clear. Setting it would stop any later
    // attempt, since the histograms are gathered once.
    EXPECT_EQ(p.LightCurveHistogramsReady, 0);
    // This replaces the maps with ones of the picture's own size, after which the same processor
    // can gather on its next rendering.
    ASSERT_EQ(p.PrepareLocalContrast(shot.image, settings, nullptr), 1);
    ASSERT_TRUE(RenderBoth(p, shot.image, settings));
    EXPECT_EQ(p.LightCurveHistogramsReady, 1);
}

TEST_F(DevelopProcessorRawTest, EveryOrientationComesOutTheRightWayUp) {
    // The sides differ, so an orientation that fails to swap them is noticed at once.
    const int width = 40, height = 32;
    // Where the stored (sensor) pixel of each displayed one lies, by TIFF orientation.
    const auto stored = [&](int orientation, int x, int y) -> std::pair<int, int> {
        switch (orientation) {
        case 2:
            return {width - 1 - x, y};
        case 3:
            return {width - 1 - x, height - 1 - y};
        case 4:
            return {x, height - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, height - 1 - x};
        case 7:
            return {width - 1 - y, height - 1 - x};
        case 8:
            return {width - 1 - y, x};
        default:
            return {x, y};
        }
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        testdng::Shot shot;
        shot.width = width;
        shot.height = height;
        shot.orientation = orientation;
        // Red changes with x alone and green with y alone, so the colour of a pixel tells where it
        // came from. Blue is constant. The largest value is 0.1 + 0.018 * 39 = 0.802, so nothing
        // clips.
        shot.scene = [](int x, int y) {
            return std::array<double, 3>{0.1 + 0.018 * x, 0.15 + 0.02 * y, 0.5};
        };
        RawImageInfo info;
        const CDIBPtr sensor = Decode(shot, info);
        ASSERT_TRUE(sensor);
        DevelopRenderRequest request;
        request.IsRaw = 1;
        request.DemosaicEnabled = 1;
        request.RawInfo = info;
        CDevelopProcessor p;
        p.SetRunRequest(request);
        const CDIBPtr developed =
            p.Demosaic(sensor, RECT{0, 0, width, height}, CDevelopParams(), 1, 1);
        ASSERT_TRUE(developed);
        // The settings are the defaults, with no rotation or crop of the user's, so any turning or
        // mirroring comes from the shot description in the request.
        const CDIBPtr upright =
            p.ApplyGeometry(developed, CDevelopParams(), 0, 1, 0, 0, 0, CCloneHealHolder(), 0);
        ASSERT_TRUE(upright);
        // Orientations 5 to 8 exchange rows and columns, so the displayed picture is 32 wide and
        // 40 high.
        const bool across = orientation >= 5;
        ASSERT_EQ(upright->GetWidth(), across ? height : width);
        ASSERT_EQ(upright->GetHeight(), across ? width : height);
        const double range = shot.white - shot.black[0];
        double worst = 0;
        // The limits come from the upright picture, as its sides may be swapped. The border of 5
        // is the same on all sides, so it covers the sensor's border in every orientation.
        for (int y = 5; y < upright->GetHeight() - 5; ++y)
            for (int x = 5; x < upright->GetWidth() - 5; ++x) {
                const auto [sx, sy] = stored(orientation, x, y);
                const auto scene = shot.scene(sx, sy);
                for (int c = 0; c < 3; ++c)
                    worst = std::max(
                        worst, std::abs(Pixel64(upright, x, y)[c] - scene[std::size_t(c)] * range));
            }
        // The limit is tight enough to catch a shift of one pixel: a step in x changes red by
        // 0.018 of the range and a step in y changes green by 0.02, both above 0.01.
        EXPECT_LT(worst, 0.01 * range);
    }
}

} // namespace
