// The factories that make timeline elements for a document, and the one call that hands them to
// the project reader.
//
// Each new element is tied to its document and its parent (the track; none for a ghost clip of
// a drag) by its constructor. None is added to its parent: the caller does that, mostly through
// a command, and owns the result. Every factory gives an empty pointer when it cannot make its
// element, and callers check. Main thread, or the project loader thread while it reads a
// document that is not yet current.
#pragma once

#include <memory>

class CAnnotationItem;
class CMediaInfo;
class CTAudio;
class COverlayItem;
class CTAnnotationBasic;
class CTCaption;
class CTDocument;
class CTElement;
class CTMedia;
class CTOverlay;
class CTTrack;

// A track of the document with its virtual flag (a virtual track has the empty name) and its
// default height.
std::shared_ptr<CTTrack> CreateTrackElement(CTDocument* document, int isVirtual);

std::shared_ptr<CTCaption> CreateCaptionElement(CTDocument* document, CTTrack* track);

// By the item's kind: a video, a sound or a still-image clip; empty for an item of any other
// kind and for no item.
std::shared_ptr<CTElement> CreateMediaElement(CTDocument* document, CTTrack* track,
                                              CMediaInfo* item);

// The item belongs to the overlay library, which keeps it for the whole run; empty without one.
std::shared_ptr<CTOverlay> CreateOverlayElement(CTDocument* document, CTTrack* track,
                                                COverlayItem* item);

// The item belongs to the advance library, which keeps it for the whole run; empty without one.
std::shared_ptr<CTAnnotationBasic> CreateAnnotationElement(CTDocument* document, CTTrack* track,
                                                           const CAnnotationItem* item);

// A new sound clip of the element's sound item (a video clip's is the sound of its file), made
// by CreateMediaElement; empty when the element has no sound item or the result is no sound
// clip.
std::shared_ptr<CTAudio> CreateAudioElementFromMedia(CTDocument* document, CTTrack* track,
                                                     const CTMedia* element);

// Installs the factory above as the one the project reader makes its clips with. Called once
// at start-up, and by tests before they read projects; SetTrackElementFactory(nullptr)
// uninstalls it.
void InstallElementFactories();
