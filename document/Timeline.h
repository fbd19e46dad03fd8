// CTimeline, CTimelineUnit and CRulerUnit: the zoom scale of the timeline, its conversions
// between times and content pixels, and the ruler tiles it draws the ruler band from.
#pragma once

#include "document/Observable.h"
#include "document/TimeStamp.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/win/Rect.h"

#include <array>
#include <memory>
#include <vector>

class CFont;

// One zoom level: the minor interval (one ruler tick) covers minorFrames frames at 30 per second
// in minorPixels pixels; a major interval (one labelled tick) is a whole number of minor ones.
class CTimelineUnit {
public:
    constexpr CTimelineUnit(int level, int majorMs, int minorMs, int majorPixels, int minorPixels,
                            int majorFrames, int minorFrames) noexcept
        : m_level(level), m_majorMs(majorMs), m_minorMs(minorMs), m_majorPixels(majorPixels),
          m_minorPixels(minorPixels), m_majorFrames(majorFrames), m_minorFrames(minorFrames),
          m_snapPixels(minorPixels), m_snapFrames(minorFrames) {}
    // A unit of one tick per major interval, for code that only needs the ratio.
    constexpr CTimelineUnit(int frames, int pixels) noexcept
        : CTimelineUnit(0, frames * 1000 / 30, frames * 1000 / 30, pixels, pixels, frames, frames) {
    }
    virtual ~CTimelineUnit() = default;
    CTimelineUnit(const CTimelineUnit&) = default;
    CTimelineUnit& operator=(const CTimelineUnit&) = default;

    int GetLevel() const noexcept { return m_level; }
    int GetMajorInterval() const noexcept { return m_majorMs; }
    int GetMinorInterval() const noexcept { return m_minorMs; }
    int GetMajorPixels() const noexcept { return m_majorPixels; }
    int GetMinorPixels() const noexcept { return m_minorPixels; }
    int GetMajorFrames() const noexcept { return m_majorFrames; }
    int GetMinorFrames() const noexcept { return m_minorFrames; }
    int GetSnapPixels() const noexcept { return m_snapPixels; }
    int GetSnapFrames() const noexcept { return m_snapFrames; }
    // A frame takes more than one pixel: times are rounded to frames and x snaps to them.
    bool IsFrameWiderThanPixel() const noexcept { return m_snapPixels > m_snapFrames; }

    // The content x of a time (or the width of a length), rounded to the nearest pixel; where a
    // frame is wider than a pixel the time is first rounded to a whole frame.
    int TimeToPixel(const CTimeStamp& time) const noexcept;
    // The time at a content x (or the length of a pixel distance) at 30 per second, always with
    // 0 thousandths: the nearest frame with nearest set, else the frame the x falls in. Negative
    // distances mirror positive ones.
    void PixelToTime(CTimeStamp& out, int x, int nearest) const noexcept;

private:
    int m_level;
    int m_majorMs;
    int m_minorMs;
    int m_majorPixels;
    int m_minorPixels;
    int m_majorFrames;
    int m_minorFrames;
    int m_snapPixels;
    int m_snapFrames;
};

// The pre-rendered ruler tile of one level: one major interval of ticks on the ruler colour.
class CRulerUnit {
public:
    // A memory context compatible with the reference (the screen for null) holding a bitmap of
    // width x height.
    CRulerUnit(CDC* reference, int width, int height);
    virtual ~CRulerUnit();
    CRulerUnit(const CRulerUnit&) = delete;
    CRulerUnit& operator=(const CRulerUnit&) = delete;

    int GetWidth() const noexcept { return m_width; }
    int GetHeight() const noexcept { return m_height; }
    CDC& DC() noexcept { return *m_dc; }

private:
    int m_width;
    int m_height;
    std::unique_ptr<CDC> m_dc;
    CBitmap m_bitmap;
    CBitmap* m_previous = nullptr;
};

// The zoom scale of the whole editor: fifty levels for the screen scale, the current level, the
// ruler tiles and the ruler's pen and font. Observers hear of a level change (kind 28 with the
// playhead's x shift in `value`). Main thread only.
class CTimeline : public CObservable {
public:
    static constexpr int kLevelCount = 50;
    static constexpr int kDefaultLevel = 25;

    // The one scale, made with its zoom units on first use and kept until the process ends, so
    // that no caller ever meets a scale without units.
    static CTimeline& GetInstance();

    virtual ~CTimeline();

    // 100, 125, 150 or 200: the screen scale of a stepped vertical DPI.
    static int ScalePercentForDpi(int steppedDpiY) noexcept;
    // The fifty units of a screen scale (100, 125, 150 or 200; others count as 100).
    static std::vector<CTimelineUnit> MakeZoomUnits(int scalePercent);
    // A stored level brought into the table's range.
    static int ClampLevel(int level) noexcept;

    // Rebuilds the units for the screen's current stepped DPI (at start-up, once the DPI is
    // known). Units already handed out keep their place and take the new widths.
    void BuildZoomUnits();
    // As BuildZoomUnits for the given scale.
    void BuildZoomUnitsForScale(int scalePercent);
    // Renders the fifty ruler tiles against the context (the track area's).
    void BuildRulerTiles(CDC* dc);
    // Null before BuildRulerTiles or for a level outside the table.
    CRulerUnit* GetRulerTile(int level) const;

    int GetUnitCount() const noexcept { return static_cast<int>(m_units.size()); }
    // Throws std::out_of_range for an index outside the table.
    const CTimelineUnit& GetUnit(int index) const {
        return m_units.at(static_cast<std::vector<CTimelineUnit>::size_type>(index));
    }
    int GetZoomLevel() const noexcept { return m_current; }
    // Stores the level and tells the observers how far the current document's playhead moved
    // in content pixels. The callers pass 0 to 49; any other level is stored as given and makes
    // GetCurrentUnit throw, and no shift is told for it.
    void SetZoomLevel(int level);
    // Throws std::out_of_range when the current level lies outside the table.
    const CTimelineUnit& GetCurrentUnit() const;

    // The content x moved to the nearer frame boundary where a frame is wider than a pixel.
    int SnapXToFrame(int x) const;

    // Draws the ruler band at the current document's scroll offset into a context whose origin
    // is the clip's top-left corner (the off-screen bitmap of an update rectangle).
    void DrawRuler(CDC* dc, const CRect& clip, const CRect& ruler) const;
    // As above at the given scroll offset.
    void DrawRuler(CDC* dc, const CRect& clip, const CRect& ruler, int scrollX) const;
    // The label of major tick f at the current level: "h:mm:ss;ff".
    CString GetRulerLabel(int tile) const;

private:
    CTimeline();

    std::vector<CTimelineUnit> m_units;
    std::array<std::unique_ptr<CRulerUnit>, kLevelCount> m_rulerTiles;
    CPen m_rulerPen;
    int m_current = kDefaultLevel;
    CFont* m_rulerFont = nullptr; // the theme's, not owned
};
