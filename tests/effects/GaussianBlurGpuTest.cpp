// The Gaussian blur of images with alpha: drawn by the engine's Gaussian blur effect through the
// filters' runner, the same pixels as that effect drawn directly, and no CPU blur when drawing
// fails.
#include "EffectsTestSupport.h"
#include "effects/FilterGpuRunner.h"
#include "imaging/GaussianBlur.h"
#include "imaging/PixelFormat.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <random>

namespace {

// Installing the runner is what lets the blur draw on the GPU; it is removed again before the base
// class tears the manager down.
class GaussianBlurGpuTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        InstallFilterGpuRunner();
    }
    void TearDown() override {
        SetFilterGpuRunner(nullptr);
        EffectsTest::TearDown();
    }

    // Random colours under a soft alpha edge, so that premultiplication matters.
    CDIBPtr Picture(int width, int height, int bits) {
        CDIBPtr image = MakeDIB(width, height, bits);
        // The fixed seed makes equal arguments give equal pictures, so failures repeat.
        std::mt19937 random(4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Alpha starts at 40 and grows by 9 per column: column 23 has 247, and from column
                // 24 on it stays at 255. A picture 37 wide thus has both a soft and an opaque
                // part.
                const int alpha = std::min(255, 40 + 9 * x);
                if (bits == 32) {
                    BYTE* p = image->GetRow(y) + 4 * x;
                    p[0] = BYTE(random()), p[1] = BYTE(random()), p[2] = BYTE(random());
                    p[3] = BYTE(alpha);
                } else {
                    WORD* p = reinterpret_cast<WORD*>(image->GetRow(y)) + 4 * x;
                    p[0] = WORD(random()), p[1] = WORD(random()), p[2] = WORD(random());
                    // 257 spreads a byte over the full 16-bit range: 255 * 257 = 65535.
                    p[3] = WORD(alpha * 257);
                }
            }
        return image;
    }

    // The engine's blur drawn on the fixture's own context, as the runner draws an effect.
    CDIBPtr DrawDirectly(const CDIBPtr& in, float deviation) {
        ComPtr<ID2D1Bitmap1> source = wrapper->GetD2DBitmapFromDIB(in, false, false, true);
        // The target keeps the depth of the input, so a 64-bit picture is not cut down to 8 bits
        // per channel before it is compared.
        const DXGI_FORMAT format = in->GetPixelFormat() == PF_RGBA64
                                       ? DXGI_FORMAT_R16G16B16A16_UNORM
                                       : DXGI_FORMAT_B8G8R8A8_UNORM;
        ComPtr<ID2D1Bitmap1> target =
            wrapper->GetBlankD2DBitmap(D2D1_SIZE_U{UINT32(in->GetWidth()), UINT32(in->GetHeight())},
                                       format, D2D1_BITMAP_OPTIONS_TARGET, false);
        ComPtr<ID2D1Effect> effect;
        EXPECT_EQ(context->CreateEffect(CLSID_D2D1GaussianBlur, &effect), S_OK);
        effect->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, deviation);
        // The hard border keeps the blurred output to the size of the input instead of letting it
        // grow by the blur's reach.
        effect->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
        effect->SetInput(0, source.Get());
        wrapper->BeginDraw();
        context->SetTarget(target.Get());
        // Clears to transparent black. The blur is drawn with source-over, so anything left in the
        // target would show through its soft alpha.
        context->Clear(nullptr);
        ComPtr<ID2D1Image> output;
        effect->GetOutput(output.GetAddressOf());
        const D2D1_POINT_2F origin{0.0f, 0.0f};
        context->DrawImage(output.Get(), &origin, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_OVER);
        EXPECT_EQ(wrapper->EndDraw(), S_OK);
        // The target is unbound before it is copied out.
        context->SetTarget(nullptr);
        return wrapper->CopyD2DBitmapToDIB(target.Get(), true);
    }
};

} // namespace

TEST_F(GaussianBlurGpuTest, AlphaImagesAreTheEngineBlurAtAThirdOfTheRadius) {
    for (const int bits : {32, 64})
        for (const float radius : {0.0f, 1.5f, 6.0f, 20.0f}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, radius " << radius);
            const CDIBPtr in = Picture(37, 21, bits);
            CGaussianBlur blur;
            CGaussianBlurParams p;
            p.radius = radius;
            // Both only steer the CPU kernels.
            p.integerKernel = 1;
            p.renormalizeEdges = 0;
            const CDIBPtr out = blur.Run(in, p);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
            // The deviation is a third of the radius: radius 6 gives 2 and radius 20 about 6.67.
            // Radius 0 goes the same way, with deviation 0.
            EXPECT_TRUE(SamePixelRows(out, DrawDirectly(in, radius * 0.33333334f)));
            if (radius > 0.0f) {
                EXPECT_FALSE(SamePixelRows(out, in)) << "blurred";
            }
        }
}

TEST_F(GaussianBlurGpuTest, AFailedDrawIsEmptyWithoutACpuBlur) {
    const CDIBPtr in = Picture(8, 8, 32);
    CGaussianBlur blur;
    CGaussianBlurParams p;
    p.radius = 4.0f;
    // The failure is injected at the end of the frame, after the drawing calls. An empty result
    // then shows that the error is passed on and not covered by a CPU result. The base TearDown
    // resets the hook.
    SetD2DFailureHook(D2DFailurePoint::EndDraw, E_FAIL, 1);
    EXPECT_FALSE(blur.Run(in, p));
    CDirect2DManager::ReleaseInstance();
    EXPECT_FALSE(blur.Run(in, p)) << "no manager";
    // The 64-bit picture takes the same way out as the 32-bit one when there is no manager.
    EXPECT_FALSE(blur.Run(Picture(8, 8, 64), p));
}
