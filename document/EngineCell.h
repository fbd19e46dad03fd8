// What the timeline hands the video engine's cells: times at the engine boundary, the media
// part of a clip's cell and the volume-envelope gain callback.
#pragma once

#include "document/TimeStamp.h"
#include "engine_api/Cell.h"
#include "platform/win/String.h"

class CTElement;
class CFreezeFramePropertyController;

// Field by field: the engine's record has the same four fields.
constexpr QorVE::VETimeStamp ToEngineTime(const CTimeStamp& t) noexcept {
    return QorVE::VETimeStamp{t.seconds, t.frames, t.thousandths, t.rate};
}
constexpr CTimeStamp FromEngineTime(const QorVE::VETimeStamp& t) noexcept {
    return CTimeStamp(t.seconds, t.frames, t.thousandths, t.rate);
}

// The media side of a clip's cell.
struct CMediaCellRequest {
    int kind = QorVE::layer::kMediaKindNone;
    CString path;
    // Audio clips and kind-4 video: the cell asks the clip for its envelope's gain.
    bool gainCallback = false;
    // Video clips: the media's rotation in degrees.
    bool setRotation = false;
    UINT rotation = 0;
    // Video clips with freeze frames; null otherwise.
    const CFreezeFramePropertyController* freezeFrames = nullptr;
};

// Fills a media clip's cell in the engine's order: a new cell media with its kind; the gain
// callback and context, the rotation, the speed and the freeze frames; the path, in-point and
// source length; then the identifier, begin and length; the cell media is released last (the
// cell keeps its own reference). Returns false when no cell media could be made, after still
// giving the cell its identifier and times.
bool FillMediaEngineCell(CTElement& element, QorVE::layer::QorVECell& cell,
                         const CMediaCellRequest& media);

// The gain of the element's sound at a time: 1.0 for a null context or a clip without a volume
// envelope, else the envelope's percent at that time / 100.
float AudioGainCallback(QorVE::VETimeStamp time, void* context);
// The gain callback a clip's cell is given: the volume envelope's.
inline constexpr QorVE::layer::QorVEGainCallback EnvelopeGainCallback = &AudioGainCallback;
