/*
 * Draws with Direct2D into the back buffer of a swap chain made for a real window, presents it,
 * and reads pixels back from the window. The presenter is installed before the window and the
 * chain exist and is reset at the end. The path is device, chain, buffer surface, target bitmap,
 * window. Two colours make a vertical flip or a missing present visible.
 */
#include "platform/d2d/WindowPresenter.h"

#include "D2DTestSupport.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"

TEST_F(D2DTest, PresentingShowsTheBackBufferInTheWindow) {
    rf::mfc::test::EnsureApplication();
    InstallD2DWindowPresenter();
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"view", WS_POPUP | WS_VISIBLE,
                             CRect(0, 0, 8, 6), nullptr, 0));
    rf::mfc::test::PumpMessages();
    ComPtr<ID3D11Device> d3d;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0x20, nullptr, 0, 7, &d3d,
                      nullptr, nullptr);
    ComPtr<IDXGIFactory2> dxgi;
    ASSERT_EQ(CreateDXGIFactory1(rf_uuidof<IDXGIFactory2>(), reinterpret_cast<void**>(&dxgi)),
              S_OK);
    // Width and height of 0 make the chain take the window's client size, so the 8 by 6 popup
    // gives the target width of 8 checked below.
    const DXGI_SWAP_CHAIN_DESC1 desc{0, 0, DXGI_FORMAT_B8G8R8A8_UNORM,  FALSE, {1, 0}, 0x20,
                                     2, 0, DXGI_SWAP_EFFECT_SEQUENTIAL, 0,     0};
    ComPtr<IDXGISwapChain1> chain;
    ASSERT_EQ(
        dxgi->CreateSwapChainForHwnd(d3d.Get(), wnd.GetSafeHwnd(), &desc, nullptr, nullptr, &chain),
        S_OK);
    ComPtr<IDXGISurface> surface;
    ASSERT_EQ(chain->GetBuffer(0, rf_uuidof<IDXGISurface>(), reinterpret_cast<void**>(&surface)),
              S_OK);
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
    ComPtr<ID2D1Bitmap1> target;
    ASSERT_EQ(context->CreateBitmapFromDxgiSurface(surface.Get(), &props, &target), S_OK);
    EXPECT_EQ(target->GetPixelSize().width, 8u) << "the window's client width";
    ComPtr<ID2D1SolidColorBrush> green;
    context->CreateSolidColorBrush({0, 1, 0, 1}, &green);
    const D2D1_COLOR_F blue{0, 0, 1, 1};
    Draw(target.Get(), [&] {
        context->Clear(&blue);
        // One green row on blue tells top from bottom: an upside-down copy would put green in row
        // 5.
        context->FillRectangle({0, 0, 8, 1}, green.Get()); // buffer row 0
    });
    ASSERT_EQ(chain->Present(1, 0), S_OK);
    EXPECT_EQ(rf::mfc::test::WindowPixel(wnd.GetSafeHwnd(), 3, 0), 0xFF00FF00u)
        << "buffer row 0 is the window's top row";
    // Row 5 is the last of the six and keeps the clear colour.
    EXPECT_EQ(rf::mfc::test::WindowPixel(wnd.GetSafeHwnd(), 3, 5), 0xFF0000FFu);
    wnd.DestroyWindow();
    SetD2DWindowPresenter(nullptr);
}
