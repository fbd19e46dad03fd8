// Chromaticities of the DNG layer: xy coordinates, their XYZ values, the whites the camera
// colour code uses, the correlated colour temperatures of the EXIF light sources, and the
// Bradford adaptation between two whites. The profile connection space (PCS) is XYZ with the
// D50 white of the ICC, (0.9642, 1, 0.8249).
#pragma once

#include "develop/dng/DngVector.h"

#include <cstdint>

struct dng_xy_coord {
    double x = 0.0;
    double y = 0.0;
    bool IsValid() const { return x > 0.0 && y > 0.0; }
    friend bool operator==(const dng_xy_coord&, const dng_xy_coord&) = default;
};

dng_xy_coord operator+(const dng_xy_coord& a, const dng_xy_coord& b);
dng_xy_coord operator-(const dng_xy_coord& a, const dng_xy_coord& b);
dng_xy_coord operator*(double s, const dng_xy_coord& a);

dng_xy_coord D50_xy_coord();
dng_xy_coord D65_xy_coord();
// The PCS white's chromaticity and its XYZ (Y 1).
dng_xy_coord PCStoXY();
dng_vector PCStoXYZ();

// XYZ with Y = 1; an xy with y at or below zero is taken as the PCS white.
dng_vector XYtoXYZ(const dng_xy_coord& coord);
// The chromaticity of an XYZ; the PCS white when X + Y + Z is not positive or not finite.
dng_xy_coord XYZtoXY(const dng_vector& coord);

// The Bradford matrix that takes XYZ seen under white1 to XYZ seen under white2.
dng_matrix MapWhiteMatrix(const dng_xy_coord& white1, const dng_xy_coord& white2);

// The correlated colour temperature in kelvin of an EXIF light source; 0 when it names none
// (unknown, other, or a code this table does not hold).
double IlluminantTemperature(std::uint32_t lightSource);
