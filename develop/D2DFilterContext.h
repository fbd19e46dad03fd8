// CD2DFilterContext: the private drawing context of a photo filter that keeps its own custom
// effect between runs (dehaze, skin tune). It holds the uploaded input of the current run and
// the one effect the filter created on it, and renders that effect into a new image.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/Dxgi.h"

#include <memory>

class CDirect2DContextWrapper;

class CD2DFilterContext {
public:
    // Makes the device context for a first input of 16 bits per sample (sixteenBit) or 8: a
    // device without 16-bit unorm precision is replaced by the software (WARP) one for 16 bits.
    // Without a drawing manager, or when no device context can be made, the context is empty.
    explicit CD2DFilterContext(int sixteenBit);
    ~CD2DFilterContext() = default;
    CD2DFilterContext(const CD2DFilterContext&) = delete;
    CD2DFilterContext& operator=(const CD2DFilterContext&) = delete;

    // Uploads the image as the input of the next Render and records its size and depth; true
    // when an input bitmap is kept afterwards. A 16-bit image on a context whose device lacks
    // 16-bit precision gets the device context made again (with the kept effect dropped, since
    // it belongs to the old one), so that it is never drawn on 8-bit buffers.
    bool SetInput(const CDIBPtr& image);
    // The context wrapper (factory, device context), shared; empty when there is none.
    std::shared_ptr<CDirect2DContextWrapper> GetContext() const { return m_context; }
    // The kept effect, with a reference of the caller's own; empty until one is set.
    ComPtr<ID2D1Effect> GetEffect() const { return m_effect; }
    // Keeps the effect in place of any earlier one (which is released).
    void SetEffect(ComPtr<ID2D1Effect> effect) { m_effect = std::move(effect); }
    // Draws the effect over the kept input into a transparent target of the input's size
    // (16 bits per channel for a 16-bit input, else 8) and reads it back: a 48 or 296 image.
    // Empty without an input or an effect, or when the drawing fails.
    CDIBPtr Render();

    // Whether 16-bit buffers are drawn on the device context (for tests).
    bool HasPrecision16() const;
    // The driver of the device the context was made on (for tests).
    D3D_DRIVER_TYPE GetDriverType() const;

private:
    void MakeDeviceContext(bool sixteenBit);

    // Released in the opposite order: effect, input bitmap, context, Direct3D and DXGI device.
    ComPtr<IDXGIDevice> m_dxgiDevice;
    ComPtr<ID3D11Device1> m_d3dDevice;
    std::shared_ptr<CDirect2DContextWrapper> m_context;
    ComPtr<ID2D1Bitmap1> m_inputBitmap;
    int m_width = 0;
    int m_height = 0;
    int m_sixteenBit = 0;
    ComPtr<ID2D1Effect> m_effect;
};
