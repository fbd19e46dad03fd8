// The record an element's HitTest fills while the pointer moves over the track view.
#pragma once

#include <memory>

class CTElement;
class CAnimationProperty;
class CTransitionProperty;
class CBehaviorProperty;
struct CBehaviorData;

struct CElementHitRecord {
    enum Mode { kNone = 0, kTrim = 2, kAddEnvelopePoint = 3, kClipSpeedEdge = 4 };

    CTElement* element = nullptr;
    std::shared_ptr<CAnimationProperty> animation;
    CTransitionProperty* transition = nullptr;
    std::shared_ptr<CBehaviorProperty> behavior;
    // The phase under the point.
    std::shared_ptr<CBehaviorData> behaviorPart;
    int mode = kNone;
    int overStrip = 0;
    int overRows = 0;
    int overPoint = 0;
};
