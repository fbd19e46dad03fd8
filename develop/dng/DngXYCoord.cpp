/*
 * Converts between chromaticities and XYZ and builds the adaptation between two whites from those
 * conversions. Unusable input to either conversion falls back to the PCS white, so MapWhiteMatrix
 * gets usable whites even from an unset coordinate. The light source table stands apart and shares
 * no data with the rest.
 */
#include "develop/dng/DngXYCoord.h"

#include <cmath>

namespace {

constexpr double kPcsWhite[3] = {0.9642, 1.0, 0.8249};

dng_matrix BradfordCone() {
    dng_matrix m(3, 3);
    const double v[3][3] = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = v[r][c];
    return m;
}

} // namespace

dng_xy_coord operator+(const dng_xy_coord& a, const dng_xy_coord& b) {
    return {a.x + b.x, a.y + b.y};
}

dng_xy_coord operator-(const dng_xy_coord& a, const dng_xy_coord& b) {
    return {a.x - b.x, a.y - b.y};
}

dng_xy_coord operator*(double s, const dng_xy_coord& a) {
    return {s * a.x, s * a.y};
}

dng_xy_coord D50_xy_coord() {
    return {0.3457, 0.3585};
}

dng_xy_coord D65_xy_coord() {
    return {0.3127, 0.3290};
}

// The sum of the white's XYZ is 2.7891, which gives about (0.3457, 0.3585), equal to D50_xy_coord
// only after rounding.
dng_xy_coord PCStoXY() {
    return XYZtoXY(PCStoXYZ());
}

dng_vector PCStoXYZ() {
    return {kPcsWhite[0], kPcsWhite[1], kPcsWhite[2]};
}

dng_vector XYtoXYZ(const dng_xy_coord& coord) {
    // The negated comparison also catches a y that is not a number.
    if (!(coord.y > 0.0) || !std::isfinite(coord.x) || !std::isfinite(coord.y))
        return PCStoXYZ();
    // For D65, (0.3127, 0.3290) gives about (0.9505, 1, 1.0891).
    return {coord.x / coord.y, 1.0, (1.0 - coord.x - coord.y) / coord.y};
}

dng_xy_coord XYZtoXY(const dng_vector& coord) {
    // The fallback calls this function again but ends there, since the PCS white has three entries
    // and a positive sum.
    if (coord.Count() != 3)
        return XYZtoXY(PCStoXYZ());
    const double sum = coord[0] + coord[1] + coord[2];
    if (!(sum > 0.0) || !std::isfinite(sum))
        return XYZtoXY(PCStoXYZ());
    return {coord[0] / sum, coord[1] / sum};
}

// Read the product from right to left: XYZ goes to cone responses, each response is scaled by the
// ratio of the two whites, and the result goes back to XYZ. White1 therefore lands on white2.
dng_matrix MapWhiteMatrix(const dng_xy_coord& white1, const dng_xy_coord& white2) {
    const dng_matrix cone = BradfordCone();
    const dng_vector from = cone * XYtoXYZ(white1);
    const dng_vector to = cone * XYtoXYZ(white2);
    dng_vector gain(3);
    // A zero response cannot be divided by, so that channel is left unscaled.
    for (std::uint32_t i = 0; i < 3; ++i)
        gain[i] = from[i] != 0.0 ? to[i] / from[i] : 1.0;
    return Invert(cone) * gain.AsDiagonal() * cone;
}

double IlluminantTemperature(std::uint32_t lightSource) {
    switch (lightSource) {
    case 1: // daylight
    case 4: // flash
    case 9: // fine weather
        return 5500.0;
    case 2:  // fluorescent
    case 14: // cool white fluorescent
        return 4150.0;
    case 3: // tungsten
        return 2850.0;
    case 10: // cloudy
        return 6500.0;
    case 11: // shade
        return 7500.0;
    case 12: // daylight fluorescent
        return 6430.0;
    case 13: // day white fluorescent
        return 5000.0;
    case 15: // white fluorescent
        return 3450.0;
    case 16: // warm white fluorescent
        return 2940.0;
    case 17: // standard light A
        return 2856.0;
    case 18: // standard light B
        return 4874.0;
    case 19: // standard light C
        return 6774.0;
    // The D illuminants lie slightly above their nominal values because the second radiation
    // constant is 1.4388 rather than 1.438: 6500 * 1.4388 / 1.438 is about 6504.
    case 20: // D55
        return 5503.0;
    case 21: // D65
        return 6504.0;
    case 22: // D75
        return 7504.0;
    case 23: // D50
        return 5003.0;
    case 24: // ISO studio tungsten
        return 3200.0;
    default:
        return 0.0;
    }
}
