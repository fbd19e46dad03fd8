// The colour blend of the owner-drawn controls.
#pragma once

#include "platform/win/WinTypes.h"

// Mixes two 0x00BBGGRR colours channel by channel as b x (1 - t) + a x t, truncated; the top
// byte of the result is 0. t = 0 gives b, t = 1 gives a.
COLORREF BlendColor(COLORREF a, COLORREF b, double t);
// The masked edit's name for the same mix.
inline COLORREF BlendColors(COLORREF a, COLORREF b, double x) {
    return BlendColor(a, b, x);
}
