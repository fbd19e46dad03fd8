// CTimeline and CTimelineUnit: the zoom scale of the timeline and its conversions between
// times and pixels.
#pragma once

#include "document/TimeStamp.h"

#include <vector>

// One zoom level: minorFrames frames take minorPixels pixels.
class CTimelineUnit {
public:
    constexpr CTimelineUnit(int frames, int pixels) noexcept
        : m_minorFrames(frames), m_minorPixels(pixels) {}

    int GetMinorFrames() const noexcept { return m_minorFrames; }
    int GetMinorPixels() const noexcept { return m_minorPixels; }

    // The x position (or width) of a time, truncated to a pixel.
    int TimeToPixel(const CTimeStamp& time) const noexcept;
    // The time a pixel distance covers, at 30 per second. With round set the result is the
    // nearest whole frame when a frame is at most a pixel wide (frames per minor interval at
    // least its pixels), and truncated to a frame otherwise; with round clear it is truncated.
    void PixelToTime(CTimeStamp& out, int pixels, int round) const noexcept;

private:
    int m_minorFrames;
    int m_minorPixels;
};

// The zoom-scale singleton: its table of units and the index of the current one.
class CTimeline {
public:
    static CTimeline& GetInstance();

    int GetUnitCount() const noexcept { return static_cast<int>(m_units.size()); }
    // Throws std::out_of_range for an index outside the table.
    const CTimelineUnit& GetUnit(int index) const {
        return m_units.at(static_cast<std::vector<CTimelineUnit>::size_type>(index));
    }
    int GetZoomLevel() const noexcept { return m_current; }
    // Stores the level unchecked; an index outside the table makes GetCurrentUnit throw.
    void SetZoomLevel(int level) noexcept { m_current = level; }
    // Throws std::out_of_range when the current level lies outside the table.
    const CTimelineUnit& GetCurrentUnit() const;

private:
    CTimeline();

    std::vector<CTimelineUnit> m_units;
    int m_current = 0;
};
