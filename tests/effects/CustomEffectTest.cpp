/*
 * Checks custom Direct2D effect classes at two levels: as COM objects made directly through
 * CreateInstance, and as effects made through CreateCustomD2DEffect and drawn on the shared
 * context. Direct instances let the static property functions and the rectangle mapping be called
 * without Direct2D in between. Drawn effects show that property values reach the kernel, which
 * records its constant block in a global that is read under a mutex. The kernels are registered in
 * the fixture's set-up, before a test body makes an effect.
 */
#include "EffectsTestSupport.h"
#include "TestEffects.h"
#include "effects/AdjustmentLayerEffect.h"
#include "effects/LayerEffectGraph.h"

#include <limits>

namespace {

class CustomEffectTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterTestKernels();
    }
};

// An instance made directly, released when the test ends.
struct DirectInstance {
    // CreateInstance hands over one reference, which the destructor gives back; the tests use
    // unknown without taking another.
    DirectInstance() { EXPECT_EQ(CD2DEffectTestIdentity::CreateInstance(&unknown), S_OK); }
    ~DirectInstance() { unknown->Release(); }
    CD2DEffectTestIdentity* Object() const {
        // IUnknown is a base of both the effect and the transform interface, so a single cast down
        // from it would be ambiguous. The way through ID2D1EffectImpl is right because that is the
        // face CreateInstance returns.
        return static_cast<CD2DEffectTestIdentity*>(static_cast<ID2D1EffectImpl*>(unknown));
    }
    IUnknown* unknown = nullptr;
};

float Get(IUnknown* effect, HRESULT (*get)(const IUnknown*, BYTE*, UINT32, UINT32*)) {
    // The start value lies outside the ranges the setters allow, so a getter that writes nothing
    // cannot pass for a real value.
    float v = -99.f;
    UINT32 size = 0;
    EXPECT_EQ(get(effect, reinterpret_cast<BYTE*>(&v), 4, &size), S_OK);
    EXPECT_EQ(size, 4u);
    return v;
}

} // namespace

TEST_F(CustomEffectTest, SetFunctionsClampAndKeepTheirSlot) {
    DirectInstance instance;
    constexpr auto setProgress = &CD2DEffectTestIdentity::SetProperty<0>;
    constexpr auto getProgress = &CD2DEffectTestIdentity::GetProperty<0>;
    constexpr auto setRadius = &CD2DEffectTestIdentity::SetProperty<1>;
    // Each input goes to both properties. Progress is limited to 0..1, while radius drops its
    // fraction and is at least 1: 3.75 is stored as progress 1 and radius 3, and 1.7 as radius 1.
    // NaN ends at the lower limit of both.
    const struct {
        float in, progress, radius;
    } cases[] = {{-0.5f, 0.f, 1.f},   {1.7f, 1.f, 1.f},
                 {0.25f, 0.25f, 1.f}, {std::numeric_limits<float>::quiet_NaN(), 0.f, 1.f},
                 {3.75f, 1.f, 3.f},   {-std::numeric_limits<float>::infinity(), 0.f, 1.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(setProgress(instance.unknown, reinterpret_cast<const BYTE*>(&c.in), 4), S_OK);
        EXPECT_EQ(setRadius(instance.unknown, reinterpret_cast<const BYTE*>(&c.in), 4), S_OK);
        EXPECT_EQ(Get(instance.unknown, getProgress), c.progress);
        // The property index is not the slot: property 0 is stored in constant 1 and property 1 in
        // constant 0. Reading the constants directly catches a swap that a matching setter and
        // getter would hide.
        EXPECT_EQ(instance.Object()->GetConstants()[1], c.progress) << "Progress is slot 1";
        EXPECT_EQ(instance.Object()->GetConstants()[0], c.radius) << "Radius is slot 0";
    }
}

TEST_F(CustomEffectTest, SizeCodesOfTheSetAndGetFunctions) {
    DirectInstance instance;
    const float half = 0.5f;
    ASSERT_EQ(CD2DEffectTestIdentity::SetProperty<0>(instance.unknown,
                                                     reinterpret_cast<const BYTE*>(&half), 4),
              S_OK);
    // The size is compared with the property's 4 bytes before anything is stored, so the 0.5 set
    // above has to survive the refused call.
    const double wide = 0.9;
    EXPECT_EQ(CD2DEffectTestIdentity::SetProperty<0>(instance.unknown,
                                                     reinterpret_cast<const BYTE*>(&wide), 8),
              E_INVALIDARG);
    EXPECT_EQ(instance.Object()->GetConstants()[1], 0.5f) << "the old value is kept";

    BYTE small[2] = {};
    UINT32 size = 0;
    // A buffer that is too short fails, yet size still reports the 4 bytes needed, so a caller can
    // try again with enough room.
    EXPECT_EQ(CD2DEffectTestIdentity::GetProperty<0>(instance.unknown, small, 2, &size),
              HRESULT(0x8007007A));
    EXPECT_EQ(size, 4u);
    // Cleared so that the next check cannot pass on the value left by the failed call.
    size = 0;
    EXPECT_EQ(CD2DEffectTestIdentity::GetProperty<0>(instance.unknown, nullptr, 0, &size), S_OK);
    EXPECT_EQ(size, 4u) << "a size-only get";
}

TEST_F(CustomEffectTest, BothFacesOnOneObject) {
    DirectInstance instance;
    ComPtr<ID2D1Transform> transform;
    ASSERT_EQ(instance.unknown->QueryInterface(rf_uuidof<ID2D1Transform>(),
                                               reinterpret_cast<void**>(&transform)),
              S_OK);
    // The two interfaces sit at different addresses within the object, so both sides are converted
    // to the same interface type before they are compared.
    EXPECT_EQ(static_cast<ID2D1DrawTransform*>(transform.Get()),
              static_cast<ID2D1DrawTransform*>(instance.Object()));
    ComPtr<ID2D1EffectImpl> impl;
    ASSERT_EQ(
        transform->QueryInterface(rf_uuidof<ID2D1EffectImpl>(), reinterpret_cast<void**>(&impl)),
        S_OK);
    EXPECT_EQ(impl.Get(), static_cast<ID2D1EffectImpl*>(instance.Object()));
    // Starts non-null to show that a refused query also clears the out pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(instance.unknown->QueryInterface(rf_uuidof<ID2D1Effect>(), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(impl->SetGraph(nullptr), E_NOTIMPL);
    EXPECT_EQ(transform->GetInputCount(), 1u);

    const D2D1_RECT_L rects[2] = {{0, 0, 10, 10}, {2, 2, 4, 4}};
    // opaque starts with a sum of 4, so the sum of 0 checked below proves that the mapping wrote
    // an empty rectangle.
    D2D1_RECT_L in[2]{}, out{}, opaque{1, 1, 1, 1};
    // The transform has one input, so a count of 2 is refused in both directions.
    EXPECT_EQ(transform->MapOutputRectToInputRects(&rects[0], in, 2), E_INVALIDARG);
    EXPECT_EQ(transform->MapInputRectsToOutputRect(rects, nullptr, 2, &out, &opaque), E_INVALIDARG);
    EXPECT_EQ(transform->MapOutputRectToInputRects(&rects[1], in, 1), S_OK);
    EXPECT_EQ(in[0].right, 4);
    ASSERT_EQ(transform->MapInputRectsToOutputRect(rects, nullptr, 1, &out, &opaque), S_OK);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(opaque.left + opaque.top + opaque.right + opaque.bottom, 0);
    D2D1_RECT_L invalid{};
    // The answer comes from the input rectangle remembered by the successful mapping just above,
    // not from the rectangle passed in: 2..4 becomes 0..10. This call must therefore stay after
    // MapInputRectsToOutputRect.
    EXPECT_EQ(transform->MapInvalidRect(0, rects[1], &invalid), S_OK);
    EXPECT_EQ(invalid.left, 0);
    EXPECT_EQ(invalid.right, 10) << "the whole last input rectangle";
}

TEST_F(CustomEffectTest, RegisteredTwiceEachInstanceHasItsOwnConstants) {
    ComPtr<ID2D1Effect> first = CreateCustomD2DEffect<CD2DEffectTestIdentity>(*wrapper);
    ComPtr<ID2D1Effect> second = CreateCustomD2DEffect<CD2DEffectTestIdentity>(*wrapper);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    first->SetValue(0, 0.75f);
    // 4.5 is stored as 4, the same dropping of the fraction as in a direct instance.
    first->SetValue(1, 4.5f);
    second->SetValue(0, 0.25f);
    EXPECT_EQ(first->GetValue<float>(0), 0.75f);
    EXPECT_EQ(first->GetValue<float>(1), 4.f);
    EXPECT_EQ(second->GetValue<float>(0), 0.25f);
    // A radius of 0 is below the setter's minimum of 1, which shows that the setter never ran for
    // this property.
    EXPECT_EQ(second->GetValue<float>(1), 0.f) << "slots start at 0, defaults are not pushed";

    // The identity kernel passes the image through and sees the whole constant block.
    ComPtr<ID2D1Bitmap1> source =
        MakeBgra(3, 2, {0xFF102030, 0x80402000, 0, 0xFFFFFFFF, 0x40404040, 0xFF000000});
    ComPtr<ID2D1Bitmap1> target = MakeBitmap(3, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
    first->SetInput(0, source.Get());
    ComPtr<ID2D1Image> output;
    first->GetOutput(&output);
    context->SetTarget(target.Get());
    Frame([&] { context->DrawImage(output.Get()); });
    // The target is unbound before its pixels are read back.
    context->SetTarget(nullptr);
    EXPECT_EQ(Pixels(target.Get()), Pixels(source.Get()));
    std::lock_guard lock(g_seenMutex);
    // Slot order puts the radius first. Only the first effect was drawn, so the second one's 0.25
    // must not appear here.
    EXPECT_EQ(g_seenConstants, (std::vector<float>{4.f, 0.75f}));
}

TEST_F(CustomEffectTest, MissingShaderGivesNoEffectAndTheChainGoesOn) {
    EXPECT_FALSE(CreateCustomD2DEffect<CD2DEffectTestMissing>(*wrapper));
    auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
    // This is the pattern a caller follows: an entry is appended only when an effect came back, so
    // a failed effect leaves the chain as it was.
    if (ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<CD2DEffectTestMissing>(*wrapper)) {
        auto entry = std::make_shared<CAdjustmentLayerEffect>();
        entry->SetEffect(effect.Get());
        entry->SetInputIndex(0);
        chain->Append(entry);
    }
    EXPECT_TRUE(chain->IsEmpty());
    IUnknown* unknown = nullptr;
    // Making the bare object still succeeds, so the missing shader is noticed only later, when the
    // effect is created on a context.
    ASSERT_EQ(CD2DEffectTestMissing::CreateInstance(&unknown), S_OK);
    EXPECT_NE(unknown, nullptr);
    unknown->Release();
}
