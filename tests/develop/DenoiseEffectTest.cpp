/*
 * Tests a Direct2D denoise effect from three sides: its properties and node graph, its two
 * transforms taken alone, and their row kernels against plain references in double precision. The
 * fixture registers the effect with a callback that leaves the new object in g_made, so a test can
 * drive the public effect and then look inside the object behind it. The graph tests follow one
 * order: Configure sets the properties, Draw renders, and then the node list is read. The kernel
 * tests need no device: they run a kernel on a seeded noisy picture and bound the worst
 * difference. The last test checks that the rendered result is closer to the clean picture than
 * its noisy input.
 */
#include "../effects/EffectsTestSupport.h"
#include "../effects/TransitionTestSupport.h"
#include "develop/D2DEffectDenoise.h"
#include "effects/PixelShaders.h"
#include "platform/win/DebugOutput.h"

#include <cmath>
#include <random>

namespace {

using D = CD2DEffectDenoise;
// The factory callback is a plain function without captures, so it passes the object out through
// this variable. It holds no reference: the pointer is good only while the effect that owns the
// object lives.
D* g_made = nullptr;

// Records the constants and the shader a transform hands its draw info.
struct DenoiseDrawInfo final : ID2D1DrawInfo {
    // No other face is offered; the out pointer is nulled so that a caller never sees a stale one.
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    // Counts without deleting, because the tests keep this object on the stack.
    ULONG Release() override { return --count; }
    HRESULT SetInputDescription(UINT32, D2D1_INPUT_DESCRIPTION) override { return S_OK; }
    HRESULT SetOutputBuffer(D2D1_BUFFER_PRECISION, D2D1_CHANNEL_DEPTH) override { return S_OK; }
    void SetCached(BOOL) override {}
    void SetInstructionCountHint(UINT32) override {}
    // Copies the bytes, since the caller's buffer need not outlive the call. A later call replaces
    // the earlier contents, so a test sees the latest constants.
    HRESULT SetPixelShaderConstantBuffer(const BYTE* buffer, UINT32 size) override {
        constants.assign(buffer, buffer + size);
        return S_OK;
    }
    HRESULT SetResourceTexture(UINT32, ID2D1ResourceTexture*) override { return S_OK; }
    HRESULT SetPixelShader(REFGUID id, D2D1_PIXEL_OPTIONS) override {
        shader = id;
        return S_OK;
    }
    // Takes a byte offset, not an index: the fourth float is At(12). The caller checks the size of
    // constants first, as nothing here guards the range; memcpy reads the float without an
    // aliasing cast.
    float At(std::size_t offset) const {
        float v;
        std::memcpy(&v, constants.data() + offset, 4);
        return v;
    }
    ULONG count = 1;
    GUID shader{};
    std::vector<BYTE> constants;
};

// Fixture that creates the effect, sets its five properties and renders it into a bitmap whose
// pixels can be compared.
class DenoiseEffectTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
    }
    // The effect through a registration that remembers the object it makes.
    ComPtr<ID2D1Effect> Create(D** object) {
        // The property names must match those in the effect's XML, and the count passed to the
        // registration below must match this array.
        const D2D1_PROPERTY_BINDING bindings[] = {
            {L"LumaAmount", &D::SetLumaAmount, &D::GetLumaAmount},
            {L"ColorAmount", &D::SetColorAmount, &D::GetColorAmount},
            {L"ImageSize", &D::SetImageSize, &D::GetImageSize},
            {L"Scale", &D::SetScale, &D::GetScale},
            {L"QualityLevel", &D::SetQualityLevel, &D::GetQualityLevel}};
        auto create = [](IUnknown** out) {
            const HRESULT hr = D::CreateInstance(out);
            // The cast goes back through ID2D1EffectImpl, the base whose IUnknown was handed out;
            // a direct step from IUnknown to the class could be ambiguous or land on the wrong
            // address.
            g_made = static_cast<D*>(static_cast<ID2D1EffectImpl*>(*out));
            return hr;
        };
        EXPECT_EQ(wrapper->GetFactory()->RegisterEffectFromString(D::kClassId, D::kXml, bindings, 5,
                                                                  create),
                  S_OK);
        ComPtr<ID2D1Effect> effect;
        // Direct2D runs the factory callback inside this call, so g_made is read only after it.
        EXPECT_EQ(context->CreateEffect(D::kClassId, &effect), S_OK);
        *object = g_made;
        return effect;
    }
    // The argument types matter, because SetValue passes their size on: 8 bytes for the image size
    // and 4 for the other properties. A double in place of a float would be refused with
    // E_INVALIDARG.
    void Configure(ID2D1Effect* effect, float w, float h, float luma, float colour, float scale,
                   UINT32 quality) {
        EXPECT_EQ(effect->SetValue(D::PropImageSize, D2D1_VECTOR_2F{w, h}), S_OK);
        EXPECT_EQ(effect->SetValue(D::PropLumaAmount, luma), S_OK);
        EXPECT_EQ(effect->SetValue(D::PropColorAmount, colour), S_OK);
        EXPECT_EQ(effect->SetValue(D::PropScale, scale), S_OK);
        EXPECT_EQ(effect->SetValue(D::PropQualityLevel, quality), S_OK);
    }
    // Renders into a new target of the source's pixel size and returns its pixels. The target is
    // unbound from the context before it is read back.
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

} // namespace

// Registers through the effect's own Register, not the fixture's Create, so the shipped XML and
// bindings are what is tested.
TEST_F(DenoiseEffectTest, RegistersAndBindsItsFiveProperties) {
    EXPECT_EQ(D::Register(wrapper->GetFactory().Get()), S_OK);
    EXPECT_EQ(D::Register(wrapper->GetFactory().Get()), S_OK) << "again on every run";
    ComPtr<ID2D1Effect> effect;
    ASSERT_EQ(context->CreateEffect(D::kClassId, &effect), S_OK);
    // Amounts and the scale clamp to [0, 1]; the size and the quality are stored as given.
    const struct {
        UINT32 index;
        float set, stored;
    } clamps[] = {{D::PropLumaAmount, -2.f, 0.f},
                  {D::PropLumaAmount, 0.25f, 0.25f},
                  {D::PropColorAmount, 3.f, 1.f},
                  {D::PropScale, -0.5f, 0.f},
                  {D::PropScale, 1.5f, 1.f}};
    // Exact comparison is right here: 0, 0.25 and 1 have exact float values and a clamp does no
    // rounding.
    for (const auto& c : clamps) {
        EXPECT_EQ(effect->SetValue(c.index, c.set), S_OK);
        EXPECT_EQ(effect->GetValue<float>(c.index), c.stored) << c.index << " " << c.set;
    }
    EXPECT_EQ(effect->SetValue(D::PropImageSize, D2D1_VECTOR_2F{1001.f, 0.5f}), S_OK);
    const auto size = effect->GetValue<D2D1_VECTOR_2F>(D::PropImageSize);
    EXPECT_EQ(size.x, 1001.f);
    EXPECT_EQ(size.y, 0.5f);
    EXPECT_EQ(effect->SetValue(D::PropQualityLevel, UINT32(7)), S_OK);
    EXPECT_EQ(effect->GetValue<UINT32>(D::PropQualityLevel), 7u);
    // Sizes: 4 bytes, 8 for the image size.
    const double eight = 1.0;
    // A double brings 8 bytes to a 4-byte property, and the float on the next line brings 4 bytes
    // to an 8-byte one; both must be refused.
    EXPECT_EQ(effect->SetValue(D::PropLumaAmount, eight), E_INVALIDARG);
    EXPECT_EQ(effect->SetValue(D::PropImageSize, 1.f), E_INVALIDARG);
    // Two bytes cannot hold the 4-byte amount, so the getter must report the short buffer and not
    // write part of the value.
    BYTE two[2];
    EXPECT_EQ(effect->GetValue(D::PropLumaAmount, D2D1_PROPERTY_TYPE_UNKNOWN, two, 2),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(DenoiseEffectTest, GettersReportSizesAndOnlyTheEffectFaceAnswers) {
    D* object = nullptr;
    const ComPtr<ID2D1Effect> effect = Create(&object);
    ASSERT_TRUE(object);
    UINT32 reported = 0;
    // With no buffer and size 0 the getter is a size query: it succeeds and reports the bytes
    // needed, 8 for two floats.
    EXPECT_EQ(D::GetImageSize(static_cast<ID2D1EffectImpl*>(object), nullptr, 0, &reported), S_OK);
    EXPECT_EQ(reported, 8u);
    EXPECT_EQ(D::GetQualityLevel(static_cast<ID2D1EffectImpl*>(object), nullptr, 0, &reported),
              S_OK);
    EXPECT_EQ(reported, 4u);
    // Only the effect face.
    void* face = nullptr;
    EXPECT_EQ(object->QueryInterface(rf_uuidof<ID2D1DrawTransform>(), &face), E_NOINTERFACE);
    // A successful query adds a reference, which the Release below gives back; the refused query
    // above leaves nothing to release.
    EXPECT_EQ(object->QueryInterface(rf_uuidof<ID2D1EffectImpl>(), &face), S_OK);
    static_cast<ID2D1EffectImpl*>(face)->Release();
}

TEST_F(DenoiseEffectTest, ThirteenNodesInOrderForOddAndEvenSizes) {
    using K = D::Node;
    const K::Kind kinds[] = {K::Scale,     K::Scale,     K::Composite, K::Scale,     K::Scale,
                             K::Composite, K::Transform, K::Scale,     K::Composite, K::Transform,
                             K::Scale,     K::Composite, K::Transform};
    // Each reduction rounds the halved size up, and the factor is the new size over the old. Width
    // 1001 gives 501 and then 251, so the factors are 501 / 1001 and 251 / 501; height 33 gives 17
    // and then 9. Even sizes give exactly 0.5.
    const struct {
        float w, h;
        float down1[2], down2[2];
    } sizes[] = {{1001.f, 800.f, {501.f / 1001.f, 0.5f}, {251.f / 501.f, 0.5f}},
                 {64.f, 33.f, {0.5f, 17.f / 33.f}, {0.5f, 9.f / 17.f}}};
    // The bitmap stays 4 x 4 while ImageSize changes, which shows that the factors come from the
    // property and not from the input.
    ComPtr<ID2D1Bitmap1> source = MakeBgra(4, 4, std::vector<UINT32>(16, 0xFF808080));
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.w);
        D* object = nullptr;
        ComPtr<ID2D1Effect> effect = Create(&object);
        Configure(effect.Get(), s.w, s.h, 0.5f, 0.5f, 1.f, 1);
        // Drawing makes the effect build its graph for the properties just set, so the nodes are
        // looked at afterwards.
        Draw(effect.Get(), source.Get());
        const auto& nodes = object->GetNodes();
        // Fatal on a wrong count, because the checks below index the nodes directly.
        ASSERT_EQ(nodes.size(), 13u);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(nodes[i].kind, kinds[i]) << i;
        const auto scale = [&](std::size_t i) {
            // The hard border keeps a scale's output to its input's extent, so transparent black
            // from outside does not blend into the picture's edges.
            EXPECT_EQ(nodes[i].effect->GetValue<UINT32>(D2D1_SCALE_PROP_BORDER_MODE),
                      UINT32(D2D1_BORDER_MODE_HARD));
            return nodes[i].effect->GetValue<D2D1_VECTOR_2F>(D2D1_SCALE_PROP_SCALE);
        };
        const auto expectScale = [&](std::size_t i, float x, float y) {
            const D2D1_VECTOR_2F v = scale(i);
            EXPECT_FLOAT_EQ(v.x, x) << "node " << i;
            EXPECT_FLOAT_EQ(v.y, y) << "node " << i;
        };
        expectScale(0, s.down1[0], s.down1[1]);          // D1
        // Enlarging uses the exact reciprocal of the reduction, so the levels meet at the same
        // size: 501 x 1001 / 501 = 1001, where a plain factor of 2 would give 1002.
        expectScale(1, 1 / s.down1[0], 1 / s.down1[1]);  // U1
        expectScale(3, s.down2[0], s.down2[1]);          // D2
        expectScale(4, 1 / s.down2[0], 1 / s.down2[1]);  // U2
        expectScale(7, 1 / s.down2[0], 1 / s.down2[1]);  // U3
        expectScale(10, 1 / s.down1[0], 1 / s.down1[1]); // U4
        const auto coefficients = [&](std::size_t i) {
            return nodes[i].effect->GetValue<D2D1_VECTOR_4F>(
                D2D1_ARITHMETICCOMPOSITE_PROP_COEFFICIENTS);
        };
        // These two store half the difference of their inputs around 0.5, which fits a signed
        // detail into 0..1: inputs 0.25 and 0.75 give -0.5 x 0.25 + 0.5 x 0.75 + 0.5 = 0.75.
        for (std::size_t i : {2u, 5u}) {
            const D2D1_VECTOR_4F c = coefficients(i);
            EXPECT_EQ(c.x, 0.f);
            EXPECT_EQ(c.y, -0.5f);
            EXPECT_EQ(c.z, 0.5f);
            EXPECT_EQ(c.w, 0.5f);
        }
        // These two undo that packing: twice the detail minus 1 is the full difference, added to
        // the other input. The 0.75 packed from 0.25 and 0.75 gives 0.25 + 2 x 0.75 - 1 = 0.75
        // again.
        for (std::size_t i : {8u, 11u}) {
            const D2D1_VECTOR_4F c = coefficients(i);
            EXPECT_EQ(c.x, 0.f);
            EXPECT_EQ(c.y, 1.f);
            EXPECT_EQ(c.z, 2.f);
            EXPECT_EQ(c.w, -1.f);
        }
    }
}

TEST_F(DenoiseEffectTest, QualitySelectsTransformAndStrengths) {
    // Quality 1 selects the NLM transform and takes the scale to the power 0.6; the other values
    // tried, 0 and 5, select SWA and take its square root. A scale of 0.25 thus gives k = 0.5, and
    // a scale of 0 turns off both strengths.
    const struct {
        UINT32 quality;
        float scale;
        bool nlm;
        float k;
    } cases[] = {{1, 0.5f, true, std::pow(0.5f, 0.6f)},
                 {0, 0.5f, false, std::sqrt(0.5f)},
                 {5, 0.25f, false, 0.5f},
                 {1, 0.f, true, 0.f}};
    ComPtr<ID2D1Bitmap1> source = MakeBgra(4, 4, std::vector<UINT32>(16, 0xFF808080));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        D* object = nullptr;
        ComPtr<ID2D1Effect> effect = Create(&object);
        Configure(effect.Get(), 4.f, 4.f, 0.8f, 0.4f, c.scale, c.quality);
        Draw(effect.Get(), source.Get());
        const auto& nodes = object->GetNodes();
        ASSERT_EQ(nodes.size(), 13u);
        // Luma strength doubles from the coarsest level to the finest, while colour strength is
        // the same at each. At quality 1 and scale 0.5, k is about 0.66, so luma runs 0.132,
        // 0.264, 0.528 and colour stays 0.264.
        const float luma[] = {c.k * 0.8f / 4, c.k * 0.8f / 2, c.k * 0.8f}; // T2, T1, T0
        // The places of the three transforms in the node order, coarsest level first, matching the
        // order of luma.
        const std::size_t at[] = {6, 9, 12};
        for (int level = 0; level < 3; ++level) {
            ID2D1DrawTransform* t = nodes[at[level]].transform.Get();
            auto* nlm = dynamic_cast<CD2DTransformDenoiseNLM*>(t);
            auto* swa = dynamic_cast<CD2DTransformDenoiseSWA*>(t);
            ASSERT_EQ(bool(nlm), c.nlm);
            ASSERT_EQ(bool(swa), !c.nlm);
            // Generic so that one set of checks compiles for either transform class.
            const auto check = [&](const auto* x) {
                EXPECT_FLOAT_EQ(x->GetLumaStrength(), luma[level]);
                EXPECT_FLOAT_EQ(x->GetColorStrength(), c.k * 0.4f);
                // An NLM transform made alone starts with parameter A at 0.5, so the 1 found here
                // was set by the effect.
                EXPECT_EQ(x->GetParameterA(), 1.f);
                EXPECT_EQ(x->GetParameterB(), 1.f);
            };
            if (nlm)
                check(nlm);
            else
                check(swa);
        }
    }
}

TEST_F(DenoiseEffectTest, TransformsFacesMarginsAndRectangles) {
    const ComPtr<CD2DTransformDenoiseNLM> nlm(new CD2DTransformDenoiseNLM(nullptr));
    const ComPtr<CD2DTransformDenoiseSWA> swa(new CD2DTransformDenoiseSWA(nullptr));
    // The margin is the reach of the kernel: NLM needs 2 for the search plus 1 for the patch, so
    // 10..20 grows to 7..23; SWA needs its disc radius of 4, so it grows to 6..24.
    const struct {
        ID2D1DrawTransform* t;
        D2D1_RECT_L in;
    } cases[] = {{nlm.Get(), {7, 7, 23, 23}}, {swa.Get(), {6, 6, 24, 24}}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.t->GetInputCount(), 1u);
        const D2D1_RECT_L out{10, 10, 20, 20};
        // Two slots, so that the call claiming two inputs below is refused for its count and has
        // room even if it wrote both.
        D2D1_RECT_L in[2];
        ASSERT_EQ(c.t->MapOutputRectToInputRects(&out, in, 1), S_OK);
        EXPECT_EQ(in[0].left, c.in.left);
        EXPECT_EQ(in[0].top, c.in.top);
        EXPECT_EQ(in[0].right, c.in.right);
        EXPECT_EQ(in[0].bottom, c.in.bottom);
        EXPECT_EQ(c.t->MapOutputRectToInputRects(&out, in, 2), E_INVALIDARG);
        const D2D1_RECT_L inputs[2] = {{1, 2, 30, 40}, {0, 0, 1, 1}};
        D2D1_RECT_L mapped, opaque{1, 1, 1, 1}, invalid;
        EXPECT_EQ(c.t->MapInputRectsToOutputRect(inputs, inputs, 2, &mapped, &opaque),
                  E_INVALIDARG);
        ASSERT_EQ(c.t->MapInputRectsToOutputRect(inputs, inputs, 1, &mapped, &opaque), S_OK);
        EXPECT_EQ(mapped.right, 30);
        EXPECT_EQ(mapped.bottom, 40);
        // The OR is 0 only if all four edges are 0. The rectangle starts as ones, so this proves
        // that the transform wrote it and claims no opaque area.
        EXPECT_EQ(opaque.left | opaque.top | opaque.right | opaque.bottom, 0);
        // A small change must invalidate the whole output; the edges expected here are those of
        // the input rectangle mapped just above, so this call has to follow that one.
        ASSERT_EQ(c.t->MapInvalidRect(0, D2D1_RECT_L{5, 5, 6, 6}, &invalid), S_OK);
        EXPECT_EQ(invalid.left, 1);
        EXPECT_EQ(invalid.bottom, 40) << "the whole output";
        void* face = nullptr;
        for (const IID& iid : {rf_uuidof<IUnknown>(), rf_uuidof<ID2D1TransformNode>(),
                               rf_uuidof<ID2D1Transform>(), rf_uuidof<ID2D1DrawTransform>()}) {
            // Each face that answers carries a reference, released at once so that the holder's
            // count stays balanced.
            ASSERT_EQ(c.t->QueryInterface(iid, &face), S_OK);
            static_cast<IUnknown*>(face)->Release();
        }
        EXPECT_EQ(c.t->QueryInterface(rf_uuidof<ID2D1EffectImpl>(), &face), E_NOINTERFACE);
    }
    // Inside the effect's graph each transform's output keeps to the picture of its level.
    nlm->SetPictureRect({0, 0, 8, 6});
    // An input reaching 4194304 pixels each way stands for one without edges, so the 8 x 6 result
    // can come only from the picture rectangle. The cases above set no such rectangle, and there
    // the output follows the input.
    const D2D1_RECT_L edgeless{-(1 << 22), -(1 << 22), 1 << 22, 1 << 22};
    D2D1_RECT_L mapped, opaque;
    ASSERT_EQ(nlm->MapInputRectsToOutputRect(&edgeless, &edgeless, 1, &mapped, &opaque), S_OK);
    EXPECT_EQ(mapped.left, 0);
    EXPECT_EQ(mapped.top, 0);
    EXPECT_EQ(mapped.right, 8);
    EXPECT_EQ(mapped.bottom, 6);
}

TEST_F(DenoiseEffectTest, ConstantBuffersAtStrengthsZeroAndOne) {
    D* object = nullptr;
    ComPtr<ID2D1Effect> effect = Create(&object);
    (void)effect;
    // A transform made here starts with no reference: the holder adds the first.
    auto* raw = new CD2DTransformDenoiseNLM(nullptr);
    // Shows that the constructor leaves the count at 0; the reference added here is the one handed
    // to Adopt on the next line.
    EXPECT_EQ(raw->AddRef(), 1u);
    ComPtr<CD2DTransformDenoiseNLM> nlm = ComPtr<CD2DTransformDenoiseNLM>::Adopt(raw);
    // Before the draw info, setters still answer S_OK and the values reach the first buffer.
    EXPECT_EQ(nlm->SetLumaStrength(0.f), S_OK);
    EXPECT_EQ(nlm->SetColorStrength(1.f), S_OK);
    DenoiseDrawInfo info;
    nlm->SetDrawInfo(&info);
    // Four floats: the blend, the centre weight, then the luma and colour falloffs, in the order
    // ReferenceNLM reads them.
    ASSERT_EQ(info.constants.size(), 16u);
    EXPECT_EQ(info.At(0), 0.5f) << "parameter A starts at 0.5";
    EXPECT_EQ(info.At(4), 1.f);
    // Strength 0 gives 1 / (2 x 0.001^3) = 5e8, so steep that patches with a visible difference
    // weigh almost nothing; strength 1 gives 1 / (2 x 0.371^3) = 9.79. The tolerance is relative
    // because floats near 5e8 lie 32 apart.
    EXPECT_NEAR(info.At(8), 5e8f, 5e8f * 1e-5f);
    EXPECT_NEAR(info.At(12), 1.f / (2.f * std::pow(0.371f, 3.f)), 1e-3f);
    EXPECT_NEAR(info.At(12), 9.79f, 0.01f);
    // After it, every setter rewrites the buffer.
    nlm->SetParameterA(1.f);
    EXPECT_EQ(info.At(0), 1.f);
    EXPECT_EQ(info.shader, DenoiseNLMLayout::kShaderId);

    ComPtr<CD2DTransformDenoiseSWA> swa(new CD2DTransformDenoiseSWA(nullptr));
    DenoiseDrawInfo swaInfo;
    swa->SetDrawInfo(&swaInfo);
    ASSERT_EQ(swaInfo.constants.size(), 24u);
    // Radius, blend, centre weight, luma and colour variance, and falloff, in the order
    // ReferenceSWA reads them. At strength 0 the variances are 0.001^4 x 0.1 = 1e-13 and 0.001^4 x
    // 0.03 = 3e-14; at strength 1 the base becomes 1.001.
    const float zero[] = {4.f, 1.f, 1.f, 1e-13f, 3e-14f, 0.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(swaInfo.At(4 * i), zero[i], zero[i] * 1e-4f) << i;
    swa->SetLumaStrength(1.f);
    swa->SetColorStrength(1.f);
    EXPECT_NEAR(swaInfo.At(12), std::pow(1.001f, 4.f) * 0.1f, 1e-6f);
    EXPECT_NEAR(swaInfo.At(12), 0.1004f, 1e-4f);
    EXPECT_NEAR(swaInfo.At(16), std::pow(1.001f, 4.f) * 0.03f, 1e-6f);
    EXPECT_EQ(swaInfo.shader, DenoiseSWALayout::kShaderId);
}

TEST_F(DenoiseEffectTest, EachRenderingRunsOneFreshGraph) {
    D* object = nullptr;
    ComPtr<ID2D1Effect> effect = Create(&object);
    std::vector<UINT32> pixels(15 * 11);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(3);
    for (UINT32& p : pixels)
        p = 0xFF000000u | (random() & 0x00FFFFFFu);
    ComPtr<ID2D1Bitmap1> source = MakeBgra(15, 11, pixels);
    Configure(effect.Get(), 15.f, 11.f, 0.6f, 0.6f, 1.f, 1);
    const std::vector<UINT32> first = Draw(effect.Get(), source.Get());
    // Keeps the first build's last transform alive past the second draw. Its address therefore
    // cannot be reused, which makes the pointer comparison below meaningful.
    ComPtr<ID2D1DrawTransform> firstOutput = object->GetNodes().back().transform;
    const std::vector<UINT32> second = Draw(effect.Get(), source.Get());
    EXPECT_EQ(first, second);
    ASSERT_EQ(object->GetNodes().size(), 13u);
    EXPECT_NE(object->GetNodes().back().transform.Get(), firstOutput.Get());
    // Nothing but this test holds the first build's output node any more: the graph was cleared.
    EXPECT_EQ(firstOutput->AddRef(), 2u);
    firstOutput->Release();
    EXPECT_NE(first, pixels) << "the noise was smoothed";
}

// Runs in the sandbox only: the two denoise shader files are missing there.
TEST_F(DenoiseEffectTest, DISABLED_MissingShaderFilesAreReportedAndTheGraphIsBuilt) {
    // Capturing starts before the effect is made, so that messages from the constructors are
    // caught too.
    CDebugOutputCapture capture;
    D* object = nullptr;
    ComPtr<ID2D1Effect> effect = Create(&object);
    ComPtr<ID2D1Bitmap1> source = MakeBgra(4, 4, std::vector<UINT32>(16, 0xFF808080));
    // Quality 1 builds the NLM transforms and 0 the SWA ones, so both classes get to report their
    // shader.
    for (UINT32 quality : {1u, 0u}) {
        Configure(effect.Get(), 4.f, 4.f, 0.5f, 0.5f, 1.f, quality);
        const std::vector<UINT32> out = Draw(effect.Get(), source.Get());
        EXPECT_EQ(object->GetNodes().size(), 13u);
        EXPECT_EQ(out, std::vector<UINT32>(16, 0u))
            << "a transform without its shader draws nothing";
    }
    const std::wstring text = capture.Text();
    for (const wchar_t* function : {L"in function CD2DTransformDenoiseNLM::CD2DTransformDenoiseNLM",
                                    L"in function CD2DTransformDenoiseNLM::SetDrawInfo",
                                    L"in function CD2DTransformDenoiseSWA::CD2DTransformDenoiseSWA",
                                    L"in function CD2DTransformDenoiseSWA::SetDrawInfo"})
        EXPECT_NE(text.find(function), std::wstring::npos) << std::wstring(function);
    // The missing shader is reported by the transforms alone; building the graph must still
    // succeed without a message of its own.
    EXPECT_EQ(text.find(L"CD2DEffectDenoise::SetGraph"), std::wstring::npos);
}

// Starts the disabled test above by its full name, with the two shader files left out, and expects
// exit code 0. The DISABLED_ prefix keeps that test out of ordinary runs; renaming it means
// changing the string here.
TEST_F(DenoiseEffectTest, MissingShaderFilesSandbox) {
    EXPECT_EQ(RunInShaderSandbox(
                  "DenoiseEffectTest.DISABLED_MissingShaderFilesAreReportedAndTheGraphIsBuilt",
                  {"D2DTransformDenoiseNLM", "D2DTransformDenoiseSWA"}, {}),
              0);
}

namespace {

// A premultiplied float picture with transparent corners, as the kernels see their input.
struct DenoisePicture {
    LONG width, height;
    std::vector<float> px;
    // The view points into px, so the picture must outlive it and px must not be resized
    // meanwhile. The row stride is counted in floats, four to a pixel.
    D2D1ShaderImage View() const {
        return {px.data(), {0, 0, width, height}, std::size_t(width) * 4, {0, 0, width, height}};
    }
};

DenoisePicture NoisyPicture(LONG width, LONG height, unsigned seed) {
    DenoisePicture p{width, height, std::vector<float>(std::size_t(width) * height * 4)};
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.f, 0.06f);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            float* o = p.px.data() + (std::size_t(y) * width + x) * 4;
            // Two opposite corners are transparent and the pixel right of the first is half
            // covered. In a 1 x 1 picture the one pixel is such a corner, so that size tests the
            // path for transparent input alone.
            const float a = (x == 0 && y == 0) || (x == width - 1 && y == height - 1) ? 0.f
                            : x == 1 && y == 0                                        ? 0.5f
                                                                                      : 1.f;
            const float base = x < width / 2 ? 0.3f : 0.7f; // an edge down the middle
            // The colour is clamped before it is multiplied by alpha, so no channel exceeds alpha,
            // as premultiplied colour requires.
            o[0] = std::clamp(base + noise(random), 0.f, 1.f) * a;
            o[1] = std::clamp(base * 0.8f + noise(random), 0.f, 1.f) * a;
            o[2] = std::clamp(1.f - base + noise(random), 0.f, 1.f) * a;
            o[3] = a;
        }
    return p;
}

// Luma with the plain differences u = blue - luma and v = red - luma, left unscaled. A grey has u
// = v = 0 because the luma weights add up to 1.
struct Yuv {
    double y, u, v;
};
// Undoes the premultiplication and converts the pixel. It returns false, leaving out untouched,
// where alpha is too small to divide by; written as a negated comparison, the test also rejects a
// NaN alpha.
bool YuvAt(const D2D1ShaderImage& in, LONG x, LONG y, Yuv* out) {
    const D2D1_VECTOR_4F p = in.Load(x, y);
    if (!(p.w > 1.f / 4096.f))
        return false;
    const double r = p.x / p.w, g = p.y / p.w, b = p.z / p.w;
    const double l = 0.299 * r + 0.587 * g + 0.114 * b;
    *out = {l, b - l, r - l};
    return true;
}
// Inverts YuvAt and premultiplies again. Green is what remains of luma once red and blue are taken
// out: pure red has y = 0.299, u = -0.299, v = 0.701, which gives r = 1, b = 0 and g = (0.299 -
// 0.299) / 0.587 = 0.
void Store(const Yuv& c, double alpha, double* o) {
    const double r = c.y + c.v, b = c.y + c.u, g = (c.y - 0.299 * r - 0.114 * b) / 0.587;
    o[0] = std::clamp(r, 0.0, 1.0) * alpha;
    o[1] = std::clamp(g, 0.0, 1.0) * alpha;
    o[2] = std::clamp(b, 0.0, 1.0) * alpha;
    o[3] = alpha;
}

// The plain non-local mean: search 5 x 5, patches 3 x 3 over the taps both patches cover.
void ReferenceNLM(const D2D1ShaderImage& in, LONG x, LONG y, const float k[4], double* o) {
    Yuv s;
    const D2D1_VECTOR_4F p = in.Load(x, y);
    // A pixel too transparent to have a colour is copied as it is, since there is nothing to
    // compare patches with.
    if (!YuvAt(in, x, y, &s)) {
        o[0] = p.x, o[1] = p.y, o[2] = p.z, o[3] = p.w;
        return;
    }
    // Luma and colour are averaged with separate weights, so a tap that matches in one and not in
    // the other counts only where it matches.
    double wy = 0, sy = 0, wc = 0, su = 0, sv = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            Yuv q;
            if (!YuvAt(in, x + dx, y + dy, &q))
                continue;
            // The centre takes its weight from the constants instead of the exp(0) = 1 that
            // comparing it with itself would give. It also keeps the sums above 0 when the other
            // weights vanish.
            double a = k[1], b = k[1];
            if (dx || dy) {
                double dY = 0, dC = 0, n = 0;
                for (int py = -1; py <= 1; ++py)
                    for (int pxo = -1; pxo <= 1; ++pxo) {
                        Yuv m, t;
                        if (!YuvAt(in, x + pxo, y + py, &m) ||
                            !YuvAt(in, x + dx + pxo, y + dy + py, &t))
                            continue;
                        dY += (m.y - t.y) * (m.y - t.y);
                        dC += (m.u - t.u) * (m.u - t.u) + (m.v - t.v) * (m.v - t.v);
                        ++n;
                    }
                // The mean over the shared taps keeps patches cut by the border comparable with
                // whole ones. n is at least 1, because both patch centres were already found to
                // have a colour.
                a = std::exp(-k[2] * dY / n), b = std::exp(-k[3] * dC / n);
            }
            wy += a, sy += a * q.y, wc += b, su += b * q.u, sv += b * q.v;
        }
    // k[0] blends from the pixel itself at 0 to the full mean at 1. Alpha is not averaged: the
    // pixel keeps its own.
    const Yuv c{s.y + (sy / wy - s.y) * k[0], s.u + (su / wc - s.u) * k[0],
                s.v + (sv / wc - s.v) * k[0]};
    Store(c, p.w, o);
}

// The plain weighted average over the disc of radius 4, spatial deviation radius x falloff.
void ReferenceSWA(const D2D1ShaderImage& in, LONG x, LONG y, const float k[6], double* o) {
    Yuv s;
    const D2D1_VECTOR_4F p = in.Load(x, y);
    if (!YuvAt(in, x, y, &s)) {
        o[0] = p.x, o[1] = p.y, o[2] = p.z, o[3] = p.w;
        return;
    }
    // With radius 4 and falloff 0.5 the deviation is 2, so a tap at distance 4 still has the
    // spatial weight exp(-16 / 8) = 0.135.
    const double sigma = k[0] * k[5];
    double wy = 0, sy = 0, wc = 0, su = 0, sv = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            Yuv q;
            // Cuts the 9 x 9 square to the disc: (4, 0) has 16 and stays, (3, 3) has 18 and goes.
            if (dx * dx + dy * dy > 16 || !YuvAt(in, x + dx, y + dy, &q))
                continue;
            const double ws =
                dx || dy ? std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)) : k[2];
            // ey is a signed difference, squared below, while ec is already a squared distance.
            const double ey = q.y - s.y, ec = (q.u - s.u) * (q.u - s.u) + (q.v - s.v) * (q.v - s.v);
            const double a = dx || dy ? ws * std::exp(-ey * ey / (2 * k[3])) : ws;
            const double b = dx || dy ? ws * std::exp(-ec / (2 * k[4])) : ws;
            wy += a, sy += a * q.y, wc += b, su += b * q.u, sv += b * q.v;
        }
    const Yuv c{s.y + (sy / wy - s.y) * k[1], s.u + (su / wc - s.u) * k[1],
                s.v + (sv / wc - s.v) * k[1]};
    Store(c, p.w, o);
}

// Runs a kernel row by row and compares each channel with the reference given the same constants.
// The sizes cover an ordinary picture, a single pixel, and one smaller than both search windows;
// 13 and 6 are also not multiples of 4, so rows end in a partial group.
template <class Reference>
void ExpectKernelMatches(D2D1PixelShaderKernel kernel, const std::vector<float>& constants,
                         Reference reference) {
    for (const auto& [w, h] : {std::pair<LONG, LONG>{13, 9}, {1, 1}, {6, 2}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const DenoisePicture picture = NoisyPicture(w, h, unsigned(w * 31 + h));
        const D2D1ShaderImage view = picture.View();
        D2D1ShaderArgs args;
        args.inputs = &view;
        args.inputCount = 1;
        args.constants = reinterpret_cast<const BYTE*>(constants.data());
        args.constantSize = UINT32(constants.size() * 4);
        args.output = {0, 0, w, h};
        std::vector<float> row(std::size_t(w) * 4);
        double worst = 0;
        for (LONG y = 0; y < h; ++y) {
            kernel(args, y, row.data());
            for (LONG x = 0; x < w; ++x) {
                double expected[4];
                reference(view, x, y, constants.data(), expected);
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(row[std::size_t(x) * 4 + c] - expected[c]));
            }
        }
        // The bound leaves room for the kernel's float rounding against the double reference; the
        // worst sample is kept so that one failure reports the largest error.
        EXPECT_LT(worst, 2e-5);
    }
}

} // namespace

TEST(DenoiseKernels, NonLocalMeanAgainstThePlainReference) {
    // The sets cover a full blend with moderate falloffs, a half blend with a heavier centre and
    // unequal falloffs, and falloffs so steep that the centre nearly decides alone.
    for (const std::vector<float>& k : {std::vector<float>{1.f, 1.f, 77.f, 40.f},
                                        {0.5f, 2.f, 9.79f, 5e8f},
                                        {1.f, 1.f, 5e8f, 5e8f}})
        ExpectKernelMatches(&D2DTransformDenoiseNLMKernel, k, &ReferenceNLM);
}

TEST(DenoiseKernels, WeightedAverageAgainstThePlainReference) {
    // The second set uses a half blend and a centre weight of 3, so that k[1] and k[2] are seen to
    // act; with both at 1 a kernel that ignored them would still pass.
    for (const std::vector<float>& k : {std::vector<float>{4.f, 1.f, 1.f, 0.01f, 0.003f, 0.5f},
                                        {4.f, 0.5f, 3.f, 0.1f, 0.03f, 0.5f}})
        ExpectKernelMatches(&D2DTransformDenoiseSWAKernel, k, &ReferenceSWA);
}

namespace {

// Compares the three colour channels and leaves out alpha. A higher value means closer pictures;
// equal ones have an error of 0 and give infinity.
double Psnr(const std::vector<UINT32>& a, const std::vector<UINT32>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = Channel(a[i], c) - Channel(b[i], c);
            sum += d * d;
        }
    const double mse = sum / (a.size() * 3.0);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

TEST_F(DenoiseEffectTest, GainsPsnrOnANoisyPicture) {
    constexpr UINT32 w = 96, h = 64;
    std::vector<UINT32> clean(w * h), noisy(w * h);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 14.0);
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x) {
            // smooth ramps with a hard edge and a bright disc
            const bool disc = (x - 60.0) * (x - 60.0) + (y - 30.0) * (y - 30.0) < 144;
            // The ramps stay within a byte, red reaching 182 and green 186, so the values can be
            // packed by shifting without spilling into the next channel.
            const int r = disc ? 230 : int(40 + x * 1.5), g = disc ? 200 : int(60 + y * 2),
                      b = x < 30 ? 180 : 70;
            clean[y * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            const auto n = [&](int v) {
                // The clamp keeps noisy values within a byte for the same packing.
                return std::clamp(int(std::lround(v + noise(random))), 0, 255);
            };
            noisy[y * w + x] = 0xFF000000u | (n(r) << 16) | (n(g) << 8) | n(b);
        }
    ComPtr<ID2D1Bitmap1> source = MakeBgra(w, h, noisy);
    const double before = Psnr(noisy, clean);
    for (UINT32 quality : {1u, 0u}) {
        SCOPED_TRACE(quality);
        D* object = nullptr;
        ComPtr<ID2D1Effect> effect = Create(&object);
        Configure(effect.Get(), float(w), float(h), 0.8f, 0.8f, 1.f, quality);
        const std::vector<UINT32> out = Draw(effect.Get(), source.Get());
        const double after = Psnr(out, clean);
        // A gain of 3 dB means about half the mean square error. Noise of deviation 14 alone
        // starts near 10 x log10(65025 / 196) = 25 dB.
        EXPECT_GT(after, before + 3.0) << before << " dB before, " << after << " after";
        // An opaque picture must stay opaque up to its edges; a level that mixed in transparency
        // from outside would show here.
        for (UINT32 p : out)
            ASSERT_EQ(Channel(p, 3), 255);
    }
}
