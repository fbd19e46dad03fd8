// The camera's colour profile as the RAW decoder describes it: the colour matrices (XYZ to
// camera) and forward matrices (white-balanced camera to XYZ D50) measured under two
// calibration illuminants, and the fingerprint that names the profile. The names follow the DNG
// layer the develop code is written against; the colour maths that reads a profile lives beside
// it.
#pragma once

#include "imaging/DngTypes.h"

#include <array>
#include <cstdint>

// EXIF light sources the profiles use.
inline constexpr std::uint32_t lsUnknown = 0;
inline constexpr std::uint32_t lsStandardLightA = 17;
inline constexpr std::uint32_t lsD65 = 21;

// 16 bytes naming a profile; all zero is "none".
class dng_fingerprint {
public:
    bool IsNull() const;
    void Clear() { fData.fill(0); }
    std::array<std::uint8_t, 16> fData{};
    friend bool operator==(const dng_fingerprint&, const dng_fingerprint&) = default;
};

class dng_camera_profile {
public:
    // Empty matrices, unknown illuminants, no fingerprint.
    dng_camera_profile() = default;

    // True when the profile can render a camera of `channels` colour planes: colour matrix 1 is
    // channels x 3, every other matrix present has its proper shape, the colour matrices can be
    // inverted, and a forward matrix takes camera white to the D50 white point. A one-plane
    // camera has no colour profile.
    bool IsValid(std::uint32_t channels) const;

    const dng_matrix& ColorMatrix1() const { return fColorMatrix1; }
    const dng_matrix& ColorMatrix2() const { return fColorMatrix2; }
    const dng_matrix& ForwardMatrix1() const { return fForwardMatrix1; }
    const dng_matrix& ForwardMatrix2() const { return fForwardMatrix2; }
    std::uint32_t CalibrationIlluminant1() const { return fCalibrationIlluminant1; }
    std::uint32_t CalibrationIlluminant2() const { return fCalibrationIlluminant2; }
    bool HasColorMatrix2() const { return !fColorMatrix2.IsEmpty(); }
    const dng_fingerprint& Fingerprint() const { return fFingerprint; }

    // Every setter changes what the profile renders, so each clears the fingerprint.
    void SetColorMatrix1(const dng_matrix& m);
    void SetColorMatrix2(const dng_matrix& m);
    void SetForwardMatrix1(const dng_matrix& m);
    void SetForwardMatrix2(const dng_matrix& m);
    void SetCalibrationIlluminant1(std::uint32_t light);
    void SetCalibrationIlluminant2(std::uint32_t light);
    void SetFingerprint(const dng_fingerprint& print) { fFingerprint = print; }
    void ClearFingerprint() { fFingerprint.Clear(); }

    friend bool operator==(const dng_camera_profile&, const dng_camera_profile&) = default;

private:
    dng_matrix fColorMatrix1;
    dng_matrix fColorMatrix2;
    dng_matrix fForwardMatrix1;
    dng_matrix fForwardMatrix2;
    std::uint32_t fCalibrationIlluminant1 = lsUnknown;
    std::uint32_t fCalibrationIlluminant2 = lsUnknown;
    dng_fingerprint fFingerprint;
};
