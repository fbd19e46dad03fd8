// A camera's colour description for one white: its colour and forward matrices interpolated
// between the profile's two calibration illuminants by the white's correlated colour
// temperature (linearly in inverse temperature), the camera's response to that white, and the
// matrix from white-balanced camera values to the PCS (XYZ D50), which maps the camera white
// to the PCS white. With a forward matrix the PCS side comes from it; without one from the
// inverse colour matrix and a Bradford adaptation of the white to D50.
#pragma once

#include "develop/dng/DngCameraProfile.h"
#include "develop/dng/DngNegative.h"
#include "develop/dng/DngXYCoord.h"

class dng_color_spec {
public:
    // The profile must be valid for the negative's plane count (dng_camera_profile::IsValid);
    // otherwise, and for a one-plane camera, every matrix stays empty. The white starts at D50.
    dng_color_spec(const dng_negative& negative, const dng_camera_profile* profile);

    std::uint32_t Channels() const { return fChannels; }
    bool IsUsable() const { return fUsable; }

    // The white whose camera response is the neutral (found by iterating white and matrix);
    // D50 when it cannot be found.
    dng_xy_coord NeutralToXY(const dng_vector& neutral) const;

    void SetWhiteXY(const dng_xy_coord& white);
    const dng_xy_coord& WhiteXY() const { return fWhiteXY; }

    // The camera's response to the white, largest entry 1, each entry at least 0.001.
    const dng_vector& CameraWhite() const { return fCameraWhite; }
    // 3 x planes: white-balanced camera values (camera white at 1, 1, ...) to XYZ D50.
    const dng_matrix& CameraToPCS() const { return fCameraToPCS; }
    const dng_matrix& PCStoCamera() const { return fPCStoCamera; }
    // The colour matrix (XYZ to camera) and forward matrix interpolated for the white.
    const dng_matrix& ColorMatrix() const { return fColorMatrix; }
    const dng_matrix& ForwardMatrix() const { return fForwardMatrix; }

private:
    // Weight of matrix 1 at a white: 1 at or beyond illuminant 1's temperature, 0 at or beyond
    // illuminant 2's.
    double Weight1(const dng_xy_coord& white) const;
    dng_matrix FindXYZtoCamera(const dng_xy_coord& white) const;

    std::uint32_t fChannels = 0;
    bool fUsable = false;
    double fTemperature1 = 0.0;
    double fTemperature2 = 0.0;
    dng_matrix fColorMatrix1, fColorMatrix2;
    dng_matrix fForwardMatrix1, fForwardMatrix2;

    dng_xy_coord fWhiteXY;
    dng_vector fCameraWhite;
    dng_matrix fColorMatrix;
    dng_matrix fForwardMatrix;
    dng_matrix fCameraToPCS;
    dng_matrix fPCStoCamera;
};
