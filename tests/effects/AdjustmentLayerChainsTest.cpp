// The chains the records build: the values read back from the created effects, the blur and
// colour-LUT special cases, and every kind drawn through the layer graph.
#include "EffectsTestSupport.h"
#include "controls/UITheme.h"
#include "effects/AdjustmentEffects.h"
#include "effects/AdjustmentLayerEffect.h"
#include "effects/AdjustmentLayerSettings.h"
#include "effects/D2DEffect3DLUT.h"
#include "effects/D2DEffectLCE.h"
#include "effects/D2DEffectUnsharpMask.h"
#include "effects/LayerEffectGraph.h"
#include "effects/PhotoEffectResourceSource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace {

using Value = std::variant<float, std::int32_t, UINT32, D2D1_VECTOR_2F>;

// The variant's alternative picks the type in which the property is read back, so a literal's type
// matters as much as its number: 1.f reads a float, std::int32_t(1) an integer, and UINT32(...)
// the enumerations.
struct Expect {
    UINT32 index;
    Value value;
};

// One case of the table. The list of values may be partial: "RemoveColor 95" names property 3
// alone. The name is more than a label, since the layer graph test compares it with "LCE", "RGB
// default", "Exposure default" and "ColorLUT" to choose a picture size or to skip a check;
// renaming one of those rows changes what that test does.
struct ChainRow {
    std::string name;
    std::function<std::shared_ptr<CAdjustmentLayerSettings>()> make;
    std::vector<Expect> values;
};

// S has to be named by the caller. The edit may be a generic lambda, because its conversion to
// std::function<void(S&)> fixes the type of its parameter. Nothing is built here: the returned
// function makes a fresh record at each call, so tests that walk the same rows never share one.
template <class S>
std::function<std::shared_ptr<CAdjustmentLayerSettings>()> Make(std::function<void(S&)> edit = {}) {
    // The edit is captured by copy, since the returned function outlives this call's parameter.
    return [edit] {
        auto s = std::make_shared<S>();
        // A default row passes no edit, and calling an empty std::function would throw.
        if (edit)
            edit(*s);
        // The conversion to the base pointer gives the lambdas for the different kinds one common
        // return type.
        return std::shared_ptr<CAdjustmentLayerSettings>(s);
    };
}

// Percent to fraction, by a float product and not a decimal literal. The values are compared
// exactly, so the expectation has to round as a product with 0.01f does; a literal could differ
// from it in the last bit.
constexpr float P(int v) {
    return float(v) * 0.01f;
}

// The rows hold the numbers expected in the effect, which are often not those of the record.
// Brightness 25 of Exposure is expected as 0.5, while Contrast -30 is plain P(-30). Mirror expects
// 0.5 for Axis 100 and integer 1 for Horizontal 7, and PortionMosaic stops at 1 for Degree 250.
// The rows assume the render parameters of FullHd() at scale 1, on which the image size of LCE
// depends.
std::vector<ChainRow> ChainRows() {
    // Needed only while the rows are built: the picture ids are copied into them as UINT32, so
    // nothing in the returned rows refers to this local.
    const CPhotoEffectResourceSource table;
    return {
        {"RGB default", Make<CAdjustmentLayerRGBSettings>(), {{0, 0.f}, {1, 0.f}, {2, 0.f}}},
        {"RGB",
         Make<CAdjustmentLayerRGBSettings>(
             [](auto& s) { s.Red = 25, s.Green = -40, s.Blue = 100; }),
         {{0, P(25)}, {1, P(-40)}, {2, P(100)}}},
        {"BlackAndWhite",
         Make<CAdjustmentLayerBlackAndWhiteSettings>([](auto& s) { s.Brightness = -20; }),
         {{0, P(30)}, {1, P(59)}, {2, P(11)}, {3, P(-20)}, {4, -1.f}}},
        {"Exposure default", Make<CAdjustmentLayerExposureSettings>(), {{0, 0.f}, {1, 0.f}}},
        {"Exposure",
         Make<CAdjustmentLayerExposureSettings>(
             [](auto& s) { s.Brightness = 25, s.Contrast = -30; }),
         {{0, 0.5f}, {1, P(-30)}}},
        {"PhotoEffect",
         Make<CAdjustmentLayerPhotoEffectSettings>(),
         {{0, UINT32(table.GetEntry(0).pictureId)}}},
        {"PhotoEffect 1",
         Make<CAdjustmentLayerPhotoEffectSettings>([](auto& s) { s.EffectIndex = 1; }),
         {{0, UINT32(table.GetEntry(1).pictureId)}}},
        {"LCE",
         Make<CAdjustmentLayerLCESettings>([](auto& s) {
             s.Brightening = 0.5f, s.Darkening = 0.125f;
             // The five values land in properties 2 to 6 in this order. They are all different, so
             // two swapped entries would show up.
             s.DizedUvualizerValues = {0.25f, -0.5f, 0.f, 0.75f, -1.f};
         }),
         {{0, 0.5f},
          {1, 0.125f},
          {2, 0.25f},
          {3, -0.5f},
          {4, 0.f},
          {5, 0.75f},
          {6, -1.f},
          {7, D2D1_VECTOR_2F{1920.f, 1080.f}}}},
        {"Sharpen default",
         Make<CAdjustmentLayerSharpenSettings>(),
         {{0, P(70)}, {1, 3.f}, {2, P(1)}, {3, 50.f}}},
        {"Vibrance",
         Make<CAdjustmentLayerVibranceSettings>(
             [](auto& s) { s.Hue = 10, s.Saturation = -20, s.Lightness = 30, s.Vibrance = -40; }),
         {{0, P(10)}, {1, P(-20)}, {2, P(30)}, {3, P(-40)}}},
        {"Vignette",
         Make<CAdjustmentLayerVignetteSettings>(),
         {{0, P(50)}, {1, VignetteDistanceRule(P(50))}, {2, VignetteShapeRule(P(50))}}},
        {"WhiteBalance",
         Make<CAdjustmentLayerWhiteBalanceSettings>(
             [](auto& s) { s.TemperatureOffset = 0.25f, s.TintOffset = -0.5f; }),
         {{0, 0.25f}, {1, -0.5f}}},
        {"Reflection",
         Make<CAdjustmentLayerReflectionSettings>([](auto& s) { s.Height = 0.75f; }),
         {{0, 0.75f}}},
        {"TVWall", Make<CAdjustmentLayerTVWallSettings>([](auto& s) { s.Number = 3; }), {{0, 3.f}}},
        {"VerticalDivide",
         Make<CAdjustmentLayerVerticalDivideSettings>([](auto& s) { s.Number = 4; }),
         {{0, 4.f}}},
        {"PartialMosaic",
         Make<CAdjustmentLayerPartialMosaicSettings>(),
         {{0, P(25)}, {1, P(25)}, {2, P(50)}}},
        {"Emboss",
         Make<CAdjustmentLayerEmbossSettings>([](auto& s) { s.Azimuth = 40; }),
         {{0, P(40)}, {1, P(15)}, {2, P(15)}}},
        {"HueShift", Make<CAdjustmentLayerHueShiftSettings>(), {{0, P(95)}}},
        {"Morphology",
         Make<CAdjustmentLayerMorphologySettings>(),
         {{0, UINT32(D2D1_MORPHOLOGY_MODE_ERODE)}, {1, std::int32_t(14)}, {2, std::int32_t(1)}}},
        {"Mirror",
         Make<CAdjustmentLayerMirrorSettings>([](auto& s) { s.Axis = 100, s.Horizontal = 7; }),
         {{0, 0.5f}, {1, std::int32_t(1)}}},
        {"Mirror vertical",
         Make<CAdjustmentLayerMirrorSettings>([](auto& s) { s.Axis = -60, s.Horizontal = 0; }),
         {{0, float(-60) * 0.005f}, {1, std::int32_t(0)}}},
        {"ColorFence", Make<CAdjustmentLayerColorFenceSettings>(), {{0, 50.f}}},
        {"Season",
         Make<CAdjustmentLayerSeasonSettings>([](auto& s) { s.Vertical = 0.5f; }),
         {{0, 0.5f}}},
        {"RemoveColor default",
         Make<CAdjustmentLayerRemoveColorSettings>(),
         {{0, 0.f}, {1, 1.f}, {2, 0.f}, {3, P(10)}, {4, P(5)}, {5, 0.f}}},
        {"RemoveColor",
         Make<CAdjustmentLayerRemoveColorSettings>([](auto& s) {
             // Numbers that tell the conversions apart. A colour of 51 becomes 51 * 0.003921569,
             // about 0.2. Tolerance 50 is expected as 0.20 but 95, in the next row, as 0.95, so it
             // is no plain percentage, whereas Softness 40 is simply 0.40. Invert 3 has to arrive
             // as 1, not 3.
             s.Red = 51, s.Green = 102, s.Blue = 204, s.Tolerance = 50, s.Softness = 40,
             s.Invert = 3;
         }),
         {{0, 51 * 0.003921569f},
          {1, 102 * 0.003921569f},
          {2, 204 * 0.003921569f},
          {3, P(20)},
          {4, P(40)},
          {5, 1.f}}},
        {"RemoveColor 95",
         Make<CAdjustmentLayerRemoveColorSettings>([](auto& s) { s.Tolerance = 95; }),
         {{3, P(95)}}},
        {"Shake",
         Make<CAdjustmentLayerShakeSettings>([](auto& s) { s.Progress = 0.25; }),
         {{0, 0.25f}, {1, 2.f}}},
        {"Pane",
         Make<CAdjustmentLayerPaneSettings>([](auto& s) { s.Progress = 0.5; }),
         {{0, 0.5f}, {1, P(50)}}},
        {"PortionMosaic",
         Make<CAdjustmentLayerPortionMosaicSettings>(),
         {{0, 0.45f}, {1, 0.45f}, {2, 0.2f}, {3, 0.2f}, {4, P(20)}, {5, 1.f}}},
        {"PortionMosaic 250",
         Make<CAdjustmentLayerPortionMosaicSettings>(
             [](auto& s) { s.Degree = 250, s.Scale = 0.5f; }),
         {{4, 1.f}, {5, 0.5f}}},
        {"Blur",
         Make<CAdjustmentLayerBlurSettings>(),
         {{D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 20.f},
          {D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD)}}},
        {"Blurr",
         Make<CAdjustmentLayerBlurrSettings>([](auto& s) { s.BlurType = 1, s.Angle = 45; }),
         {{D2D1_DIRECTIONALBLUR_PROP_STANDARD_DEVIATION, 20.f},
          {D2D1_DIRECTIONALBLUR_PROP_ANGLE, 45.f},
          {D2D1_DIRECTIONALBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD)}}},
        {"ColorLUT", Make<CAdjustmentLayerColorLUTSettings>(), {{0, D2D1_VECTOR_2F{2.f, 4.f}}}},
    };
}

// Shared helpers in two groups: OnlyEffect and ExpectValues look at a chain's properties, while
// Picture, ThroughGraph, Alone and ExpectSame draw the same picture along two paths and compare
// the pixels.
class AdjustmentLayerChainsTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        CUITheme::FillColorTable();
    }
    // Scale, width and height, in the order of the aggregate. The scale multiplies lengths in the
    // effects: a blur radius of 12 at scale 0.5 is expected as a deviation of 6.
    AdjustmentRenderParams FullHd(float scale = 1.f) const { return {scale, 1920, 1080}; }

    // The one effect of a chain; fails the test when there is not exactly one.
    ID2D1Effect* OnlyEffect(const std::shared_ptr<CAdjustmentLayerEffectChain>& chain) {
        // ADD_FAILURE and a null return stand in for ASSERT, which only works in functions
        // returning void. A test that goes on to use the effect has to check the pointer itself.
        if (!chain || chain->GetEntries().size() != 1) {
            ADD_FAILURE() << "not a chain of one effect";
            return nullptr;
        }
        const auto& entry = chain->GetEntries()[0];
        EXPECT_EQ(entry->GetInputIndex(), 0);
        // A plain pointer without a reference of its own: the caller keeps the chain alive for as
        // long as it uses the effect.
        return entry->GetEffect();
    }

    // Visiting the variant turns the stored alternative into the template argument of GetValue, so
    // one loop covers the four property types. The comparison is exact, floats included; expected
    // values therefore have to be computed with the same rounding as the effect's.
    void ExpectValues(ID2D1Effect* effect, const std::vector<Expect>& values) {
        for (const Expect& e : values) {
            // Names the property index in a failure message, which would otherwise show only two
            // numbers.
            SCOPED_TRACE(e.index);
            std::visit(
                [&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    const V got = effect->GetValue<V>(e.index);
                    // D2D1_VECTOR_2F has no equality operator, so its members are compared one by
                    // one. The branch must be a constexpr one, or the plain comparison below would
                    // not compile for this type.
                    if constexpr (std::is_same_v<V, D2D1_VECTOR_2F>) {
                        EXPECT_EQ(got.x, v.x);
                        EXPECT_EQ(got.y, v.y);
                    } else {
                        EXPECT_EQ(got, v);
                    }
                },
                e.value);
        }
    }

    // A picture of colour ramps, partly transparent on its lower rows.
    ComPtr<ID2D1Bitmap1> Picture(UINT32 w = 1920, UINT32 h = 1080) {
        // Widened before multiplying, so the product is not formed in 32 bits.
        std::vector<UINT32> p(std::size_t(w) * h);
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x) {
                // The upper five sixths are opaque, then alpha falls row by row. With h = 1080 the
                // ramp starts at row 900 with 255 and ends at row 1079 with 255 - 179 * 180 / 180
                // = 76. The divisions by h / 6 here and by w - 1 and h - 1 below need a picture at
                // least 2 wide and 6 high.
                const UINT32 a = y < h * 5 / 6 ? 255 : 255 - (y - h * 5 / 6) * 180 / (h / 6);
                // Colours are premultiplied: scaling by alpha keeps each channel at or below it.
                // In the bottom right corner of the 1080p picture red is 255 * 76 / 255 = 76, just
                // the alpha of that row.
                const UINT32 r = (x * 255 / (w - 1)) * a / 255;
                const UINT32 g = (y * 255 / (h - 1)) * a / 255;
                const UINT32 b = ((x + y) % 256) * a / 255;
                // Alpha goes in the top byte and blue in the lowest, which in little-endian memory
                // is the byte order B, G, R, A.
                p[std::size_t(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
            }
        return MakeBgra(w, h, p);
    }

    // The chain list through the layer graph over a transparent frame.
    ComPtr<ID2D1Bitmap1> ThroughGraph(ID2D1Bitmap1* picture,
                                      const CAdjustmentLayerEffectChainList& chains) {
        const D2D1_SIZE_U size = picture->GetPixelSize();
        LayerCompositeParams r;
        r.context = wrapper;
        // A transparent background of the same size adds nothing to the layer, so the result can
        // be compared with the effect drawn alone.
        r.background = Blank(size);
        r.layerImage = ComPtr<ID2D1Bitmap1>(picture);
        // The destination is the picture's own size at the origin. Scaling or an offset would
        // resample the pixels and spoil the comparison with Alone.
        r.destinationRect = {0, 0, LONG(size.width), LONG(size.height)};
        r.chains = std::make_shared<CAdjustmentLayerEffectChainList>(chains);
        ComPtr<ID2D1Bitmap1> result;
        // The result is handed out of the callback by reference and may be null; ExpectSame checks
        // for that.
        Frame([&] { result = BuildLayerEffectGraph(r); });
        return result;
    }

    // Zero in all four channels is fully transparent in premultiplied colour.
    ComPtr<ID2D1Bitmap1> Blank(D2D1_SIZE_U size) {
        return MakeBgra(size.width, size.height,
                        std::vector<UINT32>(std::size_t(size.width) * size.height, 0));
    }

    // The effect alone, drawn from the image into a new frame.
    ComPtr<ID2D1Bitmap1> Alone(ID2D1Effect* effect, ID2D1Bitmap1* image) {
        ComPtr<ID2D1Bitmap1> target = Blank(image->GetPixelSize());
        Frame([&] {
            ComPtr<ID2D1Image> previous;
            // The frame's own target is remembered and put back before the callback returns, so
            // that drawing into the new bitmap does not leave the context pointing at it.
            context->GetTarget(&previous);
            context->SetTarget(target.Get());
            // Only input 0 is set. The colour-LUT effect has its table on input 1 already,
            // attached when its chain was made.
            effect->SetInput(0, image, TRUE);
            ComPtr<ID2D1Image> output;
            effect->GetOutput(&output);
            // Drawn over a cleared, transparent bitmap, the output lands there unmixed.
            context->DrawImage(output.Get());
            context->SetTarget(previous.Get());
        });
        return target;
    }

    // Compares pixel by pixel within the tolerance. An ASSERT in here leaves only this helper, and
    // the calling test carries on.
    void ExpectSame(ID2D1Bitmap1* actual, ID2D1Bitmap1* expected, int tolerance) {
        ASSERT_TRUE(actual && expected);
        const auto a = Pixels(actual), e = Pixels(expected);
        ASSERT_EQ(a.size(), e.size());
        int wrong = 0;
        // The count rises for every differing pixel, but just the first three are printed; a
        // wholly wrong 1080p picture would otherwise give about two million messages. The total is
        // reported at the end.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!Near(a[i], e[i], tolerance) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << a[i] << " expected " << e[i];
        EXPECT_EQ(wrong, 0);
    }
};

} // namespace

// Reads the table's values back from the effect, then does it all again with the same record. The
// second pass would catch a build that altered the record or handed out a cached effect.
TEST_F(AdjustmentLayerChainsTest, EveryKindHandsItsValuesToItsEffect) {
    const AdjustmentRenderParams params = FullHd();
    for (const ChainRow& row : ChainRows()) {
        SCOPED_TRACE(row.name);
        const auto settings = row.make();
        // Copied before the chain is built, so that a change made by the build can be seen
        // afterwards.
        const auto before = settings->Clone();
        const auto chain = settings->GetAdjustmentEffect(wrapper, &params);
        ID2D1Effect* effect = OnlyEffect(chain);
        ASSERT_TRUE(effect);
        ExpectValues(effect, row.values);
        EXPECT_TRUE(settings->Equals(*before)) << "the record is not changed";
        // Each call makes a new chain and new effects, also with the class already registered.
        const auto again = settings->GetAdjustmentEffect(wrapper, &params);
        ID2D1Effect* second = OnlyEffect(again);
        ASSERT_TRUE(second);
        // Both chains are still held here, so different addresses really mean two objects and not
        // a reused one.
        EXPECT_NE(second, effect);
        EXPECT_NE(again, chain);
        ExpectValues(second, row.values);
    }
}

TEST_F(AdjustmentLayerChainsTest, EveryKindBuildsAChain) {
    // One row per kind is in the table above; here every kind once more by its default.
    const std::function<std::shared_ptr<CAdjustmentLayerSettings>()> makers[] = {
#define RF_MAKER(Stem)                                                                             \
    [] {                                                                                           \
        return std::shared_ptr<CAdjustmentLayerSettings>(                                          \
            std::make_shared<CAdjustmentLayer##Stem##Settings>());                                 \
    },
        RF_MAKER(Exposure) RF_MAKER(Blur) RF_MAKER(BlackAndWhite) RF_MAKER(RGB) RF_MAKER(Vignette)
            RF_MAKER(Sharpen) RF_MAKER(Vibrance) RF_MAKER(LCE) RF_MAKER(PhotoEffect)
                RF_MAKER(WhiteBalance) RF_MAKER(Reflection) RF_MAKER(TVWall)
                    RF_MAKER(VerticalDivide) RF_MAKER(PartialMosaic) RF_MAKER(Emboss)
                        RF_MAKER(HueShift) RF_MAKER(Morphology) RF_MAKER(Mirror)
                            RF_MAKER(ColorFence) RF_MAKER(Season) RF_MAKER(PortionMosaic)
                                RF_MAKER(ColorLUT) RF_MAKER(RemoveColor) RF_MAKER(Shake)
                                    RF_MAKER(Pane) RF_MAKER(Blurr)
#undef RF_MAKER
    };
    // Guards the list above: a new kind needs its own RF_MAKER entry and a higher count here.
    ASSERT_EQ(std::size(makers), 26u);
    for (const auto& make : makers) {
        const auto settings = make();
        SCOPED_TRACE(settings->GetKind());
        // Null render parameters are allowed, and still give a chain of one effect for each kind.
        EXPECT_TRUE(OnlyEffect(settings->GetAdjustmentEffect(wrapper, nullptr)));
        // Without a wrapper there is nothing to build on.
        EXPECT_FALSE(settings->GetAdjustmentEffect(nullptr, nullptr));
    }
}

// Type 0 has to give a Gaussian blur, type 1 a directional one, and other numbers an empty chain,
// not a null one. Both blur records are held to the same rules.
TEST_F(AdjustmentLayerChainsTest, BlurKindsByBlurType) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "Blurr" : "Blur");
        for (const int type : {0, 1, 2, -1}) {
            SCOPED_TRACE(type);
            std::shared_ptr<CAdjustmentLayerSettings> s;
            if (second) {
                auto b = std::make_shared<CAdjustmentLayerBlurrSettings>();
                // The fields are set through the concrete type before the record is stored as its
                // base.
                b->BlurType = type, b->Radius = 12, b->Angle = 30;
                s = b;
            } else {
                auto b = std::make_shared<CAdjustmentLayerBlurSettings>();
                b->BlurType = type, b->Radius = 12, b->Angle = 30;
                s = b;
            }
            // Half scale, so the radius of 12 is expected as 6 in both blurs, while the angle
            // stays at 30.
            const AdjustmentRenderParams params = FullHd(0.5f);
            const auto chain = s->GetAdjustmentEffect(wrapper, &params);
            ASSERT_TRUE(chain) << "the blur kinds always give a chain";
            // 2 and -1 lie on either side of the known types, so both ends of the range are tried.
            if (type != 0 && type != 1) {
                EXPECT_TRUE(chain->IsEmpty());
                continue;
            }
            ID2D1Effect* effect = OnlyEffect(chain);
            ASSERT_TRUE(effect);
            if (type == 0) {
                ExpectValues(effect,
                             {{D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 6.f},
                              {D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD)}});
            } else {
                ExpectValues(effect, {{D2D1_DIRECTIONALBLUR_PROP_STANDARD_DEVIATION, 6.f},
                                      {D2D1_DIRECTIONALBLUR_PROP_ANGLE, 30.f},
                                      {D2D1_DIRECTIONALBLUR_PROP_BORDER_MODE,
                                       UINT32(D2D1_BORDER_MODE_HARD)}});
            }
        }
    }
    // A wrapper without a drawing context creates nothing: the blur kinds still give a chain,
    // without entries; the others give none.
    const auto noContext =
        MakeDirect2DContextWrapper(wrapper->GetFactory().Get(), nullptr, nullptr);
    ASSERT_TRUE(noContext);
    for (const std::shared_ptr<CAdjustmentLayerSettings>& blur :
         {std::shared_ptr<CAdjustmentLayerSettings>(
              std::make_shared<CAdjustmentLayerBlurSettings>()),
          std::shared_ptr<CAdjustmentLayerSettings>(
              std::make_shared<CAdjustmentLayerBlurrSettings>())}) {
        const auto failed = blur->GetAdjustmentEffect(noContext, nullptr);
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->IsEmpty());
    }
    // Here a failed creation gives null, unlike the blur kinds above. Callers have to cope with
    // both a null and an empty chain.
    EXPECT_FALSE(CAdjustmentLayerMorphologySettings().GetAdjustmentEffect(noContext, nullptr));
    EXPECT_FALSE(CAdjustmentLayerExposureSettings().GetAdjustmentEffect(noContext, nullptr));
    EXPECT_FALSE(CAdjustmentLayerColorLUTSettings().GetAdjustmentEffect(noContext, nullptr));
}

// The scale multiplies the image size for local contrast and the radius for sharpening: 640 x 360
// at scale 2 is expected as 1280 x 720, and radius 5 as 10. These products are exact in binary, so
// the exact comparison holds.
TEST_F(AdjustmentLayerChainsTest, RenderParametersReachLocalContrastAndSharpen) {
    CAdjustmentLayerLCESettings lce;
    CAdjustmentLayerSharpenSettings sharpen;
    sharpen.Radius = 5;
    const struct {
        AdjustmentRenderParams params;
        D2D1_VECTOR_2F size;
        float radius;
    } cases[] = {
        {{1.f, 1920, 1080}, {1920.f, 1080.f}, 5.f},
        {{0.5f, 1920, 1080}, {960.f, 540.f}, 2.5f},
        {{2.f, 640, 360}, {1280.f, 720.f}, 10.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.Scale);
        // The temporary chain lives to the end of the full expression, long enough for the values
        // to be read from its effect.
        ExpectValues(OnlyEffect(lce.GetAdjustmentEffect(wrapper, &c.params)),
                     {{CD2DEffectLCE::PropImageSize, c.size}});
        ExpectValues(OnlyEffect(sharpen.GetAdjustmentEffect(wrapper, &c.params)),
                     {{CD2DEffectUnsharpMask::PropRadius, c.radius}});
    }
}

TEST_F(AdjustmentLayerChainsTest, ColorLutTablesAndTheIdentity) {
    // Checks one table three ways: the tile counts told to the effect, the pixel size of the table
    // image, and that this very image is bound to input 1. The lambda returns nothing so that
    // ASSERT can be used in it; a failed one ends only this call.
    auto lutOf = [&](const CAdjustmentLayerColorLUTSettings& s, D2D1_VECTOR_2F dims,
                     D2D1_SIZE_U imageSize) {
        const auto chain = s.GetAdjustmentEffect(wrapper, nullptr);
        ID2D1Effect* effect = OnlyEffect(chain);
        ASSERT_TRUE(effect);
        ExpectValues(effect, {{CD2DEffect3DLUT::PropDims, dims}});
        const auto* entry =
            dynamic_cast<const CColorLUTAdjustmentLayerEffect*>(chain->GetEntries()[0].get());
        ASSERT_TRUE(entry);
        ASSERT_TRUE(entry->GetLUTImage());
        EXPECT_EQ(entry->GetLUTImage()->GetPixelSize().width, imageSize.width);
        EXPECT_EQ(entry->GetLUTImage()->GetPixelSize().height, imageSize.height);
        ComPtr<ID2D1Image> input;
        effect->GetInput(1, &input);
        EXPECT_EQ(input.Get(), static_cast<ID2D1Image*>(entry->GetLUTImage()));
    };
    // The table image cannot be made: no chain.
    SetD2DFailureHook(D2DFailurePoint::CreateBitmap, E_OUTOFMEMORY, 1);
    EXPECT_FALSE(CAdjustmentLayerColorLUTSettings().GetAdjustmentEffect(wrapper, nullptr));
    // The hook is reset before the next cases, which need their table image to be made.
    SetD2DFailureHook(D2DFailurePoint::CreateBitmap, S_OK, 0);
    // No table: the identity of 8 a side in 2 x 4 tiles.
    CAdjustmentLayerColorLUTSettings s;
    // Eight slices of 8 x 8 in 2 columns and 4 rows make an image of 16 x 32 pixels.
    lutOf(s, {2.f, 4.f}, {16, 32});
    // A whole 4-cube.
    s.Extents00 = s.Extents01 = s.Extents02 = 4;
    // Three floats for each of the 64 entries, 192 in all.
    s.Data.assign(4 * 4 * 4 * 3, 0.5f);
    EXPECT_TRUE(s.HasValidTable());
    const LUTTileGrid grid = ComputeLUTTileGrid(4);
    // The grid comes from ComputeLUTTileGrid, so this checks that effect and image agree with that
    // function; it does not fix the layout for a side of 4.
    lutOf(s, {float(grid.first), float(grid.second)}, {grid.first * 4, grid.second * 4});
    // Malformed tables are refused before anything is read or made: the identity again.
    const struct {
        int extent;
        std::size_t dataSize;
    } bad[] = {{4, 4 * 4 * 4 * 3 - 1}, {4, 0},         {1, 3},     {-4, 192},
               {-2147483647 - 1, 3},   {1000000, 192}, {257, 192}, {4, 4 * 4 * 4 * 3 + 3}};
    // The cases miss in different ways: 191 or 195 floats in place of 192, an empty table, and
    // sides that are negative or whose cube does not fit in 32 bits. Side 1 with 3 floats has a
    // matching size, so there it is the side itself that is refused.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.extent);
        CAdjustmentLayerColorLUTSettings m;
        m.Extents00 = m.Extents01 = m.Extents02 = b.extent;
        m.Data.assign(b.dataSize, 0.25f);
        EXPECT_FALSE(m.HasValidTable());
        lutOf(m, {2.f, 4.f}, {16, 32});
    }
}

TEST_F(AdjustmentLayerChainsTest, EachKindThroughTheLayerGraphMatchesItsEffectAlone) {
    const ComPtr<ID2D1Bitmap1> fullHd = Picture();
    // Local contrast smooths over 5 % of the diagonal, which takes minutes a 1080p frame on the
    // CPU engine: it is drawn on a frame of a tenth the size.
    const ComPtr<ID2D1Bitmap1> small = Picture(192, 108);
    for (const ChainRow& row : ChainRows()) {
        SCOPED_TRACE(row.name);
        const bool lce = row.name == "LCE";
        ID2D1Bitmap1* picture = lce ? small.Get() : fullHd.Get();
        const D2D1_SIZE_U size = picture->GetPixelSize();
        // Taken from the picture actually drawn, so local contrast is told 192 x 108 here and not
        // the full frame.
        const AdjustmentRenderParams params{1.f, int(size.width), int(size.height)};
        const auto settings = row.make();
        const auto chain = settings->GetAdjustmentEffect(wrapper, &params);
        ASSERT_TRUE(chain);
        const ComPtr<ID2D1Bitmap1> graph = ThroughGraph(picture, {chain});
        // A second chain, because Alone sets input 0 of its effect and should not touch the one
        // the graph has used.
        const auto alone = settings->GetAdjustmentEffect(wrapper, &params);
        ID2D1Effect* effect = OnlyEffect(alone);
        ASSERT_TRUE(effect);
        const ComPtr<ID2D1Bitmap1> reference = Alone(effect, picture);
        ExpectSame(graph.Get(), reference.Get(), 1);
        // Most kinds change the picture; the graph did not merely copy it.
        if (row.name != "RGB default" && row.name != "Exposure default" && row.name != "ColorLUT") {
            // Guards against both paths failing alike by drawing the plain picture. The three rows
            // left out are neutral: zero offsets, or the identity table. A new neutral row has to
            // be added to that condition.
            EXPECT_NE(Pixels(graph.Get()), Pixels(picture)) << "unchanged";
        }
    }
}

TEST_F(AdjustmentLayerChainsTest, ALayerWithThreeKindsIsDrawnEndToEnd) {
    const ComPtr<ID2D1Bitmap1> picture = Picture();
    CAdjustmentLayerExposureSettings exposure;
    exposure.Brightness = 20;
    exposure.Contrast = 15;
    CAdjustmentLayerVibranceSettings vibrance;
    vibrance.Vibrance = 40;
    vibrance.Hue = 10;
    const CAdjustmentLayerVignetteSettings vignette;
    // This order is the order of drawing. The chains for the graph and the reference below both
    // follow it, so they stay in step.
    const CAdjustmentLayerSettings* kinds[] = {&exposure, &vibrance, &vignette};
    const AdjustmentRenderParams params = FullHd();
    CAdjustmentLayerEffectChainList chains;
    for (const auto* k : kinds)
        chains.push_back(k->GetAdjustmentEffect(wrapper, &params));
    const ComPtr<ID2D1Bitmap1> graph = ThroughGraph(picture.Get(), chains);
    ASSERT_TRUE(graph);
    // Each effect in turn on the result of the one before.
    ComPtr<ID2D1Bitmap1> reference = picture;
    for (const auto* k : kinds) {
        const auto chain = k->GetAdjustmentEffect(wrapper, &params);
        // The previous bitmap stays referenced until Alone has returned and the new one is
        // assigned. The reference passes through a bitmap after each effect, so its rounding can
        // differ slightly from the graph's; hence the tolerance of 1.
        reference = Alone(OnlyEffect(chain), reference.Get());
    }
    ExpectSame(graph.Get(), reference.Get(), 1);
    // The three really changed the picture.
    EXPECT_NE(Pixels(graph.Get()), Pixels(picture.Get()));
}
