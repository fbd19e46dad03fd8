// Colours of the colour picker: hue, saturation and value, converted to and from COLORREF.
#pragma once

#include "platform/win/WinTypes.h"

struct HSVColor {
    double hue = 0;        // degrees, 0 up to 360; 360 is red too
    double saturation = 0; // 0 to 1
    double value = 0;      // 0 to 1
};

inline bool operator==(const HSVColor& a, const HSVColor& b) {
    return a.hue == b.hue && a.saturation == b.saturation && a.value == b.value;
}

// A red maximum with green equal to blue gives hue 360, not 0; grey gives hue 0.
HSVColor RgbToHsv(COLORREF color);
// Each channel rounded to the nearest byte; hue 360 counts as 0.
COLORREF HsvToRgb(const HSVColor& color);
