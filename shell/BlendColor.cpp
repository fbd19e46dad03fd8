/*
 * Weights the colours in floating point and truncates the sum: 200 over 100 at t = 0.25 gives 125.
 */
#include "shell/BlendColor.h"

COLORREF BlendColor(COLORREF a, COLORREF b, double t) {
    const auto mix = [t](BYTE from, BYTE to) {
        return static_cast<BYTE>(static_cast<int>(to * (1.0 - t) + from * t));
    };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
               mix(GetBValue(a), GetBValue(b)));
}
