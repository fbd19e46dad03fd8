// ITrackElementFactory: how the track reader makes the clips of a project file.
#pragma once

#include <memory>

class CTDocument;
class CTElement;
class CTTrack;
class CMediaInfo;

// The program installs the element factories (InstallElementFactories, editing/ElementFactories.h)
// at start-up; tests may install their own. A kind it cannot make gives an empty pointer and the
// entry is skipped.
class ITrackElementFactory {
public:
    virtual ~ITrackElementFactory() = default;
    // By the item's kind: video, audio or still image.
    virtual std::shared_ptr<CTElement> CreateMediaElement(CTDocument* document, CTTrack* track,
                                                          CMediaInfo* item) = 0;
    // The audio clip of a video item's sound (made by CreateMediaElement from the video item's
    // sound part); empty when that gives no audio clip.
    virtual std::shared_ptr<CTElement>
    CreateAudioElementFromMedia(CTDocument* document, CTTrack* track, CMediaInfo* videoItem) = 0;
    virtual std::shared_ptr<CTElement> CreateCaptionElement(CTDocument* document,
                                                            CTTrack* track) = 0;
    // The overlay of the library's 1-based item number; empty when there is no such item.
    virtual std::shared_ptr<CTElement> CreateOverlayElement(CTDocument* document, CTTrack* track,
                                                            int overlayId) = 0;
    // The annotation of the first library item of that annotation type; empty when none.
    virtual std::shared_ptr<CTElement> CreateAnnotationElement(CTDocument* document, CTTrack* track,
                                                               int annotationType) = 0;
};

// The installed factory (not owned), or null: then a project's clips are not made.
ITrackElementFactory* GetTrackElementFactory();
void SetTrackElementFactory(ITrackElementFactory* factory);
