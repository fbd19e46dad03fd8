// What one composition of the scene is asked: equal requests of one scene state give equal
// frames.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"

struct FrameComposeRequest {
    RECT output{0, 0, 0, 0};
    POINT offset{0, 0};
    float scale = 1.f;
    SIZE canvas{0, 0};
    CTimeStamp time;
    int watermark = 0;

    bool SameAs(const FrameComposeRequest& other) const;
};
