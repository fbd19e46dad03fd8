// CDpiScale: the screen scale applied to every size, font and margin. Sizes are designed in pixels
// at 96 DPI and scaled either exactly or by the stepped factor 1, 1.25, 1.5 or 2. The screen DPI
// is read once, on first use, from the screen's device context. Main thread only.
#pragma once

#include <atomic>

class CDpiScale {
public:
    // As if the screen had reported these (a value of 0 or less counts as 96); later calls
    // replace them. For tests and for a program that knows the DPI before the first query.
    static void SetScreenDpi(int dpiX, int dpiY) noexcept;

    // value x dpi / 96 in single precision, truncated.
    static int ScaleX(int value);
    static int ScaleY(int value);
    // value x dpi / 96 in single precision, not rounded.
    static float ScaleXF(float value);
    static float ScaleYF(float value);
    // value x the stepped factor of the dpi, truncated.
    static int ScaleXByStep(int value);
    static int ScaleYByStep(int value);
    // value / the stepped factor, truncated: stored screen positions back into 96-DPI units.
    static int UnscaleXByStep(int value);
    static int UnscaleYByStep(int value);

    // 1.0, 1.25, 1.5 or 2.0: the largest step not above dpi / base (2.0 at most).
    static double GetStepFactor(int dpi, int base);
    // The vertical DPI below 120, else 120, 144 or 192 by the step it falls into.
    static int GetSteppedDpiY();
    static int GetDpiY();
    // value200, value150 or value125 when the stepped DPI reaches that scale and the value is
    // above 0; value100 otherwise.
    static int PickByDpi(int value100, int value125, int value150, int value200);

private:
    static CDpiScale& Screen();

    // Atomic only so that a worker reading a size after start-up (a document loaded on its own
    // thread) does not race the tests that set the DPI; the query itself belongs to the main
    // thread.
    std::atomic<bool> m_queried{false};
    std::atomic<int> m_dpiX{96};
    std::atomic<int> m_dpiY{96};
};

// The one scale object of the program.
extern CDpiScale g_dpiScale;
