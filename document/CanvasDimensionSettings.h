// CCanvasDimensionSettings: the output frame size, background and zoom of a project's canvas.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

struct CCanvasDimensionSettings {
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
