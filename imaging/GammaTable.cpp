#include "imaging/GammaTable.h"

#include "imaging/PixelMath.h"

#include <cmath>

CGammaTable::CGammaTable() {
    SetGamma(1.0);
}

void CGammaTable::SetGamma(double g) {
    if (g == 0.0)
        g = 1.0;
    if (g == gamma)
        return;
    gamma = g;
    const double exponent = 1.0 / g;
    // The reciprocal constants are a hair short, so an exact curve value such as 33 at gamma 1
    // would truncate to one less; the guard keeps gamma 1 the identity.
    constexpr double guard = 1e-9;
    for (int i = 0; i < 256; ++i)
        table8[i] = static_cast<BYTE>(255.0 * std::pow(i * kReciprocal255, exponent) + guard);
    for (int i = 0; i < 32; ++i)
        table5[i] = static_cast<short>(31.0 * std::pow(i * kReciprocal31, exponent) + guard);
}

void CGammaTable::ApplyToPalette(RGBQUAD* entries, int count) const {
    for (int i = 0; i < count; ++i) {
        entries[i].rgbBlue = table8[entries[i].rgbBlue];
        entries[i].rgbGreen = table8[entries[i].rgbGreen];
        entries[i].rgbRed = table8[entries[i].rgbRed];
    }
}

void CGammaTable::Apply555(const WORD* source, WORD* target, int count) const {
    for (int i = 0; i < count; ++i) {
        const WORD v = source[i];
        target[i] = static_cast<WORD>((table5[(v >> 10) & 31] << 10) |
                                      (table5[(v >> 5) & 31] << 5) | table5[v & 31]);
    }
}

void CGammaTable::Apply24(const BYTE* source, BYTE* target, int pixelCount) const {
    for (int i = 0; i < 3 * pixelCount; ++i)
        target[i] = table8[source[i]];
}
