/*
 * Builds a track bound to a document and returns it as a shared pointer the caller owns.
 */
#include "editing/ElementFactories.h"

#include "document/TTrack.h"

std::shared_ptr<CTTrack> CreateTrackElement(CTDocument* document, int isVirtual) {
    auto track = std::make_shared<CTTrack>(document);
    track->SetVirtual(isVirtual);
    if (isVirtual)
        track->SetName(CString());
    track->SetHeight(track->GetDefaultHeight());
    return track;
}
