// The develop processor's final looks, each against its filter run directly with the settings'
// values: which looks run, their order, the blends and the opaque alpha of a 64-bit picture.
#include "PhotoFilterTestSupport.h"
#include "develop/AddColor.h"
#include "develop/Dehaze.h"
#include "develop/DevelopProcessor.h"
#include "develop/GradientMap.h"
#include "develop/PhotoEffect.h"
#include "develop/SkinTune.h"
#include "effects/FilterGpuRunner.h"
#include "effects/PixelShaders.h"
#include "imaging/Composite.h"
#include "platform/mfc/Resources.h"
#include "platform/win/NativePath.h"
#include "tests/develop/DevelopTestImages.h"

#include <filesystem>

namespace {

// Loads the effect resources once for the whole test program. The static keeps the outcome, so
// later tests do not add the file again but still fail here if the first attempt did.
void UseLooksResources() {
    static const bool added = [] {
        const std::filesystem::path file =
            std::filesystem::path(RF_PROGRAM_DIR) / "resources" / "effects.rfres";
        std::string error;
        const bool ok = rf::mfc::ProgramResources().AddFile(WidePath(file), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    ASSERT_TRUE(added);
}

// Gradients make neighbouring pixels differ: red runs from 0.1 to 0.9 across 24 columns, green
// from 0.2 to 0.8 down 18 rows, and blue repeats in five steps from 0.5 to 0.8. A flat picture
// could hide a look that changes nothing.
Rgba LooksScene(int x, int y) {
    return {0.1 + 0.8 * x / 23.0, 0.2 + 0.6 * y / 17.0, 0.5 + 0.3 * ((x + y) % 5) / 4.0, 1.0};
}

// Gives each test a processor, a 24 x 18 picture and a GPU runner. Looks goes through the
// processor, Direct runs one filter by itself and Blend composites the two, so a test can rebuild
// the expected picture step by step.
class DevelopLooksTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
        // The runner is registered globally by address, so it must be in place before a filter
        // runs and withdrawn before this fixture is destroyed.
        SetFilterGpuRunner(&runner);
        UseLooksResources();
        processor = CreateDevelopProcessor();
        ASSERT_TRUE(processor);
        picture = MakeImage(24, 18, PF_BGRA32, LooksScene);
    }
    void TearDown() override {
        // The processor goes first, while the runner is still registered; the global pointer is
        // then cleared because the runner dies with the fixture.
        processor.reset();
        SetFilterGpuRunner(nullptr);
        EffectsTest::TearDown();
    }
    // The size passed is that of the picture itself, so looks that depend on the full image size
    // work at a scale of one.
    CDIBPtr Looks(const CDevelopParams& settings) {
        return processor->ApplyFinalPhotoFilters(picture, settings, SIZE{24, 18});
    }
    // A fresh filter for each call keeps state from one run out of the next. The record type is
    // deduced, so only the filter has to be named.
    template <class Filter, class Record>
    CDIBPtr Direct(const CDIBPtr& in, Record record) {
        Filter filter;
        return filter.Run(in, record);
    }
    // Lays the look over the base without masks, using the compositor's own mode number and not
    // the one stored in the style settings. A return value other than 1 is reported but the handle
    // still goes back to the caller.
    static CDIBPtr Blend(const CDIBPtr& base, const CDIBPtr& look, int mode, int opacity) {
        CompositeParams blend;
        blend.blendMode = mode;
        blend.opacity = opacity;
        CDIBPtr out;
        EXPECT_EQ(CompositeDIBCopy(out, base, CDIBPtr(), look, CDIBPtr(), blend, nullptr, nullptr),
                  1);
        return out;
    }

    CFilterGpuRunner runner;
    std::unique_ptr<CDevelopProcessor> processor;
    CDIBPtr picture;
};

// Each setting is a near miss: an amount whose group is off, an active skin tune with only a
// radius, and a photo effect in an inactive style. The same handle must return, so not even a copy
// is made.
TEST_F(DevelopLooksTest, WithEveryLookOffThePictureItselfComesBack) {
    CDevelopParams settings;
    settings.Exposure->Dehaze = 40; // Exposure is not Active
    settings.SkinTune->Active = 1;
    settings.SkinTune->Radius = 80;        // neither smoothing nor glow
    settings.Style->EnablePhotoEffect = 1; // Style is not Active
    const CDIBPtr out = Looks(settings);
    EXPECT_TRUE(out.IsSame(picture));
}

// Every pixel whose x + y is a multiple of 3 starts with alpha 0.25. The stage must raise it to 1
// within the picture it was given, even with all looks off, so a caller's 64-bit picture is
// modified.
TEST_F(DevelopLooksTest, APartlyTransparent64BitPictureIsMadeOpaqueInPlace) {
    const CDIBPtr deep = MakeImage(9, 7, PF_RGBA64, [](int x, int y) {
        return Rgba{0.3, 0.4, 0.5, (x + y) % 3 == 0 ? 0.25 : 1.0};
    });
    const CDIBPtr out = processor->ApplyFinalPhotoFilters(deep, CDevelopParams(), SIZE{9, 7});
    ASSERT_TRUE(out.IsSame(deep));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(PixelAt(out, x, y).a, 1.0) << x << "," << y;
}

// Runs each look alone and expects the exact bytes of its filter. Blend mode and opacity stay at
// their defaults, which must therefore leave the look unmixed.
TEST_F(DevelopLooksTest, EachLookIsItsFilterRunWithTheSettingsValues) {
    CDevelopParams skin;
    skin.SkinTune->Active = 1;
    skin.SkinTune->Smoothing = 60;
    skin.SkinTune->Glow = 30;
    skin.SkinTune->Radius = 40;
    CSkinTuneParams skinRecord;
    // Amounts are stored as percentages and reach the filter as fractions, so 60 becomes about
    // 0.6. The product with 0.01f is written out because a byte-exact comparison leaves little
    // room for different rounding.
    skinRecord.smoothing = 60 * 0.01f;
    skinRecord.glow = 30 * 0.01f;
    skinRecord.radius = 40 * 0.01f;
    // Must equal the size that Looks passes to the processor, or the two runs would receive
    // different parameters.
    skinRecord.fullImageSize = SIZE{24, 18};

    CDevelopParams haze;
    haze.Exposure->Active = 1;
    haze.Exposure->Dehaze = 55;
    CDehazeParams hazeRecord;
    hazeRecord.amount = 55 * 0.01f;

    CDevelopParams effect;
    effect.Style->Active = 1;
    effect.Style->EnablePhotoEffect = 1;
    effect.Style->PhotoEffect = 3;
    CPhotoEffectParams effectRecord;
    effectRecord.effect = 3;

    CDevelopParams colour;
    colour.Style->Active = 1;
    colour.Style->EnableAddColor = 1;
    colour.Style->AddColorColor = 0x2080C0;
    CAddSolidColorParams colourRecord;
    colourRecord.color = 0x2080C0;

    CDevelopParams gradient;
    gradient.Style->Active = 1;
    gradient.Style->EnableGradientMap = 1;
    gradient.Style->GradientMapColorDark = 0x102030;
    gradient.Style->GradientMapColorLight = 0xE0F0C0;
    CGradientMapParams gradientRecord;
    gradientRecord.darkColor = 0x102030;
    gradientRecord.lightColor = 0xE0F0C0;

    const struct {
        const char* look;
        const CDevelopParams& settings;
        CDIBPtr expected;
    } cases[] = {
        {"skin tune", skin, Direct<CSkinTune>(picture, skinRecord)},
        {"dehaze", haze, Direct<CDehaze>(picture, hazeRecord)},
        {"photo effect", effect, Direct<CPhotoEffect>(picture, effectRecord)},
        {"add colour", colour, Direct<CAddColor>(picture, colourRecord)},
        {"gradient map", gradient, Direct<CGradientMap>(picture, gradientRecord)},
    };
    const std::vector<BYTE> before = PixelBytes(picture);
    for (const auto& c : cases) {
        ASSERT_TRUE(c.expected) << c.look;
        const CDIBPtr out = Looks(c.settings);
        ASSERT_TRUE(out) << c.look;
        EXPECT_FALSE(out.IsSame(picture)) << c.look;
        EXPECT_EQ(PixelBytes(out), PixelBytes(c.expected)) << c.look;
        // Without this check a look that silently does nothing, in both runs, would pass.
        EXPECT_NE(PixelBytes(out), before) << c.look << " changed nothing";
        EXPECT_EQ(PixelBytes(picture), before) << c.look << " wrote into the picture";
    }
}

// The style settings number their blend modes differently from the compositor: 3 stands for 26 and
// 4 for 25, while 0 and 2 keep their values.
TEST_F(DevelopLooksTest, StyleLooksBlendWithTheirMappedModeAndOpacity) {
    CPhotoEffectParams record;
    record.effect = 5;
    const CDIBPtr look = Direct<CPhotoEffect>(picture, record);
    ASSERT_TRUE(look);
    const struct {
        // Mode 0 is paired with opacity 50, so the expected result is a partial mix. The last
        // check in the loop demands that every row differs from the bare look.
        int styleMode, opacity, compositeMode;
    } cases[] = {{0, 50, 0}, {3, 100, 26}, {4, 70, 25}, {2, 100, 2}};
    for (const auto& c : cases) {
        CDevelopParams settings;
        settings.Style->Active = 1;
        settings.Style->EnablePhotoEffect = 1;
        settings.Style->PhotoEffect = 5;
        settings.Style->PhotoEffectBlendMode = c.styleMode;
        settings.Style->PhotoEffectOpacity = c.opacity;
        const CDIBPtr out = Looks(settings);
        ASSERT_TRUE(out) << c.styleMode;
        const CDIBPtr expected = Blend(picture, look, c.compositeMode, c.opacity);
        EXPECT_EQ(PixelBytes(out), PixelBytes(expected)) << "mode " << c.styleMode;
        EXPECT_NE(PixelBytes(out), PixelBytes(look))
            << "mode " << c.styleMode << " was not blended";
    }
}

// Each look must take the blended result of the one before as its input and also as the base of
// its own blend. Here dehaze comes first, then the photo effect at 60 percent, then the added
// colour at 40 percent.
TEST_F(DevelopLooksTest, LooksChainEachOnTheBlendedResultBeforeIt) {
    CDevelopParams settings;
    settings.Exposure->Active = 1;
    settings.Exposure->Dehaze = 30;
    settings.Style->Active = 1;
    settings.Style->EnablePhotoEffect = 1;
    settings.Style->PhotoEffect = 2;
    settings.Style->PhotoEffectOpacity = 60;
    settings.Style->EnableAddColor = 1;
    settings.Style->AddColorColor = 0x40A020;
    settings.Style->AddColorOpacity = 40;
    settings.Style->AddColorBlendMode = 3;

    CDehazeParams haze;
    haze.amount = 30 * 0.01f;
    const CDIBPtr dehazed = Direct<CDehaze>(picture, haze);
    CPhotoEffectParams effect;
    effect.effect = 2;
    // The dehazed picture appears twice, as input of the effect and as the layer beneath it; using
    // the original picture in either place gives other pixels. The unset blend mode corresponds to
    // compositor mode 0.
    const CDIBPtr effected = Blend(dehazed, Direct<CPhotoEffect>(dehazed, effect), 0, 60);
    CAddSolidColorParams colour;
    colour.color = 0x40A020;
    // Style mode 3 from the settings appears here as compositor mode 26.
    const CDIBPtr expected = Blend(effected, Direct<CAddColor>(effected, colour), 26, 40);

    const CDIBPtr out = Looks(settings);
    ASSERT_TRUE(out);
    EXPECT_EQ(PixelBytes(out), PixelBytes(expected));
}

// Add colour is switched on as well and could run by itself, yet the result must be empty: a
// failed look is neither skipped nor replaced by the picture before it.
TEST_F(DevelopLooksTest, ALookThatFailsEndsTheStageEmpty) {
    CDevelopParams settings;
    settings.Style->Active = 1;
    settings.Style->EnablePhotoEffect = 1;
    settings.Style->PhotoEffect = 9999; // no such look
    settings.Style->EnableAddColor = 1;
    EXPECT_FALSE(Looks(settings));
}

} // namespace
