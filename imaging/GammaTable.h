// CGammaTable: 8-bit and 5-bit channel values mapped through a power curve, rebuilt only when
// the gamma changes.
#pragma once

#include "platform/win/BitmapInfo.h"

struct CGammaTable {
    CGammaTable();
    // 0 counts as 1; asking for the stored gamma again changes nothing.
    void SetGamma(double gamma);
    void ApplyToPalette(RGBQUAD* entries, int count) const;
    void Apply555(const WORD* source, WORD* target, int count) const;
    // Source and target may be the same.
    void Apply24(const BYTE* source, BYTE* target, int pixelCount) const;

    double gamma = 0.0;
    BYTE table8[256] = {};
    short table5[32] = {};
};
