/*
 * Exercises Direct2D masking on bitmaps one to four pixels wide, through opacity masks, layers and
 * an axis-aligned clip. Most tests build a target, issue their calls in a lambda passed to Draw,
 * then compare pixels with exact values. Those values are premultiplied and read as 0xAARRGGBB, so
 * partial coverage lowers the colour channels together with alpha.
 */
#include "D2DTestSupport.h"

namespace {
// Neutral starting point for a layer: the huge bounds cut nothing off, there is no mask or opacity
// brush, and opacity is 1. A test then changes just the fields it checks, so any difference in the
// pixels comes from those.
D2D1_LAYER_PARAMETERS1 LayerParameters() {
    return {{-1e38f, -1e38f, 1e38f, 1e38f}, nullptr, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
            D2D1::IdentityMatrix(),         1.f,     nullptr,
            D2D1_LAYER_OPTIONS1_NONE};
}
} // namespace

TEST_F(D2DTest, FillOpacityMaskPaintsTheBrushScaledByTheMask) {
    const BYTE maskValues[2] = {255, 64};
    auto mask = MakeBitmap(2, 1, DXGI_FORMAT_A8_UNORM, maskValues, 2);
    ComPtr<ID2D1SolidColorBrush> red;
    context->CreateSolidColorBrush({1, 0, 0, 1}, &red);
    auto target = MakeBitmap(2, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    Draw(target.Get(), [&] {
        context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
        context->FillOpacityMask(mask.Get(), red.Get());
        context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    });
    EXPECT_EQ(Pixel(target.Get(), 0, 0), 0xFFFF0000u);
    // Mask value 64 scales opaque red to 64/255, giving 0x40 in both alpha and red.
    EXPECT_EQ(Pixel(target.Get(), 1, 0), 0x40400000u);
}

TEST_F(D2DTest, FillOpacityMaskStretchesTheSourceRectangleOverTheDestination) {
    const BYTE maskValues[2] = {255, 0};
    auto mask = MakeBitmap(2, 1, DXGI_FORMAT_A8_UNORM, maskValues, 2);
    ComPtr<ID2D1SolidColorBrush> white;
    context->CreateSolidColorBrush({1, 1, 1, 1}, &white);
    auto target = MakeBitmap(4, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    const D2D1_RECT_F dest{0, 0, 4, 1}, src{0, 0, 2, 1};
    Draw(target.Get(), [&] {
        context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
        context->FillOpacityMask(mask.Get(), white.Get(), &dest, &src);
    });
    // Centres 0.5 .. 3.5 read the mask at 0.25 .. 1.75 (centres 0.5, 1.5), edges clamped.
    const UINT32 expected[4] = {255, 191, 64, 0};
    for (UINT32 x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(target.Get(), x, 0) >> 24, expected[x]) << x;
}

TEST_F(D2DTest, FillOpacityMaskNeedsAliasedDrawing) {
    const BYTE maskValues[1] = {255};
    auto mask = MakeBitmap(1, 1, DXGI_FORMAT_A8_UNORM, maskValues, 1);
    ComPtr<ID2D1SolidColorBrush> white;
    context->CreateSolidColorBrush({1, 1, 1, 1}, &white);
    auto target = MakeBitmap(1, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    // BeginDraw and EndDraw are called directly because FillOpacityMask returns nothing: its error
    // is held until EndDraw reports it. The antialias mode is left at its per-primitive default,
    // which this call rejects.
    context->SetTarget(target.Get());
    context->BeginDraw();
    context->FillOpacityMask(mask.Get(), white.Get());
    EXPECT_EQ(context->EndDraw(), D2DERR_WRONG_STATE);
    EXPECT_EQ(Pixel(target.Get(), 0, 0), 0u);
}

TEST_F(D2DTest, LayerWithAnOpacityBrushTakesItsAlpha) {
    const BYTE maskValues[2] = {255, 128};
    auto mask = MakeBitmap(2, 1, DXGI_FORMAT_A8_UNORM, maskValues, 2);
    ComPtr<ID2D1BitmapBrush> maskBrush;
    ASSERT_EQ(context->CreateBitmapBrush(mask.Get(), nullptr, nullptr, &maskBrush), S_OK);
    ComPtr<ID2D1SolidColorBrush> white;
    context->CreateSolidColorBrush({1, 1, 1, 1}, &white);
    auto target = MakeBitmap(2, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    Draw(target.Get(), [&] {
        D2D1_LAYER_PARAMETERS1 p = LayerParameters();
        p.opacityBrush = maskBrush.Get();
        context->PushLayer(p, nullptr);
        context->FillRectangle({0, 0, 2, 1}, white.Get());
        context->PopLayer();
    });
    EXPECT_EQ(Pixel(target.Get(), 0, 0), 0xFFFFFFFFu);
    // White under mask alpha 128 is premultiplied, so all four channels become 0x80.
    EXPECT_EQ(Pixel(target.Get(), 1, 0), 0x80808080u);
}

TEST_F(D2DTest, LayerWithAGeometricMaskAndOpacityCutsAndFades) {
    ComPtr<ID2D1RectangleGeometry> left;
    ASSERT_EQ(factory->CreateRectangleGeometry({0, 0, 1, 1}, &left), S_OK);
    ComPtr<ID2D1SolidColorBrush> white;
    context->CreateSolidColorBrush({1, 1, 1, 1}, &white);
    // An opaque black start makes the half-faded pixel a real blend and shows that the pixel
    // outside the mask keeps its old content.
    auto target = MakeBgra(2, 1, {0xFF000000, 0xFF000000});
    Draw(target.Get(), [&] {
        D2D1_LAYER_PARAMETERS1 p = LayerParameters();
        p.geometricMask = left.Get();
        p.opacity = 0.5f;
        context->PushLayer(p, nullptr);
        context->FillRectangle({0, 0, 2, 1}, white.Get());
        context->PopLayer();
    });
    // Half of 255 is 127.5, rounded to 0x80; alpha stays 0xFF because 0.5 + 1 × (1 − 0.5) = 1.
    EXPECT_EQ(Pixel(target.Get(), 0, 0), 0xFF808080u) << "half white over black";
    EXPECT_EQ(Pixel(target.Get(), 1, 0), 0xFF000000u) << "outside the mask";
}

TEST_F(D2DTest, AxisAlignedClipLimitsDrawing) {
    ComPtr<ID2D1SolidColorBrush> white;
    context->CreateSolidColorBrush({1, 1, 1, 1}, &white);
    auto target = MakeBitmap(4, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    Draw(target.Get(), [&] {
        // The clip spans x from 1 to 3, so only pixels 1 and 2 are filled. Its edges lie on pixel
        // boundaries, leaving no partial coverage, and the push must be matched by a pop before
        // drawing ends.
        context->PushAxisAlignedClip({1, 0, 3, 1}, D2D1_ANTIALIAS_MODE_ALIASED);
        context->FillRectangle({0, 0, 4, 1}, white.Get());
        context->PopAxisAlignedClip();
    });
    const UINT32 expected[4] = {0, 255, 255, 0};
    for (UINT32 x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(target.Get(), x, 0) >> 24, expected[x]) << x;
}
