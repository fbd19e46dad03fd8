// Skin tune: the filter, its effect, its look-up texture and its kernel.
#include "develop/SkinTune.h"

#include "PhotoFilterTestSupport.h"
#include "develop/D2DEffectSkinTune.h"
#include "develop/D2DFilterContext.h"
#include "develop/D2DTransformHybridSmooth.h"
#include "effects/PixelShaders.h"

#include <cmath>
#include <string>

namespace {

using SkinTune = CD2DEffectSkinTune;

// Create passes the number of entries as a literal 4, so a property added here needs that count
// changed too.
constexpr D2D1_PROPERTY_BINDING kBindings[] = {
    {L"Smoothing", &SkinTune::SetSmoothing, &SkinTune::GetSmoothing},
    {L"Glow", &SkinTune::SetGlow, &SkinTune::GetGlow},
    {L"Radius", &SkinTune::SetRadius, &SkinTune::GetRadius},
    {L"ImageSize", &SkinTune::SetImageSize, &SkinTune::GetImageSize}};

class SkinTuneTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
    }
    // Hands out the implementation as a raw pointer beside the effect. Tests keep the returned
    // effect for as long as they use that pointer.
    ComPtr<ID2D1Effect> Create(SkinTune** object) {
        return CreateRemembered(wrapper->GetFactory().Get(), context.Get(), kBindings, 4, object);
    }
    // Draws the effect into a new 8-bit target as large as the source and returns its pixels. The
    // target is taken off the context before it is read back, so the context no longer refers to
    // it.
    std::vector<UINT32> Draw(ID2D1Effect* effect, ID2D1Bitmap1* source) {
        effect->SetInput(0, source);
        const D2D1_SIZE_U size = source->GetPixelSize();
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

// The skin weight of colour indices (r, g, b) of the cube, by the hexcone hue and saturation.
double SkinWeight(int r, int g, int b, double* hueOut = nullptr) {
    // The cube has 16 steps per channel, so index 15 stands for 1.0. The hue runs from 0 to 1, and
    // -1 marks a grey, which has none.
    const double R = r / 15.0, G = g / 15.0, B = b / 15.0;
    const double mx = std::max({R, G, B}), mn = std::min({R, G, B}), l = (mx + mn) / 2;
    double h = -1, s = 0;
    if (mx != mn) {
        const double d = mx - mn;
        s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        // Each value is a channel's distance from the largest one in units of the spread, so 0 to
        // 1; the enclosing test keeps d from being 0. For (15, 8, 4) gg is 7/11 and blue is the
        // smallest, so the hue is (1 - 7/11) / 6 = 0.0606. Pure red takes the other branch and
        // gets 1, not 0.
        const double rr = (mx - R) / d, gg = (mx - G) / d, bb = (mx - B) / d;
        if (R == mx)
            h = G == mn ? (5 + bb) / 6 : (1 - gg) / 6;
        else if (G == mx)
            h = B == mn ? (1 + rr) / 6 : (3 - bb) / 6;
        else
            h = R == mn ? (3 + gg) / 6 : (5 - rr) / 6;
    }
    if (hueOut)
        *hueOut = h;
    // Red lies at both ends of the hue scale, so there is one bell curve at each end and their sum
    // is capped at 1. The last factor fades out weak colours: it is exactly 0 for a saturation of
    // 0, which makes greys weigh nothing whatever their hue marker.
    return std::min(1.0, std::exp(-50 * (0.999 - h) * (0.999 - h)) + std::exp(-50 * h * h)) *
           (1 - std::exp(-50 * s * s));
}

// A face-like picture: a skin-coloured oval on a blue ground, both with the same grain.
Rgba Face(int x, int y) {
    // The grain is made once and kept, so Face gives the same colour for a pixel on every call.
    // That lets separately made images be compared with each other.
    static std::vector<double> grain = [] {
        std::vector<double> g(64 * 48 * 3);
        std::mt19937 random(9);
        std::normal_distribution<double> noise(0.0, 0.03);
        for (double& v : g)
            v = noise(random);
        return g;
    }();
    // The oval is centred on (20, 24) with half axes of 14 and 18 pixels. InSkin and InGround
    // repeat these numbers and must change along with them.
    const double dx = (x - 20) / 14.0, dy = (y - 24) / 18.0;
    const bool skin = dx * dx + dy * dy < 1;
    // Before the grain, the skin colour has a hue near 0.048 and a weight of about 0.89, while the
    // blue ground has a hue of 0.625 and a weight near 0.001. The two areas thus lie at opposite
    // ends of the effect.
    const double base[3] = {skin ? 0.85 : 0.2, skin ? 0.6 : 0.35, skin ? 0.5 : 0.8};
    const double* n = &grain[(std::size_t(y % 48) * 64 + x % 64) * 3];
    return {base[0] + n[0], base[1] + n[1], base[2] + n[2], 1.0};
}

// The limit of 0.7 stops about two pixels short of the oval's sides, so that a blur mixing the two
// colours at the rim has little part in the statistics.
bool InSkin(int x, int y) {
    const double dx = (x - 20) / 14.0, dy = (y - 24) / 18.0;
    return dx * dx + dy * dy < 0.7;
}
bool InGround(int x, int y) {
    const double dx = (x - 20) / 14.0, dy = (y - 24) / 18.0;
    // The limit of 1.4 keeps a similar distance on the outside, and two pixels are left out along
    // the right, top and bottom borders.
    return dx * dx + dy * dy > 1.4 && x < 62 && y > 1 && y < 46;
}

// The mean luma and the deviation of the luma from it over the pixels that pass.
std::pair<double, double> LumaStats(const CDIBPtr& dib, bool (*inside)(int, int)) {
    // One pass gathers the sum and the sum of squares; the variance is then the mean square less
    // the squared mean. The predicate must accept at least one pixel, or n is 0 and both results
    // are not numbers.
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 0; y < dib->GetHeight(); ++y)
        for (int x = 0; x < dib->GetWidth(); ++x)
            if (inside(x, y)) {
                const double l = Luma(PixelAt(dib, x, y));
                sum += l, squares += l * l, ++n;
            }
    const double mean = sum / n;
    return {mean, std::sqrt(squares / n - mean * mean)};
}

} // namespace

TEST_F(SkinTuneTest, EffectBindingsAndTheRadiusStart) {
    SkinTune* object = nullptr;
    const ComPtr<ID2D1Effect> effect = Create(&object);
    ASSERT_TRUE(object);
    EXPECT_EQ(SkinTune::Register(wrapper->GetFactory().Get()), S_OK);
    // The object starts at 0.003 while its description's default says 0.01.
    EXPECT_EQ(effect->GetValue<float>(SkinTune::PropRadius), 0.003f);
    EXPECT_NE(
        std::wstring(SkinTune::kXml).find(L"<Property name='Default' type='float' value='0.01'/>"),
        std::wstring::npos);
    EXPECT_EQ(effect->GetValue<float>(SkinTune::PropSmoothing), 0.f);
    EXPECT_EQ(effect->GetValue<D2D1_VECTOR_2F>(SkinTune::PropImageSize).y, 1000.f);
    const struct {
        UINT32 index;
        float set, stored;
    } clamps[] = {{SkinTune::PropSmoothing, 1.5f, 1.f}, {SkinTune::PropSmoothing, -1.f, 0.f},
                  {SkinTune::PropGlow, 0.25f, 0.25f},   {SkinTune::PropGlow, 7.f, 1.f},
                  {SkinTune::PropRadius, 2.f, 1.f},     {SkinTune::PropRadius, -0.1f, 0.f}};
    // Values out of range are accepted with S_OK and stored clamped, so a caller learns of the
    // change only by reading the value back.
    for (const auto& c : clamps) {
        EXPECT_EQ(effect->SetValue(c.index, c.set), S_OK);
        EXPECT_EQ(effect->GetValue<float>(c.index), c.stored) << c.index << " " << c.set;
    }
    // A value is refused when its size does not match the property: a float has 4 bytes where the
    // image size needs 8, and 3.0 is a double of 8 bytes where the glow needs 4.
    EXPECT_EQ(effect->SetValue(SkinTune::PropImageSize, 3.f), E_INVALIDARG);
    EXPECT_EQ(effect->SetValue(SkinTune::PropGlow, 3.0), E_INVALIDARG);
    EXPECT_EQ(effect->GetValueSize(SkinTune::PropImageSize), 8u);
    EXPECT_EQ(effect->GetValueSize(SkinTune::PropGlow), 4u);
    BYTE small[4];
    UINT32 actual = 0;
    // Calls the getter directly with room for 4 of the 8 bytes, to see it report the short buffer.
    EXPECT_EQ(SkinTune::GetImageSize(static_cast<ID2D1EffectImpl*>(object), small, 4, &actual),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    ComPtr<ID2D1DrawTransform> draw;
    EXPECT_EQ(
        object->QueryInterface(rf_uuidof<ID2D1DrawTransform>(), reinterpret_cast<void**>(&draw)),
        S_OK);
    EXPECT_EQ(draw->GetInputCount(), 2u);
}

TEST_F(SkinTuneTest, RadiusScaledByTheReferenceDiagonal) {
    const auto params = [](float radius, int rw, int rh) {
        CSkinTuneParams p;
        p.radius = radius;
        p.fullImageSize = {rw, rh};
        return p;
    };
    // The expected values fit (0.0005 + 0.02 * radius * radius) times the ratio of the reference
    // diagonal to the input's. For radius 0.5 that is 0.0055, and 4000 x 3000 against 2000 x 1500
    // doubles it to 0.011. A reference with a zero side gives a ratio of 1.
    EXPECT_FLOAT_EQ(CSkinTune::EffectRadius(params(0.f, 0, 0), 300, 200), 0.0005f);
    EXPECT_FLOAT_EQ(CSkinTune::EffectRadius(params(1.f, 0, 0), 300, 200), 0.0205f);
    EXPECT_FLOAT_EQ(CSkinTune::EffectRadius(params(0.5f, 4000, 3000), 2000, 1500), 0.011f);
    EXPECT_FLOAT_EQ(CSkinTune::EffectRadius(params(0.5f, 0, 3000), 2000, 1500), 0.0055f)
        << "no reference width: the input itself";
    // Through the filter, as the effect receives it (clamped to 1 at most): a 200 x 150 input.
    for (const auto& [p, expected] :
         {std::pair{params(0.5f, 400, 300), 0.011f}, {params(1.f, 200000, 150000), 1.f}}) {
        CSkinTune filter;
        // In the second case the diagonals are 250000 and 250, so 0.0205 * 1000 = 20.5 reaches the
        // effect and is cut to 1 there.
        CSkinTuneParams q = p;
        q.smoothing = 0.5f;
        ASSERT_TRUE(filter.Run(MakeImage(200, 150, PF_BGRA32, &Face), q));
        EXPECT_FLOAT_EQ(
            filter.GetFilterContext()->GetEffect()->GetValue<float>(SkinTune::PropRadius),
            expected);
    }
}

TEST_F(SkinTuneTest, GraphOfTheKeptBlurAndTheHybridSmooth) {
    SkinTune* object = nullptr;
    const ComPtr<ID2D1Effect> effect = Create(&object);
    // The pixel radius follows from this property and not from the 64 x 48 bitmap. The diagonal is
    // 2500, so 0.011 makes 27.5 pixels: the blur gets half of it, 13.75, and the hybrid smooth
    // gets double, 55.
    effect->SetValue(SkinTune::PropImageSize, D2D1_VECTOR_2F{2000.f, 1500.f});
    effect->SetValue(SkinTune::PropRadius, 0.011f);
    effect->SetValue(SkinTune::PropSmoothing, 1.f);
    const CDIBPtr face = MakeImage(64, 48, PF_BGRA32, &Face);
    const ComPtr<ID2D1Bitmap1> source = wrapper->GetD2DBitmapFromDIB(face, false, false, true);
    Draw(effect.Get(), source.Get());
    ID2D1Effect* const blur = object->GetBlurEffect();
    ASSERT_TRUE(blur);
    EXPECT_FLOAT_EQ(blur->GetValue<float>(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION), 13.75f);
    EXPECT_EQ(blur->GetValue<UINT32>(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE),
              UINT32(D2D1_BORDER_MODE_HARD));
    auto* smooth = static_cast<CD2DTransformHybridSmooth*>(object->GetHybridSmooth());
    ASSERT_TRUE(smooth);
    EXPECT_FLOAT_EQ(smooth->GetRadius(), 55.f);
    EXPECT_EQ(smooth->GetLuminanceMode(), 0) << "the colour shader";
    // A rebuild keeps the blur and makes a new hybrid smooth; the old one is held by nothing.
    const ComPtr<ID2D1DrawTransform> firstSmooth(object->GetHybridSmooth());
    // Now 0.002 * 2500 = 5 pixels, half of which is the expected 2.5. The pointer kept to the
    // first hybrid smooth stops its address from being reused, so the comparison below really
    // tells two objects apart.
    effect->SetValue(SkinTune::PropRadius, 0.002f);
    Draw(effect.Get(), source.Get());
    EXPECT_EQ(object->GetBlurEffect(), blur);
    EXPECT_FLOAT_EQ(blur->GetValue<float>(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION), 2.5f);
    EXPECT_NE(object->GetHybridSmooth(), firstSmooth.Get());
    // The one reference left is the test's own pointer; a higher count would mean that the rebuilt
    // graph still holds the old node.
    EXPECT_EQ(References(firstSmooth.Get()), 1u);
    // Strengths 0: the image passes (input 0 reaches the draw transform's input 0).
    effect->SetValue(SkinTune::PropSmoothing, 0.f);
    EXPECT_EQ(Draw(effect.Get(), source.Get()), Pixels(source.Get()));
}

TEST_F(SkinTuneTest, DrawInfoTakesTheTextureInSlotTwoAndNoBuffer) {
    SkinTune* object = nullptr;
    const ComPtr<ID2D1Effect> effect = Create(&object);
    effect->SetValue(SkinTune::PropSmoothing, 0.5f);
    ASSERT_TRUE(object);
    // The effect context comes with the first drawing.
    Draw(effect.Get(), MakeBgra(3, 3, std::vector<UINT32>(9, 0xFF806050u)).Get());
    // Records what the effect passes on, without drawing. The two inputs take slots 0 and 1, which
    // leaves 2 for the look-up texture, and the strengths travel inside that texture, so no
    // constants are expected.
    RecordingDrawInfo info;
    ASSERT_EQ(object->TransformFace()->SetDrawInfo(&info), S_OK);
    EXPECT_EQ(info.shader, SkinTune::kShaderId);
    EXPECT_TRUE(info.constants.empty());
    EXPECT_EQ(info.textureIndex, 2u);
    EXPECT_EQ(info.texture, object->GetLUTTexture());
    ASSERT_TRUE(info.texture);
    // The recorder is a local that is destroyed before the effect, so the effect has to let go of
    // it first.
    object->TransformFace()->SetDrawInfo(nullptr);
}

TEST(SkinTuneLUT, TexelsFollowTheHexconeWeights) {
    const float smoothing = 0.7f, glow = 0.4f;
    const std::vector<float> lut = SkinTune::BuildLUT(smoothing, glow);
    // The cube lies flat in a texture of 256 x 16 texels with four floats each: green picks the
    // row, and blue picks one of 16 blocks in which red runs from left to right. Colour (15, 8, 4)
    // is therefore texel 4 * 16 + 15 = 79 of row 8.
    ASSERT_EQ(lut.size(), 256u * 16 * 4);
    double worst = 0;
    for (int g = 0; g < 16; ++g)
        for (int b = 0; b < 16; ++b)
            for (int r = 0; r < 16; ++r) {
                const int x = 16 * b + r;
                const double w = SkinWeight(r, g, b);
                const float* t = &lut[(std::size_t(g) * 256 + x) * 4];
                const double c = x / 255.0;
                // The first channel is the weight times the smoothing, the second the glow times
                // the root of the weight. The third is a falling curve over the column alone,
                // without either strength, and the fourth is constant 1.
                worst = std::max({worst, std::abs(t[0] - w * smoothing),
                                  std::abs(t[1] - glow * std::sqrt(w)),
                                  std::abs(t[2] - std::exp(-8 * c * c)), std::abs(t[3] - 1.0)});
            }
    EXPECT_LT(worst, 2e-5);
    // The worked cases.
    const auto weight = [&](int r, int g, int b) {
        // Dividing by the smoothing recovers the bare weight from the first channel, so this works
        // only with a smoothing above 0.
        return lut[(std::size_t(g) * 256 + 16 * b + r) * 4] / smoothing;
    };
    double hue;
    EXPECT_NEAR(SkinWeight(15, 0, 0, &hue), 0.99995, 1e-5);
    EXPECT_DOUBLE_EQ(hue, 1.0);
    EXPECT_NEAR(weight(15, 0, 0), 0.99995, 2e-5);
    // Green has a hue of 1/3, so the weight is exp(-50 / 9) = 0.003866. Blue, at 2/3, is measured
    // from 0.999 and comes out slightly higher.
    EXPECT_NEAR(weight(0, 15, 0), 0.0038659, 1e-6);
    EXPECT_NEAR(weight(0, 0, 15), 0.0039968, 1e-6);
    EXPECT_NEAR(weight(15, 8, 4), 0.832223, 2e-5);
    SkinWeight(15, 8, 4, &hue);
    EXPECT_NEAR(hue, 0.060606, 1e-6);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(weight(v, v, v), 0.f) << "grey";
    EXPECT_FLOAT_EQ(lut[2], 1.f);
    // Column 255 has c = 1, so the curve ends at exp(-8) = 0.000335.
    EXPECT_NEAR(lut[255 * 4 + 2], 0.000335, 1e-6);
}

TEST(SkinTuneKernels, AgainstThePlainReference) {
    const float smoothing = 0.8f, glow = 0.6f;
    const std::vector<float> lut = SkinTune::BuildLUT(smoothing, glow);
    const D2D1ShaderTexture texture{lut.data(), 256, 16, 4};
    // The rectangle does not start at the origin, so a kernel that mixes up image coordinates and
    // buffer offsets gives itself away.
    const D2D1_RECT_L rect{2, 1, 15, 10};
    const FloatPicture image = RandomPicture(rect, 11), smooth = RandomPicture(rect, 12);
    const D2D1ShaderImage views[2] = {image.View(), smooth.View()};
    D2D1ShaderArgs args;
    args.inputs = views;
    args.inputCount = 2;
    args.textures[2] = &texture;
    // The weights by trilinear interpolation over the cube's 16 steps.
    const auto lookup = [&](double r, double g, double b, double* s, double* w) {
        *s = *w = 0;
        // Scales a colour from 0..1 to grid positions 0..15. The lower corner is held at 14, so a
        // full 1.0 becomes corner 14 with a fraction of 1 and the upper neighbour never goes past
        // index 15.
        const double pos[3] = {r * 15, g * 15, b * 15};
        int i0[3];
        double f[3];
        for (int c = 0; c < 3; ++c) {
            i0[c] = std::min(int(std::floor(pos[c])), 14);
            f[c] = pos[c] - i0[c];
        }
        for (int db = 0; db < 2; ++db)
            for (int dg = 0; dg < 2; ++dg)
                for (int dr = 0; dr < 2; ++dr) {
                    const double k =
                        (db ? f[2] : 1 - f[2]) * (dg ? f[1] : 1 - f[1]) * (dr ? f[0] : 1 - f[0]);
                    // The root is taken at each corner before blending, because the texture stores
                    // it that way. The root of the blended weight would be a different, larger
                    // number between texels.
                    const double weight = SkinWeight(i0[0] + dr, i0[1] + dg, i0[2] + db);
                    *s += k * weight * smoothing;
                    *w += k * glow * std::sqrt(weight);
                }
    };
    const double worst =
        KernelDifference(&D2DEffectSkinTuneKernel, args, rect, [&](LONG x, LONG y, double* e) {
            const D2D1_VECTOR_4F p = views[0].Load(x, y), q = views[1].Load(x, y);
            // A pixel with no alpha has no colour to recover, so the result is zero and the
            // division below is never made with 0.
            if (p.w <= 0) {
                e[0] = e[1] = e[2] = e[3] = 0;
                return;
            }
            const double c[3] = {p.x / p.w, p.y / p.w, p.z / p.w};
            double h[3] = {c[0], c[1], c[2]};
            // Where the smoothed input has no alpha, the pixel's own colour stands in for it,
            // which makes the smoothing step do nothing.
            if (q.w > 0)
                h[0] = q.x / q.w, h[1] = q.y / q.w, h[2] = q.z / q.w;
            double s, w;
            lookup(c[0], c[1], c[2], &s, &w);
            for (int k = 0; k < 3; ++k) {
                // Both steps work on plain colour, first the blend towards the smoothed pixel,
                // then the glow. The glow term is 0 at black and white and largest in the middle:
                // m = 0.5 with w = 0.6 gives 0.5 + 0.5 * 0.6 * 0.25 = 0.575. The alpha is
                // multiplied back in last.
                const double m = std::clamp(c[k] + (h[k] - c[k]) * s, 0.0, 1.0);
                e[k] = std::clamp(m + 0.5 * w * m * (1 - m), 0.0, 1.0) * p.w;
            }
            e[3] = p.w;
        });
    EXPECT_LT(worst, 1e-4);
    // Without the texture the image passes through.
    args.textures[2] = nullptr;
    // The loaded values are compared as they are, with alpha still multiplied in, so the tolerance
    // can be far tighter than above.
    EXPECT_LT(KernelDifference(&D2DEffectSkinTuneKernel, args, rect,
                               [&](LONG x, LONG y, double* e) {
                                   const D2D1_VECTOR_4F p = views[0].Load(x, y);
                                   e[0] = p.x, e[1] = p.y, e[2] = p.z, e[3] = p.w;
                               }),
              1e-6);
}

TEST_F(SkinTuneTest, FilterSlotsAndEffectReuse) {
    CSkinTune filter;
    EXPECT_EQ(filter.GetKind(), 63);
    EXPECT_EQ(filter.GetNameStringId(), 8238);
    CSkinTuneParams params;
    params.smoothing = 0.6f;
    EXPECT_TRUE(filter.IsFormatSupported(PF_RGBA64, params));
    EXPECT_TRUE(filter.IsFormatSupported(PF_BGRA32, params));
    EXPECT_FALSE(filter.IsFormatSupported(40, params));
    const CDIBPtr in = MakeImage(64, 48, PF_RGBA64, &Face);
    const CDIBPtr first = filter.Run(in, params);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetPixelFormat(), PF_RGBA64);
    // Held by a counted pointer, so the first effect stays alive and finding the same address
    // after the second run proves that it was reused.
    const ComPtr<ID2D1Effect> effect = filter.GetFilterContext()->GetEffect();
    params.smoothing = 0.f;
    const CDIBPtr second = filter.Run(in, params);
    ASSERT_TRUE(second);
    EXPECT_EQ(filter.GetFilterContext()->GetEffect().Get(), effect.Get());
    // The new strength reached the rebuilt texture: nothing smoothed now.
    double worst = 0;
    // Row 20 crosses both the skin and the ground. The bound is a single 16-bit step, so rounding
    // is the only difference allowed.
    for (int x = 0; x < 64; ++x) {
        const Rgba a = PixelAt(in, x, 20), b = PixelAt(second, x, 20);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
    EXPECT_LE(worst, 1.0 / 65535);
}

TEST_F(SkinTuneTest, AFaceIsSmoothedAndBrightenedOnlyInSkinHues) {
    const CDIBPtr in = MakeImage(64, 48, PF_BGRA32, &Face);
    CSkinTuneParams params;
    params.radius = 1.f;
    // The reference diagonal is 200 and the input's is 80, so the radius handed to the effect
    // grows 2.5 times, from 0.0205 to 0.05125.
    params.fullImageSize = {160, 120}; // the input is a small copy of a larger picture
    params.smoothing = 1.f;
    CSkinTune smoothing;
    const CDIBPtr smoothed = smoothing.Run(in, params);
    ASSERT_TRUE(smoothed);
    // The base colour is flat inside each area, so the deviation measures the grain alone: it must
    // drop by 30 percent on the skin and stay within 5 percent on the ground.
    const auto [skinMean, skinGrain] = LumaStats(in, &InSkin);
    const auto [groundMean, groundGrain] = LumaStats(in, &InGround);
    EXPECT_LT(LumaStats(smoothed, &InSkin).second, 0.7 * skinGrain);
    EXPECT_NEAR(LumaStats(smoothed, &InGround).second, groundGrain, 0.05 * groundGrain);

    // Swaps the two strengths and uses a second filter, so nothing is carried over from the
    // smoothing run. Now the mean is what counts: brighter on the skin, almost unchanged on the
    // ground.
    params.smoothing = 0.f;
    params.glow = 1.f;
    CSkinTune glowing;
    const CDIBPtr glow = glowing.Run(in, params);
    ASSERT_TRUE(glow);
    EXPECT_GT(LumaStats(glow, &InSkin).first, skinMean + 0.05);
    EXPECT_NEAR(LumaStats(glow, &InGround).first, groundMean, 0.01);
}
