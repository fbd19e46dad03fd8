/*
 * Builds Direct2D device contexts on request and keeps the one counted manager object through
 * which callers reach that service. Creation runs as a chain: a new Direct2D factory, an optional
 * choice of adapter, a Direct3D 11 device (hardware first, WARP when unsupported), its DXGI view,
 * the Direct2D device, and last the context put into a wrapper. The window path runs the same
 * chain, then adds a swap chain and makes its back buffer the drawing target. The shared state is
 * the global handle and the atomic adapter preference. Each step that fails is reported with its
 * place, and the caller receives an empty pointer.
 */
#include "effects/Direct2DManager.h"

#include "effects/Direct2DUtils.h"
#include "effects/PixelShaders.h"
#include "platform/win/DebugOutput.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>

namespace {

constexpr char kFile[] = "Direct2DManager";
constexpr char kFromFactory[] = "CDirect2DManager::CreateDirect2DDeviceContextFromFactory";
constexpr char kForWindow[] = "CDirect2DManager::CreateDirect2DDeviceContextForWindow";

// Direct3D takes the first level in this list that the adapter supports, so the order runs from
// highest to lowest. Hardware below 10.0 gets no device.
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0};

// The process's manager; created and dropped on the main thread only.
D2DManagerRef g_instance;
std::atomic<bool> g_adapterPreference{true};

// BGRA support is mandatory here, because Direct2D can only draw through a Direct3D device created
// with that flag. The immediate context and the level reached are not asked for.
HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, ComPtr<ID3D11Device>& out) {
    return D3D11CreateDevice(adapter, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                             kFeatureLevels, UINT(std::size(kFeatureLevels)), D3D11_SDK_VERSION,
                             &out, nullptr, nullptr);
}

} // namespace

// Copying shares the block and raises the count; a copy of an empty handle stays empty.
D2DManagerRef::D2DManagerRef(const D2DManagerRef& other) : m_block(other.m_block) {
    if (m_block)
        m_block->count.fetch_add(1);
}

D2DManagerRef& D2DManagerRef::operator=(const D2DManagerRef& other) {
    if (this != &other) {
        // The copy takes its reference before the old one is given up. After the swap it holds the
        // old block, and its destructor releases that at the end of this scope.
        D2DManagerRef copy(other);
        std::swap(m_block, copy.m_block);
    }
    return *this;
}

void D2DManagerRef::Release() {
    // The handle is emptied first, so a second Release, or the destructor after an explicit
    // Release, does nothing. fetch_sub returns the count before the subtraction, so 1 means this
    // was the last reference.
    Block* block = std::exchange(m_block, nullptr);
    if (block && block->count.fetch_sub(1) == 1) {
        delete block->manager;
        delete block;
    }
}

int CDirect2DManager::CreateInstance() {
    // Shader registration runs on every call, also when the manager already exists.
    RegisterD2DPixelShaders();
    // The block starts at 1 for the temporary handle that adopts it. Assignment copies that handle
    // (2), and when the temporary dies the count is back at 1, held by the global handle alone.
    if (!g_instance)
        g_instance = D2DManagerRef(new D2DManagerRef::Block{new CDirect2DManager(), 1});
    return 1;
}

D2DManagerRef CDirect2DManager::GetInstance() {
    return g_instance;
}

D2DManagerRef CDirect2DManager::GetOrCreateInstance() {
    if (!g_instance)
        CreateInstance();
    return g_instance;
}

void CDirect2DManager::ReleaseInstance() {
    g_instance.Release();
}

// The switch is read each time an adapter is selected, so a change affects devices created later
// and leaves existing ones alone.
void SetDXGIAdapterPreference(bool on) {
    g_adapterPreference.store(on);
}

bool GetDXGIAdapterPreference() {
    return g_adapterPreference.load();
}

// Keeps DXGI's own order, which SelectDXGIAdapter relies on when it treats entry 0 as the default
// adapter. The list is empty when no DXGI factory can be made.
std::vector<ComPtr<IDXGIAdapter1>> EnumerateDXGIAdapters() {
    std::vector<ComPtr<IDXGIAdapter1>> adapters;
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(rf_uuidof<IDXGIFactory1>(), reinterpret_cast<void**>(&factory))))
        return adapters;
    for (UINT i = 0;; ++i) {
        ComPtr<IDXGIAdapter1> adapter;
        if (factory->EnumAdapters1(i, &adapter) == DXGI_ERROR_NOT_FOUND)
            break;
        if (adapter)
            adapters.push_back(std::move(adapter));
    }
    return adapters;
}

// With force set, the preference switch is ignored. A null result is a normal answer, also given
// when adapter 0 cannot be described and there is no figure to compare with.
ComPtr<IDXGIAdapter> SelectDXGIAdapter(bool force) {
    if (!force && !GetDXGIAdapterPreference())
        return {};
    const std::vector<ComPtr<IDXGIAdapter1>> adapters = EnumerateDXGIAdapters();
    if (adapters.empty())
        return {};
    DXGI_ADAPTER_DESC desc{};
    if (FAILED(adapters[0]->GetDesc(&desc)))
        return {};
    // Adapter 0 sets the mark to beat, and each adapter chosen raises it. With candidates of 4 GB
    // and 8 GB after a 1 GB adapter 0, the 8 GB one wins; on a tie the earlier one stays.
    SIZE_T bar = desc.DedicatedVideoMemory;
    ComPtr<IDXGIAdapter> choice;
    for (std::size_t i = 1; i < adapters.size(); ++i) {
        if (FAILED(adapters[i]->GetDesc(&desc)))
            continue;
        // Description is a fixed-size array, so the length search is bounded by its size. The text
        // is then lowered, since the names searched for are in lower case.
        std::wstring text(desc.Description, wcsnlen(desc.Description, std::size(desc.Description)));
        std::transform(text.begin(), text.end(), text.begin(),
                       [](wchar_t c) { return wchar_t(std::towlower(wint_t(c))); });
        const bool candidate = text.find(L"amd") != std::wstring::npos ||
                               text.find(L"ati") != std::wstring::npos ||
                               text.find(L"nvidia") != std::wstring::npos;
        if (candidate && desc.DedicatedVideoMemory > bar) {
            choice = ComPtr<IDXGIAdapter>(adapters[i].Get());
            bar = desc.DedicatedVideoMemory;
        }
    }
    return choice;
}

std::shared_ptr<CDirect2DContextWrapper>
CDirect2DManager::CreateDirect2DDeviceContext(ComPtr<ID3D11Device1>& d3dDevice,
                                              ComPtr<IDXGIDevice>& dxgiDevice, bool useWarp,
                                              bool reportAdapter) {
    // Each call makes its own factory, so contexts obtained here do not share one. The
    // multi-threaded type lets Direct2D serialise calls that come from several threads.
    const D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
    ComPtr<ID2D1Factory1> factory;
    const HRESULT hr =
        D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, rf_uuidof<ID2D1Factory1>(), &options,
                          reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, "CDirect2DManager::CreateDirect2DDeviceContext");
        return {};
    }
    return CreateDirect2DDeviceContextFromFactory(d3dDevice, dxgiDevice, factory.Get(), useWarp,
                                                  reportAdapter);
}

std::shared_ptr<CDirect2DContextWrapper> CDirect2DManager::CreateDirect2DDeviceContextFromFactory(
    ComPtr<ID3D11Device1>& d3dDevice, ComPtr<IDXGIDevice>& dxgiDevice, ID2D1Factory1* factory,
    bool useWarp, bool reportAdapter) {
    if (!factory)
        return {};
    ComPtr<IDXGIAdapter> adapter = SelectDXGIAdapter(false);
    // Direct3D refuses an explicit adapter together with any driver type but UNKNOWN. WARP
    // therefore drops the adapter, and a chosen adapter requires UNKNOWN below.
    if (useWarp)
        adapter.Reset();
    const D3D_DRIVER_TYPE driver = useWarp   ? D3D_DRIVER_TYPE_WARP
                                   : adapter ? D3D_DRIVER_TYPE_UNKNOWN
                                             : D3D_DRIVER_TYPE_HARDWARE;
    ComPtr<ID3D11Device> device;
    HRESULT hr = CreateDevice(adapter.Get(), driver, device);
    // Only this code leads to the software fallback; other failures go straight to the report
    // below. If WARP fails as well, the original reason is reported and not WARP's own code.
    if (hr == DXGI_ERROR_UNSUPPORTED) {
        device.Reset();
        adapter.Reset();
        hr = CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, device);
        if (FAILED(hr)) {
            ReportD2DFailure(DXGI_ERROR_UNSUPPORTED, kFile, __LINE__, kFromFactory);
            return {};
        }
        OutputDebugStringW(L"      ********     USING WARP FOR DIRECT2D     ************");
    }
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kFromFactory);
        return {};
    }
    // From here on the caller's references are filled step by step, so after a later failure they
    // may hold devices although the result is empty. Judge success by the returned pointer.
    hr = device.As(&d3dDevice);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kFromFactory);
        return {};
    }
    hr = d3dDevice.As(&dxgiDevice);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kFromFactory);
        return {};
    }
    ComPtr<ID2D1Device> d2dDevice;
    hr = factory->CreateDevice(dxgiDevice.Get(), &d2dDevice);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kFromFactory);
        return {};
    }
    ComPtr<ID2D1DeviceContext> context;
    hr = d2dDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kFromFactory);
        return {};
    }
    // Coordinates are then physical pixels, whatever the DPI of the context.
    context->SetUnitMode(D2D1_UNIT_MODE_PIXELS);
    if (reportAdapter) {
        ComPtr<IDXGIAdapter> used;
        DXGI_ADAPTER_DESC desc{};
        if (SUCCEEDED(dxgiDevice->GetAdapter(&used)) && SUCCEEDED(used->GetDesc(&desc))) {
            DebugPrint(L"Description = %s\n", desc.Description);
            DebugPrint(L"Dedicated Video Mem = %f\n", double(float(desc.DedicatedVideoMemory)));
            DebugPrint(L"Max Bitmap Size = %d\n", int(context->GetMaximumBitmapSize()));
        }
    }
    return MakeDirect2DContextWrapper(factory, context.Get(), d3dDevice.Get());
}

std::shared_ptr<CDirect2DContextWrapper>
CDirect2DManager::CreateDirect2DDeviceContextForWindow(HWND window, ComPtr<ID2D1Bitmap1>& target,
                                                       ComPtr<IDXGISwapChain1>& swapChain,
                                                       DXGI_SWAP_EFFECT swapEffect) {
    ComPtr<ID3D11Device1> d3dDevice;
    ComPtr<IDXGIDevice> dxgiDevice;
    std::shared_ptr<CDirect2DContextWrapper> wrapper =
        CreateDirect2DDeviceContext(d3dDevice, dxgiDevice, false, false);
    if (!wrapper)
        return {};
    // The swap chain has to come from the DXGI factory that owns the device's adapter, so the code
    // climbs from device to adapter to factory instead of creating a new factory.
    ComPtr<IDXGIAdapter> adapter;
    HRESULT hr = dxgiDevice->GetAdapter(&adapter);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kForWindow);
        return {};
    }
    ComPtr<IDXGIFactory2> dxgiFactory;
    hr = adapter->GetParent(rf_uuidof<IDXGIFactory2>(), reinterpret_cast<void**>(&dxgiFactory));
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kForWindow);
        return {};
    }
    DXGI_SWAP_CHAIN_DESC1 desc{};
    // Zero width and height make DXGI take the size of the window's client area.
    desc.Width = 0;
    desc.Height = 0;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.Stereo = FALSE;
    // One sample per pixel and two buffers also satisfy the flip-model swap effects, which allow
    // no multisampling and need at least two buffers.
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = 0;
    desc.SwapEffect = swapEffect;
    desc.AlphaMode = 0;
    desc.Flags = 0;
    // The caller's reference to an earlier swap chain is dropped before the new one is made, so a
    // failure below does not bring it back.
    swapChain.Reset();
    hr = dxgiFactory->CreateSwapChainForHwnd(d3dDevice.Get(), window, &desc, nullptr, nullptr,
                                             &swapChain);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kForWindow);
        return {};
    }
    ComPtr<ID3D11Texture2D> backBuffer;
    hr = swapChain->GetBuffer(0, rf_uuidof<ID3D11Texture2D>(),
                              reinterpret_cast<void**>(&backBuffer));
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, kForWindow);
        return {};
    }
    backBuffer.Reset();
    target.Reset();
    if (!CreateSwapChainBitmap(swapChain.Get(), wrapper.get(), target))
        return {};
    // The target can be set only once the bitmap over the back buffer exists; drawing on this
    // context then lands in the window's swap chain.
    wrapper->GetDeviceContext()->SetTarget(target.Get());
    return wrapper;
}

bool CreatePrivateD2DContext(std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                             ComPtr<ID2D1DeviceContext>& context, bool require16Bit) {
    // This local handle holds a reference to the manager during both creation attempts. Without a
    // manager the function returns before it touches the outputs.
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    if (!manager)
        return false;
    ComPtr<ID3D11Device1> d3dDevice;
    ComPtr<IDXGIDevice> dxgiDevice;
    wrapper = manager->CreateDirect2DDeviceContext(d3dDevice, dxgiDevice, false, false);
    context = wrapper ? wrapper->GetDeviceContext() : ComPtr<ID2D1DeviceContext>();
    if (context && require16Bit &&
        !context->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM)) {
        // The first context is given up before the WARP attempt. If that attempt fails, both
        // outputs end up empty and the result is false, with no return to the first context.
        d3dDevice.Reset();
        dxgiDevice.Reset();
        wrapper = manager->CreateDirect2DDeviceContext(d3dDevice, dxgiDevice, true, false);
        context = wrapper ? wrapper->GetDeviceContext() : ComPtr<ID2D1DeviceContext>();
    }
    manager.Release();
    return bool(context);
}
