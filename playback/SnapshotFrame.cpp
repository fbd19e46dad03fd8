/*
 * Draws the document's frame at its playhead off screen and hands it to the PNG writer. A new
 * renderer starts with the scene composed by the document, then takes over the pictures of the
 * shown scene group by group. It renders into a bitmap of its own, which is flipped into a target
 * of the canvas size. A failure before the writing step is logged and ends the work without
 * touching the file.
 */
#include "playback/SnapshotFrame.h"

#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "effects/Direct2DManager.h"
#include "platform/d2d/PngWriter.h"
#include "platform/win/Log.h"
#include "playback/ProduceFrame.h"
#include "settings/Options.h"
#include "settings/WatermarkOptions.h"

namespace {

// Group by group the layer each shows at the playhead: the group's position goes with its
// picture, so a group with two covering layers cannot shift the others.
void CopyShownPictures(CRFMultiLayerManager& shown, CRFMultiLayerManager& target,
                       const CTimeStamp& time) {
    // The count and the numbers come from the shown scene and are used unchanged in the target, so
    // both scenes must number their groups alike. A group that shows nothing at the playhead is
    // skipped and keeps what the target already holds.
    const int groups = shown.GetGroupCount();
    for (int group = 0; group < groups; ++group)
        if (const std::shared_ptr<CRFLayer> layer = shown.GetGroupLayerAtPlayhead(group))
            target.SetLayerImages(layer->GetImage(0), layer->GetSecondImage(), group, time);
}

} // namespace

bool RenderSnapshotFrame(const CTDocument& document, const std::shared_ptr<CRFLayerRenderer>& shown,
                         const CString& path) {
    const std::shared_ptr<CRFLayerRenderer> renderer = document.ComposeStillFrames();
    const CTimeStamp time =
        document.GetPlayhead() ? document.GetPlayhead()->GetTime() : CTimeStamp();
    if (const std::shared_ptr<CRFMultiLayerManager> shownScene =
            shown ? shown->GetScene() : nullptr)
        CopyShownPictures(*shownScene, *renderer->GetScene(), time);
    const CCanvasDimensionSettings& canvas = document.GetCanvasSettings();
    const int w = canvas.width;
    const int h = canvas.height;
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    ComPtr<ID3D11Device1> d3d;
    ComPtr<IDXGIDevice> dxgi;
    const std::shared_ptr<CDirect2DContextWrapper> context =
        manager ? manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false) : nullptr;
    const ComPtr<ID2D1DeviceContext> device = context ? context->GetDeviceContext() : nullptr;
    // A missing manager or context ends up here as a null device, so this one test covers the
    // whole chain. The size test also protects the UINT32 casts below: a width of -1 would become
    // 4294967295.
    if (!device || w < 1 || h < 1) {
        LogError("snapshot", "no drawing context for a %d x %d snapshot", w, h);
        return false;
    }
    ComPtr<ID2D1Bitmap1> target;
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    if (device->CreateBitmap(D2D1::SizeU(UINT32(w), UINT32(h)), nullptr, 0, &properties, &target) !=
        S_OK) {
        LogError("snapshot", "no %d x %d target bitmap", w, h);
        return false;
    }
    device->SetTarget(target.Get());
    context->BeginDraw();
    const int watermark = ReadWatermarkEnabled();
    ComPtr<ID2D1Bitmap1> result;
    renderer->RenderFrame(result, context, RECT{0, 0, w, h}, POINT{0, 0}, 1.f, SIZE{w, h}, time,
                          watermark);
    bool drawn = false;
    if (result) {
        // The renderer's bitmaps hold the picture bottom-up: turned right way up here.
        ComPtr<ID2D1Effect> flip;
        if (device->CreateEffect(CLSID_D2D12DAffineTransform, &flip) == S_OK) {
            // Maps y to height - y: with a height of 1080 the row at 0 goes to 1080 and the one at
            // 1080 to 0, while x stays.
            const D2D1_MATRIX_3X2_F matrix{1, 0, 0, -1, 0, result->GetSize().height};
            flip->SetValue(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX, matrix);
            flip->SetInput(0, result.Get());
            ComPtr<ID2D1Image> output;
            flip->GetOutput(&output);
            const D2D1_POINT_2F origin{0, 0};
            // The renderer draws through targets of its own.
            device->SetTarget(target.Get());
            device->DrawImage(output.Get(), &origin, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                              D2D1_COMPOSITE_MODE_SOURCE_OVER);
            drawn = true;
        }
    }
    // Runs even when nothing was drawn, since BeginDraw needs its counterpart. DrawImage returns
    // no result itself; its errors surface here.
    const HRESULT ended = context->EndDraw();
    device->SetTarget(nullptr);
    if (!drawn || ended != S_OK) {
        LogError("snapshot", "the frame at %d s %d could not be composed", time.seconds,
                 time.frames);
        return false;
    }
    return WriteBitmapToPng(device.Get(), target.Get(), path.str());
}
