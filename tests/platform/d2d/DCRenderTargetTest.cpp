/*
 * Draws into GDI memory through a Direct2D DC render target and checks the resulting pixels, along
 * with the refusals and an injected failure. A drawing test fills a DIB with a known colour, binds
 * the target to a rectangle of its DC, draws between BeginDraw and EndDraw, and then reads the
 * DIB's memory directly. Pixels are looked at only after EndDraw has returned. Drawing coordinates
 * start at the corner of the bound rectangle, while reading coordinates start at the corner of the
 * surface.
 */
#include "platform/d2d/DCRenderTarget.h"

#include "platform/d2d/FailureHooks.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/BitmapInfo.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A memory DC with a 32-bit top-down DIB selected, filled with one colour.
class DibDC {
public:
    DibDC(int width, int height, DWORD fill) : m_width(width) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, and 32-bit rows need no padding, so
        // At can index by y * width + x.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_dc = CreateCompatibleDC(nullptr);
        // GDI owns the pixel memory, so the pointer it hands back is valid only until the bitmap
        // is deleted.
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<DWORD*>(bits);
        for (int i = 0; i < width * height; ++i)
            m_bits[i] = fill;
        // A new memory DC holds a 1 by 1 monochrome bitmap; drawing reaches the DIB only once it
        // is selected. The old bitmap is kept for the destructor.
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~DibDC() {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    // 0xAARRGGBB as stored.
    DWORD At(int x, int y) const { return m_bits[y * m_width + x]; }

private:
    int m_width;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_bits = nullptr;
};

int Red(DWORD p) {
    return int((p >> 16) & 0xFF);
}
int Green(DWORD p) {
    return int((p >> 8) & 0xFF);
}
int Blue(DWORD p) {
    return int(p & 0xFF);
}

class DCRenderTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, rf_uuidof<ID2D1Factory>(),
                                    nullptr, reinterpret_cast<void**>(&factory)),
                  S_OK);
        // The alpha mode must be IGNORE here: the same format with premultiplied alpha is refused,
        // as the first test shows.
        const auto properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
        ASSERT_EQ(factory->CreateDCRenderTarget(&properties, &target), S_OK);
    }
    // Brushes come from the target, and the colour is given with straight alpha: half-transparent
    // red is (1, 0, 0, 0.5).
    ComPtr<ID2D1SolidColorBrush> Solid(float r, float g, float b, float a = 1.f) {
        ComPtr<ID2D1SolidColorBrush> brush;
        EXPECT_EQ(target->CreateSolidColorBrush(D2D1::ColorF(r, g, b, a), nullptr, &brush), S_OK);
        return brush;
    }
    ComPtr<ID2D1Factory> factory;
    ComPtr<ID2D1DCRenderTarget> target;
};

} // namespace

TEST_F(DCRenderTargetTest, RefusesFormatsWithAlphaAndBadBindings) {
    ComPtr<ID2D1DCRenderTarget> other;
    const auto straight = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    EXPECT_EQ(factory->CreateDCRenderTarget(&straight, &other), E_INVALIDARG);
    EXPECT_EQ(other.Get(), nullptr);
    DibDC surface(8, 8, 0);
    // Left equals right, so the rectangle has no width although it is 4 high.
    const RECT empty{4, 4, 4, 8};
    EXPECT_EQ(target->BindDC(surface.dc(), &empty), E_INVALIDARG);
    EXPECT_EQ(target->BindDC(nullptr, &empty), E_INVALIDARG);
    // Drawing without a binding reports it.
    target->BeginDraw();
    // BeginDraw returns nothing, so EndDraw is the first call that can report the missing binding.
    EXPECT_EQ(target->EndDraw(), D2DERR_WRONG_STATE);
}

TEST_F(DCRenderTargetTest, DrawsIntoTheBoundRectangleOverWhatTheDCShows) {
    DibDC surface(40, 20, 0xFF102030);
    // The area is 20 by 10. The square drawn from (0, 0) lands on columns 10 to 19 and rows 5 to
    // 14 of the surface, so (12, 7) is its own point (2, 2).
    const RECT area{10, 5, 30, 15};
    ASSERT_EQ(target->BindDC(surface.dc(), &area), S_OK);
    target->BeginDraw();
    auto red = Solid(1, 0, 0, 0.5f);
    target->FillRectangle(D2D1::RectF(0, 0, 10, 10), red.Get());
    ASSERT_EQ(target->EndDraw(), S_OK);
    // Inside: half red over the old colour, opaque.
    const DWORD p = surface.At(12, 7);
    EXPECT_EQ(p >> 24, 0xFFu);
    // Half of 255 plus half of 16 is 135.5; the tolerance of 2 absorbs rounding in the blend.
    EXPECT_NEAR(Red(p), (255 + 0x10) / 2, 2);
    EXPECT_NEAR(Green(p), 0x20 / 2, 2);
    EXPECT_NEAR(Blue(p), 0x30 / 2, 2);
    // The bound rectangle not drawn keeps its pixels; outside it nothing changes.
    EXPECT_EQ(surface.At(25, 7), 0xFF102030u);
    // (5, 7) lies left of the bound rectangle and (12, 2) above it.
    EXPECT_EQ(surface.At(5, 7), 0xFF102030u);
    EXPECT_EQ(surface.At(12, 2), 0xFF102030u);
}

TEST_F(DCRenderTargetTest, RoundedRectangleLeavesItsCorners) {
    DibDC surface(40, 20, 0xFF000000);
    const RECT area{0, 0, 40, 20};
    target->BindDC(surface.dc(), &area);
    target->BeginDraw();
    auto white = Solid(1, 1, 1);
    // With a radius of 8 the corner pixel is about 10.6 from the arc's centre at (8, 8), so it
    // stays black, while (20, 0) lies on the straight top edge and is fully covered.
    target->FillRoundedRectangle({D2D1::RectF(0, 0, 40, 20), 8, 8}, white.Get());
    ASSERT_EQ(target->EndDraw(), S_OK);
    EXPECT_EQ(Red(surface.At(20, 10)), 255);
    EXPECT_EQ(Red(surface.At(0, 0)), 0);
    EXPECT_EQ(Red(surface.At(39, 19)), 0);
    EXPECT_EQ(Red(surface.At(20, 0)), 255);
}

TEST_F(DCRenderTargetTest, RadialGradientRunsFromTheOffsetOriginToTheRim) {
    DibDC surface(100, 100, 0xFF000000);
    const RECT area{0, 0, 100, 100};
    target->BindDC(surface.dc(), &area);
    const D2D1_GRADIENT_STOP stops[2] = {{0, D2D1::ColorF(1, 1, 1)}, {1, D2D1::ColorF(0, 0, 0)}};
    ComPtr<ID2D1GradientStopCollection> collection;
    ASSERT_EQ(target->CreateGradientStopCollection(stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP,
                                                   &collection),
              S_OK);
    ComPtr<ID2D1GradientStopCollection> linearLight;
    // Blending stops in linear light is refused.
    EXPECT_EQ(target->CreateGradientStopCollection(stops, 2, D2D1_GAMMA_1_0, D2D1_EXTEND_MODE_CLAMP,
                                                   &linearLight),
              E_INVALIDARG);
    ComPtr<ID2D1RadialGradientBrush> brush;
    ASSERT_EQ(
        target->CreateRadialGradientBrush({{50, 50}, {20, 0}, 40, 40}, collection.Get(), &brush),
        S_OK);
    target->BeginDraw();
    target->FillRectangle(D2D1::RectF(0, 0, 100, 100), brush.Get());
    ASSERT_EQ(target->EndDraw(), S_OK);
    // Brightest at the origin (70, 50), dark beyond the rim, and the centre between.
    EXPECT_GT(Red(surface.At(70, 50)), 245);
    // This point is 45 from the centre, past the rim, where clamping continues the last stop,
    // black.
    EXPECT_EQ(Red(surface.At(5, 50)), 0);
    // The centre is 20 of the 60 pixels from the origin to the left rim, a third of the way, so
    // about 170.
    const int centre = Red(surface.At(50, 50));
    EXPECT_GT(centre, 60);
    EXPECT_LT(centre, 200);
    // Halfway from the origin to the rim on the line through both: about half.
    EXPECT_NEAR(Red(surface.At(80, 50)), 128, 12);
    // Mixed in the stored values: 0.5 is 128, not the linear-light 188.
}

TEST_F(DCRenderTargetTest, TextIsDrawnWithTrailingAlignment) {
    DibDC surface(120, 30, 0xFF000000);
    const RECT area{0, 0, 120, 30};
    target->BindDC(surface.dc(), &area);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
        S_OK);
    auto write = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
    ComPtr<IDWriteTextFormat> format;
    ASSERT_EQ(write->CreateTextFormat(L"MS Shell Dlg", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                      DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 14.f,
                                      L"", &format),
              S_OK);
    // For left-to-right text, trailing means the right edge of the layout box.
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
    auto white = Solid(1, 1, 1);
    target->BeginDraw();
    target->DrawText(L"42", 2, format.Get(), D2D1::RectF(0, 0, 120, 30), white.Get());
    ASSERT_EQ(target->EndDraw(), S_OK);
    // Bright pixels are counted in each half of the surface; the threshold leaves out faint
    // antialiased edges.
    int left = 0, right = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (Red(surface.At(x, y)) > 128)
                (x < 60 ? left : right)++;
    // Two digits at size 14 are far narrower than the 60 pixels of the right half, so ink on the
    // left would mean the alignment was ignored.
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 10);
}

TEST_F(DCRenderTargetTest, InjectedEndDrawFailureIsReturned) {
    DibDC surface(8, 8, 0xFF000000);
    const RECT area{0, 0, 8, 8};
    target->BindDC(surface.dc(), &area);
    // The count of 1 makes the failure happen once: the first EndDraw returns the code and the
    // second succeeds.
    SetD2DFailureHook(D2DFailurePoint::EndDraw, D2DERR_RECREATE_TARGET, 1);
    target->BeginDraw();
    EXPECT_EQ(target->EndDraw(), D2DERR_RECREATE_TARGET);
    target->BeginDraw();
    EXPECT_EQ(target->EndDraw(), S_OK);
    // The hook is set through a free function, not the fixture, so it is cleared here to keep it
    // from reaching later tests.
    SetD2DFailureHook(D2DFailurePoint::EndDraw, S_OK, 0);
}
