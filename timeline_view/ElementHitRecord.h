// The record an element's HitTest fills while the pointer moves over the track view.
#pragma once

#include <memory>

class CTElement;
class CLayerProperty;
class CTransitionProperty;
class CBehaviorProperty;

struct CElementHitRecord {
    enum Mode { kNone = 0, kTrim = 2, kAddEnvelopePoint = 3, kClipSpeedEdge = 4 };

    CTElement* element = nullptr;
    std::shared_ptr<CLayerProperty> animation;
    CTransitionProperty* transition = nullptr;
    std::shared_ptr<CBehaviorProperty> behavior;
    std::shared_ptr<CBehaviorProperty> behaviorPart;
    int mode = kNone;
    int overStrip = 0;
    int overRows = 0;
    int overPoint = 0;
};
