// Tone-curve tables from curve nodes: one integer table from a node list through the natural
// cubic spline, and the three 16-bit channel planes a curve group (master, red, green, blue,
// each with a gamma) makes: the channel curve first, then the master curve, then the gamma.
#pragma once

#include <cstdint>

// Nodes x and y in 0..1 (y upward) into out[k], k < N: the curve's value at x = k / N scaled
// to 0..N. Two nodes (0, 0) and (1, 1) give the identity. 1, or 0 with out untouched when the
// count is above 256 or below 1.
int BuildCurveTable(int n, const double* x, const double* y, std::int32_t* out, int N);

// Three planes of `levels` entries one after the other (red, green, blue). With masterOnly the
// channel lists are not read and every plane takes the master curve and gamma alone. 1, or 0
// with the planes untouched when a curve table cannot be built.
int BuildChannelToneCurves(std::uint16_t* out, int masterCount, const double* masterX,
                           const double* masterY, double masterGamma, int redCount,
                           const double* redX, const double* redY, double redGamma, int greenCount,
                           const double* greenX, const double* greenY, double greenGamma,
                           int blueCount, const double* blueX, const double* blueY,
                           double blueGamma, int levels, int masterOnly);
