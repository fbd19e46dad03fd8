// Dehaze: the filter, its effect and graph, the clarity effect and their kernels.
#include "develop/Dehaze.h"

#include "PhotoFilterTestSupport.h"
#include "develop/D2DEffectDehaze.h"
#include "develop/D2DEffectDehazeClarity.h"
#include "develop/D2DEffectLocalToneMap.h"
#include "develop/D2DFilterContext.h"
#include "develop/HybridSmoothRows.h"
#include "effects/AdjustmentEffects.h"
#include "effects/PixelShaders.h"

#include <cmath>

namespace {

using Dehaze = CD2DEffectDehaze;
using C = CD2DEffectDehazeClarity;

// CreateDehaze passes this table on with a literal count of 3, so a property added here needs that
// count raised too.
constexpr D2D1_PROPERTY_BINDING kDehazeBindings[] = {
    {L"Amount", &Dehaze::SetAmount, &Dehaze::GetAmount},
    {L"ImageSize", &Dehaze::SetImageSize, &Dehaze::GetImageSize},
    {L"QualityLevel", &Dehaze::SetQualityLevel, &Dehaze::GetQualityLevel}};
constexpr D2D1_PROPERTY_BINDING kClarityBindings[] = {
    {L"Amount", &C::SetAmount, &C::GetAmount},
    {L"Radius", &C::SetRadius, &C::GetRadius},
    {L"MultiscaleLevels", &C::SetMultiscaleLevels, &C::GetMultiscaleLevels}};

// Fixture for the tests that need a Direct2D context. Its helpers create the two effects from the
// binding tables above, make a source picture and read back what an effect draws.
class DehazeTest : public EffectsTest {
protected:
    // gtest runs this before each TEST_F, so the pixel shaders are registered again for every
    // test, after the base fixture has set up.
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
    }
    // The dehaze effect on the test's context, with its inner effects registered.
    ComPtr<ID2D1Effect> CreateDehaze(Dehaze** object) {
        ComPtr<ID2D1Effect> effect = CreateRemembered(wrapper->GetFactory().Get(), context.Get(),
                                                      kDehazeBindings, 3, object);
        // Registration comes after the outer effect is created but before the first draw, which is
        // when the inner graph is built. A failure is recorded without stopping the test, and the
        // effect is still returned.
        EXPECT_EQ(Dehaze::Register(wrapper->GetFactory().Get()), S_OK);
        return effect;
    }
    // The raw pointer handed back through object gives the tests access to the implementation
    // behind the effect. It is not counted, so it is good only while the returned effect is held.
    ComPtr<ID2D1Effect> CreateClarity(C** object) {
        return CreateRemembered(wrapper->GetFactory().Get(), context.Get(), kClarityBindings, 3,
                                object);
    }
    // Draws the effect's output over a target of the source's size; inputs all the source.
    std::vector<UINT32> Draw(ID2D1Effect* effect, ID2D1Image* source, ID2D1Image* mask = nullptr,
                             D2D1_SIZE_U size = {9, 7}) {
        // The default size fits the 9 x 7 pictures most tests draw; a caller with another source
        // size has to pass it, as the 17 x 11 chain test does.
        effect->SetInput(0, source);
        // An effect with a second input must have it set before drawing. Without a mask the source
        // serves as its own mask.
        if (effect->GetInputCount() > 1)
            effect->SetInput(1, mask ? mask : source);
        ComPtr<ID2D1Bitmap1> target =
            MakeBitmap(size.width, size.height, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        // The context holds a reference to its target, so the bitmap is taken off before its
        // pixels are read and before it goes out of scope here.
        context->SetTarget(nullptr);
        return Pixels(target.Get());
    }
    // The fixed seed makes the picture repeatable, since mt19937 yields the same sequence
    // everywhere. Alpha is forced to 255, so straight and premultiplied colour are the same.
    ComPtr<ID2D1Bitmap1> Picture(UINT32 w, UINT32 h, unsigned seed) {
        std::vector<UINT32> argb(std::size_t(w) * h);
        std::mt19937 random(seed);
        for (UINT32& p : argb)
            p = 0xFF000000u | (random() & 0xFFFFFFu);
        return MakeBgra(w, h, argb);
    }
};

// A scene seen through haze: colour blocks J behind a veil, I = J t + A (1 - t).
Rgba Hazy(int x, int y) {
    const double block[6][3] = {{0.8, 0.2, 0.1}, {0.1, 0.5, 0.2}, {0.2, 0.3, 0.8},
                                {0.9, 0.8, 0.3}, {0.1, 0.1, 0.1}, {0.6, 0.6, 0.7}};
    // Blocks are 11 wide and 9 high, and each step down shifts the sequence by two. Pixel (12, 10)
    // gives 1 + 2 * 1 = 3, the colour (0.9, 0.8, 0.3).
    const double* j = block[(x / 11 + 2 * (y / 9)) % 6];
    // The veil adds 0.88 * 0.6 = 0.528 to each channel and shrinks the scene to 0.4 of its range:
    // 0.1 becomes 0.568 and 0.9 becomes 0.888. Nothing clips, so the lost contrast can be
    // recovered.
    const double t = 0.4, airlight = 0.88;
    return {j[0] * t + airlight * (1 - t), j[1] * t + airlight * (1 - t),
            j[2] * t + airlight * (1 - t), 1.0};
}

// Standard deviation of luma over the whole image, used as a measure of contrast: the root of the
// mean square less the squared mean. Lumas 0.2 and 0.6 in equal parts give sqrt(0.2 - 0.16) = 0.2.
// The image must not be empty, as the sums are divided by the pixel count.
double LumaDeviation(const CDIBPtr& dib) {
    double sum = 0, squares = 0;
    const int n = dib->GetWidth() * dib->GetHeight();
    for (int y = 0; y < dib->GetHeight(); ++y)
        for (int x = 0; x < dib->GetWidth(); ++x) {
            const double l = Luma(PixelAt(dib, x, y));
            sum += l, squares += l * l;
        }
    return std::sqrt(squares / n - (sum / n) * (sum / n));
}

} // namespace

// --- the dehaze effect

TEST_F(DehazeTest, EffectBindingsAndFaces) {
    Dehaze* object = nullptr;
    const ComPtr<ID2D1Effect> effect = CreateDehaze(&object);
    ASSERT_TRUE(effect && object);
    EXPECT_EQ(Dehaze::Register(wrapper->GetFactory().Get()), S_OK) << "again on every run";
    EXPECT_EQ(effect->GetValue<float>(Dehaze::PropAmount), 0.f);
    EXPECT_EQ(effect->GetValue<D2D1_VECTOR_2F>(Dehaze::PropImageSize).x, 1000.f);
    EXPECT_EQ(effect->GetValue<UINT32>(Dehaze::PropQualityLevel), 1u);
    // The setter clamps the amount to 0..1 and still returns S_OK. NaN is stored as 0, so it
    // cannot reach the shader constants.
    const struct {
        float set, stored;
    } amounts[] = {{1.5f, 1.f}, {-0.25f, 0.f}, {0.3f, 0.3f}, {NAN, 0.f}};
    for (const auto& a : amounts) {
        EXPECT_EQ(effect->SetValue(Dehaze::PropAmount, a.set), S_OK);
        EXPECT_EQ(effect->GetValue<float>(Dehaze::PropAmount), a.stored) << a.set;
    }
    EXPECT_EQ(effect->SetValue(Dehaze::PropImageSize, D2D1_VECTOR_2F{-3.f, 0.5f}), S_OK);
    EXPECT_EQ(effect->GetValue<D2D1_VECTOR_2F>(Dehaze::PropImageSize).x, -3.f) << "stored as given";
    // A float is 4 bytes and the property takes 8, so the setter refuses it by size. The vector
    // given to the 4-byte quality level below is refused for the same reason.
    EXPECT_EQ(effect->SetValue(Dehaze::PropImageSize, 4.f), E_INVALIDARG);
    // The quality level is kept as given, not clamped; the graph test below draws with 7 as well.
    EXPECT_EQ(effect->SetValue(Dehaze::PropQualityLevel, UINT32(7)), S_OK);
    EXPECT_EQ(effect->GetValue<UINT32>(Dehaze::PropQualityLevel), 7u);
    EXPECT_EQ(effect->SetValue(Dehaze::PropQualityLevel, D2D1_VECTOR_2F{}), E_INVALIDARG);
    // Sizes and a buffer that is too small.
    for (const auto& [index, size] : {std::pair{Dehaze::PropAmount, 4u},
                                      {Dehaze::PropImageSize, 8u},
                                      {Dehaze::PropQualityLevel, 4u}})
        EXPECT_EQ(effect->GetValueSize(index), size) << index;
    BYTE buffer[8];
    UINT32 actual = 0;
    // The buffer has 8 bytes but the getter is told 4, so it must go by the size argument.
    EXPECT_EQ(Dehaze::GetImageSize(static_cast<ID2D1EffectImpl*>(object), buffer, 4, &actual),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(Dehaze::GetAmount(static_cast<ID2D1EffectImpl*>(object), buffer, 3, &actual),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    // The size needed is reported even when the call fails, so a caller can learn it and try
    // again.
    EXPECT_EQ(actual, 4u);
    // Both faces on one object.
    ComPtr<ID2D1EffectImpl> impl;
    ComPtr<ID2D1DrawTransform> draw;
    ComPtr<ID2D1TransformNode> node;
    EXPECT_EQ(object->QueryInterface(rf_uuidof<ID2D1EffectImpl>(), reinterpret_cast<void**>(&impl)),
              S_OK);
    EXPECT_EQ(
        object->QueryInterface(rf_uuidof<ID2D1DrawTransform>(), reinterpret_cast<void**>(&draw)),
        S_OK);
    EXPECT_EQ(
        object->QueryInterface(rf_uuidof<ID2D1TransformNode>(), reinterpret_cast<void**>(&node)),
        S_OK);
    // The draw transform handed out by QueryInterface must be the very pointer that TransformFace
    // returns, because the tests drive the transform through that face.
    EXPECT_EQ(static_cast<void*>(draw.Get()), static_cast<void*>(object->TransformFace()));
    // The three inputs are those of the dehaze kernel: the picture and the two smoothed images
    // from which it estimates the veil.
    EXPECT_EQ(draw->GetInputCount(), 3u);
}

TEST_F(DehazeTest, TransformFaceRectanglesAndBuffer) {
    Dehaze* object = nullptr;
    const ComPtr<ID2D1Effect> effect = CreateDehaze(&object);
    ASSERT_TRUE(object);
    ID2D1DrawTransform* face = object->TransformFace();
    const D2D1_RECT_L out{2, 3, 11, 8};
    D2D1_RECT_L in[3];
    EXPECT_EQ(face->MapOutputRectToInputRects(&out, in, 2), E_INVALIDARG);
    ASSERT_EQ(face->MapOutputRectToInputRects(&out, in, 3), S_OK);
    // The kernel reads its three inputs only at the output pixel itself, so no input needs a
    // margin.
    for (const D2D1_RECT_L& r : in)
        EXPECT_TRUE(r.left == 2 && r.top == 3 && r.right == 11 && r.bottom == 8);
    const D2D1_RECT_L inputs[3] = {{0, 0, 9, 7}, {0, 0, 20, 20}, {-1, -1, 10, 8}};
    // opaque starts as a non-empty rectangle at 1, so finding 0 in it afterwards proves that the
    // call wrote it.
    D2D1_RECT_L output{}, opaque{1, 1, 1, 1};
    EXPECT_EQ(face->MapInputRectsToOutputRect(inputs, inputs, 2, &output, &opaque), E_INVALIDARG);
    ASSERT_EQ(face->MapInputRectsToOutputRect(inputs, inputs, 3, &output, &opaque), S_OK);
    // The output is the rectangle of input 0, 9 x 7, although the other two inputs reach further.
    EXPECT_TRUE(output.right == 9 && output.bottom == 7 && opaque.right == 0);
    D2D1_RECT_L invalid{};
    // A small change in one input invalidates the whole rectangle. It comes from the
    // MapInputRectsToOutputRect call above, so that call has to come first.
    face->MapInvalidRect(1, {5, 5, 6, 6}, &invalid);
    EXPECT_TRUE(invalid.right == 9 && invalid.bottom == 7) << "the remembered input rectangle";

    EXPECT_EQ(effect->SetValue(Dehaze::PropAmount, 0.625f), S_OK);
    RecordingDrawInfo info;
    ASSERT_EQ(face->SetDrawInfo(&info), S_OK);
    EXPECT_EQ(info.shader, Dehaze::kShaderId);
    ASSERT_EQ(info.constants.size(), 4u);
    EXPECT_EQ(info.At(0), 0.625f);
    EXPECT_GT(info.count, 1u) << "kept";
    // The transform still holds a reference to info, which lives on the stack and is destroyed
    // before effect. Clearing it here keeps the effect from releasing an object that is gone.
    face->SetDrawInfo(nullptr);
}

TEST_F(DehazeTest, GraphParametersBySizeAndQuality) {
    const ComPtr<ID2D1Bitmap1> source = Picture(9, 7, 3);
    const struct {
        float w, h;
        UINT32 quality;
    } cases[] = {{4000, 3000, 1}, {2000, 1500, 1}, {9, 7, 1}, {4000, 3000, 0}, {6001, 4003, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " quality " << c.quality);
        Dehaze* object = nullptr;
        const ComPtr<ID2D1Effect> effect = CreateDehaze(&object);
        ASSERT_TRUE(object);
        effect->SetValue(Dehaze::PropAmount, 0.5f);
        // The bitmap stays 9 x 7 throughout while this property varies, which shows that the
        // graph's parameters follow ImageSize and not the size of the input.
        effect->SetValue(Dehaze::PropImageSize, D2D1_VECTOR_2F{c.w, c.h});
        effect->SetValue(Dehaze::PropQualityLevel, c.quality);
        // The inner effects are made while the effect is prepared for drawing, so they can be read
        // only after a draw.
        Draw(effect.Get(), source.Get());
        // Quality 0, 1 and 7 become 2, 3 and 9. The sum multiplies both radii and is also the
        // number of levels.
        const float q = float(c.quality) + 2.f;
        const float d = std::sqrt(c.w * c.w + c.h * c.h);
        ID2D1Effect* toneMap = object->GetToneMapEffect();
        ASSERT_TRUE(toneMap);
        // The radius is 0.025 of half the diagonal, times q, and at least 1. A 2000 x 1500 image
        // at quality 1 gives 1250 * 0.025 * 3 = 93.75; a 9 x 7 image gives about 0.43 and is
        // raised to 1.
        EXPECT_FLOAT_EQ(toneMap->GetValue<float>(0), std::max(1.f, d * 0.5f * 0.025f * q));
        EXPECT_EQ(toneMap->GetValue<INT32>(1), 0);
        EXPECT_EQ(toneMap->GetValue<UINT32>(2), UINT32(q));
        const auto shrink = object->GetScaleEffect(0)->GetValue<D2D1_VECTOR_2F>(0);
        const auto grow = object->GetScaleEffect(1)->GetValue<D2D1_VECTOR_2F>(0);
        // The first scale brings an image of any size to 6 x 6, without keeping its proportions,
        // and the second is its inverse. At 4000 x 3000 the factors are 0.0015 and 0.002.
        EXPECT_FLOAT_EQ(shrink.x, 6.f / c.w);
        EXPECT_FLOAT_EQ(shrink.y, 6.f / c.h);
        EXPECT_FLOAT_EQ(grow.x, c.w / 6.f);
        EXPECT_FLOAT_EQ(grow.y, c.h / 6.f);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(object->GetScaleEffect(i)->GetValue<UINT32>(D2D1_SCALE_PROP_BORDER_MODE),
                      UINT32(D2D1_BORDER_MODE_HARD));
        EXPECT_EQ(object->GetScaleEffect(0)->GetValue<UINT32>(D2D1_SCALE_PROP_INTERPOLATION_MODE),
                  UINT32(D2D1_INTERPOLATION_MODE_ANISOTROPIC));
        EXPECT_EQ(object->GetScaleEffect(1)->GetValue<UINT32>(D2D1_SCALE_PROP_INTERPOLATION_MODE),
                  UINT32(D2D1_INTERPOLATION_MODE_LINEAR));
        ID2D1Effect* clarity = object->GetClarityEffect();
        if (c.quality == 0) {
            EXPECT_FALSE(clarity) << "quality 0 ends at the draw transform";
            // There is no clarity effect to query at this quality, so the checks below must be
            // skipped.
            continue;
        }
        ASSERT_TRUE(clarity);
        // Clarity gets half of the dehaze amount, so 0.5 arrives as 0.25.
        EXPECT_EQ(clarity->GetValue<float>(C::PropAmount), 0.25f);
        // The clarity radius uses a tenth of the tone map's factor but has the same lower limit of
        // 1, so small images end up with equal radii.
        EXPECT_FLOAT_EQ(clarity->GetValue<float>(C::PropRadius),
                        std::max(1.f, d * 0.5f * 0.0025f * q));
        EXPECT_EQ(clarity->GetValue<UINT32>(C::PropMultiscaleLevels), UINT32(q));
    }
    // The worked case: 4000 x 3000 at quality 1.
    Dehaze* object = nullptr;
    const ComPtr<ID2D1Effect> effect = CreateDehaze(&object);
    effect->SetValue(Dehaze::PropImageSize, D2D1_VECTOR_2F{4000.f, 3000.f});
    Draw(effect.Get(), source.Get());
    // Half the diagonal is 2500. Times 0.025 and 3 this gives 187.5, and with 0.0025 it gives
    // 18.75 for clarity. The quality is left at its default of 1.
    EXPECT_FLOAT_EQ(object->GetToneMapEffect()->GetValue<float>(0), 187.5f);
    EXPECT_FLOAT_EQ(object->GetClarityEffect()->GetValue<float>(C::PropRadius), 18.75f);
}

TEST_F(DehazeTest, EveryPreparationBuildsOneFreshGraph) {
    Dehaze* object = nullptr;
    const ComPtr<ID2D1Effect> effect = CreateDehaze(&object);
    const ComPtr<ID2D1Bitmap1> source = Picture(9, 7, 4);
    effect->SetValue(Dehaze::PropAmount, 0.7f);
    effect->SetValue(Dehaze::PropImageSize, D2D1_VECTOR_2F{9.f, 7.f});
    const std::vector<UINT32> first = Draw(effect.Get(), source.Get());
    // These references keep the first graph's effects alive during the second draw. A new effect
    // therefore cannot land at the same address, which makes the pointer comparison below
    // meaningful.
    const ComPtr<ID2D1Effect> firstToneMap(object->GetToneMapEffect());
    const ComPtr<ID2D1Effect> firstClarity(object->GetClarityEffect());
    const std::vector<UINT32> second = Draw(effect.Get(), source.Get());
    EXPECT_EQ(first, second);
    EXPECT_NE(object->GetToneMapEffect(), firstToneMap.Get()) << "made again";
    // A count of 1 is the reference held by this test alone; a higher one would mean that a
    // rebuild leaks the previous graph.
    EXPECT_EQ(References(firstToneMap.Get()), 1u) << "the old graph holds nothing of it";
    EXPECT_EQ(References(firstClarity.Get()), 1u);
}

// --- the clarity effect

TEST_F(DehazeTest, ClarityBindings) {
    C* object = nullptr;
    const ComPtr<ID2D1Effect> effect = CreateClarity(&object);
    ASSERT_TRUE(object);
    EXPECT_EQ(C::Register(wrapper->GetFactory().Get()), S_OK);
    EXPECT_EQ(effect->GetValue<float>(C::PropAmount), 0.f);
    EXPECT_EQ(effect->GetValue<float>(C::PropRadius), 8.f);
    EXPECT_EQ(effect->GetValue<UINT32>(C::PropMultiscaleLevels), 4u);
    // Unlike the dehaze amount, the clarity amount has no upper clamp here. The radius below is
    // raised to at least 1.
    EXPECT_EQ(effect->SetValue(C::PropAmount, 3.5f), S_OK);
    EXPECT_EQ(effect->GetValue<float>(C::PropAmount), 3.5f) << "any amount";
    EXPECT_EQ(effect->SetValue(C::PropRadius, 0.5f), S_OK);
    EXPECT_EQ(effect->GetValue<float>(C::PropRadius), 1.f);
    EXPECT_EQ(effect->SetValue(C::PropMultiscaleLevels, UINT32(3)), S_OK);
    // Zero levels are refused rather than clamped, and the earlier value of 3 must survive the
    // refusal.
    EXPECT_EQ(effect->SetValue(C::PropMultiscaleLevels, UINT32(0)), E_INVALIDARG);
    EXPECT_EQ(effect->GetValue<UINT32>(C::PropMultiscaleLevels), 3u) << "kept";
    EXPECT_EQ(effect->SetValue(C::PropRadius, 2.0), E_INVALIDARG) << "8 bytes";
    BYTE small[2];
    UINT32 actual = 0;
    EXPECT_EQ(C::GetRadius(static_cast<ID2D1EffectImpl*>(object), small, 2, &actual),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(actual, 4u);
    ComPtr<ID2D1DrawTransform> draw;
    // The clarity effect only builds a graph. Its drawing is done by separate transform objects,
    // which GetTransforms lists, so it has no draw face of its own.
    EXPECT_EQ(
        object->QueryInterface(rf_uuidof<ID2D1DrawTransform>(), reinterpret_cast<void**>(&draw)),
        E_NOINTERFACE);
}

TEST_F(DehazeTest, ClarityLevelsRadiiAndDeviations) {
    const ComPtr<ID2D1Bitmap1> source = Picture(9, 7, 5);
    // The last level has the full radius and each earlier one 0.4 of the next; with more than one
    // level the smallest is not built. Radius 2 at 3 levels gives 0.32, 0.8 and 2: 0.32 is
    // dropped, and 0.8 is raised to 1 for the transform while its blur keeps a deviation of 0.8 /
    // 4 = 0.2.
    const struct {
        float radius;
        UINT32 levels;
        std::vector<float> transformRadii, deviations;
    } cases[] = {
        // Radius 8 at 4 levels: 0.512 (feeds nothing, not built), 1.28, 3.2 and 8.
        {8.f, 4, {1.28f, 3.2f, 8.f}, {0.32f, 0.8f, 2.f}},
        {0.5f, 1, {1.f}, {0.25f}},
        {2.f, 3, {1.f, 2.f}, {0.2f, 0.5f}},
        {18.75f, 3, {7.5f, 18.75f}, {1.875f, 4.6875f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.radius << " at " << c.levels);
        C* object = nullptr;
        const ComPtr<ID2D1Effect> effect = CreateClarity(&object);
        effect->SetValue(C::PropRadius, c.radius);
        effect->SetValue(C::PropMultiscaleLevels, c.levels);
        effect->SetValue(C::PropAmount, 0.4f);
        Draw(effect.Get(), source.Get());
        const auto& transforms = object->GetTransforms();
        const auto& blurs = object->GetBlurEffects();
        // Both counts are asserted before the loop, because it indexes the two lists and the
        // expected values together.
        ASSERT_EQ(transforms.size(), c.transformRadii.size());
        ASSERT_EQ(blurs.size(), c.deviations.size());
        for (std::size_t i = 0; i < transforms.size(); ++i) {
            EXPECT_FLOAT_EQ(transforms[i]->GetRadius(), c.transformRadii[i]) << i;
            EXPECT_FLOAT_EQ(transforms[i]->GetConstants().radius, c.transformRadii[i]) << i;
            EXPECT_EQ(transforms[i]->GetAmount(), 0.4f);
            EXPECT_FLOAT_EQ(blurs[i]->GetValue<float>(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION),
                            c.deviations[i])
                << i;
            EXPECT_EQ(blurs[i]->GetValue<UINT32>(D2D1_GAUSSIANBLUR_PROP_OPTIMIZATION), 0u);
            EXPECT_EQ(blurs[i]->GetValue<UINT32>(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE),
                      UINT32(D2D1_BORDER_MODE_HARD));
        }
    }
}

// The radii for 5 at three levels are 0.8, 2 and 5, and the smallest is not built, so two separate
// effects at 2 and 5 must match it.
TEST_F(DehazeTest, ClarityLevelsChainAndRebuildsLeaveNothingBehind) {
    // Three levels at radius 5 are one level at 2 followed by one level at 5 (each level from
    // the second on works on the previous level's result).
    const ComPtr<ID2D1Bitmap1> source = Picture(17, 11, 6), mask = Picture(17, 11, 7);
    const D2D1_SIZE_U size{17, 11};
    C* three = nullptr;
    const ComPtr<ID2D1Effect> chained = CreateClarity(&three);
    chained->SetValue(C::PropRadius, 5.f);
    chained->SetValue(C::PropMultiscaleLevels, UINT32(3));
    chained->SetValue(C::PropAmount, 0.8f);
    const std::vector<UINT32> whole = Draw(chained.Get(), source.Get(), mask.Get(), size);

    C* unused = nullptr;
    const ComPtr<ID2D1Effect> first = CreateClarity(&unused), second = CreateClarity(&unused);
    for (const auto& [e, r] : {std::pair{first.Get(), 2.f}, {second.Get(), 5.f}}) {
        e->SetValue(C::PropRadius, r);
        e->SetValue(C::PropMultiscaleLevels, UINT32(1));
        e->SetValue(C::PropAmount, 0.8f);
        // Both single-level effects get the original mask, as the levels inside the chained effect
        // share one mask; only input 0 passes from level to level.
        e->SetInput(1, mask.Get());
    }
    first->SetInput(0, source.Get());
    second->SetInputEffect(0, first.Get());
    ComPtr<ID2D1Bitmap1> target = MakeBitmap(17, 11, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID2D1Image> output;
    second->GetOutput(&output);
    context->SetTarget(target.Get());
    Frame([&] { context->DrawImage(output.Get()); });
    context->SetTarget(nullptr);
    const std::vector<UINT32> pieces = Pixels(target.Get());
    ASSERT_EQ(whole.size(), pieces.size());
    int worst = 0;
    for (std::size_t i = 0; i < whole.size(); ++i)
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(Channel(whole[i], c) - Channel(pieces[i], c)));
    // One 8-bit step is allowed, because the two ways of drawing may round differently between the
    // levels.
    EXPECT_LE(worst, 1);
    EXPECT_NE(whole, Pixels(source.Get())) << "the detail was raised";

    // A second preparation replaces the levels: the first build's are held by nothing else.
    const std::vector<ComPtr<CD2DTransformDehazeClarity>> before = three->GetTransforms();
    // The vector above copied the smart pointers, so it keeps the first build's transforms alive
    // while this draw replaces them. The count of 1 checked below is then the vector's own
    // reference.
    chained->SetValue(C::PropAmount, 0.6f);
    Draw(chained.Get(), source.Get(), mask.Get(), size);
    ASSERT_EQ(three->GetTransforms().size(), 2u);
    for (const auto& t : before)
        EXPECT_EQ(References(t.Get()), 1u);
}

TEST_F(DehazeTest, ClarityTransformGrowsTheBlurInputByItsRadius) {
    const ComPtr<CD2DTransformDehazeClarity> t(new CD2DTransformDehazeClarity(nullptr));
    EXPECT_EQ(t->GetRadius(), 8.f);
    const D2D1_RECT_L out{10, 20, 30, 40};
    D2D1_RECT_L in[3];
    EXPECT_EQ(t->MapOutputRectToInputRects(&out, in, 2), E_INVALIDARG);
    // The margin is the radius rounded up to whole pixels, so 1.28 takes two on each side: 10
    // becomes 8 and 30 becomes 32. A radius of 0.3 still takes one. The kernel samples the blur
    // that far from the pixel, so a smaller margin would leave its taps without data.
    const struct {
        float radius;
        D2D1_RECT_L blur;
    } cases[] = {{1.f, {9, 19, 31, 41}},
                 {1.28f, {8, 18, 32, 42}},
                 {0.3f, {9, 19, 31, 41}},
                 {3.f, {7, 17, 33, 43}}};
    for (const auto& c : cases) {
        EXPECT_EQ(t->SetRadius(c.radius), S_OK);
        ASSERT_EQ(t->MapOutputRectToInputRects(&out, in, 3), S_OK);
        // Only the blur, input 1, is enlarged; the picture and the mask are read at the pixel
        // itself.
        EXPECT_TRUE(in[0].left == 10 && in[0].bottom == 40 && in[2].top == 20 && in[2].right == 30);
        EXPECT_TRUE(in[1].left == c.blur.left && in[1].top == c.blur.top &&
                    in[1].right == c.blur.right && in[1].bottom == c.blur.bottom)
            << c.radius << ": " << in[1].left << " " << in[1].top << " " << in[1].right << " "
            << in[1].bottom;
    }
    const D2D1_RECT_L inputs[3] = {{1, 2, 8, 9}, {0, 0, 30, 30}, {0, 0, 1, 1}};
    D2D1_RECT_L output{}, opaque{};
    EXPECT_EQ(t->MapInputRectsToOutputRect(inputs, inputs, 3, &output, &opaque), S_OK);
    EXPECT_TRUE(output.left == 1 && output.bottom == 9 && opaque.right == 0);
    D2D1_RECT_L invalid{};
    // Even an empty invalid rectangle gives the whole of input 0's remembered rectangle.
    t->MapInvalidRect(0, {}, &invalid);
    EXPECT_TRUE(invalid.left == 1 && invalid.bottom == 9);
    // The 8-byte buffer: radius, then amount.
    t->SetRadius(2.5f);
    t->SetAmount(0.375f);
    RecordingDrawInfo info;
    EXPECT_EQ(t->SetDrawInfo(&info), S_OK);
    EXPECT_EQ(info.shader, CD2DTransformDehazeClarity::kShaderId);
    ASSERT_EQ(info.constants.size(), 8u);
    EXPECT_EQ(info.At(0), 2.5f);
    EXPECT_EQ(info.At(4), 0.375f);
    // As with the dehaze transform, the stack object must be let go before it is destroyed.
    t->SetDrawInfo(nullptr);
}

// --- the filter

TEST_F(DehazeTest, FilterSlotsFormatsAndRun) {
    CDehaze filter;
    EXPECT_EQ(filter.GetKind(), 64);
    EXPECT_EQ(filter.GetNameStringId(), 8244);
    CDehazeParams params;
    params.amount = 0.6f;
    EXPECT_TRUE(filter.IsFormatSupported(PF_RGBA64, params));
    EXPECT_TRUE(filter.IsFormatSupported(PF_BGRA32, params));
    EXPECT_FALSE(filter.IsFormatSupported(40, params));
    for (const int format : {PF_BGRA32, PF_RGBA64}) {
        SCOPED_TRACE(format);
        // A new filter for each format, so nothing is carried over from the previous one.
        CDehaze f;
        const CDIBPtr in = MakeImage(23, 17, format, &Hazy);
        const CDIBPtr out = f.Run(in, params);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetPixelFormat(), format);
        EXPECT_EQ(out->GetWidth(), 23);
        EXPECT_EQ(out->GetHeight(), 17);
        EXPECT_GT(LumaDeviation(out), LumaDeviation(in));
    }
    // A 16-bit input comes back with 16-bit steps.
    CDehaze sixteen;
    const CDIBPtr out = sixteen.Run(MakeImage(23, 17, PF_RGBA64, &Hazy), params);
    ASSERT_TRUE(out);
    int offGrid = 0;
    // An 8-bit value widened to 16 bits is a multiple of 257, for example 128 * 257 = 32896.
    // Values off that grid show that the result did not pass through 8 bits on the way.
    for (int x = 0; x < 23; ++x)
        offGrid += std::lround(PixelAt(out, x, 8).g * 65535) % 257 != 0;
    EXPECT_GT(offGrid, 5);
}

TEST_F(DehazeTest, AmountZeroGivesTheImageBack) {
    CDehaze filter;
    // The test relies on the default amount being 0. The veil is then 0 and so is clarity's half
    // share, which leaves only rounding, at most one 8-bit step.
    CDehazeParams params;
    const CDIBPtr in = MakeImage(15, 9, PF_BGRA32, &Hazy);
    const CDIBPtr out = filter.Run(in, params);
    ASSERT_TRUE(out);
    double worst = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 15; ++x) {
            const Rgba a = PixelAt(in, x, y), b = PixelAt(out, x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                              std::abs(a.a - b.a)});
        }
    EXPECT_LE(worst, 1.0 / 255);
}

TEST_F(DehazeTest, ASecondApplyReusesTheEffect) {
    CDehaze filter;
    CDehazeParams params;
    params.amount = 0.9f;
    const CDIBPtr in = MakeImage(20, 14, PF_BGRA32, &Hazy);
    const CDIBPtr strong = filter.Run(in, params);
    ASSERT_TRUE(strong && filter.GetFilterContext());
    // Holding the effect keeps its address from being reused, so the same pointer after the second
    // run means the same effect.
    const ComPtr<ID2D1Effect> effect = filter.GetFilterContext()->GetEffect();
    ASSERT_TRUE(effect);
    params.amount = 0.3f;
    const CDIBPtr weak = filter.Run(in, params);
    ASSERT_TRUE(weak);
    EXPECT_EQ(filter.GetFilterContext()->GetEffect().Get(), effect.Get()) << "not made again";
    // The rebuilt graph follows the new amount: the same as a fresh filter at 0.3.
    CDehaze fresh;
    const CDIBPtr expected = fresh.Run(in, params);
    ASSERT_TRUE(expected);
    // Equality with the fresh filter alone would also hold if the amount were ignored; a
    // difference from the strong result rules that out.
    bool same = true, differs = false;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x) {
            const Rgba a = PixelAt(weak, x, y), b = PixelAt(expected, x, y),
                       c = PixelAt(strong, x, y);
            same = same && a.r == b.r && a.g == b.g && a.b == b.b;
            differs = differs || a.r != c.r;
        }
    EXPECT_TRUE(same);
    EXPECT_TRUE(differs);
}

TEST_F(DehazeTest, AHazySceneGainsContrastAndColour) {
    CDehaze filter;
    CDehazeParams params;
    params.amount = 1.f;
    // 66 x 54 is six blocks across and six down, so each colour appears whole and equally often.
    const CDIBPtr in = MakeImage(66, 54, PF_BGRA32, &Hazy);
    const CDIBPtr out = filter.Run(in, params);
    ASSERT_TRUE(out);
    EXPECT_GT(LumaDeviation(out), 1.5 * LumaDeviation(in));
    // Sum of the largest less the smallest channel of each pixel. A grey veil adds the same to all
    // three and cancels out, while the haze's factor of 0.4 remains: the first block's 0.7 shrinks
    // to 0.28.
    const auto chroma = [](const CDIBPtr& dib) {
        double sum = 0;
        for (int y = 0; y < dib->GetHeight(); ++y)
            for (int x = 0; x < dib->GetWidth(); ++x) {
                const Rgba c = PixelAt(dib, x, y);
                sum += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
            }
        return sum;
    };
    EXPECT_GT(chroma(out), 1.5 * chroma(in)) << "the veil's grey is taken off";
}

TEST_F(DehazeTest, NoImageWithoutAManager) {
    // The instance is released before the filter is made, so Apply finds no manager and must
    // return an empty pointer instead of failing harder.
    CDirect2DManager::ReleaseInstance();
    CDehaze filter;
    CDehazeParams params;
    params.amount = 0.5f;
    EXPECT_FALSE(filter.Apply(MakeImage(5, 5, PF_BGRA32, &Hazy), params));
}

// --- kernels against plain references

namespace {

struct Colour3 {
    double r, g, b;
};
// Turns premultiplied colour into straight colour: (0.2, 0.1, 0, 0.5) gives (0.4, 0.2, 0). For
// alpha 0 it returns false without dividing and leaves out untouched, so the caller picks the
// fallback. alpha is written either way.
bool Unpremultiply(const D2D1ShaderImage& in, LONG x, LONG y, Colour3* out, double* alpha) {
    const D2D1_VECTOR_4F p = in.Load(x, y);
    *alpha = p.w;
    if (p.w <= 0)
        return false;
    *out = {p.x / p.w, p.y / p.w, p.z / p.w};
    return true;
}

} // namespace

TEST(DehazeKernels, DehazeAgainstThePlainReference) {
    // The rectangle does not start at the origin, so a kernel that mixed up picture and buffer
    // coordinates would show.
    const D2D1_RECT_L rect{3, 2, 16, 11};
    const FloatPicture image = RandomPicture(rect, 1), level = RandomPicture(rect, 2),
                       coarse = RandomPicture(rect, 3);
    const D2D1ShaderImage views[3] = {image.View(), level.View(), coarse.View()};
    // 1.7 lies beyond what the property lets through; the kernel limits the amount to 1 by itself.
    for (const float amount : {0.f, 0.35f, 1.f, 1.7f}) {
        D2D1ShaderArgs args;
        args.inputs = views;
        args.inputCount = 3;
        args.constants = reinterpret_cast<const BYTE*>(&amount);
        args.constantSize = 4;
        const double worst =
            KernelDifference(&D2DEffectDehazeKernel, args, rect, [&](LONG x, LONG y, double* e) {
                Colour3 c{}, l{}, k{};
                double a, la, ka;
                if (!Unpremultiply(views[0], x, y, &c, &a)) {
                    e[0] = e[1] = e[2] = e[3] = 0;
                    return;
                }
                // The order matters: a transparent level falls back to the picture, and a
                // transparent coarse image then falls back to the level as already settled.
                if (!Unpremultiply(views[1], x, y, &l, &la))
                    l = c;
                if (!Unpremultiply(views[2], x, y, &k, &ka))
                    k = l;
                // The airlight is the brightest channel of the two smoothed images. The floor of
                // 1e-3 keeps the division below defined where both are black.
                const double air = std::max({l.r, l.g, l.b, k.r, k.g, k.b, 1e-3});
                const double veil =
                    0.8 * std::min(1.0, double(amount)) * std::min({l.r, l.g, l.b, k.r, k.g, k.b});
                // The veil is at most 0.8 of the airlight, so t never drops below 0.2. With both
                // smoothed images at (0.6, 0.7, 0.8) and amount 1, the veil is 0.48 and t is 0.4;
                // a channel of 0.68 becomes 0.2 / 0.4 = 0.5.
                const double t = 1 - veil / air;
                // A channel darker than the veil would turn negative, hence the clamp. Multiplying
                // by alpha makes the result premultiplied again.
                e[0] = std::clamp((c.r - veil) / t, 0.0, 1.0) * a;
                e[1] = std::clamp((c.g - veil) / t, 0.0, 1.0) * a;
                e[2] = std::clamp((c.b - veil) / t, 0.0, 1.0) * a;
                e[3] = a;
            });
        EXPECT_LT(worst, 2e-5) << amount;
    }
}

TEST(DehazeKernels, ClarityAgainstThePlainReference) {
    const D2D1_RECT_L rect{1, 4, 12, 11};
    for (const float radius : {1.f, 1.28f, 3.f}) {
        const LONG k = LONG(std::ceil(radius));
        // The blur is given over the output grown by the radius, transparent beyond the picture.
        const D2D1_RECT_L grown{rect.left - k, rect.top - k, rect.right + k, rect.bottom + k};
        const FloatPicture image = RandomPicture(rect, 4), blur = RandomPicture(grown, 5),
                           mask = RandomPicture(rect, 6);
        const D2D1ShaderImage views[3] = {image.View(), blur.View(), mask.View()};
        // The order is the transform's constant buffer: radius first, then amount.
        const float constants[2] = {radius, 0.7f};
        D2D1ShaderArgs args;
        args.inputs = views;
        args.inputCount = 3;
        args.constants = reinterpret_cast<const BYTE*>(constants);
        args.constantSize = 8;
        const double worst = KernelDifference(
            &D2DTransformDehazeClarityKernel, args, rect, [&](LONG x, LONG y, double* e) {
                Colour3 s{}, b{};
                double a, ba;
                if (!Unpremultiply(views[0], x, y, &s, &a)) {
                    e[0] = e[1] = e[2] = e[3] = 0;
                    return;
                }
                if (!Unpremultiply(views[1], x, y, &b, &ba))
                    b = s;
                // A tap that hits a transparent blur pixel takes the centre's colour, so missing
                // data does not look like an edge.
                const auto luma = [&](LONG dx, LONG dy) {
                    Colour3 q{};
                    double qa;
                    if (!Unpremultiply(views[1], x + dx, y + dy, &q, &qa))
                        q = b;
                    return 0.299 * q.r + 0.587 * q.g + 0.114 * q.b;
                };
                // Edge strength: the luma differences across the pixel, horizontal and vertical,
                // between taps k pixels to either side.
                const double slope =
                    std::abs(luma(k, 0) - luma(-k, 0)) + std::abs(luma(0, k) - luma(0, -k));
                const D2D1_VECTOR_4F m = views[2].Load(x, y);
                // The mask's luma is taken from its premultiplied colour, so transparent parts of
                // the mask weaken the effect. A slope of 0.2 halves the gain and 0.6 cuts it to a
                // tenth, which holds back the boost at strong edges.
                const double gain = 0.7 * (0.299 * m.x + 0.587 * m.y + 0.114 * m.z) /
                                    (1 + (slope / 0.2) * (slope / 0.2));
                // The detail, picture less blur, is added back scaled by the gain: 0.5 over a blur
                // of 0.4 with gain 0.35 gives 0.535.
                e[0] = std::clamp(s.r + gain * (s.r - b.r), 0.0, 1.0) * a;
                e[1] = std::clamp(s.g + gain * (s.g - b.g), 0.0, 1.0) * a;
                e[2] = std::clamp(s.b + gain * (s.b - b.b), 0.0, 1.0) * a;
                e[3] = a;
            });
        EXPECT_LT(worst, 2e-5) << radius;
    }
}

namespace {

// RandomPicture with more pixels transparent or part transparent, the colour kept inside alpha.
FloatPicture SpottedPicture(D2D1_RECT_L rect, unsigned seed) {
    FloatPicture p = RandomPicture(rect, seed);
    for (std::size_t i = 0; i < p.px.size() / 4; ++i) {
        // The zero case is tested first and wins where both match, as at pixel 7. Of 15
        // consecutive pixels 3 are cleared, 4 scaled to 0.375 and 8 left alone.
        const float a = i % 5 == 2 ? 0.f : i % 3 == 1 ? 0.375f : 1.f;
        for (int c = 0; c < 4; ++c)
            p.px[4 * i + c] *= a;
    }
    return p;
}

// The general rows while it lives.
struct GeneralRows {
    GeneralRows() { LimitAdjustmentRows(AdjustmentRows::General); }
    // The limit is set to Avx512, not back to what it was before, so two of these must not be
    // nested: the end of the inner one would lift the limit for the outer.
    ~GeneralRows() { LimitAdjustmentRows(AdjustmentRows::Avx512); }
};

} // namespace

// Both kernels' vector rows against their general rows over a table of widths (the tails, and
// the edges where a blur tap falls outside what was rendered, go the general way), radii and
// blurs rendered wider than the output or only as wide: the same values.
TEST(DehazeKernels, VectorRowsGiveTheGeneralRowsValues) {
    // Without these instructions both calls would run the general rows, and the comparison would
    // prove nothing.
    if (!HybridSmoothVectorRows())
        GTEST_SKIP() << "no AVX2 with FMA here";
    for (const LONG w : {1, 7, 8, 9, 17, 40})
        for (const float radius : {1.f, 2.5f, 6.f})
            for (const bool wide : {true, false}) {
                SCOPED_TRACE(testing::Message() << "width " << w << " radius " << radius
                                                << (wide ? " wide" : " narrow"));
                const LONG k = LONG(std::ceil(radius));
                // The height of 2k + 3 leaves three middle rows whose vertical taps stay inside
                // even a narrow blur. At radius 2.5, k is 3 and the rows run from 2 to 10, of
                // which 5 to 7 qualify; the others cover the fallback.
                const D2D1_RECT_L out{5, 2, 5 + w, 2 + 2 * k + 3};
                const D2D1_RECT_L grown =
                    wide ? D2D1_RECT_L{out.left - k, out.top - k, out.right + k, out.bottom + k}
                         : out;
                const FloatPicture image = SpottedPicture(out, unsigned(w)),
                                   wider = SpottedPicture(grown, unsigned(w) + 1),
                                   other = SpottedPicture(out, unsigned(w) + 2);
                const D2D1ShaderImage views[3] = {image.View(), wider.View(), other.View()};
                const float constants[2] = {radius, 0.7f};
                D2D1ShaderArgs args;
                args.inputs = views;
                args.inputCount = 3;
                args.output = out;
                args.constants = reinterpret_cast<const BYTE*>(constants);
                args.constantSize = 8;
                for (const D2D1PixelShaderKernel kernel :
                     {&D2DEffectDehazeKernel, &D2DTransformDehazeClarityKernel}) {
                    // The dehaze kernel reads its amount from the first constant.
                    const float amount = 0.9f;
                    // args is shared by both kernels, so the constants are pointed anew on each
                    // pass. amount lives only for this pass and must not be used after it.
                    if (kernel == &D2DEffectDehazeKernel)
                        args.constants = reinterpret_cast<const BYTE*>(&amount);
                    else
                        args.constants = reinterpret_cast<const BYTE*>(constants);
                    std::vector<float> general(std::size_t(w) * 4), vector(general.size());
                    for (LONG y = out.top; y < out.bottom; ++y) {
                        {
                            // The braces end plain before the next call, which lifts the limit
                            // again; otherwise the vector call would run the general rows too.
                            const GeneralRows plain;
                            kernel(args, y, general.data());
                        }
                        kernel(args, y, vector.data());
                        // The comparison is exact, so a change to the arithmetic of one kind of
                        // row, even in the order of rounding, has to be made in the other as well.
                        for (std::size_t i = 0; i < general.size(); ++i)
                            ASSERT_EQ(vector[i], general[i]) << "row " << y << " value " << i;
                    }
                }
            }
}
