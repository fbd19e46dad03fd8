// CClipSpeedProperty: the speed factor of a clip over its range, in the clip-speed layer.
#pragma once

#include "properties/LayerProperty.h"

class CClipSpeedProperty : public CLayerProperty {
public:
    explicit CClipSpeedProperty(CPropertyController* owner = nullptr) : CLayerProperty(owner) {}

    int GetType() const override { return kClipSpeedType; }
    void CopyFrom(const CPropertyBase* other) override;
    // Keeps the factor a drag or a pane edit starts from.
    void BeginDrag() override;

    // (end - begin) x the factor, rounded to whole frames (500 thousandths and more round up).
    CTimeStamp GetScaledDuration() const;

    double m_speedFactor = 1.0;
    double m_startFactor = 1.0;
};
