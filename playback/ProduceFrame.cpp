#include "playback/ProduceFrame.h"

#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/EngineCell.h"
#include "document/ImageFileHelpers.h"
#include "document/TDocument.h"
#include "effects/Direct2DManager.h"
#include "engine_api/ComPtr.h"
#include "imaging/DIB.h"
#include "imaging/PixelConversion.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"
#include "settings/Options.h"
#include "settings/WatermarkOptions.h"

#include <cstring>

int ReadWatermarkEnabled() {
    int enabled = 0;
    WithOptionsGroup<CWatermarkOptions>(
        &COptions::GetWatermarkOptions,
        [&](const CWatermarkOptions& watermark) { enabled = watermark.enabled; });
    return enabled;
}

std::unique_ptr<ProduceFrameContext> MakeProduceFrameContext(std::shared_ptr<CTDocument> timeline) {
    if (!timeline)
        return nullptr;
    auto context = std::make_unique<ProduceFrameContext>();
    context->renderer = timeline->ComposeStillFrames();
    D2DManagerRef manager = CDirect2DManager::GetInstance();
    if (!manager) {
        LogError("produce", "no Direct2D manager for the frame composition");
        return nullptr;
    }
    ComPtr<ID3D11Device1> d3d;
    ComPtr<IDXGIDevice> dxgi;
    context->context = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
    if (!context->renderer || !context->context) {
        LogError("produce", "no renderer or Direct2D context for the frame composition");
        return nullptr;
    }
    context->timeline = std::move(timeline);
    return context;
}

void SetProduceFrameImages(CRFMultiLayerManager& scene, const PreviewFrameSet& frameSet) {
    for (const PreviewFrameSet::Entry& entry : frameSet.entries)
        if (entry.image)
            scene.SetLayerImages(entry.image, entry.mask, entry.layer, frameSet.time);
}

bool RenderProduceFrame(int engineModel, ProduceFrameContext& context, SIZE output,
                        const PreviewFrameSet& frameSet, QorVE::QorVEMediaSample** out) {
    if (!context.context || !context.renderer || !out)
        return false;
    ComPtr<ID2D1Bitmap1> result;
    context.context->BeginDraw();
    const int watermark = ReadWatermarkEnabled();
    context.renderer->RenderFrame(result, context.context, RECT{0, 0, output.cx, output.cy},
                                  POINT{0, 0}, 1.f, output, frameSet.time, watermark);
    context.context->EndDraw();
    if (!result) {
        LogError("produce", "the frame at %d s %d could not be composed", frameSet.time.seconds,
                 frameSet.time.frames);
        return false;
    }
    const D2D1_SIZE_F size = result->GetSize();
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    QorVE::ComPtr<QorVE::QorVEMediaSample> sample(QorVE::CreateVideoSample(w, h, 32, engineModel),
                                                  QorVE::kAdopt);
    if (!sample)
        return false;
    const ComPtr<ID2D1DeviceContext> device = context.context->GetDeviceContext();
    ComPtr<ID2D1Bitmap1> readable;
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, result->GetPixelFormat());
    // Made empty: the copy below fills every pixel.
    if (!device || device->CreateBitmap(D2D1::SizeU(static_cast<UINT32>(w), static_cast<UINT32>(h)),
                                        nullptr, 0, &properties, &readable) != S_OK)
        return false;
    const D2D1_POINT_2U origin{0, 0};
    const D2D1_RECT_U whole{0, 0, static_cast<UINT32>(w), static_cast<UINT32>(h)};
    if (readable->CopyFromBitmap(&origin, result.Get(), &whole) != S_OK)
        return false;
    D2D1_MAPPED_RECT mapped{};
    if (readable->Map(D2D1_MAP_OPTIONS_READ, &mapped) != S_OK)
        return false;
    BYTE* const target = sample->Pixels();
    const size_t pitch = static_cast<size_t>(sample->Pitch());
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    // Rows in the bitmap's order (its first row is the picture's bottom, as the engine's).
    rfpar::ForEach(0, h, 16, [&](int y) {
        std::memcpy(target + static_cast<size_t>(y) * pitch,
                    mapped.bits + static_cast<size_t>(y) * mapped.pitch, rowBytes);
    });
    readable->Unmap();
    *out = sample.Detach();
    return true;
}

int ComposeProduceFrameCallback(int engineModel, QorVE::QorVEMediaSample** out,
                                const QorVE::EngineFrameSetRecord* frameSet, INT32* width,
                                INT32* height, void* context) {
    auto* frameContext = static_cast<ProduceFrameContext*>(context);
    if (!out || !frameSet || !frameContext || frameSet->images.empty())
        return -1;
    const PreviewFrameSet set = MakePreviewFrameSet(*frameSet);
    if (const std::shared_ptr<CRFMultiLayerManager> scene =
            frameContext->renderer ? frameContext->renderer->GetScene() : nullptr)
        SetProduceFrameImages(*scene, set);
    const CCanvasDimensionSettings& canvas = frameContext->timeline->GetCanvasSettings();
    const SIZE output{(canvas.width + 1) & ~1, (canvas.height + 1) & ~1};
    if (!RenderProduceFrame(engineModel, *frameContext, output, set, out))
        return -1;
    if (width)
        *width = (*out)->Width();
    if (height)
        *height = (*out)->Height();
    return 0;
}

void ReleaseProduceFrameContext(void* context, void*, void*, void*) {
    delete static_cast<ProduceFrameContext*>(context);
}
