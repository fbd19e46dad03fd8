/*
 * Makes the timeline elements of a document, each as a shared pointer that the caller owns and
 * places. The free functions do the construction, choosing the class of a media clip by its item's
 * kind. The project reader reaches them through one adapter object, which first turns the numbers
 * and video items it is given into library items or sound items. A request that cannot be met
 * gives an empty pointer, and the adapter logs the lookups that fail.
 */
#include "document/ElementFactories.h"

#include "document/AdvanceLibraryStore.h"
#include "document/MediaInfo.h"
#include "document/OverlayLibraryStore.h"
#include "document/TAnnotationBasic.h"
#include "document/TAudio.h"
#include "document/TCaption.h"
#include "document/TImage.h"
#include "document/TOverlay.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "document/TrackElementFactory.h"
#include "platform/win/Log.h"

namespace {

// A sound clip of a sound item; empty when the item makes anything else.
std::shared_ptr<CTAudio> MakeAudioClip(CTDocument* document, CTTrack* track, CMediaInfo* item) {
    // The clip is made by the item's kind first and narrowed afterwards, so an item of another
    // kind has its clip built and then dropped. A null item passes through as an empty result.
    return CTAudio::Narrow(CreateMediaElement(document, track, item));
}

// What the project reader makes its clips with: the factories above, with the library items
// that the file names by number.
class CElementFactory final : public ITrackElementFactory {
public:
    std::shared_ptr<CTElement> CreateMediaElement(CTDocument* document, CTTrack* track,
                                                  CMediaInfo* item) override {
        // The leading :: picks the free function; without it this method would call itself.
        return ::CreateMediaElement(document, track, item);
    }

    // The file names the video; the clip plays the video item's sound part.
    std::shared_ptr<CTElement> CreateAudioElementFromMedia(CTDocument* document, CTTrack* track,
                                                           CMediaInfo* videoItem) override {
        // The cast gives null for a null item as well as for one that is no video, so both end in
        // the warning below and an empty result.
        const auto* video = dynamic_cast<const CVideoInfo*>(videoItem);
        // Held here as a shared pointer, so that the sound item outlives the construction of the
        // clip, which gets only the plain pointer.
        const std::shared_ptr<CAudioInfo> sound = video ? video->GetAudioInfo() : nullptr;
        std::shared_ptr<CTAudio> clip = MakeAudioClip(document, track, sound.get());
        if (!clip)
            LogWarning("editing", "sound clip of \"%s\": the item has no sound part",
                       videoItem ? videoItem->GetPath().ToUtf8().c_str() : "");
        return clip;
    }

    std::shared_ptr<CTElement> CreateCaptionElement(CTDocument* document, CTTrack* track) override {
        return ::CreateCaptionElement(document, track);
    }

    std::shared_ptr<CTElement> CreateOverlayElement(CTDocument* document, CTTrack* track,
                                                    int overlayId) override {
        // The number is resolved here, so that a project naming an overlay the library lacks
        // leaves a warning with that number; the free function returns empty for a null item
        // without a word.
        COverlayItem* item = COverlayLibraryStore::Instance()->GetItemById(overlayId);
        if (!item) {
            LogWarning("editing", "overlay %d: no such item in the overlay library", overlayId);
            return {};
        }
        return ::CreateOverlayElement(document, track, item);
    }

    std::shared_ptr<CTElement> CreateAnnotationElement(CTDocument* document, CTTrack* track,
                                                       int annotationType) override {
        // Looked up by annotation type, and logged here for the same reason as a missing overlay.
        const CAnnotationItem* item =
            CAdvanceLibraryStore::Instance()->FindAnnotationItem(annotationType);
        if (!item) {
            LogWarning("editing", "annotation type %d: no such item in the advance library",
                       annotationType);
            return {};
        }
        return ::CreateAnnotationElement(document, track, item);
    }
};

} // namespace

std::shared_ptr<CTTrack> CreateTrackElement(CTDocument* document, int isVirtual) {
    auto track = std::make_shared<CTTrack>(document);
    track->SetVirtual(isVirtual);
    // Any nonzero flag counts as virtual here. Other tracks keep the name that their constructor
    // gave them.
    if (isVirtual)
        track->SetName(CString());
    track->SetHeight(track->GetDefaultHeight());
    return track;
}

// The element constructors take the track before the document, the reverse of the factories' own
// order.
std::shared_ptr<CTCaption> CreateCaptionElement(CTDocument* document, CTTrack* track) {
    return std::make_shared<CTCaption>(track, document);
}

std::shared_ptr<CTElement> CreateMediaElement(CTDocument* document, CTTrack* track,
                                              CMediaInfo* item) {
    // No item is an ordinary case and stays silent, as when a clip without sound is asked for its
    // sound; an item of an unsupported kind is logged below.
    if (!item)
        return {};
    switch (item->GetKind()) {
    case kMediaKindVideo:
        return std::make_shared<CTVideo>(track, document, item);
    case kMediaKindAudio:
        return std::make_shared<CTAudio>(track, document, item);
    case kMediaKindImage:
        return std::make_shared<CTImage>(track, document, item);
    // A new media kind needs its own case above, or its items end here with a warning and no clip.
    default:
        LogWarning("editing", "media clip of \"%s\": kind %d makes no clip",
                   item->GetPath().ToUtf8().c_str(), item->GetKind());
        return {};
    }
}

std::shared_ptr<CTOverlay> CreateOverlayElement(CTDocument* document, CTTrack* track,
                                                COverlayItem* item) {
    if (!item)
        return {};
    return std::make_shared<CTOverlay>(track, document, item);
}

std::shared_ptr<CTAnnotationBasic> CreateAnnotationElement(CTDocument* document, CTTrack* track,
                                                           const CAnnotationItem* item) {
    if (!item)
        return {};
    return std::make_shared<CTAnnotationBasic>(track, document, item);
}

std::shared_ptr<CTAudio> CreateAudioElementFromMedia(CTDocument* document, CTTrack* track,
                                                     const CTMedia* element) {
    if (!element)
        return {};
    // A sound-carrying clip names its sound item itself (a video clip the sound of its file);
    // any other media clip offers its own item, which makes no sound clip.
    const auto* stream = dynamic_cast<const CTAudioStream*>(element);
    // The cast picks the route: a clip that is a CTAudioStream is asked for its sound item, which
    // may be null and then gives an empty result.
    CMediaInfo* item = stream ? stream->GetAudioMediaInfo() : element->GetMediaInfo();
    return MakeAudioClip(document, track, item);
}

void InstallElementFactories() {
    // Static, because only its address is handed over and the reader uses it long after this call
    // returns. Calling again installs the same object.
    static CElementFactory factory;
    SetTrackElementFactory(&factory);
}
