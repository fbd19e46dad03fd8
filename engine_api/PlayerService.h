// The player service: reads pictures and sound of one file or of a play graph, in play order.
#pragma once

#include "engine_api/Sample.h"
#include "engine_api/TimeStamp.h"
#include "engine_api/Unknown.h"
#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

namespace QorVE {

// One per engine instance, owned by it and never released by callers. Its operations may be
// called from any thread, one call at a time per service (calls are serialised inside).
class QorVEPlayerService {
public:
    // Opens a single-play option (one file) or a layer-play option (a graph), closing what was
    // open. True when reads will deliver from the start.
    virtual bool Open(IQorVEUnknown* option) = 0;
    // Releases the open file or graph; Open may follow at once. Reads then answer false.
    virtual void Close() = 0;
    // Reads end at this time (from the beginning of the file or document); null clears it.
    virtual void SetPlayEnd(const VETimeStamp* end) = 0;
    // The next picture of a single file, as ReadVideoSample.
    virtual bool NextFrame(EngineSampleRecord* record) = 0;
    // Decodes the picture of a file at a time, independently of what is open. size holds the
    // wanted size (0 keeps the file's) and receives the delivered one. *sample receives a new
    // picture with one reference held by the caller. pixelFormat must be 21.
    virtual bool DecodeSingleFrame(LPCWSTR path, VETimeStamp time, int pixelFormat, SIZE* size,
                                   QorVEMediaSample** sample) = 0;
    // The length of what is open (zero when nothing is).
    virtual VETimeStamp GetDuration() = 0;
    // The next picture or sound sample of a single file. A read may deliver the other kind
    // (callers skip it); false when nothing is left, after Close and with a null record.
    virtual bool ReadVideoSample(EngineSampleRecord* record) = 0;
    virtual bool ReadSoundSample(EngineSampleRecord* record) = 0;
    // The next frame set of a play graph.
    virtual bool ReadVideoFrameSet(EngineFrameSetRecord* record) = 0;
    // The next sound of a play graph, as the first image entry.
    virtual bool ReadAudioSample(EngineFrameSetRecord* record) = 0;
    // The next reads of both kinds start at the frame whose time span holds the position.
    virtual bool Seek(const VETimeStamp* position) = 0;

protected:
    ~QorVEPlayerService() = default;
};

} // namespace QorVE
