// A white given as a correlated colour temperature (kelvin) and a tint, the signed distance
// from the Planckian locus along its isotemperature line (positive towards magenta, 3000 per
// unit of CIE 1960 uv). Robertson's isotemperature lines carry both ways: from temperature and
// tint to xy and back, exact inverses of each other between 1667 K and 50000 K.
#pragma once

#include "develop/dng/DngXYCoord.h"

class dng_temperature {
public:
    dng_temperature() = default;
    dng_temperature(double temperature, double tint) : fTemperature(temperature), fTint(tint) {}
    explicit dng_temperature(const dng_xy_coord& xy) { Set_xy_coord(xy); }

    double Temperature() const { return fTemperature; }
    double Tint() const { return fTint; }
    void SetTemperature(double temperature) { fTemperature = temperature; }
    void SetTint(double tint) { fTint = tint; }

    // Temperatures outside 1667 K to 50000 K are taken at the nearer end.
    void Set_xy_coord(const dng_xy_coord& xy);
    dng_xy_coord Get_xy_coord() const;

private:
    double fTemperature = 0.0;
    double fTint = 0.0;
};
