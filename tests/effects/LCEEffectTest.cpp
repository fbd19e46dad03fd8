/*
 * Checks the LCE effect from its formula up to its rendered pixels. The tone curve and the
 * smoothing radius are tested as plain functions first. The effect is then registered by hand, so
 * that a test can reach the object behind it and its inner smoothing effect. Its drawn output is
 * compared with a reference rebuilt from the curve and a separately smoothed copy. Last, the
 * kernel is called directly, without a device, to compare its vector rows with its general rows.
 */
#include "EffectsTestSupport.h"
#include "develop/D2DEffectLocalToneMap.h"
#include "effects/AdjustmentEffects.h"
#include "effects/D2DEffectLCE.h"
#include "effects/PixelShaders.h"

#include <cmath>
#include <random>

namespace {

// Carries the new object out of the factory callback, which is a plain function pointer and cannot
// capture anything. It owns no reference, so the pointer is good only while the effect lives.
CD2DEffectLCE* g_lce = nullptr;

class LCEEffectTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
    }
    // The effect made through its own registration, with the object it made remembered.
    ComPtr<ID2D1Effect> Create(CD2DEffectLCE** object) {
        ComPtr<ID2D1Factory1> factory = wrapper->GetFactory();
        // The local tone map is registered along with the effect, so a test that calls Create can
        // also make the tone map by its class id.
        EXPECT_EQ(CD2DEffectLocalToneMap::Register(factory.Get()), S_OK);
        using E = CD2DEffectLCE;
        // Direct2D matches these names to the properties declared in the XML, so both must change
        // together, as must the count of 8 passed below.
        const D2D1_PROPERTY_BINDING bindings[] = {
            {L"Brightening", &E::SetProperty<0>, &E::GetProperty<0>},
            {L"Darkening", &E::SetProperty<1>, &E::GetProperty<1>},
            {L"EqualizerValue0", &E::SetProperty<2>, &E::GetProperty<2>},
            {L"EqualizerValue1", &E::SetProperty<3>, &E::GetProperty<3>},
            {L"EqualizerValue2", &E::SetProperty<4>, &E::GetProperty<4>},
            {L"EqualizerValue3", &E::SetProperty<5>, &E::GetProperty<5>},
            {L"EqualizerValue4", &E::SetProperty<6>, &E::GetProperty<6>},
            {L"ImageSize", &E::SetProperty<7>, &E::GetProperty<7>}};
        auto create = [](IUnknown** out) {
            const HRESULT hr = E::CreateInstance(out);
            // The callback returns the object's ID2D1EffectImpl face as IUnknown, so the cast down
            // has to go through that interface.
            g_lce = static_cast<E*>(static_cast<ID2D1EffectImpl*>(*out));
            return hr;
        };
        EXPECT_EQ(factory->RegisterEffectFromString(E::kClassId, E::kXml, bindings, 8, create),
                  S_OK);
        ComPtr<ID2D1Effect> effect;
        // Creating the effect runs the callback, so right after this call g_lce points to this
        // effect's object; another creation would overwrite it.
        EXPECT_EQ(context->CreateEffect(E::kClassId, &effect), S_OK);
        *object = g_lce;
        return effect;
    }
    std::vector<UINT32> Draw(ID2D1Effect* effect, ID2D1Bitmap1* source) {
        effect->SetInput(0, source);
        const D2D1_SIZE_U size = source->GetPixelSize();
        // The target has the source's size, so pixel i of the result belongs to pixel i of the
        // source.
        ComPtr<ID2D1Bitmap1> target =
            MakeBitmap(size.width, size.height, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        context->SetTarget(nullptr);
        return Pixels(target.Get());
    }
};

// All five equalizer values at 0 leave the curve to brightening and darkening alone.
constexpr float kFlat[5] = {};

} // namespace

TEST(LCEToneCurve, ValuesAndLimits) {
    // With every control at 0 the result is exactly u, whatever the smoothed value v is.
    for (float u : {0.f, 0.1f, 0.5f, 0.93f, 1.f})
        for (float v : {0.f, 0.4f, 1.f})
            EXPECT_EQ(CD2DEffectLCE::ToneCurve(u, v, 0.f, 0.f, kFlat), u) << "the straight curve";
    EXPECT_EQ(CD2DEffectLCE::ToneCurve(0.5f, 0.f, 1.f, 0.f, kFlat), 1.f) << "1.5 limited to 1";
    // The darkening term scales u * u - u, here 0.25 - 0.5 = -0.25, by 3 at full strength: 0.5 -
    // 0.75 = -0.25 before the limit.
    EXPECT_EQ(CD2DEffectLCE::ToneCurve(0.5f, 1.f, 0.f, 1.f, kFlat), 0.f) << "-0.25 limited to 0";
    // Inside the limits: u = 0.2, v = 0.25, B = 0.5: 0.2 + 2 * 0.5 * (1 - 0.64 - 0.2).
    EXPECT_FLOAT_EQ(CD2DEffectLCE::ToneCurve(0.2f, 0.25f, 0.5f, 0.f, kFlat), 0.36f);
    // K = 0.5, v = 0.5, u = 0.4: 0.4 + 1.5 * 0.25 * (0.16 - 0.4).
    EXPECT_FLOAT_EQ(CD2DEffectLCE::ToneCurve(0.4f, 0.5f, 0.f, 0.5f, kFlat), 0.31f);
}

TEST(LCEToneCurve, EqualizerBandsShapeTheCurve) {
    const float mid[5] = {0.f, 0.f, 1.f, 0.f, 0.f};
    // The middle band adds 0.25 at its centre u = 0.5.
    EXPECT_FLOAT_EQ(CD2DEffectLCE::ToneCurve(0.5f, 0.3f, 0.f, 0.f, mid), 0.75f);
    // Halfway out, at a distance of 0.125 from the centre, the band adds only half of that, 0.125.
    EXPECT_FLOAT_EQ(CD2DEffectLCE::ToneCurve(0.375f, 0.3f, 0.f, 0.f, mid), 0.375f + 0.125f);
    EXPECT_EQ(CD2DEffectLCE::ToneCurve(0.2f, 0.3f, 0.f, 0.f, mid), 0.2f) << "outside the band";
    const float low[5] = {-1.f, 0.f, 0.f, 0.f, 0.f};
    // The outer bands act at the ends of the range, where the sum has to stay within 0 and 1.
    EXPECT_EQ(CD2DEffectLCE::ToneCurve(0.1f, 0.f, 0.f, 0.f, low), 0.f);
    const float high[5] = {0.f, 0.f, 0.f, 0.f, 1.f};
    EXPECT_EQ(CD2DEffectLCE::ToneCurve(0.9f, 0.f, 0.f, 0.f, high), 1.f);
}

TEST(LCEToneCurve, SmoothingRadius) {
    // The radius is a twentieth of the diagonal: 300 x 400 has a diagonal of 500, which gives 25.
    EXPECT_FLOAT_EQ(CD2DEffectLCE::SmoothingRadius({300.f, 400.f}), 25.f);
    EXPECT_NEAR(CD2DEffectLCE::SmoothingRadius({1000.f, 1000.f}), 70.71f, 0.01f);
}

TEST_F(LCEEffectTest, PropertiesAndTheRadiusFromImageSize) {
    CD2DEffectLCE* object = nullptr;
    ComPtr<ID2D1Effect> effect = Create(&object);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(object);
    // Indices 0 and 1 are limited to 0..1 and the equalizer values to -1..1, with NaN stored as 0.
    // Indices 0 and 1 appear twice, so their second entry overwrites the first.
    const struct {
        UINT32 index;
        float in, stored;
    } cases[] = {{0, 1.5f, 1.f},  {0, -1.f, 0.f},  {1, 0.25f, 0.25f}, {1, std::nanf(""), 0.f},
                 {2, -3.f, -1.f}, {6, 0.5f, 0.5f}, {4, 9.f, 1.f}};
    for (const auto& c : cases)
        EXPECT_EQ(effect->SetValue(c.index, c.in), S_OK);
    for (const auto& c : cases) {
        // All values are set before any is read back, so the overwritten first entries cannot be
        // checked here; the final values of indices 0 and 1 are checked after the loop.
        if (c.index != 0 && c.index != 1) {
            EXPECT_EQ(effect->GetValue<float>(c.index), c.stored) << c.index;
        }
    }
    EXPECT_EQ(effect->GetValue<float>(0), 0.f);
    EXPECT_EQ(effect->GetValue<float>(1), 0.f);
    // Nothing has set the image size yet, so this is the value the object starts with.
    EXPECT_EQ(effect->GetValue<D2D1_VECTOR_2F>(CD2DEffectLCE::PropImageSize).x, 1000.f);
    EXPECT_NE(effect->SetValue(CD2DEffectLCE::PropImageSize, 3.f), S_OK) << "8 bytes only";
    ASSERT_EQ(effect->SetValue(CD2DEffectLCE::PropImageSize, D2D1_VECTOR_2F{300.f, 400.f}), S_OK);
    // The bitmap is only 4 x 4, which shows that the radius follows the ImageSize property and not
    // the size of the source.
    ComPtr<ID2D1Bitmap1> source = MakeBgra(4, 4, std::vector<UINT32>(16, 0xFF404040));
    // The smoothing effect gets its radius while rendering, so a draw must come before the check.
    Draw(effect.Get(), source.Get());
    ASSERT_TRUE(object->GetSmoothingEffect());
    EXPECT_FLOAT_EQ(object->GetSmoothingEffect()->GetValue<float>(0), 25.f);
    // A later size takes effect at the next render.
    effect->SetValue(CD2DEffectLCE::PropImageSize, D2D1_VECTOR_2F{30.f, 40.f});
    Draw(effect.Get(), source.Get());
    EXPECT_FLOAT_EQ(object->GetSmoothingEffect()->GetValue<float>(0), 2.5f);
}

TEST_F(LCEEffectTest, KernelMatchesAReferenceFromTheSmoothedCopy) {
    const int w = 24, h = 18;
    std::mt19937 rng(3);
    std::vector<UINT32> src(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Three vertical zones of dark, middle and bright pixels, with noise of 0 to 29 on
            // each channel, reach different parts of the curve and make the smoothed copy differ
            // from the source near the zone edges.
            const UINT32 base = x < w / 3 ? 30 : x < 2 * w / 3 ? 120 : 220;
            auto c = [&] { return std::min<UINT32>(255, base + rng() % 30); };
            // The order in which the three c() calls run is not fixed by the language. That does
            // no harm, because the reference is computed from src itself.
            src[y * w + x] = 0xFF000000u | c() << 16 | c() << 8 | c();
        }
    ComPtr<ID2D1Bitmap1> source = MakeBgra(w, h, src);
    const D2D1_VECTOR_2F size{60.f, 80.f}; // radius 5
    const float radius = CD2DEffectLCE::SmoothingRadius(size);

    CD2DEffectLCE* object = nullptr;
    ComPtr<ID2D1Effect> effect = Create(&object);
    ASSERT_TRUE(effect);
    // The smoothed copy, read back.
    ComPtr<ID2D1Effect> smooth;
    // This class id is known only because Create registered it, so Create has to run first.
    ASSERT_EQ(context->CreateEffect(CD2DEffectLocalToneMap::kClassId, &smooth), S_OK);
    smooth->SetValue(CD2DEffectLocalToneMap::PropRadius, radius);
    // The copy comes back rounded to 8 bits per channel, which is one reason the comparison below
    // needs a tolerance.
    const std::vector<UINT32> base = Draw(smooth.Get(), source.Get());

    const struct {
        float brightening, darkening;
        float eq[5];
    } cases[] = {{0.6f, 0.f, {}}, {0.f, 0.8f, {}}, {0.4f, 0.5f, {0.f, 0.5f, 0.f, -0.5f, 0.f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brightening);
        // One effect object serves all the cases, so every property is set again; otherwise values
        // of the previous case would leak into the next.
        effect->SetValue(CD2DEffectLCE::PropImageSize, size);
        effect->SetValue(CD2DEffectLCE::PropBrightening, c.brightening);
        effect->SetValue(CD2DEffectLCE::PropDarkening, c.darkening);
        for (UINT32 k = 0; k < 5; ++k)
            effect->SetValue(CD2DEffectLCE::PropEqualizerValue0 + k, c.eq[k]);
        const std::vector<UINT32> out = Draw(effect.Get(), source.Get());
        // The curve texture as the kernel reads it: bilinear between its 256 x 16 entries.
        auto table = [&](int j, int i) {
            // Columns run over the pixel's own luminance in steps of 1/255, rows over the smoothed
            // luminance in steps of 1/15.
            return CD2DEffectLCE::ToneCurve(j / 255.f, i / 15.f, c.brightening, c.darkening, c.eq);
        };
        auto curve = [&](double u, double v) {
            const double fx = u * 255, fy = v * 15;
            // Stopping at 254 and 14 keeps the right and lower neighbours inside the table. For u
            // = 1, fx is 255, x0 is 254 and ax is 1, which gives exactly the last column.
            const int x0 = std::min(int(fx), 254), y0 = std::min(int(fy), 14);
            const double ax = fx - x0, ay = fy - y0;
            const double top = table(x0, y0) + (table(x0 + 1, y0) - table(x0, y0)) * ax;
            const double bottom =
                table(x0, y0 + 1) + (table(x0 + 1, y0 + 1) - table(x0, y0 + 1)) * ax;
            return top + (bottom - top) * ay;
        };
        auto luma = [](UINT32 p) {
            return (0.299 * Channel(p, 2) + 0.587 * Channel(p, 1) + 0.114 * Channel(p, 0)) / 255;
        };
        int mismatches = 0, changed = 0;
        for (int i = 0; i < w * h; ++i) {
            const double u = luma(src[i]);
            // The curve yields one luminance change, which is added equally to red, green and
            // blue. For example, a curve value of 0.31 at u = 0.4 lowers each channel by 0.09,
            // about 23 levels, before clamping.
            const double shift = curve(u, luma(base[i])) - u;
            UINT32 expected = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch)
                expected |= UINT32(std::lround(
                                std::clamp(Channel(src[i], ch) / 255.0 + shift, 0.0, 1.0) * 255))
                            << (8 * ch);
            mismatches += !Near(out[i], expected, 2);
            changed += !Near(out[i], src[i], 3);
        }
        EXPECT_EQ(mismatches, 0);
        // More than 108 of the 432 pixels must move by over 3 levels, so a kernel that merely
        // copies its source fails even if the expected shifts were small.
        EXPECT_GT(changed, w * h / 4);
    }
}

// The kernel's vector rows against its general rows over a table of widths, smoothed copies
// rendered as wide as the output or narrower (their edges go the general way), transparent
// pixels in both and curve textures of one and of four channels: the same floats.
TEST(LCEKernel, VectorRowsGiveTheGeneralRowsPixels) {
    // This test has no fixture, so it registers the kernels itself before looking one up by name.
    RegisterD2DPixelShaders();
    const D2D1PixelShaderKernel kernel = FindD2DPixelShader("D2DEffectLCE");
    ASSERT_TRUE(kernel);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const auto pixels = [&](const D2D1_RECT_L& r) {
        std::vector<float> px(std::size_t(r.right - r.left) * std::size_t(r.bottom - r.top) * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            // i steps by 4, so pixel 2 and every eleventh after it are transparent, and otherwise
            // pixel 1 and every third after it have alpha 0.5. Pixel 13 matches both rules and is
            // transparent. Colours are scaled by alpha to stay premultiplied.
            const float a = i % 44 == 8 ? 0.f : i % 12 == 4 ? 0.5f : 1.f;
            for (std::size_t c = 0; c < 3; ++c)
                px[i + c] = unit(rng) * a;
            px[i + 3] = a;
        }
        return px;
    };
    for (const UINT32 channels : {1u, 4u}) {
        std::vector<float> texels(std::size_t(CD2DEffectLCE::kCurveColumns) *
                                  CD2DEffectLCE::kCurveRows * channels);
        for (float& t : texels)
            t = unit(rng);
        // The texture refers to the texel vector by pointer, so the vector has to live as long as
        // the kernel calls.
        const D2D1ShaderTexture curve{texels.data(), CD2DEffectLCE::kCurveColumns,
                                      CD2DEffectLCE::kCurveRows, channels};
        // The widths lie just below, at and above 8 and go on to longer rows, so that full groups
        // as well as leftover pixels are covered.
        for (const LONG w : {1, 7, 8, 9, 17, 40, 67})
            for (const LONG inset : {0, 3}) {
                SCOPED_TRACE(testing::Message() << channels << " channels, width " << w
                                                << ", smoothed copy inset " << inset);
                const D2D1_RECT_L out{4, 2, 4 + w, 5};
                const D2D1_RECT_L narrow{out.left + inset, out.top, out.right - inset, out.bottom};
                // An inset of 3 turns width 7 into a single column, 7 to 8, but would turn width 1
                // into an empty rectangle; the full output rectangle is used then.
                const D2D1_RECT_L smoothRect = narrow.left < narrow.right ? narrow : out;
                const std::vector<float> source = pixels(out), smooth = pixels(smoothRect);
                // The third member is the row stride counted in floats, four per pixel. The
                // smoothed copy has its own, as it may be narrower than the output.
                const D2D1ShaderImage inputs[2] = {
                    {source.data(), out, std::size_t(w) * 4, out},
                    {smooth.data(), smoothRect, std::size_t(smoothRect.right - smoothRect.left) * 4,
                     smoothRect}};
                D2D1ShaderArgs args;
                args.inputs = inputs;
                args.inputCount = 2;
                // Slots 0 and 1 belong to the two images, so the curve goes into slot 2.
                args.textures[2] = &curve;
                args.output = out;
                std::vector<float> general(std::size_t(w) * 4), vector(general.size());
                // y is in the coordinates of the output rectangle, so the three rows are 2, 3 and
                // 4, not 0 to 2.
                for (LONG y = out.top; y < out.bottom; ++y) {
                    // The row limit is global state outside the kernel's arguments, so it is
                    // switched before each of the two calls.
                    LimitAdjustmentRows(AdjustmentRows::General);
                    kernel(args, y, general.data());
                    LimitAdjustmentRows(AdjustmentRows::Avx512);
                    kernel(args, y, vector.data());
                    // The floats must be equal exactly, without a tolerance, so the vector code
                    // has to round just as the general code does. ASSERT stops at the first
                    // difference instead of reporting the whole row.
                    for (std::size_t i = 0; i < general.size(); ++i)
                        ASSERT_EQ(vector[i], general[i]) << "row " << y << " value " << i;
                }
            }
    }
}
