/*
 * Converts the decoder's matrices and lens warp into the develop's own types, and copies a
 * finished record. CopyRawRenderParams passes each part through MatrixOf or WarpOf, which answer a
 * size out of range with an empty matrix or a default warp instead of failing. Copy construction
 * is memberwise, while assignment rebuilds the profile through its setters.
 */
#include "develop/RAWRenderParams.h"

#include "plugins/ModuleInterface.h"

#include <algorithm>

namespace {

// Both dimensions must lie in 1 .. kMaxColorPlanes; a 0 x 3 matrix comes back empty, just as one
// with too many rows does.
dng_matrix MatrixOf(const PlugInRawMatrix& from) {
    if (from.rows == 0 || from.cols == 0 || from.rows > kMaxColorPlanes ||
        from.cols > kMaxColorPlanes)
        return {};
    dng_matrix m(from.rows, from.cols);
    for (std::uint32_t r = 0; r < from.rows; ++r)
        for (std::uint32_t c = 0; c < from.cols; ++c)
            m[r][c] = from.values[r][c];
    return m;
}

dng_warp_params_rectilinear WarpOf(const PlugInRawWarp& from) {
    dng_warp_params_rectilinear warp;
    if (from.planes == 0 || from.planes > kMaxColorPlanes)
        return warp;
    warp.fPlanes = from.planes;
    // Vertical coordinate first, then horizontal: the warp takes them by position.
    warp.fCenter = {from.centerY, from.centerX};
    // Planes past from.planes keep the warp's default coefficients.
    for (std::uint32_t p = 0; p < from.planes; ++p) {
        std::copy(std::begin(from.radial[p]), std::end(from.radial[p]), warp.fRadParams[p].values);
        std::copy(std::begin(from.tangential[p]), std::end(from.tangential[p]),
                  warp.fTanParams[p].values);
    }
    return warp;
}

} // namespace

CRAWRenderParams::CRAWRenderParams() {
    CameraProfile.SetCalibrationIlluminant1(lsStandardLightA);
    CameraProfile.SetCalibrationIlluminant2(lsD65);
}

CRAWRenderParams::CRAWRenderParams(const CRAWRenderParams& other) = default;

CRAWRenderParams& CRAWRenderParams::operator=(const CRAWRenderParams& other) {
    if (this == &other)
        return *this;
    Reserved = other.Reserved;
    BaselineExposure = other.BaselineExposure;
    ProfileWhiteLevel = other.ProfileWhiteLevel;
    // At most 260 characters and the terminator, whatever the other name holds.
    OutputProfileName = other.OutputProfileName;
    OutputProfileName.back() = 0;
    const dng_camera_profile& profile = other.CameraProfile;
    CameraProfile.SetColorMatrix1(profile.ColorMatrix1());
    CameraProfile.SetColorMatrix2(profile.ColorMatrix2());
    CameraProfile.SetCalibrationIlluminant1(profile.CalibrationIlluminant1());
    CameraProfile.SetCalibrationIlluminant2(profile.CalibrationIlluminant2());
    CameraProfile.SetForwardMatrix1(profile.ForwardMatrix1());
    CameraProfile.SetForwardMatrix2(profile.ForwardMatrix2());
    LensWarp = other.LensWarp;
    return *this;
}

// The matrices go in first because the illuminant tests read them back from the profile. Reserved
// and OutputProfileName in `to` are left alone, and an illuminant without its matrix keeps
// whatever value a reused record had.
void CopyRawRenderParams(const PlugInRawRenderParams& from, CRAWRenderParams& to) {
    dng_camera_profile& profile = to.CameraProfile;
    profile.SetColorMatrix1(MatrixOf(from.colorMatrix1));
    profile.SetColorMatrix2(MatrixOf(from.colorMatrix2));
    profile.SetForwardMatrix1(MatrixOf(from.forwardMatrix1));
    profile.SetForwardMatrix2(MatrixOf(from.forwardMatrix2));
    // An illuminant counts only with its matrix; without one the defaults stay.
    if (!profile.ColorMatrix1().IsEmpty())
        profile.SetCalibrationIlluminant1(from.illuminant1);
    if (profile.HasColorMatrix2())
        profile.SetCalibrationIlluminant2(from.illuminant2);
    to.LensWarp = WarpOf(from.warp);
    to.ProfileWhiteLevel = from.profileWhiteLevel;
    to.BaselineExposure = from.baselineExposure;
}
