/*
 * Tests a Direct2D tone map effect at three levels: the effect drawn as a whole, its smoothing
 * transform on its own, and the shader functions that compute single rows. Effect tests create the
 * effect through a registration that also hands out the implementing object, set properties, draw,
 * and then look at pixels or at the object's levels. Vector rows are judged by running the same
 * input twice, once with the rows limited to the general ones. That limit and the pointer to the
 * last effect made are global, so these tests must not run at the same time in one process.
 */
#include "../effects/EffectsTestSupport.h"
#include "develop/D2DEffectLocalToneMap.h"
#include "develop/D2DTransformHybridSmooth.h"
#include "develop/HybridSmoothRows.h"
#include "effects/AdjustmentEffects.h"
#include "effects/PixelShaders.h"

#include <cmath>
#include <random>

namespace {

// A global, because the registration takes a plain function pointer and the lambda that fills it
// can capture nothing. It owns nothing: the object lives as long as the effect that Create
// returns.
CD2DEffectLocalToneMap* g_madeToneMap = nullptr;

class LocalToneMapTest : public EffectsTest {
protected:
    void SetUp() override {
        // The base class prepares the context and wrapper used below. The shaders must be
        // registered before an effect that uses them is drawn.
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
    }
    // An effect made through a registration that remembers the object it makes.
    ComPtr<ID2D1Effect> Create(CD2DEffectLocalToneMap** object) {
        using L = CD2DEffectLocalToneMap;
        // Tests below also address these properties by number: 0 is the radius, 1 the luminance
        // mode and 2 the number of levels.
        const D2D1_PROPERTY_BINDING bindings[] = {
            {L"Radius", &L::SetRadius, &L::GetRadius},
            {L"LuminanceMode", &L::SetLuminanceMode, &L::GetLuminanceMode},
            {L"MultiscaleLevels", &L::SetMultiscaleLevels, &L::GetMultiscaleLevels}};
        auto create = [](IUnknown** out) {
            const HRESULT hr = L::CreateInstance(out);
            // The cast goes down through ID2D1EffectImpl, the base whose IUnknown was handed out,
            // so that the address is right even with several bases. A null pointer stays null.
            g_madeToneMap = static_cast<L*>(static_cast<ID2D1EffectImpl*>(*out));
            return hr;
        };
        EXPECT_EQ(wrapper->GetFactory()->RegisterEffectFromString(L::kClassId, L::kXml, bindings, 3,
                                                                  create),
                  S_OK);
        ComPtr<ID2D1Effect> effect;
        // Runs the lambda above, so the global holds the new object from here on and not before.
        EXPECT_EQ(context->CreateEffect(L::kClassId, &effect), S_OK);
        *object = g_madeToneMap;
        return effect;
    }
    // Draws the effect once into a fresh target of the source's size, so that output and source
    // pixels can be compared index by index.
    std::vector<UINT32> Draw(ID2D1Effect* effect, ID2D1Bitmap1* source) {
        effect->SetInput(0, source);
        const D2D1_SIZE_U size = source->GetPixelSize();
        ComPtr<ID2D1Bitmap1> target =
            MakeBitmap(size.width, size.height, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        // The target leaves the context before its pixels are read.
        context->SetTarget(nullptr);
        return Pixels(target.Get());
    }
};

// Records what a transform selects.
struct ToneMapDrawInfo final : ID2D1DrawInfo {
    // COM asks for a null out pointer whenever an interface is refused.
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    // Counts without deleting, because the object lives on the stack of the test. The count starts
    // at 1 for that owner.
    ULONG Release() override { return --count; }
    HRESULT SetInputDescription(UINT32, D2D1_INPUT_DESCRIPTION) override { return S_OK; }
    HRESULT SetOutputBuffer(D2D1_BUFFER_PRECISION, D2D1_CHANNEL_DEPTH) override { return S_OK; }
    void SetCached(BOOL) override {}
    void SetInstructionCountHint(UINT32) override {}
    HRESULT SetPixelShaderConstantBuffer(const BYTE* buffer, UINT32 size) override {
        // The radius is a single float, so a buffer of 4 bytes is taken as the radius and other
        // sizes are ignored.
        if (size == 4)
            std::memcpy(&radius, buffer, 4);
        return S_OK;
    }
    HRESULT SetResourceTexture(UINT32, ID2D1ResourceTexture*) override { return S_OK; }
    HRESULT SetPixelShader(REFGUID id, D2D1_PIXEL_OPTIONS) override {
        shader = id;
        return S_OK;
    }
    ULONG count = 1;
    GUID shader{};
    float radius = 0.f;
};

} // namespace

TEST_F(LocalToneMapTest, LevelRadiiAndPreScale) {
    // Each level has the radius of the next one divided by 2.5, with the largest last: 64, 25.6,
    // 10.24, 4.096. Radii above 100 are brought down to 100 by shrinking the picture first, so 400
    // gives a scale of 0.25 and levels from 100 downwards.
    const struct {
        float radius;
        UINT32 levels;
        float scale;
        std::vector<float> radii;
    } cases[] = {{64.f, 4, 1.f, {4.096f, 10.24f, 25.6f, 64.f}},
                 {400.f, 4, 0.25f, {6.4f, 16.f, 40.f, 100.f}},
                 {30.f, 1, 1.f, {30.f}},
                 {250.f, 2, 0.4f, {40.f, 100.f}}};
    ComPtr<ID2D1Bitmap1> source = MakeBgra(4, 4, std::vector<UINT32>(16, 0xFF808080));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        CD2DEffectLocalToneMap* object = nullptr;
        ComPtr<ID2D1Effect> effect = Create(&object);
        ASSERT_TRUE(object);
        EXPECT_EQ(effect->SetValue(CD2DEffectLocalToneMap::PropRadius, c.radius), S_OK);
        EXPECT_EQ(effect->SetValue(CD2DEffectLocalToneMap::PropMultiscaleLevels, c.levels), S_OK);
        // The levels are read after a draw, since an effect prepares its graph when it is
        // rendered, not when a property is set.
        Draw(effect.Get(), source.Get());
        EXPECT_FLOAT_EQ(object->GetPreScale(), c.scale);
        const auto& levels = object->GetLevelTransforms();
        ASSERT_EQ(levels.size(), c.radii.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_NEAR(levels[i]->GetRadius(), c.radii[i], 1e-3f) << i;
            // The mode was not set here, so the default of 1 must have reached every level.
            EXPECT_EQ(levels[i]->GetLuminanceMode(), 1);
        }
    }
}

TEST_F(LocalToneMapTest, PropertyRules) {
    CD2DEffectLocalToneMap* object = nullptr;
    ComPtr<ID2D1Effect> effect = Create(&object);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->GetValue<float>(0), 64.f);
    EXPECT_EQ(effect->GetValue<UINT32>(2), 4u);
    // The two properties treat bad values differently: a radius below 1 is raised to 1 and
    // accepted, while a level count of 0 is refused and leaves the old count in place.
    EXPECT_EQ(effect->SetValue(0, 0.5f), S_OK);
    EXPECT_EQ(effect->GetValue<float>(0), 1.f);
    EXPECT_EQ(effect->SetValue(2, UINT32(3)), S_OK);
    EXPECT_NE(effect->SetValue(2, UINT32(0)), S_OK);
    EXPECT_EQ(effect->GetValue<UINT32>(2), 3u) << "the old value stays";
    const double wide = 2.0;
    IUnknown* unknown = static_cast<ID2D1EffectImpl*>(object);
    // The size must be exactly that of a float. Eight bytes are refused rather than cut to the
    // first four.
    EXPECT_EQ(CD2DEffectLocalToneMap::SetRadius(unknown, reinterpret_cast<const BYTE*>(&wide), 8),
              E_INVALIDARG);
    BYTE small[2];
    UINT32 size = 0;
    // Two bytes cannot hold the 4-byte count. The call fails but still reports the size needed, so
    // that a caller can try again with a larger buffer.
    EXPECT_EQ(CD2DEffectLocalToneMap::GetMultiscaleLevels(unknown, small, 2, &size),
              HRESULT(0x8007007A));
    EXPECT_EQ(size, 4u);
}

TEST_F(LocalToneMapTest, FlatImageStaysAndTextureIsSmoothedButEdgesKept) {
    CD2DEffectLocalToneMap* object = nullptr;
    ComPtr<ID2D1Effect> effect = Create(&object);
    ASSERT_TRUE(effect);
    effect->SetValue(0, 8.f);
    effect->SetValue(2, UINT32(2));
    const int w = 32, h = 24;
    ComPtr<ID2D1Bitmap1> flat = MakeBgra(w, h, std::vector<UINT32>(w * h, 0xFF6A4C90));
    // All pixels are equal, so smoothing has nothing to change, and one level per channel is left
    // for rounding.
    for (UINT32 p : Draw(effect.Get(), flat.Get()))
        ASSERT_TRUE(Near(p, 0xFF6A4C90, 1));

    // Left half dark with faint noise, right half bright with faint noise.
    std::mt19937 rng(5);
    std::vector<UINT32> src(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The noise is -4 .. 4, which gives 46 .. 54 on the left and 196 .. 204 on the right.
            const int v = (x < w / 2 ? 50 : 200) + int(rng() % 9) - 4;
            // Multiplying by 0x010101 copies the level into all three colour channels: 50 becomes
            // 0x323232.
            src[y * w + x] = 0xFF000000u | UINT32(v) * 0x010101u;
        }
    ComPtr<ID2D1Bitmap1> noisy = MakeBgra(w, h, src);
    const std::vector<UINT32> out = Draw(effect.Get(), noisy.Get());
    // Standard deviation of one channel over the columns x0 up to but not including x1. Four rows
    // at the top and bottom are left out, where the border affects the smoothing.
    auto spread = [&](const std::vector<UINT32>& p, int x0, int x1) {
        double sum = 0, sq = 0;
        int n = 0;
        for (int y = 4; y < h - 4; ++y)
            for (int x = x0; x < x1; ++x) {
                const double v = Channel(p[y * w + x], 1);
                sum += v, sq += v * v, ++n;
            }
        return std::sqrt(sq / n - (sum / n) * (sum / n));
    };
    // Nine equally likely levels spread by about 2.6, so the output has to come below roughly 1.5.
    // Columns 2 .. 12 stay clear of the border and of the step at column 16.
    EXPECT_LT(spread(out, 2, w / 2 - 3), 0.6 * spread(src, 2, w / 2 - 3));
    // The step stays a step: the pixels beside it keep their sides.
    for (int y = 0; y < h; ++y) {
        EXPECT_LT(Channel(out[y * w + w / 2 - 1], 1), 70) << y;
        EXPECT_GT(Channel(out[y * w + w / 2], 1), 180) << y;
    }
}

TEST(HybridSmoothTransform, RectanglesRadiusAndShaderSelection) {
    auto* t = new CD2DTransformHybridSmooth(nullptr);
    t->AddRef();
    // The guide rectangle grows by the stored radius rounded up: 2.3 needs 3 pixels, and 0.2 is
    // first raised to 1. Rounding down would lose guide pixels that the shader reads.
    const struct {
        float radius, stored;
        LONG grow;
    } cases[] = {{2.3f, 2.3f, 3}, {4.f, 4.f, 4}, {0.2f, 1.f, 1}};
    for (const auto& c : cases) {
        t->SetRadius(c.radius);
        EXPECT_FLOAT_EQ(t->GetRadius(), c.stored);
        const D2D1_RECT_L out{10, 20, 30, 40};
        D2D1_RECT_L in[2]{};
        EXPECT_EQ(t->MapOutputRectToInputRects(&out, in, 1), E_INVALIDARG);
        ASSERT_EQ(t->MapOutputRectToInputRects(&out, in, 2), S_OK);
        // The source is read at the output pixel alone, so its rectangle stays. The guide is read
        // around it: for radius 2.3 its left edge is 10 - 3 = 7.
        EXPECT_EQ(in[0].left, 10);
        EXPECT_EQ(in[1].left, 10 - c.grow);
        EXPECT_EQ(in[1].bottom, 40 + c.grow);
    }
    const D2D1_RECT_L rects[2] = {{0, 0, 5, 6}, {-3, -3, 8, 9}};
    D2D1_RECT_L outRect{}, opaque{1, 1, 1, 1}, invalid{};
    ASSERT_EQ(t->MapInputRectsToOutputRect(rects, nullptr, 2, &outRect, &opaque), S_OK);
    // The output covers the source, not the wider guide, and no part of it is promised to be
    // opaque.
    EXPECT_EQ(outRect.right, 5);
    EXPECT_EQ(opaque.right, 0);
    // Needs the mapping just before it: the answer ends at 6, the bottom of the output mapped
    // there, not at the guide's 9.
    EXPECT_EQ(t->MapInvalidRect(1, rects[1], &invalid), S_OK);
    EXPECT_EQ(invalid.bottom, 6);

    ToneMapDrawInfo info;
    t->SetRadius(6.f);
    ASSERT_EQ(t->SetDrawInfo(&info), S_OK);
    EXPECT_EQ(info.shader, CD2DTransformHybridSmooth::kShaderId);
    EXPECT_EQ(info.radius, 6.f);
    // The shader is chosen in SetDrawInfo, so a change of mode waits for the next one, while a new
    // radius goes straight to the draw info already held.
    t->SetLuminanceMode(0);
    EXPECT_EQ(info.shader, CD2DTransformHybridSmooth::kShaderId) << "until the next draw info";
    t->SetRadius(9.f);
    EXPECT_EQ(info.radius, 9.f) << "a new radius is sent at once";
    ASSERT_EQ(t->SetDrawInfo(&info), S_OK);
    EXPECT_EQ(info.shader, CD2DTransformHybridSmooth::kShaderIdRGB);
    // The transform has kept the draw info since SetDrawInfo, so it is released while info still
    // exists.
    t->Release();
}

namespace {

// Premultiplied RGBA floats over rect, some pixels transparent, some ties with their guides.
std::vector<float> SmoothInput(const D2D1_RECT_L& rect, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const std::size_t n = std::size_t(rect.right - rect.left) * (rect.bottom - rect.top);
    std::vector<float> px(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        // The transparent case is tested first: pixel 3 is divisible by 3 but still gets alpha 0.
        // The others are opaque or have a random alpha.
        const float a = i % 11 == 3 ? 0.f : i % 3 == 0 ? 1.f : unit(rng);
        const float grey = unit(rng);
        for (int c = 0; c < 3; ++c)
            px[i * 4 + c] = (i % 5 == 1 ? grey : unit(rng)) * a;
        px[i * 4 + 3] = a;
    }
    return px;
}

// Restores the adjustment rows' limit.
struct RowsLimit {
    // The limit holds for the whole process. The destructor lifts it to the highest setting
    // instead of the earlier one, so two of these must not be nested.
    explicit RowsLimit(AdjustmentRows rows) { LimitAdjustmentRows(rows); }
    ~RowsLimit() { LimitAdjustmentRows(AdjustmentRows::Avx512); }
};

} // namespace

// Both shaders' vector rows against the general rows over a table of widths (the tail and the
// edges, where guide pixels fall outside what was rendered, go the general way), radii, guides
// rendered wider or only as wide as the output, and transparent pixels in source and guide:
// the same pixels within the exponential's few units in the last place.
TEST(HybridSmoothKernel, VectorRowsGiveTheGeneralRowsPixels) {
    // Without vector rows both runs would take the general way and the comparison would prove
    // nothing.
    if (!HybridSmoothVectorRows())
        GTEST_SKIP() << "no AVX2 with FMA here";
    RegisterD2DPixelShaders();
    const D2D1PixelShaderKernel shaders[] = {FindD2DPixelShader("D2DTransformHybridSmooth"),
                                             FindD2DPixelShader("D2DTransformHybridSmoothRGB")};
    ASSERT_TRUE(shaders[0] && shaders[1]);
    for (const D2D1PixelShaderKernel kernel : shaders)
        for (const LONG w : {1, 7, 8, 9, 16, 17, 40, 67})
            for (const float radius : {1.f, 2.5f, 6.f})
                for (const bool wideGuide : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << (kernel == shaders[0] ? "luminance" : "RGB") << " width " << w
                                 << " radius " << radius << (wideGuide ? " wide" : " narrow"));
                    const LONG k = LONG(std::ceil(radius)), h = 3;
                    // The rectangle starts away from the origin, so that a mix-up of picture
                    // coordinates and buffer offsets shows.
                    const D2D1_RECT_L out{5, 2, 5 + w, 2 + h};
                    // The wide guide has all the pixels the radius can reach. The narrow one makes
                    // the kernel deal with neighbours that were never rendered.
                    const D2D1_RECT_L guideRect =
                        wideGuide
                            ? D2D1_RECT_L{out.left - k, out.top - k, out.right + k, out.bottom + k}
                            : out;
                    const std::vector<float> source = SmoothInput(out, std::uint32_t(w));
                    const std::vector<float> guide = SmoothInput(guideRect, std::uint32_t(w + 99));
                    // The third member is the row distance in floats, four to a pixel, not in
                    // bytes.
                    D2D1ShaderImage inputs[2] = {{source.data(), out, std::size_t(w) * 4, out},
                                                 {guide.data(), guideRect,
                                                  std::size_t(guideRect.right - guideRect.left) * 4,
                                                  out}};
                    D2D1ShaderArgs args;
                    args.inputs = inputs;
                    args.inputCount = 2;
                    args.constants = reinterpret_cast<const BYTE*>(&radius);
                    args.constantSize = 4;
                    args.output = out;
                    std::vector<float> general(std::size_t(w) * 4), vector(general.size());
                    for (LONG y = out.top; y < out.bottom; ++y) {
                        {
                            // The limit ends with this inner block, so the call after it is free
                            // to use vector rows.
                            const RowsLimit plain(AdjustmentRows::General);
                            kernel(args, y, general.data());
                        }
                        kernel(args, y, vector.data());
                        for (std::size_t i = 0; i < general.size(); ++i)
                            ASSERT_NEAR(vector[i], general[i], 2e-6f)
                                << "row " << y << " value " << i;
                    }
                }
}

// The whole tone map drawn with vector rows and with the general rows, over a table of picture
// sizes, radii and both modes: the same bytes within one level.
TEST_F(LocalToneMapTest, VectorRowsDrawTheGeneralRowsPicture) {
    // The radii reach from small ones to 120, which is above 100 and so also takes the path that
    // shrinks the picture first. The level count stays at its default.
    const struct {
        int w, h;
        float radius;
        INT32 luminance;
    } cases[] = {{67, 45, 8.f, 1}, {130, 70, 30.f, 1}, {96, 150, 120.f, 0}, {41, 33, 5.f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
        std::mt19937 rng(c.w);
        std::vector<UINT32> src(std::size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // A board of 5 by 3 fields alternating between 60 and 180 puts edges in both
                // directions. The noise of -15 .. 15 leaves every channel within 45 .. 195, so
                // nothing wraps.
                const UINT32 base = (x * 5 / c.w + y * 3 / c.h) % 2 ? 180 : 60;
                const auto v = [&] { return UINT32(base + rng() % 31 - 15); };
                src[std::size_t(y) * c.w + x] = 0xFF000000u | v() << 16 | v() << 8 | v();
            }
        ComPtr<ID2D1Bitmap1> picture = MakeBgra(c.w, c.h, src);
        CD2DEffectLocalToneMap* object = nullptr;
        ComPtr<ID2D1Effect> effect = Create(&object);
        ASSERT_TRUE(effect);
        effect->SetValue(0, c.radius);
        effect->SetValue(1, c.luminance);
        std::vector<UINT32> general;
        {
            const RowsLimit plain(AdjustmentRows::General);
            general = Draw(effect.Get(), picture.Get());
        }
        const std::vector<UINT32> vector = Draw(effect.Get(), picture.Get());
        ASSERT_EQ(vector.size(), general.size());
        int differing = 0;
        for (std::size_t i = 0; i < vector.size(); ++i) {
            ASSERT_TRUE(Near(vector[i], general[i], 1)) << i;
            differing += vector[i] != general[i];
        }
        // Guards against an effect that passes the picture through, for which both ways would
        // agree trivially.
        EXPECT_NE(general, src) << "the picture was smoothed";
        // Differences of one level may occur in fewer than one pixel in 50: 67 x 45 = 3015 pixels
        // allow at most 59.
        EXPECT_LT(differing, int(vector.size() / 50));
    }
}
