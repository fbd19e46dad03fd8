/*
 * Exercises the shared Direct2D manager: how long it lives, which graphics adapter it picks, when
 * it turns to the WARP software driver, and the private and window contexts it makes. Tests take
 * the manager with GetInstance, which hands out a counted reference, and pass empty ComPtrs that
 * the creation call fills. Much of the setup is state outside the test body, such as the injected
 * adapter list, the preference switch, the failure hook, the 16-bit switch and the window
 * presenter. It has to be set before the call under test, because that call reads it.
 */
#include "EffectsTestSupport.h"
#include "platform/d2d/ContextOptions.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/DebugOutput.h"

#include <cwchar>

namespace {

// The struct starts zeroed and at most 127 characters are copied into the 128-element Description,
// so the last element stays null even for a longer text.
DXGI_ADAPTER_DESC Adapter(const wchar_t* description, SIZE_T memory) {
    DXGI_ADAPTER_DESC d{};
    std::wcsncpy(d.Description, description, 127);
    d.DedicatedVideoMemory = memory;
    return d;
}

std::wstring DescriptionOf(IDXGIAdapter* adapter) {
    DXGI_ADAPTER_DESC d{};
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_EQ(adapter->GetDesc(&d), S_OK);
    return d.Description;
}

} // namespace

using ManagerTest = EffectsTest;

TEST_F(ManagerTest, ReleasedManagerIsGoneWhileLentCopiesStayValid) {
    D2DManagerRef lent = CDirect2DManager::GetInstance();
    ASSERT_TRUE(lent);
    // The raw pointer is kept just to compare identities later; it holds no reference of its own.
    CDirect2DManager* manager = lent.Get();
    EXPECT_EQ(CDirect2DManager::CreateInstance(), 1) << "a second creation keeps the manager";
    EXPECT_EQ(CDirect2DManager::GetInstance().Get(), manager);

    // This drops the manager's global reference. GetInstance is empty from here on, but the object
    // lives until the last lent reference goes.
    CDirect2DManager::ReleaseInstance();
    EXPECT_FALSE(CDirect2DManager::GetInstance());
    ASSERT_TRUE(lent);
    ComPtr<ID3D11Device1> d3d;
    ComPtr<IDXGIDevice> dxgi;
    EXPECT_TRUE(lent->CreateDirect2DDeviceContext(d3d, dxgi, false, false))
        << "a lent copy still reaches the manager";
    // The copy takes its own reference, so releasing the first one empties that variable and
    // leaves the object alive for the copy.
    D2DManagerRef copy = lent;
    lent.Release();
    EXPECT_FALSE(lent);
    EXPECT_EQ(copy.Get(), manager);
    copy.Release();

    std::shared_ptr<CDirect2DContextWrapper> w;
    ComPtr<ID2D1DeviceContext> dc;
    // With the global instance gone, the helper has no manager to ask and reports failure instead
    // of making one.
    EXPECT_FALSE(CreatePrivateD2DContext(w, dc, false)) << "nothing is created implicitly";
}

struct AdapterCase {
    const char* name;
    std::vector<DXGI_ADAPTER_DESC> adapters;
    int chosen; // index into adapters, -1 for none
};

TEST_F(ManagerTest, AdapterPreferenceFollowsDescriptionAndMemory) {
    // The first adapter is the mark to beat, and a later one needs both a vendor word and strictly
    // more memory. With memories 1, 500, 800 and 700 the choice is index 2; with 1, 500 and 500 it
    // is index 1, since an equal amount does not displace an earlier candidate. Intel Arc with
    // 9000 loses for want of a vendor word, while the letters "ati" in "Creative" are enough. A
    // result of -1 means an empty pointer, which leaves the default adapter in use.
    const AdapterCase cases[] = {
        {"one adapter", {Adapter(L"Intel UHD", 128)}, -1},
        {"NVIDIA with more memory",
         {Adapter(L"Intel UHD", 128), Adapter(L"NVIDIA GeForce RTX", 4096)},
         1},
        {"NVIDIA with the same memory",
         {Adapter(L"Intel UHD", 4096), Adapter(L"NVIDIA GeForce RTX", 4096)},
         -1},
        {"ati inside a word", {Adapter(L"Base", 1), Adapter(L"Creative Graphics", 2)}, 1},
        {"AMD in capitals", {Adapter(L"Base", 1), Adapter(L"AMD Radeon", 2)}, 1},
        {"no vendor word", {Adapter(L"Base", 1), Adapter(L"Intel Arc", 9000)}, -1},
        {"the bigger candidate wins",
         {Adapter(L"Base", 1), Adapter(L"AMD Radeon", 500), Adapter(L"NVIDIA Quadro", 800),
          Adapter(L"NVIDIA Titan", 700)},
         2},
        {"ties keep the earlier one",
         {Adapter(L"Base", 1), Adapter(L"AMD One", 500), Adapter(L"AMD Two", 500)},
         1},
    };
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetDXGIAdapterDescriptions(c.adapters.data(), UINT(c.adapters.size()));
        // Checking the enumeration first separates a list that was not injected properly from a
        // wrong choice.
        EXPECT_EQ(EnumerateDXGIAdapters().size(), c.adapters.size());
        ComPtr<IDXGIAdapter> chosen = SelectDXGIAdapter(false);
        if (c.chosen < 0) {
            EXPECT_FALSE(chosen);
        } else {
            ASSERT_TRUE(chosen);
            // Descriptions differ within each case, so an equal text identifies the adapter.
            EXPECT_EQ(DescriptionOf(chosen.Get()), c.adapters[std::size_t(c.chosen)].Description);
        }
    }
}

TEST_F(ManagerTest, PreferenceSwitchAndForce) {
    // The second entry would win by the normal rule, so an empty result below can come only from
    // the switch.
    const DXGI_ADAPTER_DESC list[] = {Adapter(L"Base", 1), Adapter(L"NVIDIA", 2)};
    SetDXGIAdapterDescriptions(list, 2);
    EXPECT_TRUE(GetDXGIAdapterPreference()) << "on from start-up";
    SetDXGIAdapterPreference(false);
    EXPECT_FALSE(SelectDXGIAdapter(false));
    // Passing true overrides the switch that was just turned off.
    EXPECT_TRUE(SelectDXGIAdapter(true));
    // The checks above are EXPECTs, so this line runs even when one of them fails and the
    // preference is on again afterwards.
    SetDXGIAdapterPreference(true);
    EXPECT_TRUE(SelectDXGIAdapter(false));
}

TEST_F(ManagerTest, DriverFollowsTheAdapterChoiceAndTheWarpRequest) {
    const DXGI_ADAPTER_DESC list[] = {Adapter(L"Base", 1), Adapter(L"NVIDIA", 2)};
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    // The last row shows that a WARP request wins even when a preferred adapter is there to be
    // chosen.
    struct Case {
        bool injected, warp;
        D3D_DRIVER_TYPE driver;
    } cases[] = {{false, false, D3D_DRIVER_TYPE_HARDWARE},
                 // The unknown driver on a chosen adapter makes a hardware device.
                 {true, false, D3D_DRIVER_TYPE_HARDWARE},
                 {true, true, D3D_DRIVER_TYPE_WARP}};
    for (const Case& c : cases) {
        // A null list with a count of 0 takes the injection away, so the first case runs without a
        // preferred adapter.
        SetDXGIAdapterDescriptions(c.injected ? list : nullptr, c.injected ? 2 : 0);
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        auto w = manager->CreateDirect2DDeviceContext(d3d, dxgi, c.warp, false);
        ASSERT_TRUE(w);
        ASSERT_TRUE(d3d);
        ASSERT_TRUE(dxgi);
        EXPECT_EQ(d3d->GetDriverType(), c.driver);
        EXPECT_EQ(w->GetDeviceContext()->GetUnitMode(), D2D1_UNIT_MODE_PIXELS);
    }
}

TEST_F(ManagerTest, UnsupportedHardwareFallsBackToWarpOnce) {
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    CDebugOutputCapture capture;
    // The hook fails one device creation, so the first attempt meets the error and the WARP
    // attempt after it goes through.
    SetD2DFailureHook(D2DFailurePoint::CreateD3DDevice, DXGI_ERROR_UNSUPPORTED, 1);
    ComPtr<ID3D11Device1> d3d;
    ComPtr<IDXGIDevice> dxgi;
    auto w = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
    ASSERT_TRUE(w);
    EXPECT_EQ(d3d->GetDriverType(), D3D_DRIVER_TYPE_WARP);
    EXPECT_EQ(Count(capture.Text(), L"USING WARP FOR DIRECT2D"), 1);
    // The fallback is announced by its own message and must not be logged as an error as well.
    EXPECT_EQ(Count(capture.Text(), L"D2D ERROR"), 0);

    // A drawing on the WARP context works.
    ComPtr<ID2D1Bitmap1> target =
        w->GetBlankD2DBitmap({2, 2}, DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_BITMAP_OPTIONS_TARGET, false);
    ASSERT_TRUE(target);
    w->GetDeviceContext()->SetTarget(target.Get());
    w->BeginDraw();
    w->GetDeviceContext()->Clear(D2D1::ColorF(1, 0, 0, 1));
    EXPECT_EQ(w->EndDraw(), S_OK);
    // Pixels read as alpha, red, green, blue from the high byte down, so opaque red is 0xFFFF0000.
    EXPECT_EQ(Pixel(target.Get(), 1, 1), 0xFFFF0000u);
}

TEST_F(ManagerTest, OtherDeviceFailuresAreReportedAndGiveNothing) {
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    CDebugOutputCapture capture;
    // Only one creation is made to fail. If the manager wrongly retried with WARP, the retry would
    // succeed and the next check would catch it.
    SetD2DFailureHook(D2DFailurePoint::CreateD3DDevice, E_FAIL, 1);
    ComPtr<ID3D11Device1> d3d;
    ComPtr<IDXGIDevice> dxgi;
    EXPECT_FALSE(manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false));
    EXPECT_EQ(Count(capture.Text(), L"USING WARP"), 0);
    // 0x80004005 is the value of E_FAIL, so the report must carry the code of the failure itself.
    EXPECT_EQ(Count(capture.Text(), L"*** D2D ERROR *** 0x80004005 occurred in Direct2DManager"),
              1);
    EXPECT_EQ(Count(capture.Text(),
                    L"in function CDirect2DManager::CreateDirect2DDeviceContextFromFactory\n"),
              1);
}

TEST_F(ManagerTest, AdapterReportWritesThreeLines) {
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    // The capture is in place before the context is made, because the report is written during
    // creation.
    CDebugOutputCapture capture;
    ComPtr<ID3D11Device1> d3d;
    ComPtr<IDXGIDevice> dxgi;
    ASSERT_TRUE(manager->CreateDirect2DDeviceContext(d3d, dxgi, false, true));
    const auto texts = capture.Texts();
    // The size is asserted first, since the lines below index the vector.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], L"Description = Reelforge CPU renderer\n");
    EXPECT_EQ(texts[1], L"Dedicated Video Mem = 0.000000\n");
    EXPECT_EQ(texts[2], L"Max Bitmap Size = 16384\n");
}

TEST_F(ManagerTest, PrivateContextFallsBackToWarpOnlyForSixteenBitRequests) {
    // Hardware contexts now deny 16-bit precision, which leaves WARP as the way to meet such a
    // request. A request without that need stays on hardware and accepts the lower precision.
    SetD2DHardwarePrecision16(FALSE);
    struct Case {
        bool require16, expect16;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        std::shared_ptr<CDirect2DContextWrapper> w;
        ComPtr<ID2D1DeviceContext> dc;
        ASSERT_TRUE(CreatePrivateD2DContext(w, dc, c.require16));
        ASSERT_TRUE(w);
        EXPECT_EQ(dc.Get(), w->GetDeviceContext().Get()) << "the wrapper's own context";
        EXPECT_EQ(bool(dc->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM)),
                  c.expect16);
        EXPECT_EQ(w->GetD3DDevice()->GetDriverType(),
                  c.require16 ? D3D_DRIVER_TYPE_WARP : D3D_DRIVER_TYPE_HARDWARE);
    }
    // With precision back on, the same 16-bit request must stay on hardware, which shows that the
    // fallback depends on the missing support and not on the request alone.
    SetD2DHardwarePrecision16(TRUE);
    std::shared_ptr<CDirect2DContextWrapper> w;
    ComPtr<ID2D1DeviceContext> dc;
    ASSERT_TRUE(CreatePrivateD2DContext(w, dc, true));
    EXPECT_EQ(w->GetD3DDevice()->GetDriverType(), D3D_DRIVER_TYPE_HARDWARE)
        << "a context with the precision needs no fallback";
}

TEST_F(ManagerTest, WindowContextPresentsIntoTheWindow) {
    rf::mfc::test::EnsureApplication();
    // Present needs this presenter to carry the finished frame into the window, where WindowPixel
    // reads it; it is taken out again at the end of the test.
    InstallD2DWindowPresenter();
    CWnd wnd;
    // A popup without a border has a client area as large as the window, so the target must be 10
    // pixels wide.
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"canvas", WS_POPUP | WS_VISIBLE,
                             CRect(0, 0, 10, 6), nullptr, 0));
    rf::mfc::test::PumpMessages();
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    ComPtr<ID2D1Bitmap1> target;
    ComPtr<IDXGISwapChain1> chain;
    auto w = manager->CreateDirect2DDeviceContextForWindow(wnd.GetSafeHwnd(), target, chain,
                                                           DXGI_SWAP_EFFECT_SEQUENTIAL);
    ASSERT_TRUE(w);
    ASSERT_TRUE(target);
    ASSERT_TRUE(chain);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    ASSERT_EQ(chain->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.BufferCount, 2u);
    EXPECT_EQ(desc.BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_SEQUENTIAL);
    EXPECT_EQ(target->GetPixelSize().width, 10u) << "the window's client width";
    EXPECT_EQ(target->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_IGNORE);
    // The chain's buffers are render targets without shader input, so Direct2D needs the flag that
    // forbids drawing from them.
    EXPECT_EQ(target->GetOptions(), D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);

    ComPtr<ID2D1DeviceContext> dc = w->GetDeviceContext();
    ComPtr<ID2D1Image> current;
    dc->GetTarget(&current);
    // The new context already has the window bitmap as its target, so callers can draw without
    // calling SetTarget.
    EXPECT_EQ(current.Get(), static_cast<ID2D1Image*>(target.Get()));
    ComPtr<ID2D1SolidColorBrush> yellow;
    ASSERT_EQ(dc->CreateSolidColorBrush(D2D1::ColorF(1, 1, 0, 1), &yellow), S_OK);
    w->BeginDraw();
    dc->Clear(D2D1::ColorF(0, 0, 1, 1));
    // The rectangle covers rows 0 and 1, so row 1 reads back yellow and row 5 keeps the blue of
    // the clear.
    dc->FillRectangle({0, 0, 10, 2}, yellow.Get());
    ASSERT_EQ(w->EndDraw(), S_OK);
    // EndDraw has to come first, as it flushes the batched drawing into the buffer that Present
    // shows.
    ASSERT_EQ(chain->Present(1, 0), S_OK);
    EXPECT_EQ(rf::mfc::test::WindowPixel(wnd.GetSafeHwnd(), 4, 1), 0xFFFFFF00u);
    EXPECT_EQ(rf::mfc::test::WindowPixel(wnd.GetSafeHwnd(), 4, 5), 0xFF0000FFu);
    wnd.DestroyWindow();
    SetD2DWindowPresenter(nullptr);
}
