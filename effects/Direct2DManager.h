// CDirect2DManager: the process-wide entry point through which every user of the drawing layer
// gets a context of its own (factory, device and device context), for a window or off screen.
#pragma once

#include "effects/Direct2DContextWrapper.h"

#include <atomic>
#include <memory>
#include <vector>

class CDirect2DManager;

// The counted handle through which the manager is held and lent out.
class D2DManagerRef {
public:
    D2DManagerRef() = default;
    D2DManagerRef(const D2DManagerRef& other);
    D2DManagerRef& operator=(const D2DManagerRef& other);
    ~D2DManagerRef() { Release(); }

    // Drops this handle's reference; the last one frees the manager.
    void Release();
    CDirect2DManager* Get() const { return m_block ? m_block->manager : nullptr; }
    CDirect2DManager* operator->() const { return Get(); }
    explicit operator bool() const { return m_block != nullptr; }

private:
    friend class CDirect2DManager;
    struct Block {
        CDirect2DManager* manager;
        std::atomic<int> count;
    };
    explicit D2DManagerRef(Block* adopted) : m_block(adopted) {}
    Block* m_block = nullptr;
};

class CDirect2DManager {
public:
    // Makes the manager and its global handle unless it exists; 1 in every case.
    static int CreateInstance();
    // A lent copy of the global handle; empty when there is no manager.
    static D2DManagerRef GetInstance();
    // The global handle, made first when there is no manager yet (a window drawing on its own).
    static D2DManagerRef GetOrCreateInstance();
    // Drops the global handle; the manager lives on in the copies lent out.
    static void ReleaseInstance();

    std::shared_ptr<CDirect2DContextWrapper>
    CreateDirect2DDeviceContext(ComPtr<ID3D11Device1>& d3dDevice, ComPtr<IDXGIDevice>& dxgiDevice,
                                bool useWarp, bool reportAdapter);
    std::shared_ptr<CDirect2DContextWrapper>
    CreateDirect2DDeviceContextFromFactory(ComPtr<ID3D11Device1>& d3dDevice,
                                           ComPtr<IDXGIDevice>& dxgiDevice, ID2D1Factory1* factory,
                                           bool useWarp, bool reportAdapter);
    // A context whose target is the back buffer of a new swap chain of the window.
    std::shared_ptr<CDirect2DContextWrapper>
    CreateDirect2DDeviceContextForWindow(HWND window, ComPtr<ID2D1Bitmap1>& target,
                                         ComPtr<IDXGISwapChain1>& swapChain,
                                         DXGI_SWAP_EFFECT swapEffect);

private:
    CDirect2DManager() = default;
};

// The discrete-adapter preference switch: on from start-up.
void SetDXGIAdapterPreference(bool on);
bool GetDXGIAdapterPreference();
// The preferred adapter (an AMD, ATI or NVIDIA one with more dedicated memory than adapter 0),
// or null, which lets the device take the default adapter.
ComPtr<IDXGIAdapter> SelectDXGIAdapter(bool force);
std::vector<ComPtr<IDXGIAdapter1>> EnumerateDXGIAdapters();
// An off-screen context for one job. With require16Bit, a context without 16-bit unorm
// precision is replaced by a WARP one. True when a device context was handed out.
bool CreatePrivateD2DContext(std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                             ComPtr<ID2D1DeviceContext>& context, bool require16Bit);
