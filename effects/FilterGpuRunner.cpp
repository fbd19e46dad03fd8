/*
 * Runs a Direct2D effect over a DIB off screen and hands the drawn pixels back as a new DIB. A
 * draw uploads the input into a private context, lets the caller's builder make the effect over
 * that bitmap, draws its output into a blank target and copies the target back. Nothing is kept
 * between draws, so the installed runner holds no state of its own.
 */
#include "effects/FilterGpuRunner.h"

#include "effects/Direct2DManager.h"
#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

CDIBPtr CFilterGpuRunner::Draw(const CDIBPtr& in, D2D1_SIZE_U outputSize, EffectBuilder builder) {
    if (!in || !builder)
        return CDIBPtr();
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    if (!manager)
        return CDIBPtr();
    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    ComPtr<ID2D1DeviceContext> context;
    if (!CreatePrivateD2DContext(wrapper, context, in->Is16BitPerChannel()) || !wrapper ||
        !context) {
        LogWarning("effects", "filter GPU draw: no private drawing context");
        return CDIBPtr();
    }
    ComPtr<ID2D1Bitmap1> source = wrapper->GetD2DBitmapFromDIB(in, false, false, true);
    const DXGI_FORMAT format = in->GetPixelFormat() == PF_RGBA64 ? DXGI_FORMAT_R16G16B16A16_UNORM
                                                                 : DXGI_FORMAT_B8G8R8A8_UNORM;
    ComPtr<ID2D1Bitmap1> target =
        wrapper->GetBlankD2DBitmap(outputSize, format, D2D1_BITMAP_OPTIONS_TARGET, false);
    if (!source || !target) {
        LogWarning("effects", "filter GPU draw: no bitmaps for a %d x %d image to %u x %u",
                   in->GetWidth(), in->GetHeight(), outputSize.width, outputSize.height);
        return CDIBPtr();
    }
    wrapper->BeginDraw();
    context->SetTarget(target.Get());
    context->Clear(nullptr);
    // The builder runs between BeginDraw and EndDraw. When it returns nothing, only the drawing is
    // skipped: EndDraw still has to close the BeginDraw before the function can return.
    ComPtr<ID2D1Effect> effect = builder(wrapper, source.Get());
    if (effect) {
        ComPtr<ID2D1Image> output;
        effect->GetOutput(output.GetAddressOf());
        const D2D1_POINT_2F origin{0.0f, 0.0f};
        context->DrawImage(output.Get(), &origin, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_OVER);
    }
    const HRESULT hr = wrapper->EndDraw();
    // Unbound before the checks below, so that the early returns also leave the context without a
    // target.
    context->SetTarget(nullptr);
    if (!effect) {
        LogWarning("effects", "filter GPU draw: the builder made no effect");
        return CDIBPtr();
    }
    if (FAILED(hr))
        return CDIBPtr();
    CDIBPtr result = wrapper->CopyD2DBitmapToDIB(target.Get(), true);
    if (!result)
        LogWarning("effects", "filter GPU draw: the target could not be read back");
    return result;
}

ComPtr<ID2D1DeviceContext>
CFilterGpuRunner::DeviceContextOf(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) const {
    return wrapper ? wrapper->GetDeviceContext() : ComPtr<ID2D1DeviceContext>();
}

void InstallFilterGpuRunner() {
    // A function-local static is made on the first call and lasts until the process exits, so the
    // pointer handed over stays valid.
    static CFilterGpuRunner runner;
    SetFilterGpuRunner(&runner);
}
