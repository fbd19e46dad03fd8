/*
 * Turns a document into a scene of track groups and layers, each with a fit on the display area
 * and, where the picture is not at hand, a blank one. TakeScenePlan walks the tracks and has
 * DescribeClip fill one description per clip; stills missing from the frame cache are listed in
 * the plan with all that is needed to decode them. LoadStillPicture later works from such an entry
 * alone, so it needs no document access. FitOverlayLayer redoes an overlay's fit once its real
 * picture is known.
 */
#include "playback/PreviewScene.h"

#include "canvas/RFLayer.h"
#include "canvas/RFMultiLayerManager.h"
#include "develop/SharedImage.h"
#include "document/ElementTypes.h"
#include "document/GeometryHelpers.h"
#include "document/MainFrameCache.h"
#include "document/MediaInfo.h"
#include "document/TAnnotationBasic.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "document/TTrack.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "settings/ImageFileHelpers.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// LoadStillPicture keeps a picture in either of these two formats as it is and converts the
// others.
constexpr int kAlphaPixelFormat = 296;
constexpr int kAlpha64PixelFormat = 48;
constexpr int kOverlayWidth = 1920;
constexpr int kOverlayHeight = 1080;
constexpr int kScaleDenominator = 10000;

SIZE SizeOf(std::uint64_t packed) {
    return SIZE{PackedLow(packed), PackedHigh(packed)};
}

SIZE ImageSize(const CDIBPtr& image) {
    return image ? image->GetSize() : SIZE{0, 0};
}

void ApplyFit(LayerDescription& layer, const FitScale& fit) {
    layer.zoomNumerator = fit.numerator;
    layer.zoomDenominator = fit.denominator;
    layer.offset = fit.offset;
}

// Covers the display area with the 1920 x 1080 overlay picture, centred.
void FitOverlay(LayerDescription& layer, SIZE display) {
    // The larger ratio covers the display and lets the other direction overhang. On 1280 x 800 the
    // ratios are 0.667 and 0.741, so the numerator is 7407, the picture 1422 x 800 and the offset
    // (-71, 0).
    const float ratio = std::max(static_cast<float>(display.cx) / kOverlayWidth,
                                 static_cast<float>(display.cy) / kOverlayHeight);
    layer.zoomNumerator = static_cast<int>(ratio * kScaleDenominator);
    layer.zoomDenominator = kScaleDenominator;
    layer.offset =
        POINT{(display.cx - MulDiv(kOverlayWidth, layer.zoomNumerator, kScaleDenominator)) / 2,
              (display.cy - MulDiv(kOverlayHeight, layer.zoomNumerator, kScaleDenominator)) / 2};
}

// The blank pictures of one scene, one of each size: every layer that waits for its frame or
// its still shows the same one, so that a project of many clips does not hold a blank picture
// for each of them. The layers only read their pictures; a frame or a still replaces it.
class BlankImages {
public:
    CDIBPtr Get(int width, int height) {
        const auto key = std::make_pair(width, height);
        const auto found = m_images.find(key);
        if (found != m_images.end())
            return found->second;
        // A blank that could not be made is stored as well, so later requests for that size also
        // get an empty handle.
        CDIBPtr image = BlankImage(width, height);
        m_images.emplace(key, image);
        return image;
    }

private:
    std::map<std::pair<int, int>, CDIBPtr> m_images;
};

// Fills the description of one clip; false for a clip that gets no layer. A still that the
// frame cache does not hold yet gets a placeholder and is listed for the graph thread.
bool DescribeClip(const std::shared_ptr<CTElement>& clip, SIZE display, BlankImages& blanks,
                  LayerDescription& layer, bool& pending) {
    const auto* media = dynamic_cast<const CTMedia*>(clip.get());
    // A clip whose media is missing gets no layer at all, and so takes no layer index in
    // TakeScenePlan.
    if (clip->IsMediaElement() && media && media->IsMissing())
        return false;
    layer.element = clip;
    switch (clip->GetType()) {
    case kElementVideo: {
        if (!media)
            return false;
        layer.kind = kLayerKindMovingImage;
        const SIZE working = SizeOf(media->GetDisplayWorkingSize());
        // The blank has the working size, and the zoom is computed for a picture of that size.
        layer.image = blanks.Get(working.cx, working.cy);
        ApplyFit(layer, ComputeFitScale(working, SizeOf(media->GetDisplaySize()), kFitInsideOrGrow,
                                        display));
        return true;
    }
    case kElementImage: {
        if (!media)
            return false;
        layer.kind = kLayerKindImage;
        // A still has one cache entry, at time zero. TakeScenePlan builds the same key for the
        // pending entry, so a picture inserted by LoadStillPicture is found here the next time.
        const CFrameKey key = MakeFrameKey(clip->GetMediaId(), CTimeStamp(0, 0, 0, 30));
        const std::shared_ptr<CMediaFrameCacheManager> cache = GetMainFrameCache();
        // A cache hit with an empty picture counts as a miss.
        if (!cache || !cache->GetFrame(key, layer.image, 1) || !layer.image) {
            const SIZE working = SizeOf(media->GetWorkingSize());
            layer.image = blanks.Get(working.cx, working.cy);
            pending = true;
        }
        // Fitted from the size of the picture actually held, cached or blank. Without one, as when
        // the working size is zero, the initial fit stays.
        if (layer.image)
            ApplyFit(layer, FitStillOnCanvas(*media, ImageSize(layer.image), display));
        return true;
    }
    case kElementCaption:
        layer.kind = kLayerKindText;
        return true;
    case kElementOverlay:
        layer.kind = kLayerKindOverlay;
        layer.image = blanks.Get(kOverlayWidth, kOverlayHeight);
        FitOverlay(layer, display);
        return true;
    case kElementAnnotation: {
        layer.kind = kLayerKindAnnotation;
        const auto* annotation = dynamic_cast<const CTAnnotationBasic*>(clip.get());
        const auto [w, h] = annotation ? annotation->GetDefaultSize() : std::pair<int, int>(0, 0);
        // An element that is not a CTAnnotationBasic has size 0 x 0 here and so gets an empty
        // picture.
        layer.image = blanks.Get(w, h);
        ApplyFit(layer, ComputeFitScale(SIZE{w, h}, SIZE{w, h}, kFitInsideOrGrow, display));
        return true;
    }
    default:
        return false;
    }
}

} // namespace

CDIBPtr BlankImage(int width, int height) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || width < 1 || height < 1)
        return {};
    CDIBPtr image = factory->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    // The pixels are cleared explicitly, making the picture fully transparent.
    if (image)
        FillDIB(image, 0, 0);
    return image;
}

std::shared_ptr<ScenePlan> TakeScenePlan(const CTDocument& document, SIZE display) {
    auto plan = std::make_shared<ScenePlan>();
    plan->scene = MakeSharedMultiLayerManager();
    const int n = document.GetChildCount();
    plan->empty = n <= 1;
    BlankImages blanks;
    int group = 0;
    // Tracks are taken from the last child down to child 1; child 0 gets no group. With four
    // children, child 3 is group 0, child 2 group 1 and child 1 group 2.
    for (int t = n - 1; t >= 1; --t, ++group) {
        const auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(t));
        if (!track)
            continue;
        // The group is added before the enabled check: a disabled track leaves an empty group, so
        // the tracks after it keep their positions, by which frame pictures are assigned.
        const int added = plan->scene->AddTrackGroup(group);
        if (!track->IsEnabled() || added < 0)
            continue;
        int index = 0;
        for (int i = 0; i < track->GetChildCount(); ++i) {
            const std::shared_ptr<CTElement> clip = track->GetChildAt(i);
            LayerDescription layer;
            InitLayerDescription(layer);
            bool pending = false;
            if (!clip || !DescribeClip(clip, display, blanks, layer, pending))
                continue;
            // Image layers do not wait for the play graph, even when their still is pending; the
            // other kinds do.
            const int awaitingFrame = layer.kind == kLayerKindImage ? 0 : 1;
            if (plan->scene->AddLayer(layer, added, awaitingFrame) < 0)
                continue;
            // The entry copies key, path and sizes out of the clip, because the thread that
            // decodes it must not touch document objects.
            if (pending) {
                const auto* media = dynamic_cast<const CTMedia*>(clip.get());
                const CMediaInfo* item = media ? media->GetMediaInfo() : nullptr;
                PendingStill still;
                still.group = added;
                still.index = index;
                still.key = MakeFrameKey(clip->GetMediaId(), CTimeStamp(0, 0, 0, 30));
                still.path = item ? CString(item->GetPath()) : CString();
                still.working = SizeOf(media ? media->GetWorkingSize() : 0);
                still.media = SizeOf(media ? media->GetMediaSize() : 0);
                plan->stills.push_back(std::move(still));
            }
            // Counts only layers that were added, so that it matches the layer's place in the
            // group: with clips A, B and C where B is missing its media, C has index 1.
            ++index;
        }
    }
    return plan;
}

CDIBPtr LoadStillPicture(const PendingStill& still) {
    const std::shared_ptr<CMediaFrameCacheManager> cache = GetMainFrameCache();
    CDIBPtr image;
    // Asked again because the picture may have entered the cache after the plan was taken.
    if (cache && cache->GetFrame(still.key, image, 1) && image)
        return image;
    const wchar_t* path = still.path.GetString();
    const std::shared_ptr<Image> source =
        still.path.IsEmpty() ? nullptr : MakeSharedImageFromFile(path);
    CDIBPtr decoded;
    if (source && IsSupportedStillImage(path) && LoadImageFileToDib(source, decoded) && decoded) {
        SIZE box = still.working;
        if (FitImageWithin(decoded, image, box) && image) {
            const int format = image->GetPixelFormat();
            if (format != kAlphaPixelFormat && format != kAlpha64PixelFormat)
                image = ConvertToAlphaFormat(image);
        } else {
            // Drops whatever a failed fit left behind, so that the blank below is used.
            image.Reset();
        }
    }
    // The blank is not cached, so a later load tries the file again.
    if (!image)
        return BlankImage(still.working.cx, still.working.cy);
    // Only pictures with media larger than the working size are kept: 6000 x 4000 worked on at
    // 1920 x 1280 is inserted, while an 800 x 600 still used at full size is not.
    if (cache && (still.media.cx > still.working.cx || still.media.cy > still.working.cy))
        cache->Insert(still.key, image);
    return image;
}

void FitOverlayLayer(CRFLayer& layer, SIZE display) {
    const CDIBPtr image = layer.GetImage(0);
    const int w = image ? image->GetWidth() : 0;
    const int h = image ? image->GetHeight() : 0;
    // Without a picture there is nothing to divide by, and the layer keeps its present fit.
    if (w < 1 || h < 1)
        return;
    const int W = display.cx;
    const int H = display.cy;
    // The same covering rule as FitOverlay, from the picture's own size: 640 x 480 on 1280 x 720
    // gives max(2, 1.5), numerator 20000, a 1280 x 960 picture and offset (0, -120).
    const int numerator =
        static_cast<int>(std::max(float(W) / float(w), float(H) / float(h)) * 10000.0f);
    const POINT offset{(W - MulDiv(w, numerator, 10000)) / 2,
                       (H - MulDiv(h, numerator, 10000)) / 2};
    layer.SetZoom(numerator, 10000, SIZE{w, h});
    layer.SetOffset(offset, SIZE{0, 0});
}
