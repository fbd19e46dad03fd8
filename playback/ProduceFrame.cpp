#include "playback/ProduceFrame.h"

#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/EngineCell.h"
#include "document/TDocument.h"
#include "effects/Direct2DManager.h"
#include "engine_api/ComPtr.h"
#include "imaging/DIB.h"
#include "imaging/PixelConversion.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/win/Log.h"
#include "playback/EngineGraphs.h"
#include "settings/ImageFileHelpers.h"
#include "settings/Options.h"
#include "settings/WatermarkOptions.h"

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

void DropHiddenFrameImages(CRFMultiLayerManager& scene, int hiddenBelow, const CTimeStamp& time) {
    for (int group = 0; group < hiddenBelow; ++group)
        scene.DropLayerImages(group, time);
}

namespace {

// The frame size a production composes: the canvas rounded up to even.
SIZE ProduceOutputSize(const CTDocument& timeline) {
    const CCanvasDimensionSettings& canvas = timeline.GetCanvasSettings();
    return SIZE{RoundUpToEven(canvas.width), RoundUpToEven(canvas.height)};
}

// The engine picture among the sources whose pixels lie at `pixels`, at the frame's size and
// rows.
QorVE::QorVEMediaSample* PictureAt(const BYTE* pixels, ID2D1Bitmap* frame,
                                   const QorVE::EngineFrameSetRecord& sources) {
    const D2D1_SIZE_U size = frame->GetPixelSize();
    for (QorVE::QorVEMediaSample* picture : sources.images)
        if (pixels && picture && picture->ReadOnlyPixels() == pixels &&
            picture->Width() == INT(size.width) && picture->Height() == INT(size.height) &&
            picture->Pitch() == INT(size.width) * 4)
            return picture;
    return nullptr;
}

// The engine picture whose pixels the composed frame shows in place.
QorVE::QorVEMediaSample* PictureShownAsItLies(ID2D1Bitmap* frame,
                                              const QorVE::EngineFrameSetRecord& sources) {
    return PictureAt(D2DBitmapSharedPixels(frame), frame, sources);
}

// The engine picture the composed frame shows outside *inside (storage rows), where layers
// were combined over that picture alone.
QorVE::QorVEMediaSample*
PictureShownAround(ID2D1Bitmap* frame, const QorVE::EngineFrameSetRecord& sources, RECT* inside) {
    const BYTE* copied = nullptr;
    D2D1_RECT_U kept{};
    if (!D2DBitmapCopiesSharedPixelsOutside(frame, &copied, &kept))
        return nullptr;
    *inside = RECT{LONG(kept.left), LONG(kept.top), LONG(kept.right), LONG(kept.bottom)};
    return PictureAt(copied, frame, sources);
}

} // namespace

bool RenderProduceFrame(int engineModel, ProduceFrameContext& context, SIZE output,
                        const PreviewFrameSet& frameSet, QorVE::QorVEMediaSample** out,
                        const QorVE::EngineFrameSetRecord* sources) {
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
    // In pixels: the read-back below fills the picture row for row.
    const D2D1_SIZE_U size = result->GetPixelSize();
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    if (QorVE::QorVEMediaSample* picture =
            sources ? PictureShownAsItLies(result.Get(), *sources) : nullptr) {
        *out = picture->Keep();
        return true;
    }
    // A composed frame that nothing else holds gives its pixels to the picture (its rows are the
    // picture's, bottom first): no read-back at all.
    RECT inside{};
    QorVE::QorVEMediaSample* const around =
        sources ? PictureShownAround(result.Get(), *sources, &inside) : nullptr;
    if (result->GetPixelFormat().format == DXGI_FORMAT_B8G8R8A8_UNORM)
        if (BYTE* block = TakeD2DBitmapPixelBlock(result.Get())) {
            result.Reset();
            *out = QorVE::CreateVideoSampleOverBlock(w, h, block, engineModel);
            // The encoder then converts only what was drawn over that picture.
            if (*out && around)
                QorVE::ShowsDecodedPictureOutside(*out, around, inside);
            if (*out)
                return true;
            LogError("produce", "the frame at %d s %d could not become a picture",
                     frameSet.time.seconds, frameSet.time.frames);
            return false;
        }
    // Not cleared first: the read-back writes every row.
    QorVE::ComPtr<QorVE::QorVEMediaSample> sample(
        QorVE::CreateVideoSampleToOverwrite(w, h, 32, engineModel), QorVE::kAdopt);
    if (!sample)
        return false;
    // Straight into the engine's picture, rows in the bitmap's order (its first row is the
    // picture's bottom, as the engine's): one pass, where a readable copy mapped and copied on
    // would make two and clear a third.
    const UINT32 pitch = static_cast<UINT32>(sample->Pitch());
    if (ReadD2DBitmapRows(result.Get(), sample->Pixels(), pitch, D2DRowOrder::Storage) != S_OK) {
        LogError("produce", "the frame at %d s %d could not be read back", frameSet.time.seconds,
                 frameSet.time.frames);
        return false;
    }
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
            frameContext->renderer ? frameContext->renderer->GetScene() : nullptr) {
        SetProduceFrameImages(*scene, set);
        DropHiddenFrameImages(*scene, frameSet->hiddenBelow, set.time);
    }
    const SIZE output = ProduceOutputSize(*frameContext->timeline);
    if (!RenderProduceFrame(engineModel, *frameContext, output, set, out, frameSet))
        return -1;
    if (width)
        *width = (*out)->Width();
    if (height)
        *height = (*out)->Height();
    return 0;
}

int HidesLayersBelowCallback(void* context, INT32 layer, QorVE::VETimeStamp time,
                             QorVE::QorVEMediaSample* picture) {
    const auto* frameContext = static_cast<const ProduceFrameContext*>(context);
    if (!frameContext || !frameContext->renderer || !frameContext->timeline)
        return 0;
    const SIZE output = ProduceOutputSize(*frameContext->timeline);
    SIZE size = output;
    bool opaque = true;
    if (picture) {
        // As the scene will hold it: only a 32-bit picture keeps the engine's opacity.
        if (picture->Kind() != QorVE::kSampleKindPicture || picture->BitsPerPixel() != 32)
            return 0;
        size = SIZE{picture->Width(), picture->Height()};
        opaque = picture->Opaque();
    }
    return frameContext->renderer->HidesGroupsBelow(layer, FromEngineTime(time), output, size,
                                                    opaque)
               ? 1
               : 0;
}

void ReleaseProduceFrameContext(void* context, void*, void*, void*) {
    delete static_cast<ProduceFrameContext*>(context);
}
