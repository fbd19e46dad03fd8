// The factories that make timeline elements for a document.
#pragma once

#include <memory>

class CTDocument;
class CTTrack;

// A track of the document with its virtual flag (a virtual track has the empty name) and its
// default height; it is not added to the document.
std::shared_ptr<CTTrack> CreateTrackElement(CTDocument* document, int isVirtual);
