/*
 * Tests the path from DXGI adapter enumeration and D3D11 device creation to Direct2D contexts,
 * bitmaps and a window swap chain. Free functions steer how those calls behave: an installed
 * adapter list, a counted failure hook, a hardware precision switch and a window presenter. These
 * settings belong to no object under test, so a test sets one before the call it should affect.
 * The adapter list, precision switch and presenter are put back at the end of their tests, while a
 * failure hook runs out by its count.
 */
#include "D2DTestSupport.h"
#include "platform/d2d/ContextOptions.h"
#include "platform/d2d/FailureHooks.h"

#include <cwchar>

TEST(D2DDeviceSetUp, EnumerationListsOneSoftwareAdapterAndThenNotFound) {
    ComPtr<IDXGIFactory1> dxgi;
    ASSERT_EQ(CreateDXGIFactory1(rf_uuidof<IDXGIFactory1>(), reinterpret_cast<void**>(&dxgi)),
              S_OK);
    ComPtr<IDXGIAdapter1> adapter;
    ASSERT_EQ(dxgi->EnumAdapters1(0, &adapter), S_OK);
    DXGI_ADAPTER_DESC desc{};
    ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
    EXPECT_GT(std::wcslen(desc.Description), 0u);
    EXPECT_EQ(dxgi->EnumAdapters1(1, &adapter), DXGI_ERROR_NOT_FOUND);
}

TEST(D2DDeviceSetUp, InstalledAdapterDescriptionsAreEnumeratedInOrder) {
    DXGI_ADAPTER_DESC list[2]{};
    // Description holds 128 characters and starts zeroed, so copying at most 127 leaves a
    // terminator in place.
    std::wcsncpy(list[0].Description, L"Primary", 127);
    std::wcsncpy(list[1].Description, L"NVIDIA GeForce", 127);
    list[1].DedicatedVideoMemory = 4096;
    // The list is installed before the factory is made, so the test does not depend on whether a
    // factory reads it at creation or at each enumeration.
    SetDXGIAdapterDescriptions(list, 2);
    ComPtr<IDXGIFactory1> dxgi;
    CreateDXGIFactory1(rf_uuidof<IDXGIFactory1>(), reinterpret_cast<void**>(&dxgi));
    ComPtr<IDXGIAdapter1> second;
    ASSERT_EQ(dxgi->EnumAdapters1(1, &second), S_OK);
    DXGI_ADAPTER_DESC desc{};
    second->GetDesc(&desc);
    EXPECT_STREQ(desc.Description, L"NVIDIA GeForce");
    EXPECT_EQ(desc.DedicatedVideoMemory, 4096u);
    EXPECT_EQ(dxgi->EnumAdapters1(2, &second), DXGI_ERROR_NOT_FOUND);
    // Takes the two descriptions off again. The test above expects index 1 to be missing, and
    // would fail if it ran in the same process with this list still installed.
    SetDXGIAdapterDescriptions(nullptr, 0);
}

TEST(D2DDeviceSetUp, AnUnsupportedHardwareDeviceLeavesWarpWorking) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                        D3D_FEATURE_LEVEL_10_0};
    // The count of 1 lets a single creation fail, so the hardware attempt uses it up and the WARP
    // attempt below goes through. This is the fallback sequence a caller without a usable GPU
    // follows.
    SetD2DFailureHook(D2DFailurePoint::CreateD3DDevice, DXGI_ERROR_UNSUPPORTED, 1);
    ComPtr<ID3D11Device> device;
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0x20, levels, 3, 7,
                                &device, nullptr, nullptr),
              DXGI_ERROR_UNSUPPORTED);
    // The failed call must leave the output pointer empty, as callers test it to decide on the
    // fallback.
    EXPECT_FALSE(device);
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0x20, levels, 3, 7, &device,
                                nullptr, nullptr),
              S_OK);
    EXPECT_EQ(device->GetDriverType(), D3D_DRIVER_TYPE_WARP);
    EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    ComPtr<ID3D11Device1> device1;
    ComPtr<IDXGIDevice> dxgi;
    // The same device is reached through its newer D3D11 interface and then through DXGI, which is
    // the route to its adapter.
    EXPECT_EQ(device.As(&device1), S_OK);
    EXPECT_EQ(device1.As(&dxgi), S_OK);
    ComPtr<IDXGIAdapter> adapter;
    EXPECT_EQ(dxgi->GetAdapter(&adapter), S_OK);
    EXPECT_EQ(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7,
                                &device, nullptr, nullptr),
              E_INVALIDARG)
        << "an explicit adapter goes with the unknown driver";
}

TEST(D2DDeviceSetUp, HardwareContextsCanBeMadeToLackSixteenBitPrecision) {
    ComPtr<ID2D1Factory1> factory;
    ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, rf_uuidof<ID2D1Factory1>(),
                                nullptr, reinterpret_cast<void**>(&factory)),
              S_OK);
    // Builds a fresh D3D device, Direct2D device and context on each call, so the precision switch
    // in force at that moment applies. It uses EXPECT rather than ASSERT because a fatal assertion
    // returns without a value, which a lambda returning bool does not allow.
    auto contextOn = [&](D3D_DRIVER_TYPE driver) {
        ComPtr<ID3D11Device> d3d;
        EXPECT_EQ(D3D11CreateDevice(nullptr, driver, nullptr, 0x20, nullptr, 0, 7, &d3d, nullptr,
                                    nullptr),
                  S_OK);
        ComPtr<IDXGIDevice> dxgi;
        EXPECT_EQ(d3d.As(&dxgi), S_OK);
        ComPtr<ID2D1Device> device;
        EXPECT_EQ(factory->CreateDevice(dxgi.Get(), &device), S_OK);
        ComPtr<ID2D1DeviceContext> context;
        EXPECT_EQ(device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context), S_OK);
        return bool(context->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM));
    };
    EXPECT_TRUE(contextOn(D3D_DRIVER_TYPE_HARDWARE));
    SetD2DHardwarePrecision16(FALSE);
    EXPECT_FALSE(contextOn(D3D_DRIVER_TYPE_HARDWARE));
    EXPECT_TRUE(contextOn(D3D_DRIVER_TYPE_WARP)) << "WARP contexts keep it";
    // Turns the precision back on for later tests, and the next line proves that new hardware
    // contexts see it.
    SetD2DHardwarePrecision16(TRUE);
    EXPECT_TRUE(contextOn(D3D_DRIVER_TYPE_HARDWARE));
}

TEST_F(D2DTest, CreateBitmapCanBeMadeToRunOutOfMemoryOnce) {
    SetD2DFailureHook(D2DFailurePoint::CreateBitmap, E_OUTOFMEMORY, 1);
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> b;
    // The two CreateBitmap calls are identical. What differs is the hook's remaining count, 1
    // before the first and 0 before the second.
    EXPECT_EQ(context->CreateBitmap({4, 4}, nullptr, 0, &props, &b), E_OUTOFMEMORY);
    EXPECT_FALSE(b);
    EXPECT_EQ(context->CreateBitmap({4, 4}, nullptr, 0, &props, &b), S_OK);
    EXPECT_TRUE(b);
}

TEST_F(D2DTest, SixteenBitPrecisionCanBeSwitchedOffPerContext) {
    EXPECT_TRUE(context->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM));
    ASSERT_EQ(SetD2DBufferPrecisionSupport(context.Get(), D2D1_BUFFER_PRECISION_16BPC_UNORM, FALSE),
              S_OK);
    EXPECT_FALSE(context->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM));
    EXPECT_TRUE(context->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_8BPC_UNORM));
    // A second context from the same device still reports 16-bit support, which shows that the
    // switch is kept per context and not on the device.
    ComPtr<ID2D1DeviceContext> other;
    device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &other);
    EXPECT_TRUE(other->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM));
}

TEST_F(D2DTest, ContextsKeepTheirTargetAndTransformAndEndDrawReportsMisuse) {
    auto b = MakeBitmap(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
    context->SetTarget(b.Get());
    ComPtr<ID2D1Image> target;
    context->GetTarget(&target);
    EXPECT_EQ(target.Get(), static_cast<ID2D1Image*>(b.Get()));
    EXPECT_EQ(context->EndDraw(), D2DERR_WRONG_STATE) << "EndDraw without BeginDraw";
    context->BeginDraw();
    // The hook is set after BeginDraw, so the drawing itself is properly opened and the error can
    // come from the hook alone.
    SetD2DFailureHook(D2DFailurePoint::EndDraw, D2DERR_RECREATE_TARGET, 1);
    EXPECT_EQ(context->EndDraw(), D2DERR_RECREATE_TARGET);
    context->BeginDraw();
    // Pushing a clip returns nothing, so the missing PopAxisAlignedClip can first be reported by
    // EndDraw.
    context->PushAxisAlignedClip({0, 0, 1, 1}, D2D1_ANTIALIAS_MODE_ALIASED);
    EXPECT_EQ(context->EndDraw(), D2DERR_WRONG_STATE) << "a clip left open";
    ComPtr<ID2D1Factory1> f;
    context->GetFactory(&f);
    EXPECT_EQ(f.Get(), factory.Get());
    ComPtr<ID2D1Effect> none;
    EXPECT_TRUE(
        FAILED(context->CreateEffect(MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF"), &none)));
}

namespace {
// Stands in for a window: width and height are what the size callback reports, and the shown
// fields keep the last presented frame. It is a global because the presenter holds plain function
// pointers, which cannot carry state.
struct FakeWindow {
    UINT width = 6, height = 4;
    std::vector<BYTE> shown;
    UINT shownWidth = 0, shownHeight = 0;
} g_window;
bool FakeClientSize(HWND, UINT* w, UINT* h) {
    *w = g_window.width;
    *h = g_window.height;
    return true;
}
bool FakePresent(HWND, const BYTE* pixels, UINT w, UINT h, UINT pitch) {
    // Copies the rows with their full pitch, so the frame can be checked after Present returns.
    // The pitch is widened before the multiplication so that the byte count is not computed in 32
    // bits.
    g_window.shown.assign(pixels, pixels + std::size_t(pitch) * h);
    g_window.shownWidth = w;
    g_window.shownHeight = h;
    return true;
}
} // namespace

TEST_F(D2DTest, ASwapChainPresentsWhatWasDrawnIntoItsBackBuffer) {
    // The presenter is a local passed by address, and it is uninstalled at the end of the test
    // while it still exists.
    const D2DWindowPresenter presenter{&FakeClientSize, &FakePresent};
    SetD2DWindowPresenter(&presenter);
    // Starts from a 6 by 4 window with nothing shown, whatever an earlier run left in the global.
    g_window = FakeWindow{};
    ComPtr<ID3D11Device> d3d;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0x20, nullptr, 0, 7,
                                &d3d, nullptr, nullptr),
              S_OK);
    ComPtr<IDXGIDevice> dxgi;
    d3d.As(&dxgi);
    ComPtr<IDXGIAdapter> adapter;
    ASSERT_EQ(dxgi->GetAdapter(&adapter), S_OK);
    ComPtr<IDXGIFactory2> factory2;
    ASSERT_EQ(adapter->GetParent(rf_uuidof<IDXGIFactory2>(), reinterpret_cast<void**>(&factory2)),
              S_OK);
    // Width and height are zero, so the chain has to ask the presenter for the client size, 6 by
    // 4. The buffer count of 2 is checked again after the resize.
    const DXGI_SWAP_CHAIN_DESC1 desc{0, 0, DXGI_FORMAT_B8G8R8A8_UNORM,  FALSE, {1, 0}, 0x20,
                                     2, 0, DXGI_SWAP_EFFECT_SEQUENTIAL, 0,     0};
    // An arbitrary handle value is enough, since both callbacks ignore the window they are given.
    const HWND window = reinterpret_cast<HWND>(std::uintptr_t(0x1234));
    ComPtr<IDXGISwapChain1> chain;
    ASSERT_EQ(factory2->CreateSwapChainForHwnd(d3d.Get(), window, &desc, nullptr, nullptr, &chain),
              S_OK);
    DXGI_SWAP_CHAIN_DESC1 made{};
    chain->GetDesc1(&made);
    EXPECT_EQ(made.Width, 6u) << "a zero size takes the window's";
    EXPECT_EQ(made.Height, 4u);

    ComPtr<IDXGISurface> surface;
    ASSERT_EQ(chain->GetBuffer(0, rf_uuidof<IDXGISurface>(), reinterpret_cast<void**>(&surface)),
              S_OK);
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
    ComPtr<ID2D1Bitmap1> target;
    // The bitmap is a view of the back buffer's surface, so what is drawn into it is what Present
    // hands to FakePresent.
    ASSERT_EQ(context->CreateBitmapFromDxgiSurface(surface.Get(), &props, &target), S_OK);
    const D2D1_COLOR_F red{1, 0, 0, 1};
    Draw(target.Get(), [&] { context->Clear(&red); });
    ASSERT_EQ(chain->Present(1, 0), S_OK);
    // Fatal, because the next lines index into the shown bytes, which are empty if nothing was
    // presented. Bytes run blue, green, red, alpha, so index 2 is red and index 0 is blue.
    ASSERT_EQ(g_window.shownWidth, 6u);
    EXPECT_EQ(g_window.shown[2], 255) << "red of the first pixel";
    EXPECT_EQ(g_window.shown[0], 0);

    g_window.width = 9;
    // Zero sizes take the window's current ones, now 9 wide, while a zero count and the unknown
    // format keep the chain's two buffers and its format.
    ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    chain->GetDesc1(&made);
    EXPECT_EQ(made.Width, 9u);
    EXPECT_EQ(made.BufferCount, 2u);
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(chain->GetBuffer(0, rf_uuidof<ID3D11Texture2D>(), reinterpret_cast<void**>(&texture)),
              S_OK);
    // Buffer 1 is refused although the description counts two buffers.
    EXPECT_EQ(chain->GetBuffer(1, rf_uuidof<IDXGISurface>(), reinterpret_cast<void**>(&surface)),
              DXGI_ERROR_INVALID_CALL);

    SetD2DWindowPresenter(nullptr);
    // The chain was created while a presenter was installed, so this result shows that Present
    // depends on the one installed now.
    EXPECT_EQ(chain->Present(1, 0), DXGI_ERROR_UNSUPPORTED) << "no window layer to show it";
}
