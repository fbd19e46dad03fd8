/*
 * Converts between times and pixels at a fixed table of zoom levels, counting in frames at 30 per
 * second whatever rate a time has.
 */
#include "timeline_view/Timeline.h"

#include <cmath>

int CTimelineUnit::TimeToPixel(const CTimeStamp& time) const noexcept {
    if (time.rate == 0 || m_minorFrames == 0)
        return 0;
    // A key of 50000 at rate 25 is 50 frames, or 60 at 30 per second; the default level of 3
    // frames in 10 pixels makes that 200 pixels.
    const double frames30 = static_cast<double>(time.Key()) / 1000.0 * 30.0 / time.rate;
    return SaturatedInt32(frames30 * m_minorPixels / m_minorFrames);
}

void CTimelineUnit::PixelToTime(CTimeStamp& out, int pixels, int round) const noexcept {
    long long frames = 0;
    if (m_minorPixels != 0) {
        const double exact = static_cast<double>(pixels) * m_minorFrames / m_minorPixels;
        // At 15 frames in 4 pixels, 10 pixels are 37.5 frames: 38 with round, which is 1 s and 8
        // frames, else 37.
        const bool nearest = round && m_minorFrames >= m_minorPixels;
        frames = nearest ? std::llround(exact) : static_cast<long long>(exact);
    }
    out = CTimeStamp(SaturatedInt32(static_cast<std::int64_t>(frames / 30)),
                     static_cast<std::int32_t>(frames % 30), 0, 30);
}

CTimeline& CTimeline::GetInstance() {
    static CTimeline instance;
    return instance;
}

// From the finest level (one frame 20 pixels wide) to the coarsest (a minute in 60 pixels).
// The default level shows 10 seconds in 1000 pixels.
CTimeline::CTimeline()
    : m_units{{1, 20}, {1, 10}, {1, 5},  {3, 10},  {1, 2},   {3, 4},   {3, 2},
              {15, 4}, {15, 2}, {30, 2}, {150, 4}, {300, 4}, {900, 5}, {1800, 60}},
      m_current(3) {}

const CTimelineUnit& CTimeline::GetCurrentUnit() const {
    return m_units.at(static_cast<size_t>(m_current));
}
