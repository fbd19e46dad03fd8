// The develop run and its pipeline: which stages run for which settings and request, in which
// order and progress range (through the processor's stage recorder), the tail after the colour
// stages, and that the first failure or cancel ends the run.
#include "develop/DevelopProcessor.h"
#include "develop/RepairToolInstructions.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/UnsharpMask.h"
#include "tests/develop/DevelopTestImages.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// One call of the stage recorder: the stage and the part of the progress range it was given.
// Braces fill it in this order, both in the recorder and in the expected lists.
struct Step {
    DevelopStage stage;
    double from, to;
};

// A progress receiver that remembers the last fraction and can refuse one chosen call. The
// settings carry its address in progressUser, so it has to outlive the run.
struct Reports {
    double last = -1;
    int calls = 0;
    // The default of -1 matches no call, because the count starts at 0 and goes up.
    int refuseAt = -1; // the call that answers 0
    // It is static so that it fits a plain function pointer; the object comes back through user.
    static int Callback(void* user, UINT done, UINT total) {
        auto* self = static_cast<Reports*>(user);
        // A total of 0 is recorded as 0 instead of being divided by.
        self->last = total ? double(done) / total : 0;
        // The count is compared before it is raised, so refuseAt = 0 refuses the very first call.
        // The calls after the refused one are answered with 1 again, so a run that carried on
        // would show further stages.
        return self->calls++ != self->refuseAt;
    }
};

// An RGGB sensor request.
DevelopRenderRequest RawRequest() {
    DevelopRenderRequest request;
    request.IsRaw = 1;
    request.DemosaicEnabled = 1;
    // The literal is too large for a positive int, so the cast states openly that its bit pattern
    // is what matters and that the number becomes negative.
    request.RawInfo.DemosaicMethod = int(0x94949494);
    request.RawInfo.DemosaicFactors = {1.0, 1.0, 1.0, 1.0};
    return request;
}

// The processor and the recorded steps are members so that a test can look at both after the run,
// for example at LastParams. They describe the latest Develop call and nothing before it.
class DevelopPipelineTest : public ::testing::Test {
protected:
    // Runs one develop through the filter framework as the hand-off does, recording the stages.
    CDIBPtr Develop(const CDIBPtr& input, CDevelopParams& settings,
                    const DevelopRenderRequest& request = DevelopRenderRequest()) {
        // Several tests develop more than once; without this the steps of the earlier run would
        // come first in the list.
        steps.clear();
        // A new processor for each run keeps level maps, curves and cached pictures of an earlier
        // run from changing which stages are needed.
        processor = CreateDevelopProcessor();
        // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
        // function that returns a picture.
        EXPECT_TRUE(processor);
        processor->SetRunRequest(request);
        // The recorder must be in place before Run. It writes into the fixture's steps, which live
        // as long as the test does.
        processor->StageRecorder = [this](DevelopStage stage, double from, double to) {
            steps.push_back({stage, from, to});
        };
        return processor->Run(input, settings);
    }
    // ASSERT in here leaves this helper and not the calling test, so the caller goes on to its own
    // checks after a wrong number of steps. The size check also guards the indexing below.
    void ExpectSteps(const std::vector<Step>& expected, const char* what) {
        ASSERT_EQ(steps.size(), expected.size()) << what;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Comparing the names makes a failure readable, and turning one side into a
            // std::string compares the text and not two pointers.
            EXPECT_EQ(DevelopStageName(steps[i].stage),
                      std::string(DevelopStageName(expected[i].stage)))
                << what << ", step " << i;
            // The ranges come from divisions and sums of weights, so they are compared with a tiny
            // tolerance and not exactly.
            EXPECT_NEAR(steps[i].from, expected[i].from, 1e-12) << what << ", step " << i;
            EXPECT_NEAR(steps[i].to, expected[i].to, 1e-12) << what << ", step " << i;
        }
    }

    std::unique_ptr<CDevelopProcessor> processor;
    std::vector<Step> steps;
};

using S = DevelopStage;

TEST_F(DevelopPipelineTest, WithNothingActiveARenderedPictureComesBackAsItWas) {
    const CDIBPtr input = BusyPicture(31, 17, 24, 1);
    const std::vector<BYTE> before = PixelBytes(input);
    CDevelopParams settings;
    const CDIBPtr out = Develop(input, settings);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBitCount(), 24);
    EXPECT_EQ(PixelBytes(out), before);
    // The final step is recorded even when nothing is active. It has no weight, so its range is
    // the empty one at the end, from 1 to 1.
    ExpectSteps({{S::FinalLooks, 1, 1}}, "nothing active");
    EXPECT_TRUE(processor->LastParams->Equals(settings)) << "the run's settings are kept";
}

TEST_F(DevelopPipelineTest, TheTailConvertsRemovesRedEyeAndSharpensToTheEndOfTheRange) {
    CDIBPtr input = BusyPicture(32, 24, 64, 2);
    // Alpha rises from 0 to 31 * 1000 = 31000 across a row, so the 64-bit input carries real,
    // varying alpha into the conversion.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            reinterpret_cast<WORD*>(input->GetRow(y))[4 * x + 3] = WORD(x * 1000);
    CDevelopParams settings;
    settings.RedEye->Active = 1;
    settings.Sharpening->Active = 1;
    settings.Sharpening->Amount = 120;
    Reports reports;
    settings.progress = &Reports::Callback;
    settings.progressUser = &reports;
    // A caller may give the develop just a part of its own progress bar. With 0.2 to 0.6 the width
    // is 0.4, so two equal weights take 0.2 each.
    settings.progressFrom = 0.2;
    settings.progressTo = 0.6;
    DevelopRenderRequest request;
    request.ConvertTo8Bit = 1;
    const CDIBPtr out = Develop(input, settings, request);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBitCount(), 24) << "brought to 8 bits before red eye and detail";
    // E = 1 for the active red-eye group, T = 1 for sharpening: halves of [0.2, 0.6].
    ExpectSteps({{S::EightBitOutput, 0.2, 0.6},
                 {S::RedEye, 0.2, 0.4},
                 {S::Detail, 0.4, 0.6},
                 {S::FinalLooks, 0.6, 0.6}},
                "tail");
    EXPECT_GT(reports.last, 0.4) << "the sharpening reports inside the last share";
    EXPECT_LE(reports.last, 0.6);
    EXPECT_EQ(settings.progressFrom, 0.2) << "the caller's settings are not changed";
    EXPECT_EQ(settings.progressTo, 0.6);
}

TEST_F(DevelopPipelineTest, AnAlphaResultIsOpaqueAndA24BitOneIsAsTheStagesLeftIt) {
    CDIBPtr input = BusyPicture(20, 14, 64, 4);
    // Alpha runs up to 19 * 3000 = 57000, so no input pixel is opaque to begin with. A tail that
    // left alpha alone would fail the check below.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x)
            reinterpret_cast<WORD*>(input->GetRow(y))[4 * x + 3] = WORD(x * 3000);
    CDevelopParams settings;
    settings.Sharpening->Active = 1;
    settings.Sharpening->Amount = 90;
    const CDIBPtr out = Develop(input, settings);
    ASSERT_TRUE(out);
    // The format is asserted first because the loop reads four WORDs for each pixel, which would
    // be wrong for any narrower format.
    ASSERT_EQ(out->GetPixelFormat(), PF_RGBA64);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(reinterpret_cast<const WORD*>(out->GetRow(y))[4 * x + 3], 0xFFFF);

    const CDIBPtr flat = BusyPicture(20, 14, 24, 4);
    const CDIBPtr sharpened = Develop(flat, settings);
    ASSERT_TRUE(sharpened);
    // The reference is the sharpening filter run directly. Amount comes from the settings; the
    // radius and the other fields must equal what the pipeline passes for these settings, so a
    // change there has to be made here too.
    CUnsharpMask direct;
    CUnsharpMaskParams p;
    p.amount = 90;
    p.radius = 2;
    p.reservedC = 1;
    // Both sizes and the rectangle cover the whole 20 x 14 picture, as for a develop that is
    // neither cropped nor scaled.
    p.maskReferenceSize = p.maskTargetSize = SIZE{20, 14};
    p.maskRect = RECT{0, 0, 20, 14};
    p.developSettings = &settings;
    EXPECT_EQ(PixelBytes(sharpened), PixelBytes(direct.Run(flat, p)));
}

TEST_F(DevelopPipelineTest, TheFirstCancelEndsTheRun) {
    CDevelopParams settings;
    settings.RedEye->Active = 1;
    // One eye in the middle gives the red-eye step something to work on, so that it reports
    // progress and can be refused.
    settings.RedEye->EyePositions = {DoublePoint{0.5, 0.5}};
    settings.RedEye->EyeSizes = {0.2};
    settings.RedEye->EyeDarkeningAmounts = {50};
    settings.Sharpening->Active = 1;
    settings.Sharpening->Amount = 100;
    Reports reports;
    reports.refuseAt = 0;
    settings.progress = &Reports::Callback;
    settings.progressUser = &reports;
    EXPECT_FALSE(Develop(BusyPicture(40, 40, 24, 5), settings));
    // Red eye and sharpening weigh 1 each, so red eye had the first half. Neither the detail step
    // nor the final one may follow a cancel.
    ExpectSteps({{S::RedEye, 0, 0.5}}, "cancelled in red eye");

    CDevelopParams raw;
    raw.progress = &Reports::Callback;
    raw.progressUser = &reports;
    // The counter must go back to 0. It is already past refuseAt, so without the reset no call of
    // the second run would be refused.
    reports.calls = 0;
    EXPECT_FALSE(Develop(BusyPicture(40, 40, 64, 6), raw, RawRequest()));
    // Calling back on an empty vector is undefined, so this check has to come first.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().stage, S::Demosaic) << "nothing runs after a cancelled demosaic";
}

TEST_F(DevelopPipelineTest, LightingPreparesTheLevelMapsBeforeTheToneStage) {
    CDevelopParams settings;
    settings.Lighting->Active = 1;
    // Mode 2 is the lighting mode that works from level maps, which is why a preparing stage comes
    // before the tone stage.
    settings.Lighting->Mode = 2;
    Develop(BusyPicture(24, 16, 24, 7), settings);
    // L = 1 and 2U = 1: the lighting switch has no stage and so no weight of its own.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].stage, S::LocalContrast);
    EXPECT_NEAR(steps[0].from, 0.0, 1e-12);
    EXPECT_NEAR(steps[0].to, 0.5, 1e-12);
    EXPECT_EQ(steps[1].stage, S::ToneAndColor);
    EXPECT_NEAR(steps[1].from, 0.5, 1e-12);
    EXPECT_NEAR(steps[1].to, 1.0, 1e-12);
}

TEST_F(DevelopPipelineTest, RenderedStagesTakeTheirWeights) {
    CDevelopParams exposure;
    exposure.Exposure->Active = 1;
    exposure.Exposure->Exposure = 0.5;
    const CDIBPtr input = BusyPicture(24, 16, 24, 8);
    const CDIBPtr brighter = Develop(input, exposure);
    ASSERT_TRUE(brighter);
    // This shows that the tone stage really changed the pixels and was not just recorded.
    EXPECT_NE(PixelBytes(brighter), PixelBytes(input));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].stage, S::ToneAndColor);
    EXPECT_NEAR(steps[0].from, 0.0, 1e-12);
    EXPECT_NEAR(steps[0].to, 1.0, 1e-12) << "Y = 2U = 1: the whole range";

    CDevelopParams crop;
    crop.Crop->Active = 1;
    crop.Crop->Left = 0.25;
    Develop(BusyPicture(24, 16, 24, 8), crop);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].stage, S::MaskGeometry);
    EXPECT_EQ(steps[1].stage, S::Geometry);
    EXPECT_NEAR(steps[1].to, 1.0, 1e-12) << "a crop alone: no tone stage shares the range";
    // The recorded list is searched to its end, so a tone stage after the geometry would also be
    // noticed.
    for (const Step& step : steps)
        EXPECT_NE(step.stage, S::ToneAndColor);
}

TEST_F(DevelopPipelineTest, RawStagesRunInOrderAndOnlyTheStagesThatRunTakeAShare) {
    CDevelopParams settings;
    DevelopRenderRequest request = RawRequest();
    // A single radial value that is not zero is enough to call for the lens stage.
    request.RawInfo.RenderParams.LensWarp.fRadParams[0].values[1] = 0.02;
    Develop(BusyPicture(40, 40, 64, 9), settings, request);
    // V = 3, W = 5, 2U = 1: Y = 9.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0].stage, S::Demosaic);
    EXPECT_NEAR(steps[0].to, 3.0 / 9, 1e-12);
    EXPECT_EQ(steps[1].stage, S::LensCorrection);
    EXPECT_NEAR(steps[1].from, 3.0 / 9, 1e-12);
    EXPECT_NEAR(steps[1].to, 8.0 / 9, 1e-12);
    EXPECT_EQ(steps[2].stage, S::ColorCameraHalf);
    EXPECT_NEAR(steps[2].from, 8.0 / 9, 1e-12);
    // The tone share is 1/9 and is split into two halves, so the camera half ends at 8/9 + 0.5/9 =
    // 8.5/9.
    EXPECT_NEAR(steps[2].to, 8.5 / 9, 1e-12);

    // Already corrected: the lens step is skipped and its weight with it (Y = 4).
    Develop(BusyPicture(40, 40, 64, 9, CDevelopProcessor::kLensWarpCorrected), settings, request);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].stage, S::Demosaic);
    EXPECT_NEAR(steps[0].to, 0.75, 1e-12);
    EXPECT_EQ(steps[1].stage, S::ColorCameraHalf);
    EXPECT_NEAR(steps[1].from, 0.75, 1e-12);
    // With the lens weight gone the total is 3 + 1 = 4: the demosaic ends at 3/4, and half of the
    // last quarter brings this step to 0.875.
    EXPECT_NEAR(steps[1].to, 0.875, 1e-12);
}

// One clone stroke across the middle of a 40 x 30 picture from a place to its left.
CString CloneStroke() {
    CRepairToolInstructions stroke;
    stroke.Points = {POINTF{0.5f, 0.5f}, POINTF{0.55f, 0.5f}};
    // 70 is 40 + 30, the sum of the picture's sides, so the stroke is meant to be 6 pixels in size
    // there. A test picture with other sides needs another divisor.
    stroke.Size = 6.0f / 70;
    stroke.ToolMode = 9;
    // The positions are fractions of the picture: the source at 0.25 * 40 = 10 and the target at
    // 20 lie 10 pixels apart, farther than the stroke is wide, so the copied pixels differ from
    // those they cover.
    stroke.SourcePoint = POINTF{0.25f, 0.5f};
    stroke.TargetPoint = POINTF{0.5f, 0.5f};
    return stroke.ToText();
}

TEST_F(DevelopPipelineTest, CloneHealRunsOnceWhereverTheStrokesAreApplied) {
    CDevelopParams strokes;
    strokes.CloneHeal->Active = 1;
    strokes.CloneHeal->Strokes = {CloneStroke()};
    const CDIBPtr input = BusyPicture(40, 30, 24, 10);
    const CDIBPtr retouched = Develop(input, strokes);
    ASSERT_TRUE(retouched);
    ExpectSteps({{S::CloneHeal, 0, 1}, {S::FinalLooks, 1, 1}}, "strokes alone");
    EXPECT_NE(retouched->GetProcessingFlags() & CDevelopProcessor::kCloneHealApplied, 0u);
    EXPECT_NE(PixelBytes(retouched), PixelBytes(input));

    // With a geometry stage the strokes are its work: R = 1 of Y = R + X = 4, then X counted.
    CDevelopParams cropped = strokes;
    // The crop brings in the geometry stage, which then applies the strokes itself. No separate
    // CloneHeal step may be recorded, or the strokes would go on twice.
    cropped.Crop->Active = 1;
    cropped.Crop->Right = 0.9;
    const CDIBPtr out = Develop(input, cropped);
    ASSERT_TRUE(out);
    ExpectSteps({{S::MaskGeometry, 0, 1}, {S::Geometry, 0, 0.25}, {S::FinalLooks, 1, 1}},
                "strokes with a crop");
    EXPECT_NE(out->GetProcessingFlags() & CDevelopProcessor::kCloneHealApplied, 0u);
    // 0.9 of 40 columns is 36.
    EXPECT_EQ(out->GetWidth(), 36);

    // A picture that carries the strokes already skips the step and its weight.
    const CDIBPtr done = BusyPicture(40, 30, 24, 10, CDevelopProcessor::kCloneHealApplied);
    const CDIBPtr again = Develop(done, strokes);
    ASSERT_TRUE(again);
    ExpectSteps({{S::FinalLooks, 1, 1}}, "strokes already applied");
    // The strokes are still active in the settings, so equal bytes prove that the flag on the
    // picture kept them from being applied again.
    EXPECT_EQ(PixelBytes(again), PixelBytes(done));
}

TEST_F(DevelopPipelineTest, AnEmptyInputRunsNoStage) {
    // This local processor hides the fixture's one. The test calls Apply directly, without the Run
    // of the filter framework, so the empty input reaches the develop's own check.
    auto processor = CreateDevelopProcessor();
    int calls = 0;
    processor->StageRecorder = [&](DevelopStage, double, double) { ++calls; };
    CDevelopParams settings;
    EXPECT_FALSE(processor->Apply(CDIBPtr(), settings));
    EXPECT_EQ(calls, 0);
}

} // namespace
