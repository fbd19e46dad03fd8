// The private drawing context of the photo filters that keep their own effect.
#include "PhotoFilterTestSupport.h"
#include "develop/D2DFilterContext.h"
#include "effects/Direct2DContextWrapper.h"

namespace {

class FilterContextTest : public EffectsTest {
protected:
    // A colour matrix that swaps red and blue, made on the context's own device context.
    static ComPtr<ID2D1Effect> SwapRedBlue(const CD2DFilterContext& context) {
        const std::shared_ptr<CDirect2DContextWrapper> wrapper = context.GetContext();
        EXPECT_TRUE(wrapper);
        ComPtr<ID2D1Effect> effect;
        if (!wrapper)
            return effect;
        EXPECT_EQ(wrapper->GetDeviceContext()->CreateEffect(CLSID_D2D1ColorMatrix, &effect), S_OK);
        D2D1_MATRIX_5X4_F m{};
        m.m[0][2] = m.m[1][1] = m.m[2][0] = m.m[3][3] = 1.f;
        EXPECT_EQ(effect->SetValue(D2D1_COLORMATRIX_PROP_COLOR_MATRIX, m), S_OK);
        return effect;
    }
    // Distinct opaque colours whose 16-bit values are not multiples of 257.
    static Rgba Colour(int x, int y) {
        return {(x * 7 + y * 3 + 1) / 61.0, (x * 5 + 2) / 53.0, (y * 11 + 3) / 59.0, 1.0};
    }
    // Whether out is in with red and blue swapped, within tolerance (in fractions).
    static void ExpectSwapped(const CDIBPtr& in, const CDIBPtr& out, double tolerance) {
        ASSERT_EQ(out->GetWidth(), in->GetWidth());
        ASSERT_EQ(out->GetHeight(), in->GetHeight());
        double worst = 0;
        for (int y = 0; y < in->GetHeight(); ++y)
            for (int x = 0; x < in->GetWidth(); ++x) {
                const Rgba a = PixelAt(in, x, y), b = PixelAt(out, x, y);
                worst = std::max({worst, std::abs(a.r - b.b), std::abs(a.g - b.g),
                                  std::abs(a.b - b.r), std::abs(a.a - b.a)});
            }
        EXPECT_LE(worst, tolerance);
    }
};

} // namespace

TEST_F(FilterContextTest, RendersEightAndSixteenBitInputsOfOddSizes) {
    for (const auto& [w, h, format] :
         {std::tuple{7, 5, PF_BGRA32}, {9, 3, PF_RGBA64}, {1, 1, PF_RGBA64}, {13, 1, PF_BGRA32}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " format " << format);
        CD2DFilterContext context(format == PF_RGBA64);
        const CDIBPtr in = MakeImage(w, h, format, &Colour);
        ASSERT_TRUE(context.SetInput(in));
        context.SetEffect(SwapRedBlue(context));
        const CDIBPtr out = context.Render();
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetPixelFormat(), format);
        // 16 bits come back to within a 16-bit step, not an 8-bit one.
        ExpectSwapped(in, out, format == PF_RGBA64 ? 1.5 / 65535 : 0.5 / 255);
    }
}

TEST_F(FilterContextTest, EmptyWithoutInputOrEffectOrManager) {
    CD2DFilterContext context(0);
    EXPECT_FALSE(context.Render()) << "no input, no effect";
    ASSERT_TRUE(context.SetInput(MakeImage(3, 3, PF_BGRA32, &Colour)));
    EXPECT_FALSE(context.Render()) << "no effect";
    EXPECT_FALSE(context.SetInput(CDIBPtr()));
    context.SetEffect(SwapRedBlue(context));
    EXPECT_FALSE(context.Render()) << "no input";

    CDirect2DManager::ReleaseInstance();
    CD2DFilterContext none(0);
    EXPECT_FALSE(none.GetContext());
    EXPECT_FALSE(none.SetInput(MakeImage(3, 3, PF_BGRA32, &Colour)));
    EXPECT_FALSE(none.Render());
}

TEST_F(FilterContextTest, SixteenBitsOnADeviceWithoutThemTakeTheSoftwareDevice) {
    SetD2DHardwarePrecision16(FALSE);
    CD2DFilterContext eight(0), sixteen(1);
    EXPECT_EQ(eight.GetDriverType(), D3D_DRIVER_TYPE_HARDWARE);
    EXPECT_FALSE(eight.HasPrecision16());
    EXPECT_EQ(sixteen.GetDriverType(), D3D_DRIVER_TYPE_WARP);
    EXPECT_TRUE(sixteen.HasPrecision16());
    const CDIBPtr in = MakeImage(5, 7, PF_RGBA64, &Colour);
    ASSERT_TRUE(sixteen.SetInput(in));
    sixteen.SetEffect(SwapRedBlue(sixteen));
    const CDIBPtr out = sixteen.Render();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat(), PF_RGBA64);
    ExpectSwapped(in, out, 1.5 / 65535);
}

TEST_F(FilterContextTest, AFailedDrawGivesNoImage) {
    CD2DFilterContext context(0);
    ASSERT_TRUE(context.SetInput(MakeImage(4, 3, PF_BGRA32, &Colour)));
    context.SetEffect(SwapRedBlue(context));
    SetD2DFailureHook(D2DFailurePoint::EndDraw, D2DERR_RECREATE_TARGET, 1);
    EXPECT_FALSE(context.Render());
    EXPECT_TRUE(context.Render()) << "the next drawing is whole again";
}

TEST_F(FilterContextTest, InputsOfAnotherDepthOnOneContext) {
    // A device with 16 bits serves both depths on the device it was made on.
    {
        CD2DFilterContext context(0);
        context.SetEffect(SwapRedBlue(context));
        const ComPtr<ID2D1Effect> effect = context.GetEffect();
        for (const int format : {PF_BGRA32, PF_RGBA64, PF_BGRA32}) {
            const CDIBPtr in = MakeImage(3, 5, format, &Colour);
            ASSERT_TRUE(context.SetInput(in));
            const CDIBPtr out = context.Render();
            ASSERT_TRUE(out);
            EXPECT_EQ(out->GetPixelFormat(), format);
            ExpectSwapped(in, out, format == PF_RGBA64 ? 1.5 / 65535 : 0.5 / 255);
        }
        EXPECT_EQ(context.GetEffect().Get(), effect.Get());
        EXPECT_EQ(context.GetDriverType(), D3D_DRIVER_TYPE_HARDWARE);
    }
    // Made for 8 bits on a device without 16: a 16-bit input makes the context again on the
    // software device, and the effect of the old device is dropped.
    SetD2DHardwarePrecision16(FALSE);
    CD2DFilterContext context(0);
    context.SetEffect(SwapRedBlue(context));
    const CDIBPtr in = MakeImage(3, 5, PF_RGBA64, &Colour);
    ASSERT_TRUE(context.SetInput(in));
    EXPECT_EQ(context.GetDriverType(), D3D_DRIVER_TYPE_WARP);
    EXPECT_FALSE(context.GetEffect());
    context.SetEffect(SwapRedBlue(context));
    const CDIBPtr out = context.Render();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat(), PF_RGBA64);
    ExpectSwapped(in, out, 1.5 / 65535);
}
