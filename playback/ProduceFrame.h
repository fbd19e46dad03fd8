// The per-frame composition of a production: each output frame the engine asks for is the
// timeline's scene, with the frame set's decoded pictures, drawn by the canvas renderer off
// screen and read back into a new engine picture.
#pragma once

#include "document/TimeStamp.h"
#include "engine_api/Sample.h"
#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"
#include "playback/PreviewEngine.h"

#include <memory>
#include <vector>

class CTDocument;
class CRFLayerRenderer;
class CRFMultiLayerManager;
class CDirect2DContextWrapper;

// Made for one production, freed by ReleaseProduceFrameContext.
struct ProduceFrameContext {
    std::shared_ptr<CRFLayerRenderer> renderer;
    std::shared_ptr<CDirect2DContextWrapper> context;
    // The copy of the timeline the scene's layers belong to.
    std::shared_ptr<CTDocument> timeline;
};

// Whether the watermark option is on; 0 without settings.
int ReadWatermarkEnabled();

// The scene of the timeline's stills and a Direct2D context of its own; null (logged) when
// either cannot be made.
std::unique_ptr<ProduceFrameContext> MakeProduceFrameContext(std::shared_ptr<CTDocument> timeline);

// The engine's compose hook: 0 and a new picture in *out, or -1.
int ComposeProduceFrameCallback(int engineModel, QorVE::QorVEMediaSample** out,
                                const QorVE::EngineFrameSetRecord* frameSet, INT32* width,
                                INT32* height, void* context);
// The engine's occlusion hook: 1 when the picture of engine layer `layer` (without a picture:
// an opaque one that fills the frame) certainly hides the scene's groups below it at the time.
int HidesLayersBelowCallback(void* context, INT32 layer, QorVE::VETimeStamp time,
                             QorVE::QorVEMediaSample* picture);
// The engine's release hook: frees the context (null is ignored).
void ReleaseProduceFrameContext(void* context, void* unused1, void* unused2, void* unused3);

// Each entry's image (and mask) goes to the layer of its group that covers the frame's time;
// entries without an image leave their layer's previous picture.
void SetProduceFrameImages(CRFMultiLayerManager& scene, const PreviewFrameSet& frameSet);
// The groups below hiddenBelow, which the engine did not decode because the picture of that
// group hides them, hold no frame: their layers at the time let theirs go.
void DropHiddenFrameImages(CRFMultiLayerManager& scene, int hiddenBelow, const CTimeStamp& time);
// Renders the scene at the output size and hands out the picture; false on any failure. A
// composed frame that is one of `sources` (the engine's pictures the frame set was made of)
// as it lies, such as a clip drawn whole over nothing, is handed out as that picture.
bool RenderProduceFrame(int engineModel, ProduceFrameContext& context, SIZE output,
                        const PreviewFrameSet& frameSet, QorVE::QorVEMediaSample** out,
                        const QorVE::EngineFrameSetRecord* sources = nullptr);
