/*
 * Checks the unsharp mask effect on its property limits, its rectangle mapping and its drawn
 * pixels. The property test goes through a registration of its own that hands back the
 * implementation object, so that one value can be followed from the effect into its constants and
 * its inner blur. The rectangle test draws nothing and calls the transform interface directly. The
 * pixel test draws through Direct2D and compares the result with a slow reference computed here
 * from the same source pixels.
 */
#include "EffectsTestSupport.h"
#include "effects/D2DCustomEffect.h"
#include "effects/D2DEffectUnsharpMask.h"
#include "effects/PixelShaders.h"

#include <cmath>
#include <random>

namespace {

class UnsharpMaskTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
    }
    // An effect made through a registration that remembers the object it makes.
    ComPtr<ID2D1Effect> CreateWatched(CD2DEffectUnsharpMask** object) {
        // Static, so that the lambda below can write it without a capture: Direct2D takes the
        // factory as a plain function pointer, and a lambda converts to one only when it captures
        // nothing. CreateEffect runs the factory, so the value is read after that call. The
        // pointer handed out owns nothing and is good only while the returned effect lives.
        static CD2DEffectUnsharpMask* made = nullptr;
        using U = CD2DEffectUnsharpMask;
        const D2D1_PROPERTY_BINDING bindings[] = {
            {L"Strength", &U::SetProperty<0>, &U::GetProperty<0>},
            {L"Radius", &U::SetProperty<1>, &U::GetProperty<1>},
            {L"Threshold", &U::SetProperty<2>, &U::GetProperty<2>},
            {L"Detail", &U::SetProperty<3>, &U::GetProperty<3>}};
        auto create = [](IUnknown** out) {
            const HRESULT hr = U::CreateInstance(out);
            // Plain casts down from IUnknown add no reference. They hold only if CreateInstance
            // hands out the IUnknown of the ID2D1EffectImpl base.
            made = static_cast<U*>(static_cast<ID2D1EffectImpl*>(*out));
            return hr;
        };
        EXPECT_EQ(wrapper->GetFactory()->RegisterEffectFromString(U::kClassId, U::kXml, bindings, 4,
                                                                  create),
                  S_OK);
        ComPtr<ID2D1Effect> effect;
        EXPECT_EQ(context->CreateEffect(U::kClassId, &effect), S_OK);
        *object = made;
        return effect;
    }
};

// A Gaussian of deviation sigma cut at ceil(3 sigma), convolved directly in two dimensions over
// premultiplied pixels, transparent outside the image.
std::vector<double> Blur(const std::vector<double>& px, int w, int h, double sigma) {
    // A sigma of 1 reaches 3 pixels and needs 7 weights; 1.5 gives ceil(4.5) = 5 and 11 weights.
    const int r = int(std::ceil(3 * sigma));
    std::vector<double> k(2 * r + 1);
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[i + r] = std::exp(-double(i * i) / (2 * sigma * sigma));
    // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value.
    for (double& v : k)
        v /= sum;
    std::vector<double> out(px.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    // A skipped sample still had its share in the sum of weights, so colour and
                    // alpha both fall off near the border. The caller divides colour by alpha,
                    // which cancels that loss.
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                        continue;
                    for (int c = 0; c < 4; ++c)
                        out[(y * w + x) * 4 + c] +=
                            k[dx + r] * k[dy + r] * px[(sy * w + sx) * 4 + c];
                }
    return out;
}

} // namespace

TEST_F(UnsharpMaskTest, RadiusIsClampedAndTheBlurNeverGetsANegativeDeviation) {
    CD2DEffectUnsharpMask* object = nullptr;
    ComPtr<ID2D1Effect> effect = CreateWatched(&object);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(object);
    ASSERT_TRUE(object->GetBlurEffect());
    EXPECT_EQ(object->GetBlurEffect()->GetValue<float>(0), 10.f) << "the made deviation";
    // The order of the rows matters, as each starts from the deviation the last one left. The
    // deviation is half the stored radius: 6 gives 3, while 2000 is stored as 1000 and asks for
    // 500, so the 3 of the first row stays.
    const struct {
        float in, stored, deviation;
    } cases[] = {{6.f, 6.f, 3.f},
                 // The blur refuses deviations beyond 250 and keeps its value.
                 {2000.f, 1000.f, 3.f},
                 // A negative radius asks for deviation 0, not for -2 (which would be refused).
                 {-4.f, 0.f, 0.f},
                 {7.f, 7.f, 3.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // A value out of range is corrected, not reported: SetValue still answers S_OK.
        EXPECT_EQ(effect->SetValue(CD2DEffectUnsharpMask::PropRadius, c.in), S_OK);
        EXPECT_EQ(effect->GetValue<float>(CD2DEffectUnsharpMask::PropRadius), c.stored);
        EXPECT_EQ(object->GetConstants().radius, c.stored);
        EXPECT_EQ(object->GetBlurEffect()->GetValue<float>(0), c.deviation);
    }
    // NaN has its own row because ordering comparisons with it are false, so a plain clamp could
    // let it through. It has to end up as 0.
    const struct {
        UINT32 index;
        float in, stored;
    } clamps[] = {{CD2DEffectUnsharpMask::PropStrength, -3.f, -1.f},
                  {CD2DEffectUnsharpMask::PropStrength, 0.5f, 0.5f},
                  {CD2DEffectUnsharpMask::PropThreshold, 2.f, 1.f},
                  {CD2DEffectUnsharpMask::PropThreshold, std::nanf(""), 0.f},
                  {CD2DEffectUnsharpMask::PropDetail, 500.f, 100.f},
                  {CD2DEffectUnsharpMask::PropDetail, -1.f, 0.f}};
    for (const auto& c : clamps) {
        EXPECT_EQ(effect->SetValue(c.index, c.in), S_OK);
        EXPECT_EQ(effect->GetValue<float>(c.index), c.stored) << c.index << " " << c.in;
    }
}

TEST_F(UnsharpMaskTest, DifferingInputRectanglesAreRefused) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CD2DEffectUnsharpMask::CreateInstance(&unknown), S_OK);
    ID2D1DrawTransform* transform = nullptr;
    ASSERT_EQ(unknown->QueryInterface(rf_uuidof<ID2D1DrawTransform>(),
                                      reinterpret_cast<void**>(&transform)),
              S_OK);
    // The opaque rectangle starts at 1 so that a right edge of 0 afterwards proves the call wrote
    // it.
    D2D1_RECT_L out{}, opaque{1, 1, 1, 1};
    const D2D1_RECT_L same[2] = {{0, 0, 8, 6}, {0, 0, 8, 6}};
    ASSERT_EQ(transform->MapInputRectsToOutputRect(same, nullptr, 2, &out, &opaque), S_OK);
    EXPECT_EQ(out.right, 8);
    EXPECT_EQ(opaque.right, 0);
    // Walks left, top, right and bottom as an array of four LONGs. One pixel of difference in a
    // single edge is enough for a refusal.
    for (int field = 0; field < 4; ++field) {
        D2D1_RECT_L differ[2] = {{0, 0, 8, 6}, {0, 0, 8, 6}};
        (&differ[1].left)[field] += 1;
        EXPECT_EQ(transform->MapInputRectsToOutputRect(differ, nullptr, 2, &out, &opaque),
                  E_INVALIDARG)
            << field;
    }
    EXPECT_EQ(transform->MapInputRectsToOutputRect(same, nullptr, 1, &out, &opaque), E_INVALIDARG);
    D2D1_RECT_L in[2]{};
    EXPECT_EQ(transform->MapOutputRectToInputRects(&same[0], in, 1), E_INVALIDARG);
    ASSERT_EQ(transform->MapOutputRectToInputRects(&same[0], in, 2), S_OK);
    EXPECT_EQ(in[1].bottom, 6);
    // CreateInstance and QueryInterface each gave a reference, and raw pointers release nothing by
    // themselves.
    transform->Release();
    unknown->Release();
}

TEST_F(UnsharpMaskTest, KernelMatchesAReferenceUnsharpMask) {
    const int w = 14, h = 11;
    std::mt19937 rng(11);
    std::vector<UINT32> src(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Edges and texture, some pixels not opaque.
            const UINT32 a = (x + y) % 5 == 0 ? 160 : 255;
            const UINT32 base = x < w / 2 ? 40 : 210;
            // Colours are stored premultiplied, so none may exceed alpha. The largest value, 249,
            // at alpha 160 becomes 249 * 160 / 255 = 156.
            auto c = [&] { return std::min<UINT32>(a, (base + rng() % 40) * a / 255); };
            src[y * w + x] = a << 24 | c() << 16 | c() << 8 | c();
        }
    const struct {
        float strength, radius, threshold, detail;
    } cases[] = {{0.8f, 2.f, 0.02f, 5.f}, {-0.5f, 3.f, 0.f, 0.f}, {1.f, 4.f, 0.1f, 20.f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.strength);
        ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<CD2DEffectUnsharpMask>(*wrapper);
        ASSERT_TRUE(effect);
        effect->SetValue(CD2DEffectUnsharpMask::PropStrength, k.strength);
        effect->SetValue(CD2DEffectUnsharpMask::PropRadius, k.radius);
        effect->SetValue(CD2DEffectUnsharpMask::PropThreshold, k.threshold);
        effect->SetValue(CD2DEffectUnsharpMask::PropDetail, k.detail);
        ComPtr<ID2D1Bitmap1> source = MakeBgra(w, h, src);
        // Only input 0 is set. The test supplies no blurred picture, so the effect has to make its
        // own.
        effect->SetInput(0, source.Get());
        ComPtr<ID2D1Bitmap1> target = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        context->SetTarget(nullptr);
        const std::vector<UINT32> out = Pixels(target.Get());

        std::vector<double> px(w * h * 4);
        // Channel 2 is the red byte of the packed word, hence 2 - c: c = 0 reads red and c = 2
        // reads blue.
        for (int i = 0; i < w * h; ++i)
            for (int c = 0; c < 4; ++c) // red, green, blue, alpha
                px[i * 4 + c] = Channel(src[i], c == 3 ? 3 : 2 - c) / 255.0;
        const std::vector<double> blurred = Blur(px, w, h, k.radius * 0.5);
        // Each unit of detail adds a tenth of the strength: 0.8 with detail 5 gives 1.2, and 1
        // with detail 20 gives 3. The negative strength pulls pixels towards the blur.
        const double amount = k.strength * (1 + k.detail / 10.0);
        int mismatches = 0, changed = 0;
        for (int i = 0; i < w * h; ++i) {
            const double a = px[i * 4 + 3], ba = blurred[i * 4 + 3];
            UINT32 expected = UINT32(Channel(src[i], 3)) << 24;
            for (int c = 0; c < 3; ++c) {
                // The difference is taken on straight colour, so both sides are divided by their
                // own alpha; the source alpha is at least 160 / 255. In the first case s = 0.8
                // over a blur of 0.7 gives d = 0.1, above 0.02, and so 0.8 + 1.2 * 0.1 = 0.92.
                const double s = px[i * 4 + c] / a;
                const double d = s - (ba > 0 ? blurred[i * 4 + c] / ba : 0);
                const double v = std::abs(d) > k.threshold ? s + amount * d : s;
                // Clamping comes before the multiplication by alpha, so the stored colour stays
                // within its alpha.
                expected |= UINT32(std::lround(std::clamp(v, 0.0, 1.0) * a * 255)) << (8 * (2 - c));
            }
            mismatches += !Near(out[i], expected, 2);
            // Counted against the source, so that a case in which the effect hardly changes the
            // picture can't pass.
            changed += !Near(out[i], src[i], 2);
        }
        // A difference just at the threshold may fall either way after 8-bit storage.
        EXPECT_LE(mismatches, 2);
        EXPECT_GT(changed, w) << "the edge is sharpened";
    }
}
