/*
 * Works out region and panel rectangles by arithmetic alone, touching no window and keeping no
 * state. One part lists the region sizes on offer, cuts a wanted size to its limits and fits it
 * into given bounds; the other looks for a spot where the panel leaves the region uncovered.
 * Places are tried in a fixed order and the first that fits wins, so reordering the tests changes
 * the results.
 */
#include "recorder/PanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace recorder {

namespace {

struct Preset {
    RegionKind kind;
    UINT commandId;
    const wchar_t* prefix;
    int width;
    int height;
    bool wide;
};

// The order here is the order of the rows offered after full screen and custom.
constexpr Preset kPresets[] = {
    {kRegion1440x900, 32823, L"1440X900 - ", 1440, 900, true},
    {kRegion1280x720, 32824, L"1280X720 - ", 1280, 720, true},
    {kRegion854x480, 32825, L"854X480 - ", 854, 480, true},
    {kRegion1024x768, 32826, L"1024X768 - ", 1024, 768, false},
    {kRegion640x480, 32827, L"640X480 - ", 640, 480, false},
};

// Truncation toward zero; a quotient that no int holds stays out of reach of the bounds checks.
int Trunc(double value) {
    // The negated comparison also catches NaN, which fails every comparison and so gives the
    // largest int instead of an undefined cast.
    if (!(value < 2147483647.0))
        return 2147483647;
    if (!(value > -2147483648.0))
        return -2147483647 - 1;
    return static_cast<int>(value);
}

} // namespace

// A preset needs both its sides to fit: a 1366 x 768 screen drops 1440 x 900 but keeps the other
// four. The custom row carries the screen size as its own.
std::vector<RegionChoice> BuildRegionChoices(int screenWidth, int screenHeight,
                                             const RegionChoiceTexts& texts) {
    std::vector<RegionChoice> rows;
    rows.push_back({kRegionFullScreen, 32828, texts.fullScreen, screenWidth, screenHeight});
    rows.push_back({kRegionCustom, 32832, texts.custom, screenWidth, screenHeight});
    for (const Preset& p : kPresets)
        if (screenWidth >= p.width && screenHeight >= p.height)
            rows.push_back({p.kind, p.commandId,
                            CString(p.prefix) + (p.wide ? texts.wideScreen : texts.standardScreen),
                            p.width, p.height});
    return rows;
}

// The first match wins. Full screen is the first row built, so on a 1280 x 720 screen that size
// reads as full screen and not as the preset.
RegionKind KindOfSize(const std::vector<RegionChoice>& rows, int width, int height) {
    for (const RegionChoice& row : rows)
        if (row.width == width && row.height == height)
            return row.kind;
    return kRegionCustom;
}

CRect CentreOn(const CRect& rect, const CRect& monitor) {
    const int left = monitor.left + (monitor.Width() - rect.Width()) / 2;
    const int top = monitor.top + (monitor.Height() - rect.Height()) / 2;
    return CRect(left, top, left + rect.Width(), top + rect.Height());
}

CRect PlacePanelBesideRegion(const CRect& expanded, const CRect& primary, const CRect& region,
                             CSize size, int gap, int extraWidth, int extraHeight) {
    // The test is made with the panel centred on the primary monitor, but the rectangle returned
    // is the one passed in. An empty region overlaps nothing and ends here too.
    const CRect centred = CentreOn(expanded, primary);
    CRect overlap;
    if (!overlap.IntersectRect(&centred, &region))
        return expanded;
    const int w = size.cx;
    const int h = size.cy;
    CRect place;
    // Below the frame, right-aligned with it.
    place.top = region.bottom + gap;
    place.bottom = place.top + h + extraHeight;
    place.right = region.right;
    place.left = region.right - extraWidth - w;
    // With a region bottom of 900, a gap of 10, a height of 100 and no extra height, the place
    // runs from 910 to 1010 and is taken on a monitor that ends at 1080.
    if (place.bottom <= primary.bottom)
        return place;
    // Above it.
    place.bottom = region.top - gap;
    place.top = place.bottom - extraHeight - h;
    if (place.top >= primary.top)
        return place;
    // Right of it, bottom-aligned.
    place.left = region.right;
    place.right = region.right + w + extraWidth;
    place.bottom = region.bottom;
    place.top = region.bottom - extraHeight - h;
    if (place.right <= primary.right && place.top >= primary.top)
        return place;
    // Left of it.
    place.right = region.left;
    place.left = region.left - extraWidth - w;
    if (place.left >= primary.left && place.top >= primary.top)
        return place;
    // No side had room, so the panel keeps its expanded rectangle.
    return expanded;
}

CSize ConstrainRegionSize(int width, int height, const RegionSizeRules& r) {
    // A ratio that is no positive finite number (a height of 0 made it) cannot shape a size.
    const bool locked = r.aspectLocked && std::isfinite(r.ratio) && r.ratio > 0;
    if (!locked) {
        // The minimum is applied last and therefore wins should a maximum be smaller than it.
        width = std::max(std::min(width, r.maxWidth), r.minimum);
        height = std::max(std::min(height, r.maxHeight), r.minimum);
        return CSize(width, height);
    }
    int w = 0;
    int h = 0;
    // The edited side leads and the other follows from the ratio, width over height. At ratio 2 a
    // width of 800 gives a height of 400; with a maximum height of 300 the edit is refused and the
    // previous size returns.
    if (r.widthEdited) {
        w = std::min(width, r.maxWidth);
        h = Trunc(w / r.ratio);
        if (h > r.maxHeight)
            w = r.previousWidth, h = r.previousHeight;
    } else {
        h = std::min(height, r.maxHeight);
        w = Trunc(h * r.ratio);
        if (w > r.maxWidth)
            w = r.previousWidth, h = r.previousHeight;
    }
    // Only the shorter side needs the test, as the longer one then follows from the ratio. At
    // ratio 2 and a minimum of 100, a width of 150 gives a height of 75, which is raised to 100
    // and makes the width 200.
    if (r.ratio <= 1.0 && w < r.minimum) {
        w = r.minimum;
        h = Trunc(r.minimum / r.ratio);
    } else if (r.ratio > 1.0 && h < r.minimum) {
        h = r.minimum;
        w = Trunc(r.minimum * r.ratio);
    }
    return CSize(w, h);
}

namespace {

// The size at the frame's place; past the bounds' end it moves to their start or to end there.
CRect FitRect(const CRect& frame, int width, int height, const CRect& bounds, bool toStart) {
    CRect rect(frame.left, frame.top, frame.left + width, frame.top + height);
    // With bounds from 0 to 1920, a width of 1280 at left 1000 would end at 2280. Moving to the
    // start puts it at 0 to 1280, moving to the end at 640 to 1920.
    if (rect.right > bounds.right)
        rect.OffsetRect(toStart ? bounds.left - rect.left : bounds.right - rect.right, 0);
    if (rect.bottom > bounds.bottom)
        rect.OffsetRect(0, toStart ? bounds.top - rect.top : bounds.bottom - rect.bottom);
    return rect;
}

} // namespace

CRect FitRegionRectToBounds(const CRect& frame, int width, int height, const CRect& bounds) {
    return FitRect(frame, width, height, bounds, true);
}

CRect FitPresetRectToBounds(const CRect& frame, int width, int height, const CRect& bounds) {
    return FitRect(frame, width, height, bounds, false);
}

std::optional<CPoint> FindPlaceOutsideRegion(const std::vector<CRect>& monitors, const CRect& r,
                                             CSize size, int gap) {
    const int pw = size.cx;
    const int ph = size.cy;
    const auto touches = [&r](const CRect& monitor) {
        CRect common;
        return common.IntersectRect(&monitor, &r) != FALSE;
    };
    // A monitor the region does not touch at all is preferred, whatever its place in the list, so
    // this pass must finish before the next begins.
    for (const CRect& m : monitors)
        if (!touches(m))
            return CPoint(m.left + (m.Width() - pw) / 2, m.top + (m.Height() - ph) / 2);
    // Each monitor is tried below, above, right and left of the region before the next one. Below
    // and above keep the gap and align with the monitor's right edge; the sides sit directly
    // against the region, level with its bottom.
    for (const CRect& m : monitors) {
        if (const int y = r.bottom + gap; y + ph <= m.bottom)
            return CPoint(m.right - pw, y);
        if (const int y = r.top - ph - gap; y >= m.top)
            return CPoint(m.right - pw, y);
        if (const int y = r.bottom - ph; y >= m.top && r.right + pw <= m.right)
            return CPoint(r.right, y);
        if (const int x = r.left - pw, y = r.bottom - ph; y >= m.top && x >= m.left)
            return CPoint(x, y);
    }
    // Also the result for an empty monitor list, so the caller must be ready for no place.
    return std::nullopt;
}

} // namespace recorder
