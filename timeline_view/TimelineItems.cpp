/*
 * Derives an item's x from its time; zooming needs a fresh SetTime.
 */
#include "timeline_view/TimelineItems.h"

#include "timeline_view/Timeline.h"

void CTimelineToolItemBase::SetTime(const CTimeStamp& time) {
    m_time = time;
    m_x = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(time);
}
