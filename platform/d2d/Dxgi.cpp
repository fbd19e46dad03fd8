/*
 * Answers the adapter, device and swap chain calls with objects that live on the CPU. The factory
 * reads adapters from a replaceable list and makes swap chains; a chain owns one back bitmap,
 * lends it out for drawing and passes its rows to the installed presenter. The adapter list and
 * the presenter are shared by the whole process, each under its own mutex, and are copied out
 * under it, so no presenter function runs while a lock is held. A chain needs a successful
 * Allocate before its buffer is used, which CreateSwapChainForHwnd sees to before handing the
 * chain out.
 */
#include "platform/d2d/Dxgi.h"

#include "platform/d2d/Bitmap.h"
#include "platform/d2d/FailureHooks.h"
#include "platform/d2d/Object.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
// Empty means the built-in adapter is reported.
std::vector<DXGI_ADAPTER_DESC> g_custom;

// The result has at least one entry whatever was installed; CCpuDevice::GetAdapter relies on this
// when it takes front().
std::vector<DXGI_ADAPTER_DESC> Adapters() {
    std::lock_guard lock(g_mutex);
    if (!g_custom.empty())
        return g_custom;
    DXGI_ADAPTER_DESC d{};
    // At most 127 of the 128 characters are written, so the last one stays the terminator.
    std::wcsncpy(d.Description, L"Reelforge CPU renderer", 127);
    return {d};
}

class CAdapter final : public rfd2d::ComImpl<IDXGIAdapter1> {
public:
    explicit CAdapter(const DXGI_ADAPTER_DESC& d) : desc_(d) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDXGIAdapter1, IDXGIAdapter, IDXGIObject>(this, iid, out);
    }
    // Makes a new factory for each call; the adapter keeps no reference to the one that listed it.
    HRESULT GetParent(REFIID iid, void** parent) override {
        return CreateDXGIFactory1(iid, parent);
    }
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override {
        if (!desc)
            return E_INVALIDARG;
        *desc = desc_;
        return S_OK;
    }

private:
    // A copy, so replacing the installed list later does not change adapters already handed out.
    DXGI_ADAPTER_DESC desc_;
};

std::mutex g_presenterMutex;
D2DWindowPresenter g_presenter{nullptr, nullptr};

// Callers get a copy and call its functions after the lock is released. A presenter that has just
// been replaced can therefore still receive a call already under way.
D2DWindowPresenter Presenter() {
    std::lock_guard lock(g_presenterMutex);
    return g_presenter;
}

// A back buffer: a B8G8R8A8 bitmap that drawing targets and Present shows.
class CSwapSurface final
    : public rfd2d::ComImpl<IDXGISurface, ID3D11Texture2D, rfd2d::IRfSwapSurface> {
public:
    static HRESULT Create(UINT w, UINT h, ComPtr<CSwapSurface>& out) {
        ComPtr<ID2D1Bitmap1> bitmap;
        const D2D1_BITMAP_PROPERTIES1 props{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE},
                                            96.f,
                                            96.f,
                                            D2D1_BITMAP_OPTIONS_TARGET |
                                                D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
                                            nullptr};
        // Each side is raised to at least 1, so a window with no client area still gets a bitmap:
        // 0 x 600 becomes 1 x 600.
        const HRESULT hr = rfd2d::CBitmap::Create(nullptr, {std::max(w, 1u), std::max(h, 1u)},
                                                  nullptr, 0, props, &bitmap);
        if (FAILED(hr))
            return hr;
        out = rfd2d::MakeCom<CSwapSurface>(bitmap.Get());
        return S_OK;
    }
    explicit CSwapSurface(ID2D1Bitmap1* bitmap) : bitmap_(bitmap) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDXGISurface, IDXGIObject, ID3D11Texture2D, rfd2d::IRfSwapSurface>(
            this, iid, out);
    }
    // The surface holds only its bitmap and no reference to its chain, so it has no parent to
    // give.
    HRESULT GetParent(REFIID, void** parent) override {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }
    ID2D1Bitmap1* Bitmap() override { return bitmap_.Get(); }

private:
    ComPtr<ID2D1Bitmap1> bitmap_;
};

class CSwapChain final : public rfd2d::ComImpl<IDXGISwapChain1> {
public:
    CSwapChain(HWND hwnd, const DXGI_SWAP_CHAIN_DESC1& desc) : hwnd_(hwnd), desc_(desc) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDXGISwapChain1, IDXGISwapChain, IDXGIObject>(this, iid, out);
    }
    HRESULT GetParent(REFIID iid, void** parent) override {
        return CreateDXGIFactory1(iid, parent);
    }
    // Makes a new back buffer and only then replaces the old one, so a failure leaves the former
    // buffer and size in use. A caller that still holds the old surface keeps that bitmap alive,
    // but Present shows the new one.
    HRESULT Allocate(UINT w, UINT h) {
        if (w == 0 || h == 0) {
            const D2DWindowPresenter p = Presenter();
            UINT cw = 0, ch = 0;
            // Only the side given as 0 is taken from the window: 0 x 300 in a client area of 800 x
            // 600 gives 800 x 300. Without a presenter the 0 stays, and Create turns it into 1.
            if (p.clientSize && p.clientSize(hwnd_, &cw, &ch)) {
                w = w ? w : cw;
                h = h ? h : ch;
            }
        }
        ComPtr<CSwapSurface> surface;
        const HRESULT hr = CSwapSurface::Create(w, h, surface);
        if (FAILED(hr))
            return hr;
        back_ = surface;
        // The size is read back from the bitmap because Create may have raised a side to 1.
        // Present passes these numbers along with the pixels, so they must describe the real
        // buffer.
        const D2D1_SIZE_U size = back_->Bitmap()->GetPixelSize();
        desc_.Width = size.width;
        desc_.Height = size.height;
        return S_OK;
    }
    HRESULT GetBuffer(UINT buffer, REFIID iid, void** surface) override {
        if (!surface)
            return E_INVALIDARG;
        *surface = nullptr;
        // Drawing always goes to buffer 0; the others are the window's.
        if (buffer != 0)
            return DXGI_ERROR_INVALID_CALL;
        return back_->QueryInterface(iid, surface);
    }
    // Hands the presenter the bitmap's own rows with their pitch, without a copy made here. The
    // sync interval and flags have no effect, and a presenter that returns false is reported as
    // DXGI_ERROR_INVALID_CALL.
    HRESULT Present(UINT, UINT) override {
        const D2DWindowPresenter p = Presenter();
        if (!p.present)
            return DXGI_ERROR_UNSUPPORTED;
        ComPtr<rfd2d::IRfBitmap> rows;
        back_->Bitmap()->QueryInterface(rf_uuidof<rfd2d::IRfBitmap>(),
                                        reinterpret_cast<void**>(&rows));
        return p.present(hwnd_, rows->Pixels(), desc_.Width, desc_.Height, rows->Pitch())
                   ? S_OK
                   : DXGI_ERROR_INVALID_CALL;
    }
    // The dirty and scroll rectangles are ignored; the whole buffer is shown each time.
    HRESULT Present1(UINT sync, UINT flags, const DXGI_PRESENT_PARAMETERS*) override {
        return Present(sync, flags);
    }
    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT) override {
        // The back buffer is made in B8G8R8A8 alone, so another format is refused before anything
        // in the chain changes.
        if (format != DXGI_FORMAT_UNKNOWN && format != DXGI_FORMAT_B8G8R8A8_UNORM)
            return E_INVALIDARG;
        // The count is only recorded for GetDesc1; the chain still has its single back buffer.
        if (count)
            desc_.BufferCount = count;
        return Allocate(width, height);
    }
    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override {
        if (!desc)
            return E_INVALIDARG;
        *desc = desc_;
        return S_OK;
    }
    HRESULT GetHwnd(HWND* hwnd) override {
        if (!hwnd)
            return E_INVALIDARG;
        *hwnd = hwnd_;
        return S_OK;
    }

private:
    HWND hwnd_;
    DXGI_SWAP_CHAIN_DESC1 desc_;
    ComPtr<CSwapSurface> back_;
};

class CDxgiFactory final : public rfd2d::ComImpl<IDXGIFactory2> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDXGIFactory2, IDXGIFactory1, IDXGIObject>(this, iid, out);
    }
    HRESULT GetParent(REFIID, void** parent) override {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
        if (!adapter)
            return E_INVALIDARG;
        *adapter = nullptr;
        // Each call works on a fresh copy of the list. With the built-in list, index 0 succeeds
        // and index 1 gives DXGI_ERROR_NOT_FOUND, which ends a caller's loop.
        const auto list = Adapters();
        if (index >= list.size())
            return DXGI_ERROR_NOT_FOUND;
        *adapter = rfd2d::MakeCom<CAdapter>(list[index]).Detach();
        return S_OK;
    }
    HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND hwnd, const DXGI_SWAP_CHAIN_DESC1* desc,
                                   const void*, IUnknown*, IDXGISwapChain1** swapChain) override {
        if (!swapChain)
            return E_INVALIDARG;
        *swapChain = nullptr;
        // The device is only checked for null and not used further, since the back buffer is a CPU
        // bitmap.
        if (!device || !hwnd || !desc ||
            (desc->Format != DXGI_FORMAT_B8G8R8A8_UNORM && desc->Format != DXGI_FORMAT_UNKNOWN) ||
            desc->BufferCount < 1)
            return E_INVALIDARG;
        auto chain = rfd2d::MakeCom<CSwapChain>(hwnd, *desc);
        // The chain is handed over only once it has a buffer. On failure the smart pointer frees
        // it and the caller's pointer stays null.
        const HRESULT hr = chain->Allocate(desc->Width, desc->Height);
        if (FAILED(hr))
            return hr;
        *swapChain = chain.Detach();
        return S_OK;
    }
};

// One object answers both faces, as a Direct3D device does.
class CCpuDevice final : public rfd2d::ComImpl<ID3D11Device1, IDXGIDevice> {
public:
    CCpuDevice(D3D_FEATURE_LEVEL level, D3D_DRIVER_TYPE driver) : level_(level), driver_(driver) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<ID3D11Device1, ID3D11Device, IDXGIDevice, IDXGIObject>(this, iid,
                                                                                      out);
    }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return level_; }
    D3D_DRIVER_TYPE GetDriverType() const override { return driver_; }
    // The parent is an adapter made for this call. The query adds the caller's reference, and the
    // local one is released whether or not the query succeeded.
    HRESULT GetParent(REFIID iid, void** parent) override {
        IDXGIAdapter* adapter = nullptr;
        const HRESULT hr = GetAdapter(&adapter);
        if (FAILED(hr))
            return hr;
        const HRESULT q = adapter->QueryInterface(iid, parent);
        adapter->Release();
        return q;
    }
    // Describes the first adapter of the list as it is at the time of the call; the device stores
    // none itself.
    HRESULT GetAdapter(IDXGIAdapter** adapter) override {
        if (!adapter)
            return E_INVALIDARG;
        *adapter = rfd2d::MakeCom<CAdapter>(Adapters().front()).Detach();
        return S_OK;
    }

private:
    D3D_FEATURE_LEVEL level_;
    D3D_DRIVER_TYPE driver_;
};

} // namespace

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* levelMade,
                          void** immediateContext) {
    // Both results are cleared before any check, so every failure leaves them null. No context is
    // ever made, so that pointer is null on success too.
    if (device)
        *device = nullptr;
    if (immediateContext)
        *immediateContext = nullptr;
    // An explicit adapter goes with the unknown driver only, as on the platform.
    if ((adapter && driverType != D3D_DRIVER_TYPE_UNKNOWN) ||
        (!adapter && driverType == D3D_DRIVER_TYPE_UNKNOWN))
        return E_INVALIDARG;
    if (driverType != D3D_DRIVER_TYPE_WARP && driverType != D3D_DRIVER_TYPE_HARDWARE &&
        driverType != D3D_DRIVER_TYPE_UNKNOWN)
        return DXGI_ERROR_UNSUPPORTED;
    // WARP skips the hook, so a caller's fallback to it can succeed while hardware creation is
    // made to fail.
    if (driverType != D3D_DRIVER_TYPE_WARP) {
        const HRESULT injected = TakeD2DFailure(D2DFailurePoint::CreateD3DDevice);
        if (FAILED(injected))
            return injected;
    }
    // The first level asked for is granted without a comparison: a list of 10_1 then 10_0 gives
    // 10_1, and no list gives 11_0.
    const D3D_FEATURE_LEVEL level =
        featureLevels && levelCount > 0 ? featureLevels[0] : D3D_FEATURE_LEVEL_11_0;
    if (levelMade)
        *levelMade = level;
    // A null device pointer is allowed and lets a caller ask for the level alone. The unknown
    // driver, used with an explicit adapter, is recorded as hardware.
    if (device)
        *device = rfd2d::MakeCom<CCpuDevice>(level, driverType == D3D_DRIVER_TYPE_WARP
                                                        ? D3D_DRIVER_TYPE_WARP
                                                        : D3D_DRIVER_TYPE_HARDWARE)
                      .Detach();
    return S_OK;
}

HRESULT CreateDXGIFactory1(REFIID iid, void** factory) {
    if (!factory)
        return E_INVALIDARG;
    auto f = rfd2d::MakeCom<CDxgiFactory>();
    // The query takes the caller's reference; the local one ends on return, so a factory that
    // lacks the interface is freed here.
    return f->QueryInterface(iid, factory);
}

// The struct is copied and need not outlive the call, though its functions must stay callable.
// Existing chains use the new presenter from their next Present or Allocate, as they look it up
// each time.
void SetD2DWindowPresenter(const D2DWindowPresenter* presenter) {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = presenter ? *presenter : D2DWindowPresenter{nullptr, nullptr};
}

void SetDXGIAdapterDescriptions(const DXGI_ADAPTER_DESC* descriptions, UINT count) {
    std::lock_guard lock(g_mutex);
    // A null pointer gives an empty range whatever the count, so (null, 3) also brings back the
    // built-in adapter.
    g_custom.assign(descriptions, descriptions + (descriptions ? count : 0));
}
