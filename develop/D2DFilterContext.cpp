/*
 * Runs an effect over an image off screen and returns the result as a DIB. SetInput uploads the
 * image, and Render draws the output of m_effect into a target of the same size and reads it back.
 * MakeDeviceContext drops the effect and the bitmap along with the old device, so m_effect has to
 * be set again after a SetInput that replaced the context.
 */
#include "develop/D2DFilterContext.h"

#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIB.h"
#include "platform/win/Log.h"

CD2DFilterContext::CD2DFilterContext(int sixteenBit) {
    MakeDeviceContext(sixteenBit != 0);
}

void CD2DFilterContext::MakeDeviceContext(bool sixteenBit) {
    // The effect and bitmap belong to the context, so they are released before it and its devices.
    m_effect.Reset();
    m_inputBitmap.Reset();
    m_context.reset();
    m_d3dDevice.Reset();
    m_dxgiDevice.Reset();
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    if (!manager) {
        LogWarning("develop", "filter context: there is no drawing manager");
        return;
    }
    m_context = manager->CreateDirect2DDeviceContext(m_d3dDevice, m_dxgiDevice, false, false);
    // If the first device lacks 16-bit buffers, a second is requested with just the third argument
    // changed.
    if (m_context && sixteenBit && !HasPrecision16()) {
        m_context.reset();
        m_d3dDevice.Reset();
        m_dxgiDevice.Reset();
        m_context = manager->CreateDirect2DDeviceContext(m_d3dDevice, m_dxgiDevice, true, false);
    }
    // A wrapper without a device context is dropped, so a non-null m_context means one was
    // obtained.
    if (!m_context || !m_context->GetDeviceContext()) {
        LogWarning("develop", "filter context: no device context could be made");
        m_context.reset();
    }
    manager.Release();
}

bool CD2DFilterContext::HasPrecision16() const {
    const ComPtr<ID2D1DeviceContext> dc = m_context ? m_context->GetDeviceContext() : nullptr;
    return dc && dc->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM);
}

D3D_DRIVER_TYPE CD2DFilterContext::GetDriverType() const {
    return m_d3dDevice ? m_d3dDevice->GetDriverType() : D3D_DRIVER_TYPE_UNKNOWN;
}

bool CD2DFilterContext::SetInput(const CDIBPtr& image) {
    const bool sixteenBit = image && image->Is16BitPerChannel();
    // The switch has to precede the upload, because a bitmap can't be used with another device's
    // context.
    if (m_context && sixteenBit && !HasPrecision16())
        MakeDeviceContext(true);
    m_inputBitmap.Reset();
    if (m_context && image)
        m_inputBitmap = m_context->GetD2DBitmapFromDIB(image, false, false, true);
    m_sixteenBit = sixteenBit ? 1 : 0;
    m_width = image ? image->GetWidth() : 0;
    m_height = image ? image->GetHeight() : 0;
    if (!m_inputBitmap)
        LogWarning("develop", "filter context: the %d x %d input could not be uploaded", m_width,
                   m_height);
    return bool(m_inputBitmap);
}

CDIBPtr CD2DFilterContext::Render() {
    if (!m_inputBitmap || !m_effect || !m_context)
        return CDIBPtr();
    const ComPtr<ID2D1DeviceContext> dc = m_context->GetDeviceContext();
    // The target's depth follows the input, so a 16-bit image isn't cut to 8 bits.
    const DXGI_FORMAT format =
        m_sixteenBit ? DXGI_FORMAT_R16G16B16A16_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM;
    ComPtr<ID2D1Bitmap1> target = m_context->GetBlankD2DBitmap(
        D2D1_SIZE_U{UINT32(m_width), UINT32(m_height)}, format, D2D1_BITMAP_OPTIONS_TARGET, false);
    if (!dc || !target) {
        LogWarning("develop", "filter context: no %d x %d target", m_width, m_height);
        return CDIBPtr();
    }
    m_context->BeginDraw();
    dc->SetTarget(target.Get());
    // A null colour clears to transparent black, which the source-over drawing needs as its
    // backdrop.
    dc->Clear(nullptr);
    m_effect->SetInput(0, m_inputBitmap.Get(), TRUE);
    {
        // The inner scope lets go of the output image before the drawing ends.
        ComPtr<ID2D1Image> output;
        m_effect->GetOutput(&output);
        const D2D1_POINT_2F origin{0.f, 0.f};
        dc->DrawImage(output.Get(), &origin, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                      D2D1_COMPOSITE_MODE_SOURCE_OVER);
    }
    const HRESULT ended = m_context->EndDraw();
    // Unbound before the result is judged, so the failure path also leaves no target set.
    dc->SetTarget(nullptr);
    // A drawing that failed leaves the target undefined: it is no result.
    if (FAILED(ended)) {
        LogWarning("develop", "filter context: the drawing ended with 0x%X",
                   static_cast<unsigned>(ended));
        return CDIBPtr();
    }
    CDIBPtr result = m_context->CopyD2DBitmapToDIB(target.Get(), true);
    if (!result)
        LogWarning("develop", "filter context: the target could not be read back");
    return result;
}
