// CAudioProperty and CAudioControlPoint: the volume envelope of a clip with sound.
#pragma once

#include "document/TimeStamp.h"

#include <memory>
#include <vector>

// One point of a volume envelope.
struct CAudioControlPoint {
    CTimeStamp time;
    int percent = 100;
    int selected = 0;
};

// The volume envelope of a clip with sound.
class CAudioProperty {
public:
    // The percent in effect at a time: the last point's from the last point on, linear between
    // the two points around it, -1 before the first point (or without points).
    int GetVolumeAt(const CTimeStamp& time) const;
    void ClearPointSelection();

    int m_enabled = 1;
    int m_editing = 0;
    std::vector<std::shared_ptr<CAudioControlPoint>> m_controlPoints;
};
