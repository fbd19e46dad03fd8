// The scene of a timeline's stills, composed once before off-screen frames are drawn.
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "develop/SharedImage.h"
#include "document/ClipFit.h"
#include "document/FrameCacheKey.h"
#include "document/GeometryHelpers.h"
#include "document/MainFrameCache.h"
#include "document/MediaInfo.h"
#include "document/TAnnotationBasic.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "playback/PreviewScene.h"
#include "settings/ImageFileHelpers.h"

#include <algorithm>

namespace {

constexpr int kAlphaPixelFormat = 296;
constexpr int kAlpha64PixelFormat = 48;
constexpr int kOverlayWidth = 1920;
constexpr int kOverlayHeight = 1080;
constexpr int kScaleDenominator = 10000;

// Tries three sources in turn: the frame cache, the file, and last a blank picture of the clip's
// working size, so a still that cannot be decoded keeps its place in the scene.
CDIBPtr DecodeStill(const CTMedia& clip) {
    const CMediaInfo* item = clip.GetMediaInfo();
    // A still has one picture, so its key carries time zero whatever the playhead; a clip without
    // a media item looks under id -1.
    const CFrameKey key = MakeFrameKey(item ? item->GetId() : -1, CTimeStamp());
    if (const std::shared_ptr<CMediaFrameCacheManager> cache = GetMainFrameCache()) {
        CDIBPtr cached;
        // A hit also makes the entry the most recently used; a miss is not added.
        if (cache->GetFrame(key, cached, 1) && cached)
            return cached;
    }
    if (item) {
        const std::shared_ptr<Image> source = MakeSharedImageFromFile(item->GetPath().GetString());
        CDIBPtr decoded;
        if (source && IsSupportedStillImage(item->GetPath().GetString()) &&
            LoadImageFileToDib(source, decoded) && decoded) {
            const int format = decoded->GetPixelFormat();
            // Pictures in the two named formats are kept as they are, others are converted. A
            // conversion that yields nothing falls through to the blank picture.
            if (format != kAlphaPixelFormat && format != kAlpha64PixelFormat)
                decoded = ConvertToAlphaFormat(decoded);
            if (decoded)
                return decoded;
        }
    }
    const std::uint64_t size = clip.GetWorkingSize();
    return BlankImage(PackedLow(size), PackedHigh(size));
}

// Covers the canvas with the 1920 x 1080 overlay picture, centred, the excess cropped.
void FitOverlay(LayerDescription& layer, int canvasWidth, int canvasHeight) {
    if (!layer.image)
        return;
    // The larger ratio makes both sides reach the canvas edge. On a 1280 x 1280 canvas the ratios
    // are 0.667 and 1.185, so the zoom is 11851 / 10000, the picture 2275 x 1280 and the offset
    // (-497, 0).
    const float f = std::max(static_cast<float>(canvasWidth) / kOverlayWidth,
                             static_cast<float>(canvasHeight) / kOverlayHeight);
    layer.zoomNumerator = static_cast<int>(f * kScaleDenominator);
    layer.zoomDenominator = kScaleDenominator;
    // MulDiv rounds to nearest, which makes up for the truncated zoom: in that example 1279.9
    // becomes 1280.
    const int w = MulDiv(kOverlayWidth, layer.zoomNumerator, kScaleDenominator);
    const int h = MulDiv(kOverlayHeight, layer.zoomNumerator, kScaleDenominator);
    layer.offset = POINT{(canvasWidth - w) / 2, (canvasHeight - h) / 2};
}

// Fits a picture larger than the canvas inside it; centres it in every case.
void ComputeCanvasFit(LayerDescription& layer, int w, int h, int canvasWidth, int canvasHeight) {
    if (!layer.image || w < 1 || h < 1)
        return;
    layer.zoomNumerator = kScaleDenominator;
    layer.zoomDenominator = kScaleDenominator;
    // The smaller ratio keeps both sides inside, and a picture smaller than the canvas both ways
    // stays at 1:1. A 3840 x 1080 picture on 1920 x 1080 gives 0.5 and 1, so the zoom is 5000 /
    // 10000, the size 1920 x 540 and the offset (0, 270).
    if (w >= canvasWidth || h >= canvasHeight)
        layer.zoomNumerator = static_cast<int>(
            std::min(static_cast<double>(canvasWidth) / w, static_cast<double>(canvasHeight) / h) *
            kScaleDenominator);
    layer.offset = POINT{(canvasWidth - MulDiv(w, layer.zoomNumerator, kScaleDenominator)) / 2,
                         (canvasHeight - MulDiv(h, layer.zoomNumerator, kScaleDenominator)) / 2};
}

} // namespace

// Builds a fresh scene on each call and leaves the document unchanged. Each clip becomes one layer
// in its track's group; just the images get their real picture here, the other kinds a blank one
// or none.
std::shared_ptr<CRFLayerRenderer> CTDocument::ComposeStillFrames() const {
    auto renderer = MakeSharedLayerRenderer();
    const std::shared_ptr<CRFMultiLayerManager> scene = MakeSharedMultiLayerManager();
    renderer->SetScene(scene);
    const int canvasWidth = m_canvas ? m_canvas->width : 0;
    const int canvasHeight = m_canvas ? m_canvas->height : 0;
    int group = 0;
    // Tracks run from the last child down to child 1, and child 0 is not visited: with four
    // children, 3, 2 and 1 become groups 0, 1 and 2. The group number also advances past a child
    // that is no container, so it stays tied to the child's position.
    for (int t = GetChildCount() - 1; t >= 1; --t, ++group) {
        const auto track = DynamicCastToContainer(GetChildAt(t));
        if (!track)
            continue;
        scene->AddTrackGroup(group);
        for (int i = 0; i < track->GetChildCount(); ++i) {
            const std::shared_ptr<CTElement> clip = track->GetChildAt(i);
            if (!clip)
                continue;
            const auto* media = dynamic_cast<const CTMedia*>(clip.get());
            if (clip->IsMediaElement() && media && media->IsMissing())
                continue;
            LayerDescription layer;
            InitLayerDescription(layer);
            layer.element = clip;
            // Stays 1 for the kinds whose picture is not decoded here; an image clears it, even
            // when DecodeStill had to fall back to a blank.
            int awaitingFrame = 1;
            switch (clip->GetType()) {
            case kElementImage:
                layer.kind = kLayerKindImage;
                if (media)
                    layer.image = DecodeStill(*media);
                // The document's fit, as the preview's scene has it: a still placed by nobody
                // yet (a project produced straight after opening) is not left at 1:1.
                if (media && layer.image) {
                    const FitScale fit = FitStillOnCanvas(*media, layer.image->GetSize(),
                                                          SIZE{canvasWidth, canvasHeight});
                    layer.zoomNumerator = fit.numerator;
                    layer.zoomDenominator = fit.denominator;
                    layer.offset = fit.offset;
                }
                awaitingFrame = 0;
                break;
            case kElementVideo:
                layer.kind = kLayerKindMovingImage;
                break;
            case kElementCaption:
                layer.kind = kLayerKindText;
                break;
            case kElementOverlay:
                layer.kind = kLayerKindOverlay;
                // The blank must exist before the fit, because FitOverlay leaves a layer without
                // an image untouched.
                layer.image = BlankImage(kOverlayWidth, kOverlayHeight);
                FitOverlay(layer, canvasWidth, canvasHeight);
                break;
            case kElementAnnotation: {
                layer.kind = kLayerKindAnnotation;
                const auto* annotation = dynamic_cast<const CTAnnotationBasic*>(clip.get());
                // A clip that is no CTAnnotationBasic counts as 0 x 0, and ComputeCanvasFit then
                // leaves the layer's initial zoom and offset.
                const auto [w, h] =
                    annotation ? annotation->GetDefaultSize() : std::pair<int, int>(0, 0);
                layer.image = BlankImage(w, h);
                ComputeCanvasFit(layer, w, h, canvasWidth, canvasHeight);
                break;
            }
            default:
                // Goes on with the next clip of the outer loop, so an element of another type adds
                // no layer.
                continue;
            }
            scene->AddLayer(layer, group, awaitingFrame);
        }
    }
    return renderer;
}
