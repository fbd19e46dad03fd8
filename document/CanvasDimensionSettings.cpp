/*
 * Works out the next canvas zoom level in either direction. With fitChecked set the step starts
 * from secondFlag, otherwise from the stored level. The step methods only return a level, and it
 * takes effect here once it is passed to SetZoomLevel.
 */
#include "document/CanvasDimensionSettings.h"

#include "settings/CanvasPresets.h"

CanvasZoomLevel CCanvasDimensionSettings::GetZoomLevel() const {
    return CanvasZoomLevel{scaleType, scaleValue, scaleText};
}

// The three fields describe one level and are replaced together, so GetZoomLevel returns what was
// last set.
void CCanvasDimensionSettings::SetZoomLevel(const CanvasZoomLevel& level) {
    scaleType = level.index;
    scaleValue = level.percent;
    scaleText = level.label;
}

CanvasZoomLevel CCanvasDimensionSettings::ZoomInLevel() const {
    return fitChecked ? GetCanvasZoomLevelAbove(secondFlag)
                      : GetNextCanvasZoomLevel(GetZoomLevel());
}

CanvasZoomLevel CCanvasDimensionSettings::GetZoomInLevel() const {
    return ZoomInLevel();
}

CanvasZoomLevel CCanvasDimensionSettings::GetZoomOutLevel() const {
    return ZoomOutLevel();
}

CanvasZoomLevel CCanvasDimensionSettings::ZoomOutLevel() const {
    return fitChecked ? GetCanvasZoomLevelBelow(secondFlag)
                      : GetPreviousCanvasZoomLevel(GetZoomLevel());
}
