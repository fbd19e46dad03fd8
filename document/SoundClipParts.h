// What the audio and the video clip share beyond their base: the cut of a piece against the
// source, the trim of a handle against the source, the clip's shared pointer and the envelope's
// notice (the mouse steps of every clip kind are in ClipMouse.h).
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"

#include <memory>

class CTAudioStream;
class CTElement;

namespace soundclip {

// The copy keeps the part of the source from cut on: its begin and in-point move to cut.
void KeepTailFrom(const CTElement& source, CTElement& copy, const CTimeStamp& cut);
// The copy keeps the part up to cut: its end and internal end move to cut.
void KeepHeadTo(const CTElement& source, CTElement& copy, const CTimeStamp& cut);

// The trim of the grabbed handle of a clip that plays a span of its source. shortest: the clip
// never gets shorter than one frame plus this; sourceExtra: what the source offers beyond the
// media's length (freeze frames). 1 when a time changed.
int DragSoundTrimHandle(CTAudioStream& clip, POINT point, const CTimeStamp& shortest,
                        const CTimeStamp& sourceExtra);

// The clip's shared pointer, from its parent's children; empty outside a container.
std::shared_ptr<CTElement> SharedSelf(const CTElement& clip);
// The document tells its observers that the clip's envelope changed.
void NotifyEnvelopeChanged(const CTElement& clip);

} // namespace soundclip
