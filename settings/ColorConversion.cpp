/*
 * Converts colours between byte channels and hue, saturation and value, calculating in doubles.
 * The hue circle is cut into sectors of 60 degrees: one direction finds the hue from the largest
 * channel and the difference of the other two, the other rebuilds the channels from the sector and
 * the position inside it.
 */
#include "settings/ColorConversion.h"

#include "platform/mfc/WinGdi.h"

#include <algorithm>

HSVColor RgbToHsv(COLORREF color) {
    const double r = GetRValue(color) / 255.0;
    const double g = GetGValue(color) / 255.0;
    const double b = GetBValue(color) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    HSVColor hsv;
    hsv.value = max;
    // Black has a maximum of 0, which can't be divided by, so its saturation is set to 0.
    hsv.saturation = max == 0 ? 0 : 1 - min / max;
    if (max == min)
        hsv.hue = 0;
    else if (max == r)
        hsv.hue = g > b ? (g - b) * 60 / (max - min) : (g - b) * 60 / (max - min) + 360;
    else if (max == g)
        hsv.hue = (b - r) * 60 / (max - min) + 120;
    else
        hsv.hue = (r - g) * 60 / (max - min) + 240;
    return hsv;
}

COLORREF HsvToRgb(const HSVColor& color) {
    const double h = (color.hue >= 360 ? 0 : color.hue) / 60;
    const int whole = static_cast<int>(h); // the integer part, toward zero
    const int i = whole % 6;
    // Hue 210 with saturation and value 1 gives h 3.5, sector 3, f 0.5, p 0 and q 0.5, hence
    // RGB(0, 128, 255).
    const double f = h - whole;
    const double v = color.value;
    const double s = color.saturation;
    const double p = v * (1 - s);
    const double q = v * (1 - f * s);
    const double t = v * (1 - (1 - f) * s);
    double r = 0, g = 0, b = 0;
    switch (i) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        break; // any other sector (a negative hue) is black
    }
    const auto byte = [](double c) { return static_cast<BYTE>(static_cast<int>(c * 255 + 0.5)); };
    return RGB(byte(r), byte(g), byte(b));
}
