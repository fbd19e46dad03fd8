// The playhead and the two time-selection handles of the timeline: a time and its x position.
#pragma once

#include "document/TimeStamp.h"

class CTimelineToolItemBase {
public:
    virtual ~CTimelineToolItemBase() = default;

    const CTimeStamp& GetTime() const { return m_time; }
    int GetX() const { return m_x; }
    // Stores the time and places the item at its x at the current zoom level.
    void SetTime(const CTimeStamp& time);

private:
    CTimeStamp m_time;
    int m_x = 0;
};

class CTimelinePlayheadItem : public CTimelineToolItemBase {};
class CTimelineSelectionLeftItem : public CTimelineToolItemBase {};
class CTimelineSelectionRightItem : public CTimelineToolItemBase {};
