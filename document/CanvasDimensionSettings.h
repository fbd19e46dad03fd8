// CCanvasDimensionSettings: the output frame size, background and zoom of a project's canvas.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

struct CanvasZoomLevel;

// The sizes the display area may take, in pixels per side.
inline constexpr int kMinDisplayAreaSide = 52;
inline constexpr int kMaxDisplayAreaSide = 4096;
inline constexpr int ClampDisplayAreaSide(int side) {
    return side < kMinDisplayAreaSide   ? kMinDisplayAreaSide
           : side > kMaxDisplayAreaSide ? kMaxDisplayAreaSide
                                        : side;
}

struct CCanvasDimensionSettings {
    // The stored zoom level (index, percent, text).
    CanvasZoomLevel GetZoomLevel() const;
    void SetZoomLevel(const CanvasZoomLevel& level);
    // One level in or out from the stored level, or from the fit percent in fit mode. Nothing
    // is stored: the caller stores the result and clears fit.
    CanvasZoomLevel ZoomInLevel() const;
    CanvasZoomLevel ZoomOutLevel() const;
    CanvasZoomLevel GetZoomInLevel() const;
    CanvasZoomLevel GetZoomOutLevel() const;

    int fitChecked = 1;
    int secondFlag = 1;
    int scaleType = 8;
    int scaleValue = 100;
    CString scaleText = L"100%";
    int width = 1920;
    int height = 1080;
    COLORREF backgroundColor = 0;
    int lockRatio = 0;
};

// The display-area setting as the frame's zoom commands read it.
using CanvasSetting = CCanvasDimensionSettings;
