// The Direct3D 11 and DXGI set-up calls, answered by one CPU device. Adapter enumeration lists
// one software adapter unless a test installs other descriptions.
#pragma once

#include "platform/d2d/D2DTypes.h"
#include "platform/win/Rect.h"

struct DXGI_ADAPTER_DESC {
    wchar_t Description[128];
    UINT VendorId, DeviceId, SubSysId, Revision;
    SIZE_T DedicatedVideoMemory, DedicatedSystemMemory, SharedSystemMemory;
};

enum D3D_DRIVER_TYPE : UINT32 {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};
enum D3D_FEATURE_LEVEL : UINT32 {
    D3D_FEATURE_LEVEL_10_0 = 0xA000,
    D3D_FEATURE_LEVEL_10_1 = 0xA100,
    D3D_FEATURE_LEVEL_11_0 = 0xB000,
};
constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;
constexpr UINT D3D11_SDK_VERSION = 7;

struct IDXGIObject : IUnknown {
    virtual HRESULT GetParent(REFIID iid, void** parent) = 0;
};
struct IDXGIAdapter : IDXGIObject {
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
};
struct IDXGIAdapter1 : IDXGIAdapter {};
struct IDXGIDevice : IDXGIObject {
    virtual HRESULT GetAdapter(IDXGIAdapter** adapter) = 0;
};
struct IDXGIFactory1 : IDXGIObject {
    virtual HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) = 0;
};
struct ID3D11Device : IUnknown {
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
    // The driver type the device was made with (HARDWARE or WARP on this engine).
    virtual D3D_DRIVER_TYPE GetDriverType() const = 0;
};
struct ID3D11Device1 : ID3D11Device {};

// --- swap chains
// -----------------------------------------------------------------------------------
struct DXGI_SAMPLE_DESC {
    UINT Count, Quality;
};
enum DXGI_SWAP_EFFECT : UINT32 {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};
constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001);
struct DXGI_SWAP_CHAIN_DESC1 {
    UINT Width, Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage, BufferCount;
    UINT Scaling; // DXGI_SCALING: 0 stretch
    DXGI_SWAP_EFFECT SwapEffect;
    UINT AlphaMode; // DXGI_ALPHA_MODE: 0 unspecified
    UINT Flags;
};
struct DXGI_PRESENT_PARAMETERS {
    UINT DirtyRectsCount;
    RECT* pDirtyRects;
    RECT* pScrollRect;
    POINT* pScrollOffset;
};
struct IDXGISurface : IDXGIObject {};
struct ID3D11Texture2D : IUnknown {};
struct IDXGISwapChain : IDXGIObject {
    virtual HRESULT GetBuffer(UINT buffer, REFIID iid, void** surface) = 0;
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    // A width or height of 0 takes the window's client size; count 0 and format UNKNOWN keep
    // the chain's own.
    virtual HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                  UINT flags) = 0;
};
struct IDXGISwapChain1 : IDXGISwapChain {
    virtual HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) = 0;
    virtual HRESULT Present1(UINT syncInterval, UINT flags,
                             const DXGI_PRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT GetHwnd(HWND* hwnd) = 0;
};
struct IDXGIFactory2 : IDXGIFactory1 {
    // The back buffer is a CPU surface; Present hands it to the window presenter below.
    virtual HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND hwnd,
                                           const DXGI_SWAP_CHAIN_DESC1* desc,
                                           const void* fullscreenDesc, IUnknown* restrictToOutput,
                                           IDXGISwapChain1** swapChain) = 0;
};

// How swap chains reach windows: installed by the window layer. clientSize answers a window's
// client size; present shows w x h BGRA pixels (row 0 at the window's top) in the window.
struct D2DWindowPresenter {
    bool (*clientSize)(HWND hwnd, UINT* width, UINT* height);
    bool (*present)(HWND hwnd, const BYTE* pixels, UINT width, UINT height, UINT pitch);
};
// Installs the presenter (null removes it); without one, Present fails with
// DXGI_ERROR_UNSUPPORTED.
void SetD2DWindowPresenter(const D2DWindowPresenter* presenter);

RF_DECLARE_IID(IDXGISurface, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3008");
RF_DECLARE_IID(ID3D11Texture2D, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3009");
RF_DECLARE_IID(IDXGISwapChain, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C300A");
RF_DECLARE_IID(IDXGISwapChain1, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C300B");
RF_DECLARE_IID(IDXGIFactory2, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C300C");

RF_DECLARE_IID(IDXGIObject, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3001");
RF_DECLARE_IID(IDXGIAdapter, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3002");
RF_DECLARE_IID(IDXGIAdapter1, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3003");
RF_DECLARE_IID(IDXGIDevice, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3004");
RF_DECLARE_IID(IDXGIFactory1, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3005");
RF_DECLARE_IID(ID3D11Device, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3006");
RF_DECLARE_IID(ID3D11Device1, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C3007");

// Creates the CPU device. A WARP request takes no adapter; other drivers may fail through the
// CreateD3DDevice failure hook (DXGI_ERROR_UNSUPPORTED, to reach the WARP fallback).
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* levelMade,
                          void** immediateContext);
HRESULT CreateDXGIFactory1(REFIID iid, void** factory);

// Replaces the adapter list that enumeration reports (count 0 restores the one software adapter).
void SetDXGIAdapterDescriptions(const DXGI_ADAPTER_DESC* descriptions, UINT count);
