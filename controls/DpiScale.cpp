/*
 * Converts sizes designed at 96 DPI into screen pixels and back. The scaling methods read the DPI
 * through Screen(), which asks the display on the first call and answers from g_dpiScale
 * afterwards. SetScreenDpi fills the same object and marks it queried, so the display is not asked
 * again.
 */
#include "controls/DpiScale.h"

#include "platform/mfc/WinGdi.h"

CDpiScale g_dpiScale;

CDpiScale& CDpiScale::Screen() {
    CDpiScale& s = g_dpiScale;
    if (!s.m_queried) {
        if (HDC dc = ::GetDC(nullptr)) {
            s.m_dpiX = ::GetDeviceCaps(dc, LOGPIXELSX);
            s.m_dpiY = ::GetDeviceCaps(dc, LOGPIXELSY);
            ::ReleaseDC(nullptr, dc);
        }
        // A failed query keeps 96 and is not retried.
        s.m_queried = true;
    }
    return s;
}

void CDpiScale::SetScreenDpi(int dpiX, int dpiY) noexcept {
    g_dpiScale.m_dpiX = dpiX > 0 ? dpiX : 96;
    g_dpiScale.m_dpiY = dpiY > 0 ? dpiY : 96;
    g_dpiScale.m_queried = true;
}

// The fraction is dropped toward zero: 5 at 120 DPI is 6.25 and gives 6, and -5 gives -6.
int CDpiScale::ScaleX(int value) {
    return static_cast<int>(static_cast<float>(Screen().m_dpiX) * static_cast<float>(value) /
                            96.0f);
}

int CDpiScale::ScaleY(int value) {
    return static_cast<int>(static_cast<float>(Screen().m_dpiY) * static_cast<float>(value) /
                            96.0f);
}

float CDpiScale::ScaleXF(float value) {
    return static_cast<float>(Screen().m_dpiX) * value / 96.0f;
}

float CDpiScale::ScaleYF(float value) {
    return static_cast<float>(Screen().m_dpiY) * value / 96.0f;
}

// A ratio between two steps takes the lower one: 168 over 96 is 1.75 and gives 1.5.
double CDpiScale::GetStepFactor(int dpi, int base) {
    const double r = static_cast<double>(dpi) / base;
    if (r < 1.25)
        return 1.0;
    if (r < 1.5)
        return 1.25;
    if (r < 2.0)
        return 1.5;
    return 2.0;
}

int CDpiScale::ScaleXByStep(int value) {
    return static_cast<int>(GetStepFactor(Screen().m_dpiX, 96) * value);
}

int CDpiScale::ScaleYByStep(int value) {
    return static_cast<int>(GetStepFactor(Screen().m_dpiY, 96) * value);
}

// Not an exact inverse of ScaleXByStep, as both truncate: at 120 DPI 5 scales to 6, and 6 comes
// back as 4.
int CDpiScale::UnscaleXByStep(int value) {
    return static_cast<int>(value / GetStepFactor(Screen().m_dpiX, 96));
}

int CDpiScale::UnscaleYByStep(int value) {
    return static_cast<int>(value / GetStepFactor(Screen().m_dpiY, 96));
}

int CDpiScale::GetSteppedDpiY() {
    const int dpiY = Screen().m_dpiY;
    if (dpiY < 120)
        return dpiY;
    if (dpiY < 144)
        return 120;
    if (dpiY < 192)
        return 144;
    return 192;
}

int CDpiScale::GetDpiY() {
    return Screen().m_dpiY;
}

// A value of 0 or less means no variant for that scale, and the next lower one is tried: at 144
// DPI with value150 0 and value125 20 the result is 20.
int CDpiScale::PickByDpi(int value100, int value125, int value150, int value200) {
    const int e = GetSteppedDpiY();
    if (e >= 192 && value200 > 0)
        return value200;
    if (e >= 144 && value150 > 0)
        return value150;
    if (e >= 120 && value125 > 0)
        return value125;
    return value100;
}
