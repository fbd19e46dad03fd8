/*
 * Answers lookups in two constant tables, one of canvas sizes and one of zoom percentages. A zoom
 * step from a listed level finds its row by index and moves one row, while a step from a free
 * percentage searches by value. A key that is not found gives a placeholder, a fallback id or the
 * unchanged level instead of an error.
 */
#include "settings/CanvasPresets.h"

#include "shell/MultiLanguage.h"

// constinit fills the table before any code runs, so lookups made while other globals are being
// constructed see complete rows.
constinit const std::array<CanvasSizePresetRow, 6> CanvasSizePresets{{
    {0, 1, L"4K (3840x2160)", 3840, 2160},
    {0, 2, L"1080p HD (1920x1080)", 1920, 1080},
    {0, 3, L"720p HD (1280x720)", 1280, 720},
    {0, 4, L"480p HD (854x480)", 854, 480},
    {0, kGifCanvasPresetId, L"GIF (480x270)", 480, 270},
    {0, kCustomCanvasPresetId, L"Custom", 0, 0},
}};

// The searches above and below a percent stop at their first match, so they give the nearest level
// only while the percents rise from row to row.
constinit const std::array<CanvasZoomLevelRow, 14> CanvasZoomLevels{{
    {1, 10, L"10%"},
    {2, 25, L"25%"},
    {3, 35, L"35%"},
    {4, 50, L"50%"},
    {5, 60, L"60%"},
    {6, 75, L"75%"},
    {7, 85, L"85%"},
    {8, 100, L"100%"},
    {9, 125, L"125%"},
    {10, 150, L"150%"},
    {11, 175, L"175%"},
    {12, 200, L"200%"},
    {13, 250, L"250%"},
    {14, 300, L"300%"},
}};

namespace {

CanvasZoomLevel LevelOf(const CanvasZoomLevelRow& row) {
    return {row.index, row.percent, row.label};
}

// The row of the index, or -1.
int RowOfIndex(int index) {
    for (std::size_t i = 0; i < CanvasZoomLevels.size(); ++i)
        if (CanvasZoomLevels[i].index == index)
            return static_cast<int>(i);
    return -1;
}

} // namespace

DisplayAreaPreset GetDisplayAreaPreset(int id) {
    for (const CanvasSizePresetRow& row : CanvasSizePresets) {
        if (row.id != id)
            continue;
        CanvasSizePreset preset{row.reserved, row.id, row.label, row.width, row.height};
        if (id == kGifCanvasPresetId) {
            // The language text is data, not a format: only the size is formatted.
            preset.label = GetMultiLanguage()->GetString(L"DimensionDlg", L"IDS_DIMENSION_GIF_SIZE",
                                                         L"GIF Size");
            // With the English text the label becomes "GIF Size (480x270)".
            preset.label.AppendFormat(L" (%dx%d)", row.width, row.height);
        }
        return preset;
    }
    return {0, 0, L"Invalid Dim Value", 0, 0};
}

int GetDisplayAreaPresetIdBySize(int width, int height) {
    // 854 x 480 gives id 4, while 1000 x 700 matches no row and falls through to the custom id.
    for (const CanvasSizePresetRow& row : CanvasSizePresets)
        if (row.width == width && row.height == height)
            return row.id;
    return kCustomCanvasPresetId;
}

CanvasZoomLevel GetCanvasZoomLevel(int index) {
    const int row = RowOfIndex(index);
    if (row < 0)
        return {0, 0, L"Invalid Scale Value"};
    return LevelOf(CanvasZoomLevels[static_cast<std::size_t>(row)]);
}

CanvasZoomLevel GetNextCanvasZoomLevel(const CanvasZoomLevel& level) {
    const int row = RowOfIndex(level.index);
    // Index 14 sits in row 13, and 13 + 1 reaches the table size of 14, so the last level is
    // returned as it came.
    if (row < 0 || row + 1 >= static_cast<int>(CanvasZoomLevels.size()))
        return level;
    return LevelOf(CanvasZoomLevels[static_cast<std::size_t>(row + 1)]);
}

CanvasZoomLevel GetPreviousCanvasZoomLevel(const CanvasZoomLevel& level) {
    const int row = RowOfIndex(level.index);
    // Covers both the first row (0) and an unknown index (-1).
    if (row <= 0)
        return level;
    return LevelOf(CanvasZoomLevels[static_cast<std::size_t>(row - 1)]);
}

CanvasZoomLevel GetCanvasZoomLevelAbove(int percent) {
    // The comparison is strict: 110 and 100 both give 125, and 300 finds nothing and ends at the
    // last row.
    for (const CanvasZoomLevelRow& row : CanvasZoomLevels)
        if (row.percent > percent)
            return LevelOf(row);
    return LevelOf(CanvasZoomLevels.back());
}

CanvasZoomLevel GetCanvasZoomLevelBelow(int percent) {
    // Walks from the largest percent down: 110 gives 100, 100 gives 85, and 10 finds nothing and
    // ends at the first row.
    for (auto it = CanvasZoomLevels.rbegin(); it != CanvasZoomLevels.rend(); ++it)
        if (it->percent < percent)
            return LevelOf(*it);
    return LevelOf(CanvasZoomLevels.front());
}

// When fit is set the level argument is ignored: a fit of 63 percent zooms in to 75 and, in
// ZoomOutCanvasLevel, out to 60.
CanvasZoomLevel ZoomInCanvasLevel(const CanvasZoomLevel& level, bool fit, int fitPercent) {
    return fit ? GetCanvasZoomLevelAbove(fitPercent) : GetNextCanvasZoomLevel(level);
}

CanvasZoomLevel ZoomOutCanvasLevel(const CanvasZoomLevel& level, bool fit, int fitPercent) {
    return fit ? GetCanvasZoomLevelBelow(fitPercent) : GetPreviousCanvasZoomLevel(level);
}
