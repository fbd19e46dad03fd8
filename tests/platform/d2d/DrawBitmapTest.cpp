/*
 * Draws bitmaps, shapes and images into small targets and compares the pixels read back with
 * values worked out by hand or by the same matrix arithmetic. Each test makes a target, issues its
 * context calls inside the lambda given to Draw, and then reads the result through Pixel or Read.
 * The sizes are small so that sampling positions and coverage come out as simple fractions.
 */
#include "D2DTestSupport.h"

#include <cmath>

namespace {

// Makes n opaque colours that differ from one another, so a misplaced pixel cannot match by
// chance. The multiplier is odd, so its products modulo 2^24 do not repeat before i reaches 2^24.
// For example, i = 1 gives 0xFF0B1F37 and i = 2 gives 0xFF163E6E.
std::vector<UINT32> Distinct(UINT32 n) {
    std::vector<UINT32> v(n);
    for (UINT32 i = 0; i < n; ++i)
        v[i] = 0xFF000000u | (i * 0x0B1F37u & 0xFFFFFFu);
    return v;
}

} // namespace

TEST_F(D2DTest, DrawBitmapWithIdentityCopiesEveryPixel) {
    const auto colours = Distinct(12);
    auto src = MakeBgra(4, 3, colours);
    auto target = MakeBitmap(4, 3, DXGI_FORMAT_B8G8R8A8_UNORM);
    // Without a destination rectangle the bitmap is drawn at its own size from the origin. Target
    // centres then fall on source centres, and the default linear filter returns the source values
    // unchanged.
    Draw(target.Get(), [&] { context->DrawBitmap(src.Get()); });
    for (UINT32 y = 0; y < 3; ++y)
        for (UINT32 x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(target.Get(), x, y), colours[y * 4 + x]) << x << "," << y;
}

TEST_F(D2DTest, DrawBitmapScalesIntoTheDestinationRectangle) {
    const auto colours = Distinct(6);
    auto src = MakeBgra(3, 2, colours);
    auto target = MakeBitmap(6, 4, DXGI_FORMAT_B8G8R8A8_UNORM);
    const D2D1_RECT_F dest{0, 0, 6, 4};
    Draw(target.Get(), [&] {
        // Nearest neighbour makes each source pixel a solid 2 by 2 block, where a linear filter
        // would blend across block edges. Target pixel (5, 3) must show colours[1 * 3 + 2], the
        // last one.
        context->DrawBitmap(src.Get(), &dest, 1.f, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    });
    for (UINT32 y = 0; y < 4; ++y)
        for (UINT32 x = 0; x < 6; ++x)
            EXPECT_EQ(Pixel(target.Get(), x, y), colours[(y / 2) * 3 + x / 2]) << x << "," << y;
}

TEST_F(D2DTest, DrawBitmapInterpolatesInteriorPixelsLinearly) {
    auto src = MakeBgra(2, 1, {0xFF000000, 0xFFFFFFFF});
    auto target = MakeBitmap(4, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    const D2D1_RECT_F dest{0, 0, 4, 1};
    Draw(target.Get(), [&] { context->DrawBitmap(src.Get(), &dest); });
    // Centres 0.5 .. 3.5 read the source at 0.25, 0.75, 1.25, 1.75; its centres are 0.5 and 1.5.
    const BYTE expected[4] = {0, 64, 191, 255};
    for (UINT32 x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(target.Get(), x, 0) & 0xFF, expected[x]) << x;
}

TEST_F(D2DTest, DrawBitmapUnderARotationMovesEachPixelWhereTheMatrixSays) {
    const auto colours = Distinct(16);
    auto src = MakeBgra(4, 4, colours);
    auto target = MakeBitmap(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM);
    // A quarter turn about the middle sends (x, y) to (4 - y, x), so the centre (0.5, 0.5) lands
    // on (3.5, 0.5), which is pixel (3, 0).
    const D2D1_MATRIX_3X2_F m = D2D1::RotationMatrix(90.f, {2.f, 2.f});
    Draw(target.Get(), [&] {
        context->SetTransform(&m);
        context->DrawBitmap(src.Get(), nullptr, 1.f, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
        // The transform is state of the context, so identity is put back before anything else is
        // drawn with it.
        const D2D1_MATRIX_3X2_F identity = D2D1::IdentityMatrix();
        context->SetTransform(&identity);
    });
    for (UINT32 y = 0; y < 4; ++y)
        for (UINT32 x = 0; x < 4; ++x) {
            // Pixel centres are mapped rather than corners. They land half a pixel from any
            // boundary, so rounding in the matrix cannot make floor pick a neighbour.
            const float cx = x + 0.5f, cy = y + 0.5f;
            const float X = cx * m._11 + cy * m._21 + m._31, Y = cx * m._12 + cy * m._22 + m._32;
            EXPECT_EQ(Pixel(target.Get(), UINT32(std::floor(X)), UINT32(std::floor(Y))),
                      colours[y * 4 + x])
                << x << "," << y;
        }
}

TEST_F(D2DTest, DrawBitmapUnderAPerspectiveLandsTheCornersWhereTheMatrixSays) {
    std::vector<UINT32> white(100 * 100, 0xFFFFFFFF);
    auto src = MakeBgra(100, 100, white);
    auto target = MakeBitmap(200, 200, DXGI_FORMAT_B8G8R8A8_UNORM);
    D2D1_MATRIX_4X4_F p = D2D1::IdentityMatrix4x4();
    p._14 = 0.002f; // w grows to the right: the right edge shrinks towards the origin
    p._41 = 10.f;
    p._42 = 20.f;
    Draw(target.Get(), [&] {
        const D2D1_RECT_F dest{0, 0, 100, 100};
        context->DrawBitmap(src.Get(), &dest, 1.f, D2D1_INTERPOLATION_MODE_LINEAR, nullptr, &p);
    });
    const auto bytes = Read(target.Get());
    // Truncates the position to a pixel and returns the fourth of its four bytes, the alpha, from
    // rows of 200 pixels.
    auto alpha = [&](float x, float y) {
        return bytes[(std::size_t(y) * 200 + std::size_t(x)) * 4 + 3];
    };
    const float corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    double cx = 0, cy = 0;
    float landed[4][2];
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        // Applies the matrix to the row vector (x, y, 0, 1) and divides by w. The corner (100, 0)
        // has w = 1.2 and lands at about (91.67, 16.67), while (0, 0) has w = 1 and lands at (10,
        // 20).
        const float w = x * p._14 + y * p._24 + p._44;
        landed[i][0] = (x * p._11 + y * p._21 + p._41) / w;
        landed[i][1] = (x * p._12 + y * p._22 + p._42) / w;
        cx += landed[i][0] / 4;
        cy += landed[i][1] / 4;
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float dx = float(cx) - landed[i][0], dy = float(cy) - landed[i][1];
        const float len = std::hypot(dx, dy);
        // Steps 2.5 pixels along the line to the average of the corners, which clears the partly
        // covered edge pixels yet still pins the corner closely. For the first corner the step is
        // about (1.70, 1.84), so pixels (11, 21) and (8, 18) are checked.
        const float ux = dx / len * 2.5f, uy = dy / len * 2.5f;
        EXPECT_EQ(alpha(landed[i][0] + ux, landed[i][1] + uy), 255) << "just inside";
        EXPECT_EQ(alpha(landed[i][0] - ux, landed[i][1] - uy), 0) << "just outside";
    }
    EXPECT_EQ(landed[1][0], 110.f / 1.2f) << "the formula of the test itself";
}

TEST_F(D2DTest, FillRectangleCoversPartialPixelsInProportion) {
    auto target = MakeBitmap(4, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID2D1SolidColorBrush> brush;
    ASSERT_EQ(context->CreateSolidColorBrush({1, 1, 1, 1}, &brush), S_OK);
    // The rectangle covers half of pixel 0, the whole of pixel 1 and a quarter of pixel 2, which
    // gives alphas of 127.5, 255 and 63.75 before rounding.
    Draw(target.Get(), [&] { context->FillRectangle({0.5f, 0, 2.25f, 1}, brush.Get()); });
    EXPECT_EQ(Pixel(target.Get(), 0, 0) >> 24, 128u);
    EXPECT_EQ(Pixel(target.Get(), 1, 0) >> 24, 255u);
    EXPECT_EQ(Pixel(target.Get(), 2, 0) >> 24, 64u);
    EXPECT_EQ(Pixel(target.Get(), 3, 0) >> 24, 0u);
}

TEST_F(D2DTest, FillGeometryFillsThePathThroughItsCoverage) {
    ComPtr<ID2D1PathGeometry> path;
    ASSERT_EQ(factory->CreatePathGeometry(&path), S_OK);
    ComPtr<ID2D1GeometrySink> sink;
    ASSERT_EQ(path->Open(&sink), S_OK);
    // The fill mode has to be set before the first figure begins, and the geometry can be used
    // once the sink is closed.
    sink->SetFillMode(D2D1_FILL_MODE_WINDING);
    sink->BeginFigure({2, 2}, D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLine({18, 2});
    sink->AddLine({18, 18});
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    ASSERT_EQ(sink->Close(), S_OK);
    // An alpha-only target holds one byte per pixel, so a[y * 20 + x] is the coverage itself. The
    // triangle is the part with x greater than y.
    auto target = MakeBitmap(20, 20, DXGI_FORMAT_A8_UNORM);
    ComPtr<ID2D1SolidColorBrush> brush;
    context->CreateSolidColorBrush({0, 0, 0, 1}, &brush);
    Draw(target.Get(), [&] { context->FillGeometry(path.Get(), brush.Get()); });
    const auto a = Read(target.Get());
    EXPECT_EQ(a[5 * 20 + 15], 255) << "inside the triangle";
    EXPECT_EQ(a[15 * 20 + 5], 0) << "on the other side of the diagonal";
    EXPECT_EQ(a[1 * 20 + 10], 0) << "above it";
    // Starts as FALSE so that a failed query cannot pass, then asks the geometry itself about the
    // point checked in the drawing.
    BOOL inside = FALSE;
    path->FillContainsPoint({15, 5}, nullptr, 0.25f, &inside);
    EXPECT_TRUE(inside);
}

TEST_F(D2DTest, DrawImageAtAFractionalOffsetInterpolates) {
    auto src = MakeBgra(2, 1, {0xFF000000, 0xFFFFFFFF});
    auto target = MakeBitmap(3, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    const D2D1_POINT_2F at{0.25f, 0};
    // The image now spans 0.25 to 2.25, so the centre of pixel 0 lies inside it and that of pixel
    // 2 outside.
    Draw(target.Get(), [&] { context->DrawImage(src.Get(), &at); });
    // Centres 0.5, 1.5, 2.5 read the image at 0.25 (edge), 1.25 (three quarters white), 2.25
    // (beyond it).
    EXPECT_EQ(Pixel(target.Get(), 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(target.Get(), 1, 0), 0xFFBFBFBFu);
    EXPECT_EQ(Pixel(target.Get(), 2, 0), 0u);
}
