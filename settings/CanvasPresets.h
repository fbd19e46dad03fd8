// The canvas size presets of the display-area settings and the canvas options, and the zoom
// levels of the canvas zoom box, the zoom commands and the title bar's zoom menu. Constant
// tables; every lookup returns a copy, so any thread may call them (the GIF preset's label reads
// the current language).
#pragma once

#include "platform/win/String.h"

#include <array>

struct CanvasSizePreset {
    int reserved; // 0 in every row
    int id;
    CString label;
    int width;
    int height;
};

struct CanvasZoomLevel {
    int index;
    int percent;
    CString label;
};

struct CanvasSizePresetRow {
    int reserved;
    int id;
    const wchar_t* label;
    int width;
    int height;
};
struct CanvasZoomLevelRow {
    int index;
    int percent;
    const wchar_t* label;
};

inline constexpr int kGifCanvasPresetId = 5;
inline constexpr int kCustomCanvasPresetId = 6;

// Ids 1-6 in row order; "Custom" is 0 x 0.
extern const std::array<CanvasSizePresetRow, 6> CanvasSizePresets;
// Indices 1-14 in row order, the percents rising.
extern const std::array<CanvasZoomLevelRow, 14> CanvasZoomLevels;

// The preset of the id; {0, 0, "Invalid Dim Value", 0, 0} for an unknown id. The GIF preset's
// label is the language text "GIF Size" followed by its size, " (480x270)"; the table keeps
// its own label.
using DisplayAreaPreset = CanvasSizePreset;
DisplayAreaPreset GetDisplayAreaPreset(int id);
// The id of the first preset of exactly that size; kCustomCanvasPresetId when none has it.
int GetDisplayAreaPresetIdBySize(int width, int height);

// The level of the index; {0, 0, "Invalid Scale Value"} for an unknown index.
CanvasZoomLevel GetCanvasZoomLevel(int index);
// The level after (before) the given level's index; the given level itself at the last (first)
// level or for an index that is not in the table.
CanvasZoomLevel GetNextCanvasZoomLevel(const CanvasZoomLevel& level);
CanvasZoomLevel GetPreviousCanvasZoomLevel(const CanvasZoomLevel& level);
// The first level whose percent is above the value; 300 % when none is.
CanvasZoomLevel GetCanvasZoomLevelAbove(int percent);
// The last level whose percent is below the value; 10 % when none is.
CanvasZoomLevel GetCanvasZoomLevelBelow(int percent);
// One zoom step in or out: from the fit-to-window zoom (a percent that need not be a level)
// the nearest level beyond it, otherwise the neighbouring level.
CanvasZoomLevel ZoomInCanvasLevel(const CanvasZoomLevel& level, bool fit, int fitPercent);
CanvasZoomLevel ZoomOutCanvasLevel(const CanvasZoomLevel& level, bool fit, int fitPercent);
