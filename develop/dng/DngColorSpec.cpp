/*
 * Turns a camera profile into the matrices for one white. The constructor copies the profile's
 * matrices once, and SetWhiteXY then derives the blended matrices, camera white and PCS matrices
 * from them, replacing the previous white's results. NeutralToXY goes the other way, from a camera
 * neutral to a white, and leaves the stored white alone, so a caller passes its answer to
 * SetWhiteXY to apply it.
 */
#include "develop/dng/DngColorSpec.h"

#include "develop/dng/DngTemperature.h"

#include <algorithm>
#include <cmath>

namespace {

// An empty matrix yields the other one whatever the weight, and two empty ones yield an empty
// result, which SetWhiteXY takes as having no forward matrix.
dng_matrix Blend(const dng_matrix& m1, const dng_matrix& m2, double w1) {
    if (m2.IsEmpty() || w1 >= 1.0)
        return m1;
    if (m1.IsEmpty() || w1 <= 0.0)
        return m2;
    return w1 * m1 + (1.0 - w1) * m2;
}

} // namespace

dng_color_spec::dng_color_spec(const dng_negative& negative, const dng_camera_profile* profile)
    : fChannels(negative.ColorChannels()) {
    if (profile == nullptr || fChannels < 2 || !profile->IsValid(fChannels)) {
        SetWhiteXY(D50_xy_coord());
        return;
    }
    // Must precede the SetWhiteXY call below, which otherwise records the white and computes
    // nothing.
    fUsable = true;
    fColorMatrix1 = profile->ColorMatrix1();
    fForwardMatrix1 = profile->ForwardMatrix1();
    fTemperature1 = IlluminantTemperature(profile->CalibrationIlluminant1());
    if (profile->HasColorMatrix2()) {
        fColorMatrix2 = profile->ColorMatrix2();
        fForwardMatrix2 = profile->ForwardMatrix2();
        fTemperature2 = IlluminantTemperature(profile->CalibrationIlluminant2());
    }
    // A forward matrix counts only when every colour matrix in use has one.
    if (!fColorMatrix2.IsEmpty() && (fForwardMatrix1.IsEmpty() != fForwardMatrix2.IsEmpty())) {
        // Blend would otherwise apply the lone forward matrix at every white, even at the other
        // illuminant's end.
        fForwardMatrix1 = {};
        fForwardMatrix2 = {};
    }
    SetWhiteXY(D50_xy_coord());
}

// Falls back to matrix 1 alone when there is nothing to interpolate; equal temperatures would
// divide by zero. With illuminants at 3000 and 6000, a white at 4000 gets (1/4000 - 1/6000) /
// (1/3000 - 1/6000) = 0.5.
double dng_color_spec::Weight1(const dng_xy_coord& white) const {
    if (fColorMatrix2.IsEmpty() || fTemperature1 <= 0.0 || fTemperature2 <= 0.0 ||
        fTemperature1 == fTemperature2)
        return 1.0;
    const double t = dng_temperature(white).Temperature();
    const double w = (1.0 / t - 1.0 / fTemperature2) / (1.0 / fTemperature1 - 1.0 / fTemperature2);
    return std::clamp(w, 0.0, 1.0);
}

dng_matrix dng_color_spec::FindXYZtoCamera(const dng_xy_coord& white) const {
    return Blend(fColorMatrix1, fColorMatrix2, Weight1(white));
}

dng_xy_coord dng_color_spec::NeutralToXY(const dng_vector& neutral) const {
    if (!fUsable || neutral.Count() != fChannels)
        return D50_xy_coord();
    dng_xy_coord last = D50_xy_coord();
    // The matrix depends on the white being sought, so each pass uses the last estimate to choose
    // it. With a single colour matrix the second pass repeats the first answer and returns.
    for (int pass = 0; pass < 30; ++pass) {
        const dng_matrix cameraToXYZ = Invert(FindXYZtoCamera(last));
        if (cameraToXYZ.IsEmpty())
            return D50_xy_coord();
        const dng_xy_coord next = XYZtoXY(cameraToXYZ * neutral);
        if (std::fabs(next.x - last.x) + std::fabs(next.y - last.y) < 1e-10)
            return next;
        // A white that swings between two answers settles half way.
        last = pass == 29 ? 0.5 * (last + next) : next;
    }
    return last;
}

void dng_color_spec::SetWhiteXY(const dng_xy_coord& white) {
    fWhiteXY = white;
    if (!fUsable)
        return;
    const double w1 = Weight1(white);
    fColorMatrix = Blend(fColorMatrix1, fColorMatrix2, w1);
    fForwardMatrix = Blend(fForwardMatrix1, fForwardMatrix2, w1);

    fCameraWhite = fColorMatrix * XYtoXYZ(white);
    const double top = fCameraWhite.MaxEntry();
    // A response of (0.5, 1.25, 0.75) becomes (0.4, 1, 0.6). The floor keeps the division by these
    // entries below finite.
    for (std::uint32_t i = 0; i < fCameraWhite.Count(); ++i)
        fCameraWhite[i] = std::clamp(top > 0.0 ? fCameraWhite[i] / top : 1.0, 0.001, 1.0);

    if (!fForwardMatrix.IsEmpty()) {
        // Dividing each plane by the camera white turns that white into all ones, the input for
        // which IsValid checked the forward matrices against D50.
        fCameraToPCS = fForwardMatrix * Invert(fCameraWhite.AsDiagonal());
    } else {
        const dng_matrix toPCS = MapWhiteMatrix(white, PCStoXY()) * Invert(fColorMatrix);
        // Rescales so the camera white lands at Y = 1: a Y of 0.8 multiplies the matrix by 1.25.
        const dng_vector pcsWhite = toPCS * fCameraWhite;
        fCameraToPCS =
            pcsWhite.IsEmpty() || !(pcsWhite[1] > 0.0) ? toPCS : (1.0 / pcsWhite[1]) * toPCS;
    }
    fPCStoCamera = Invert(fCameraToPCS);
}
