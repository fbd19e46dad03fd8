// The develop processor's detail stage and defringe mask, each against the filters run directly
// with the values the settings and the render scale give.
#include "develop/DevelopProcessor.h"
#include "develop/PyramidNLMDenoise.h"
#include "develop/VariableBlur.h"
#include "imaging/Convolution.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/GaussianBlur.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/UnsharpMask.h"
#include "tests/develop/DevelopTestImages.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Runs the develop processor on small generated pictures and compares its output byte for byte
// with the sharpening, noise removal, blur and edge filters called directly. The fixture builds a
// new processor and picture before each test. Its helper stores the render scale in the
// processor's request and then runs the detail stage, so a test only fills in settings and works
// out what the filter should have received. The last test bypasses that helper: it calls the mask
// builder directly and follows one cache slot through filling, reuse and replacement.
RECT Bounds(const CDIBPtr& dib) {
    return RECT{0, 0, dib->GetWidth(), dib->GetHeight()};
}

class DevelopDetailTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use the processor
    // without checking it again.
    void SetUp() override {
        processor = CreateDevelopProcessor();
        ASSERT_TRUE(processor);
        picture = BusyPicture(40, 30, 24, 3);
    }
    // The scale stays in the processor's request after the call, which is why it is written anew
    // each time. The region is always the whole of the current picture, so a test that replaces
    // the picture needs no other change.
    CDIBPtr Detail(CDevelopParams& settings, double scale, int scaleAware = 1) {
        processor->RenderRequest.Scale = scale;
        return processor->ApplyDetail(picture, Bounds(picture), settings, scaleAware, 0);
    }

    std::unique_ptr<CDevelopProcessor> processor;
    CDIBPtr picture;
};

TEST_F(DevelopDetailTest, SharpeningRadiusAndAmountFollowTheRenderScale) {
    const struct {
        int radius, amount;
        double scale;
        int scaleAware;
        float radiusUsed;
        int amountUsed;
    } cases[] = {
        {2, 100, 0.25, 1, 1.0f, 50},  // r f = 0.5: the radius held at 1, half the amount
        {2, 100, 0.25, 0, 2.0f, 100}, // not scale-aware: f = 1
        {4, 100, 0.5, 1, 2.0f, 100},  // r f = 2: the amount stays
        {1, 120, 0.5, 1, 1.0f, 60},   {3, 80, 1.0, 1, 3.0f, 80},
    };
    // Taken before the first case because the cases share one picture. If a run wrote into it, the
    // later cases would start from altered pixels.
    const std::vector<BYTE> before = PixelBytes(picture);
    for (const auto& c : cases) {
        CDevelopParams settings;
        settings.Sharpening->Active = 1;
        settings.Sharpening->Radius = c.radius;
        settings.Sharpening->Amount = c.amount;
        settings.Sharpening->Threshold = 2;
        settings.Sharpening->Detail = 30;
        settings.Sharpening->MaskAmount = 0;
        const CDIBPtr out = Detail(settings, c.scale, c.scaleAware);
        ASSERT_TRUE(out);

        // With scale awareness off the render scale must have no effect, so f is 1. The filter
        // gets the reciprocal below: a render at 0.25 passes a scale of 4, and the second case
        // passes 1.
        const double f = c.scaleAware ? c.scale : 1.0;
        CUnsharpMask direct;
        CUnsharpMaskParams p;
        p.amount = c.amountUsed;
        p.radius = c.radiusUsed;
        p.threshold = 2;
        p.detail = 30;
        p.reservedC = 1;
        p.maskReferenceSize = p.maskTargetSize = SIZE{40, 30};
        p.scale = float(1.0 / f);
        p.maskRect = Bounds(picture);
        p.developSettings = &settings;
        const CDIBPtr expected = direct.Run(picture, p);
        ASSERT_TRUE(expected);
        EXPECT_EQ(PixelBytes(out), PixelBytes(expected))
            << "radius " << c.radius << " scale " << c.scale;
        // Equality with the direct run would also hold if both did nothing, so the output must
        // differ from the input as well.
        EXPECT_NE(PixelBytes(out), before);
        EXPECT_EQ(PixelBytes(picture), before) << "the caller's picture was written into";
    }
}

TEST_F(DevelopDetailTest, NoiseRemovalRunsWithTheSettingsAtTheRenderScale) {
    // Replaces the fixture's 24-bit picture with a 64-bit one. The helper reads the member, so the
    // stage and the direct run both get the new picture.
    picture = BusyPicture(40, 30, 64, 8);
    CDevelopParams settings;
    settings.NoiseReduction->Active = 1;
    settings.NoiseReduction->Luma = 40;
    settings.NoiseReduction->LumaStrength = 1.5;
    settings.NoiseReduction->Color = 25;
    settings.NoiseReduction->PreserveDetail = 20;
    settings.NoiseReduction->PreserveDetailThreshold = 0.6;
    const CDIBPtr out = Detail(settings, 0.5);
    ASSERT_TRUE(out);

    CPyramidNLMDenoise direct;
    CPyramidNLMDenoiseParams p;
    p.reductionFactor = 0.5f;
    p.lumaAmount = 40;
    p.lumaStrength = 1.5f;
    p.colorAmount = 25;
    // The settings above leave the colour strength alone, so 1.0 is what its default has to amount
    // to.
    p.colorStrength = 1.0f;
    p.preserveDetail = 20;
    p.preserveDetailThreshold = 0.6f;
    const CDIBPtr expected = direct.Run(picture, p);
    ASSERT_TRUE(expected);
    EXPECT_EQ(PixelBytes(out), PixelBytes(expected));
    EXPECT_NE(PixelBytes(out), PixelBytes(picture));
}

// The check is for the same object, not for equal pixels: a copy made without need would fail it.
TEST_F(DevelopDetailTest, WithNothingWantedThePictureItselfComesBack) {
    CDevelopParams nothing;
    CDevelopParams strengthOnly; // the strength alone asks for no noise removal
    strengthOnly.NoiseReduction->Active = 1;
    strengthOnly.NoiseReduction->LumaStrength = 3;
    CDevelopParams inactive; // amounts without their group's switch
    inactive.Sharpening->Amount = 150;
    inactive.NoiseReduction->Luma = 30;
    for (CDevelopParams* settings : {&nothing, &strengthOnly, &inactive})
        EXPECT_TRUE(Detail(*settings, 1.0).IsSame(picture));
}

// The brush mask covers the left half only, and the Sharpening group is never switched on. The
// expected picture comes from the variable blur alone, so the negative amount has to reach that
// filter through the brush entry.
TEST_F(DevelopDetailTest, NegativeSharpnessInADetailBrushSoftensWithoutTheSharpeningGroup) {
    CDIBPtr mask = GetDIBFactory()->GetDIB(40, 30, 8, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            mask->GetRow(y)[x] = BYTE(x < 20 ? 255 : 0);
    CDevelopParams settings;
    settings.DetailBrushes.Active = 1;
    LocalAdjustmentEntry& entry = settings.DetailBrushes.Entries[0];
    entry.Active = 1;
    entry.Enabled = 1;
    entry.Mask = mask;
    entry.Sharpness = -70;
    const CDIBPtr out = Detail(settings, 1.0);
    ASSERT_TRUE(out);

    CVariableBlur direct;
    CVariableBlurParams p;
    p.developSettings = &settings;
    p.useDevelopMasks = 1; // no sharpening follows
    p.scale = 1.0f;
    p.regionRect = Bounds(picture);
    p.imageSize = SIZE{40, 30};
    const CDIBPtr expected = direct.Run(picture, p);
    ASSERT_TRUE(expected);
    EXPECT_EQ(PixelBytes(out), PixelBytes(expected));
    EXPECT_NE(PixelBytes(out), PixelBytes(picture));
}

TEST_F(DevelopDetailTest, TheDefringeMaskIsTheBlurredGreyEdgeMapKeptInSlotFive) {
    const struct {
        int radius;
        float scale, blur;
    } cases[] = {{0, 0.5f, 1.0f}, {3, 0.5f, 2.0f}, {4, 1.0f, 4.5f}};
    for (const auto& c : cases) {
        // A mask left in the slot would be returned for a picture of equal size, so the slot is
        // emptied before the mask is built. It must still be empty afterwards, as the last
        // argument is 0.
        processor->CacheSlots[CDevelopProcessor::kDefringeMaskSlot].Reset();
        CDevelopParams settings;
        settings.ChromaticAberration->nDefringeRadius = c.radius;
        const CDIBPtr mask = processor->MakeDefringeMask(picture, settings, c.scale, 0);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->GetPixelFormat(), PF_GRAY8);

        CEdgeDetect edges;
        CEdgeDetectParams edgeParams;
        CGaussianBlur blur;
        CGaussianBlurParams blurParams;
        blurParams.radius = c.blur;
        blurParams.integerKernel = 0;
        const CDIBPtr expected =
            blur.Run(ConvertDIB(edges.Run(picture, edgeParams), PF_GRAY8), blurParams);
        ASSERT_TRUE(expected);
        EXPECT_EQ(PixelBytes(mask), PixelBytes(expected)) << "radius " << c.radius;
        EXPECT_FALSE(processor->CacheSlots[CDevelopProcessor::kDefringeMaskSlot])
            << "kept without being asked";
    }

    CDevelopParams settings;
    // The last argument of 1 asks for the mask to be stored, and the slot then holds the very
    // object that was returned.
    const CDIBPtr kept = processor->MakeDefringeMask(picture, settings, 1.0f, 1);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(processor->CacheSlots[CDevelopProcessor::kDefringeMaskSlot].IsSame(kept));
    // Neither the new radius nor the different picture content leads to a rebuild, since both
    // pictures are 40 x 30. Code that needs a mask for new settings has to empty the slot first.
    settings.ChromaticAberration->nDefringeRadius = 9;
    EXPECT_TRUE(
        processor->MakeDefringeMask(BusyPicture(40, 30, 24, 77), settings, 1.0f, 1).IsSame(kept))
        << "a picture of the same size reuses the kept mask";
    // The width of 20 no longer matches the kept mask, so a new one is built and takes over the
    // slot.
    const CDIBPtr other =
        processor->MakeDefringeMask(BusyPicture(20, 30, 24, 77), settings, 1.0f, 1);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other.IsSame(kept));
    EXPECT_EQ(other->GetWidth(), 20);
    EXPECT_TRUE(processor->CacheSlots[CDevelopProcessor::kDefringeMaskSlot].IsSame(other));
}

} // namespace
