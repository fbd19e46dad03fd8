// CRAWRenderParams: how the camera renders a shot, as the RAW decoder describes it: the colour
// profile, the lens warp, the profile's white level, the baseline exposure and the name of the
// output profile.
#pragma once

#include "develop/dng/DngCameraProfile.h"
#include "imaging/DngTypes.h"

#include <array>
#include <cstdint>

struct PlugInRawRenderParams;

class CRAWRenderParams {
public:
    // Calibration illuminants Standard light A and D65, no warp, zero levels, no name.
    CRAWRenderParams();
    // Everything, the profile whole (its fingerprint too).
    CRAWRenderParams(const CRAWRenderParams& other);
    // The numbers and the name; of the profile only its two colour and forward matrices and its
    // two illuminants, through its setters (so the fingerprint is cleared); the warp.
    CRAWRenderParams& operator=(const CRAWRenderParams& other);
    virtual ~CRAWRenderParams() = default;

    std::int32_t GetProfileWhiteLevel() const { return ProfileWhiteLevel; }
    double GetBaselineExposure() const { return BaselineExposure; }
    const wchar_t* GetOutputProfileName() const { return OutputProfileName.data(); }

    dng_camera_profile CameraProfile;
    dng_warp_params_rectilinear LensWarp;
    std::int32_t Reserved = 0;
    std::int32_t ProfileWhiteLevel = 0;
    double BaselineExposure = 0.0;
    std::array<wchar_t, 261> OutputProfileName{};
};

// The decoder's plain description (ModuleInterface.h) into the develop's record: the profile's
// matrices and illuminants, the warp, the white level and the baseline exposure. The camera
// calibration has no place in the profile and is not taken.
void CopyRawRenderParams(const PlugInRawRenderParams& from, CRAWRenderParams& to);
