/*
 * Converts between time and pixels at a fixed set of zoom levels, and builds and draws the ruler.
 * MakeZoomUnits turns the table into one unit per level for the display scale, and the current
 * level selects the unit used for snapping, labels and playhead shifts. BuildRulerTiles reads
 * those units, so it has to run after they are built and again after they change. DrawRuler then
 * copies the current level's tile side by side and writes a label below each copy. SetZoomLevel
 * tells observers how far the playhead moved.
 */
#include "document/Timeline.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/NotificationKinds.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "platform/win/Log.h"
#include "settings/Options.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The frame fields give the same intervals at 30 per second and are the exact ones: 33 ms stands
// for 1 frame. The major interval must be a whole multiple of the minor one, as their quotient is
// the number of ticks on a ruler tile.
struct ZoomRow {
    int majorMs, minorMs, majorFrames, minorFrames;
    // The minor tick width at 100, 125, 150 and 200 %.
    int minorPixels[4];
};

// The widths at 150 % are those at 100 % times 1.5 rounded half up, at 125 % times 1.25 rounded
// half up except levels 31 and 38, one pixel narrower; at 200 % they double.
constexpr ZoomRow kZoomRows[CTimeline::kLevelCount] = {
    {120000, 30000, 3600, 900, {40, 50, 60, 80}},
    {120000, 30000, 3600, 900, {41, 51, 62, 82}},
    {120000, 30000, 3600, 900, {42, 53, 63, 84}},
    {120000, 30000, 3600, 900, {43, 54, 65, 86}},
    {120000, 30000, 3600, 900, {44, 55, 66, 88}},
    {120000, 30000, 3600, 900, {46, 58, 69, 92}},
    {120000, 30000, 3600, 900, {48, 60, 72, 96}},
    {120000, 30000, 3600, 900, {50, 63, 75, 100}},
    {120000, 30000, 3600, 900, {52, 65, 78, 104}},
    {120000, 30000, 3600, 900, {54, 68, 81, 108}},
    {60000, 10000, 1800, 300, {20, 25, 30, 40}},
    {60000, 10000, 1800, 300, {22, 28, 33, 44}},
    {60000, 10000, 1800, 300, {24, 30, 36, 48}},
    {60000, 10000, 1800, 300, {26, 33, 39, 52}},
    {60000, 10000, 1800, 300, {30, 38, 45, 60}},
    {30000, 5000, 900, 150, {18, 23, 27, 36}},
    {30000, 5000, 900, 150, {21, 26, 32, 42}},
    {30000, 5000, 900, 150, {25, 31, 38, 50}},
    {20000, 5000, 600, 150, {29, 36, 44, 58}},
    {20000, 5000, 600, 150, {32, 40, 48, 64}},
    {20000, 5000, 600, 150, {35, 44, 53, 70}},
    {15000, 1000, 450, 30, {8, 10, 12, 16}},
    {15000, 1000, 450, 30, {9, 11, 14, 18}},
    {15000, 1000, 450, 30, {10, 13, 15, 20}},
    {10000, 1000, 300, 30, {11, 14, 17, 22}},
    {10000, 1000, 300, 30, {12, 15, 18, 24}},
    {10000, 1000, 300, 30, {14, 18, 21, 28}},
    {10000, 1000, 300, 30, {17, 21, 26, 34}},
    {5000, 500, 150, 15, {10, 13, 15, 20}},
    {5000, 500, 150, 15, {13, 16, 20, 26}},
    {4000, 500, 120, 15, {16, 20, 24, 32}},
    {4000, 500, 120, 15, {18, 22, 27, 36}},
    {3000, 500, 90, 15, {20, 25, 30, 40}},
    {3000, 500, 90, 15, {22, 28, 33, 44}},
    {3000, 500, 90, 15, {25, 31, 38, 50}},
    {2000, 500, 60, 15, {27, 34, 41, 54}},
    {2000, 500, 60, 15, {29, 36, 44, 58}},
    {2000, 500, 60, 15, {33, 41, 50, 66}},
    {2000, 500, 60, 15, {38, 47, 57, 76}},
    {2000, 500, 60, 15, {43, 54, 65, 86}},
    {1000, 100, 30, 3, {10, 13, 15, 20}},
    {1000, 100, 30, 3, {12, 15, 18, 24}},
    {1000, 100, 30, 3, {14, 18, 21, 28}},
    {1000, 100, 30, 3, {17, 21, 26, 34}},
    {1000, 100, 30, 3, {20, 25, 30, 40}},
    {500, 33, 15, 1, {7, 9, 11, 14}},
    {500, 33, 15, 1, {8, 10, 12, 16}},
    {500, 33, 15, 1, {9, 11, 14, 18}},
    {500, 33, 15, 1, {10, 13, 15, 20}},
    {500, 33, 15, 1, {11, 14, 17, 22}},
};

// Any other percentage takes the column for 100 %.
int ScaleColumn(int scalePercent) {
    switch (scalePercent) {
    case 125:
        return 1;
    case 150:
        return 2;
    case 200:
        return 3;
    default:
        return 0;
    }
}

// The stored zoom slider position, brought into range; the default without settings.
int StoredZoomLevel() {
    COptions* options = GetOptions();
    if (!options)
        return CTimeline::kDefaultLevel;
    LockedHolderGuard<CGenericOptions> guard(options->GetGenericOptions());
    const CGenericOptions* generic = guard.LockOptionsGroup();
    if (!generic)
        return CTimeline::kDefaultLevel;
    const int stored = generic->timeLineZoomFactor;
    // Only the returned level is clamped; the stored setting keeps its value.
    const int level = CTimeline::ClampLevel(stored);
    if (level != stored)
        LogWarning("timeline", "stored zoom level %d lies outside 0-%d; %d is used", stored,
                   CTimeline::kLevelCount - 1, level);
    return level;
}

} // namespace

// --- CTimelineUnit ----------------------------------------------------------------------------

int CTimelineUnit::TimeToPixel(const CTimeStamp& time) const noexcept {
    // Both values are divisors below.
    if (time.rate <= 0 || m_minorFrames == 0)
        return 0;
    // Once a frame is wider than a pixel, times snap to the nearest whole frame, so positions fall
    // on frame edges.
    const CTimeStamp t = IsFrameWiderThanPixel() ? CTimeStamp::RoundToFrame(time) : time;
    // Thousandths of a frame at 30 per second over the minor interval's; a time at another
    // rate is taken exactly rather than through a whole-frame conversion of the interval.
    const double ratio = static_cast<double>(t.Key()) * 30.0 / t.rate /
                         (static_cast<double>(m_minorFrames) * 1000.0);
    // With a minor interval of 30 frames at 8 pixels, 2 s 15 frames is 75000 / 30000 = 2.5
    // intervals, which is pixel 20.
    return SaturatedInt32(ratio * m_minorPixels + 0.5);
}

// The inverse of TimeToPixel, always at 30 per second. A non-zero nearest rounds to the closest
// frame, zero drops the fraction. With 30 frames to 8 pixels, x = 20 gives 600000 / 8 = 75000
// thousandths, or 2 s 15 frames.
void CTimelineUnit::PixelToTime(CTimeStamp& out, int x, int nearest) const noexcept {
    if (m_minorPixels == 0) {
        out = CTimeStamp();
        return;
    }
    const auto p = static_cast<std::int64_t>(static_cast<double>(m_minorFrames) * 1000.0 * x);
    const auto q = static_cast<std::int64_t>(static_cast<double>(p) / m_minorPixels);
    // The split works on the absolute value and the sign is put back at the end, so positions left
    // of zero round as mirror images of those to the right.
    const std::int64_t magnitude = q < 0 ? -q : q;
    std::int64_t seconds = magnitude / 30000;
    std::int64_t frames = magnitude % 30000 / 1000;
    // The increment runs only when the fraction calls for rounding up, because the tests before it
    // stop the evaluation; frame 29 then carries into the next second.
    if (nearest && magnitude % 1000 >= 500 && ++frames == 30) {
        frames = 0;
        ++seconds;
    }
    const std::int32_t sign = q < 0 ? -1 : 1;
    out =
        CTimeStamp(sign * SaturatedInt32(seconds), sign * static_cast<std::int32_t>(frames), 0, 30);
}

// --- CRulerUnit -------------------------------------------------------------------------------

CRulerUnit::CRulerUnit(CDC* reference, int width, int height)
    : m_width(width), m_height(height), m_dc(std::make_unique<CDC>()) {
    m_dc->CreateCompatibleDC(reference);
    // A new memory DC holds a monochrome bitmap, so the tile's bitmap is made compatible with the
    // reference to get its colours.
    m_bitmap.CreateCompatibleBitmap(reference ? reference : m_dc.get(), width, height);
    m_previous = m_dc->SelectObject(&m_bitmap);
}

CRulerUnit::~CRulerUnit() {
    // GDI does not delete a bitmap that is still selected into a DC, so the former one goes back
    // first.
    m_dc->SelectObject(m_previous);
    m_dc->DeleteDC();
    m_bitmap.DeleteObject();
}

// --- CTimeline --------------------------------------------------------------------------------

CTimeline& CTimeline::GetInstance() {
    // Built on the first call, which is also when the stored zoom level is read; settings that
    // arrive later do not change it.
    static CTimeline instance;
    return instance;
}

CTimeline::CTimeline() : m_current(StoredZoomLevel()) {
    BuildZoomUnits();
}

CTimeline::~CTimeline() = default;

int CTimeline::ScalePercentForDpi(int steppedDpiY) noexcept {
    // Checked from the top down, so a value between two steps takes the lower one: 168 gives 150
    // %.
    if (steppedDpiY >= 192)
        return 200;
    if (steppedDpiY >= 144)
        return 150;
    if (steppedDpiY >= 120)
        return 125;
    return 100;
}

std::vector<CTimelineUnit> CTimeline::MakeZoomUnits(int scalePercent) {
    const int column = ScaleColumn(scalePercent);
    std::vector<CTimelineUnit> units;
    units.reserve(kLevelCount);
    for (int level = 0; level < kLevelCount; ++level) {
        const ZoomRow& row = kZoomRows[level];
        const int minorPixels = row.minorPixels[column];
        // The major width is the tick count times the rounded minor width, not a scaled width of
        // its own, so ticks fall on whole pixels: 15 ticks of 8 pixels make 120.
        const int ticks = row.majorFrames / row.minorFrames;
        units.emplace_back(level, row.majorMs, row.minorMs, minorPixels * ticks, minorPixels,
                           row.majorFrames, row.minorFrames);
    }
    return units;
}

int CTimeline::ClampLevel(int level) noexcept {
    return std::clamp(level, 0, kLevelCount - 1);
}

void CTimeline::BuildZoomUnits() {
    BuildZoomUnitsForScale(ScalePercentForDpi(CDpiScale::GetSteppedDpiY()));
}

void CTimeline::BuildZoomUnitsForScale(int scalePercent) {
    std::vector<CTimelineUnit> units = MakeZoomUnits(scalePercent);
    // Copying in place keeps references to units valid across a change of scale; they then show
    // the new widths.
    if (m_units.size() == units.size())
        std::copy(units.begin(), units.end(), m_units.begin());
    else
        m_units = std::move(units);
}

void CTimeline::BuildRulerTiles(CDC* dc) {
    // Lets the method run again: the pen of the previous build is released before its object takes
    // a new one.
    m_rulerPen.DeleteObject();
    m_rulerPen.CreatePen(PS_SOLID, 1, CUITheme::GetColor065());
    m_rulerFont = CUITheme::FontArial13;
    const int height = CDpiScale::ScaleYByStep(18);
    const int majorTick = CDpiScale::ScaleYByStep(18);
    const int middleTick = CDpiScale::ScaleYByStep(12);
    const int minorTick = CDpiScale::ScaleYByStep(8);
    for (int level = 0; level < kLevelCount && level < GetUnitCount(); ++level) {
        const CTimelineUnit& unit = GetUnit(level);
        auto tile = std::make_unique<CRulerUnit>(dc, unit.GetMajorPixels(), height);
        CDC& tileDc = tile->DC();
        tileDc.FillSolidRect(0, 0, tile->GetWidth(), height, CUITheme::GetColor064());
        CPen* previousPen = tileDc.SelectObject(&m_rulerPen);
        const int ticks =
            unit.GetMinorPixels() > 0 ? unit.GetMajorPixels() / unit.GetMinorPixels() : 0;
        // An even count puts the middle tick at the half, so tick 5 of 10 or tick 2 of 4; an odd
        // count, such as 15, uses tick 5.
        const int middle = ticks % 2 == 0 ? ticks / 2 : 5;
        for (int j = 0; j < ticks; ++j) {
            const int x = j * unit.GetMinorPixels();
            const int h = j == 0 ? majorTick : j == middle ? middleTick : minorTick;
            tileDc.MoveTo(x, 0);
            tileDc.LineTo(x, h);
        }
        // The pen is shared by all tiles and must leave each tile's DC, or the next build could
        // not delete it.
        tileDc.SelectObject(previousPen);
        m_rulerTiles[static_cast<size_t>(level)] = std::move(tile);
    }
}

// Null for a level out of range and for one whose tile has not been built yet.
CRulerUnit* CTimeline::GetRulerTile(int level) const {
    if (level < 0 || level >= kLevelCount)
        return nullptr;
    return m_rulerTiles[static_cast<size_t>(level)].get();
}

void CTimeline::SetZoomLevel(int level) {
    const bool oldValid = m_current >= 0 && m_current < GetUnitCount();
    const bool newValid = level >= 0 && level < GetUnitCount();
    const CTDocument* document = GetCurrentDocument();
    const CTimelinePlayheadItem* playhead = document ? document->GetPlayhead() : nullptr;
    // Has to be read before m_current changes, since GetCurrentUnit follows it.
    const int oldX = playhead && oldValid ? GetCurrentUnit().TimeToPixel(playhead->GetTime()) : 0;
    // Stored even when it is out of range; observers are told only if both the old and the new
    // level have a unit.
    m_current = level;
    if (!oldValid || !newValid)
        return;
    CObserverNotificationData data;
    data.kind = kNotifyZoomChanged;
    // The playhead's shift in pixels, 0 without a playhead. Going from 8 to 10 pixels per second
    // moves a playhead at 60 s from 480 to 600, so the value is 120.
    data.value = playhead ? GetCurrentUnit().TimeToPixel(playhead->GetTime()) - oldX : 0;
    Notify(&data);
}

const CTimelineUnit& CTimeline::GetCurrentUnit() const {
    // Throws std::out_of_range when the current level has no unit.
    return m_units.at(static_cast<size_t>(m_current));
}

int CTimeline::SnapXToFrame(int x) const {
    const CTimelineUnit& unit = GetCurrentUnit();
    if (!unit.IsFrameWiderThanPixel())
        return x;
    CTimeStamp t;
    unit.PixelToTime(t, x, 1);
    const int x0 = unit.TimeToPixel(t);
    const int x1 = unit.TimeToPixel(t.Plus(CTimeStamp::OneFrame()));
    // At 7 pixels per frame, x = 17 is nearest to frame 2, whose edges are 14 and 21. The limit is
    // 21 - 3 = 18, so the result is 14.
    return x < x1 - (x1 - x0) / 2 ? x0 : x1;
}

CString CTimeline::GetRulerLabel(int tile) const {
    const CTimelineUnit& unit = GetCurrentUnit();
    // Seconds come from milliseconds and frames from the frame count, so half seconds show
    // correctly: tile 3 of 500 ms and 15 frames is 1 s and 45 % 30 = 15, shown as 0:00:01;15.
    const std::int64_t seconds = static_cast<std::int64_t>(tile) * unit.GetMajorInterval() / 1000;
    const std::int64_t frames = static_cast<std::int64_t>(tile) * unit.GetMajorFrames() % 30;
    CString text;
    text.Format(L"%.1d:%.2d:%.2d;%.2d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60),
                static_cast<int>(frames));
    return text;
}

void CTimeline::DrawRuler(CDC* dc, const CRect& clip, const CRect& ruler) const {
    const CTDocument* document = GetCurrentDocument();
    DrawRuler(dc, clip, ruler, document ? document->GetScrollX() : 0);
}

void CTimeline::DrawRuler(CDC* dc, const CRect& clip, const CRect& ruler, int scrollX) const {
    CRulerUnit* tile = GetRulerTile(m_current);
    // Also covers a ruler whose tiles have not been built yet.
    if (!dc || !tile || tile->GetWidth() <= 0)
        return;
    const int w = tile->GetWidth();
    const int h = tile->GetHeight();
    CFont* previousFont = m_rulerFont ? dc->SelectObject(m_rulerFont) : nullptr;
    dc->SetTextColor(CUITheme::GetColor066());
    dc->SetBkMode(TRANSPARENT);
    const int lift = CDpiScale::ScaleYByStep(2);
    // Tiles left of the clip are skipped without drawing; the first drawn one is the same.
    const long long firstVisible = (static_cast<long long>(scrollX) + clip.left) / w;
    // Starts one tile early but never before time zero. With a scroll of 250, a clip from 0 and
    // tiles of 120, tile 1 ends at -10 and is skipped, and tile 2 at -10 is the first one drawn.
    for (long long f = std::max(0LL, firstVisible - 1);; ++f) {
        const long long left = f * w - scrollX;
        if (left > clip.right)
            break;
        const CRect area(static_cast<int>(left), ruler.top, static_cast<int>(left) + w,
                         ruler.top + h);
        // The label hangs below the tile: a clip over the label alone draws it too, so that a
        // partial repaint matches a whole one.
        const CRect column(area.left, area.top, area.right, std::max(area.bottom, ruler.bottom));
        CRect meet;
        if (!meet.IntersectRect(&column, &clip))
            continue;
        // Output is placed relative to the clip's top-left corner, so the origin of dc must
        // correspond to that corner.
        const int x = area.left - clip.left;
        const int y = ruler.top - clip.top;
        dc->BitBlt(x, y, w, h, &tile->DC(), 0, 0, SRCCOPY);
        CRect label(x, y + h, x + w, ruler.bottom - clip.top);
        label.OffsetRect(0, -lift);
        dc->DrawText(GetRulerLabel(static_cast<int>(f)), &label,
                     DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    }
    // The ruler font must not stay selected in the caller's DC.
    if (previousFont)
        dc->SelectObject(previousFont);
}
