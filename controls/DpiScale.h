// CDpiScale: the screen scale applied to every size, font and margin.
#pragma once

class CDpiScale {
public:
    // The screen's dots per inch (96 at 100 %). Set once by the application at start-up.
    static void SetScreenDpi(int dpiX, int dpiY) noexcept;

    // value x dpi / 96, truncated.
    static int ScaleX(int value) noexcept;
    static int ScaleY(int value) noexcept;
    // value x the stepped factor 1, 1.25, 1.5 or 2 of the dpi, truncated.
    static int ScaleXByStep(int value) noexcept;
    static int ScaleYByStep(int value) noexcept;

    // The step a dpi falls into: the largest of 1, 1.25, 1.5 and 2 not above dpi / 96.
    static double StepFactor(int dpi) noexcept;
};
