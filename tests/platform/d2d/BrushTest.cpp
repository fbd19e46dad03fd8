/*
 * Fills or strokes small bitmaps with a gradient, a tiled bitmap and a solid colour, then compares
 * the stored values with ones worked out by hand. Each test makes its brush on the fixture's
 * context, draws inside the callback given to Draw, and reads the target back afterwards.
 */
#include "D2DTestSupport.h"

TEST_F(D2DTest, LinearGradientInterpolatesBetweenItsStops) {
    const D2D1_GRADIENT_STOP stops[2] = {{0.f, {0, 0, 0, 1}}, {1.f, {1, 1, 1, 1}}};
    ComPtr<ID2D1GradientStopCollection> collection;
    ASSERT_EQ(context->CreateGradientStopCollection(stops, 2, D2D1_EXTEND_MODE_CLAMP, &collection),
              S_OK);
    ComPtr<ID2D1LinearGradientBrush> brush;
    ASSERT_EQ(context->CreateLinearGradientBrush({{0, 0}, {4, 0}}, collection.Get(), &brush), S_OK);
    auto target = MakeBitmap(4, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    Draw(target.Get(), [&] { context->FillRectangle({0, 0, 4, 1}, brush.Get()); });
    // Centres 0.5 .. 3.5 sit at 1/8, 3/8, 5/8, 7/8 of the way.
    const UINT32 expected[4] = {32, 96, 159, 223};
    // The mask keeps the low byte, blue. 255 / 8 = 31.9 is stored as 32 and 255 * 5/8 = 159.4 as
    // 159.
    for (UINT32 x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(target.Get(), x, 0) & 0xFF, expected[x]) << x;
}

TEST_F(D2DTest, BitmapBrushTilesWhenBothExtendModesWrap) {
    auto tile = MakeBgra(2, 1, {0xFFFF0000, 0xFF0000FF});
    ComPtr<ID2D1BitmapBrush> brush;
    ASSERT_EQ(context->CreateBitmapBrush(tile.Get(), nullptr, nullptr, &brush), S_OK);
    brush->SetExtendModeX(D2D1_EXTEND_MODE_WRAP);
    brush->SetExtendModeY(D2D1_EXTEND_MODE_WRAP);
    brush->SetInterpolationMode1(D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    auto target = MakeBitmap(5, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
    // Both directions leave the 2 by 1 tile: x = 4 wraps to texel 0, and y = 1 to the only row.
    Draw(target.Get(), [&] { context->FillRectangle({0, 0, 5, 2}, brush.Get()); });
    for (UINT32 y = 0; y < 2; ++y)
        for (UINT32 x = 0; x < 5; ++x)
            EXPECT_EQ(Pixel(target.Get(), x, y), x % 2 ? 0xFF0000FFu : 0xFFFF0000u)
                << x << "," << y;
}

TEST_F(D2DTest, DrawLineStrokesAroundTheCentreLine) {
    ComPtr<ID2D1SolidColorBrush> black;
    context->CreateSolidColorBrush({0, 0, 0, 1}, &black);
    auto target = MakeBitmap(10, 4, DXGI_FORMAT_A8_UNORM);
    // A width of 2 about y = 2 covers y from 1 to 3, whole pixel rows with no partial coverage.
    Draw(target.Get(), [&] { context->DrawLine({0, 2}, {10, 2}, black.Get(), 2.f); });
    const auto a = Read(target.Get());
    for (UINT32 x = 0; x < 10; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(a[0 * 10 + x], 0);
        EXPECT_EQ(a[1 * 10 + x], 255);
        EXPECT_EQ(a[2 * 10 + x], 255);
        EXPECT_EQ(a[3 * 10 + x], 0);
    }
}
