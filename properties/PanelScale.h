// What the property panels that draw on the timeline's scale share: sizes scaled by the display
// step, and the timeline's current zoom.
#pragma once

#include "controls/DpiScale.h"
#include "document/TimeCode.h"
#include "document/Timeline.h"

namespace rfpanel {

inline int X(int pixels) {
    return CDpiScale::ScaleXByStep(pixels);
}
inline int Y(int pixels) {
    return CDpiScale::ScaleYByStep(pixels);
}

inline const CTimelineUnit& Zoom() {
    return CTimeline::GetInstance().GetCurrentUnit();
}

// The time of a pixel distance, to the nearest whole frame.
inline CTimeStamp TimeOfPixels(int pixels) {
    CTimeStamp t;
    Zoom().PixelToTime(t, pixels, 1);
    return t;
}

} // namespace rfpanel
