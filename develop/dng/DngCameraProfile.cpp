/*
 * Decides whether a camera profile can serve a given plane count, and drops its fingerprint
 * whenever its content is set. The setters store what they are given unchecked, so nothing is
 * judged until IsValid runs. That test goes from shape to finite entries to the numeric checks,
 * because the later ones index by the size the first has confirmed.
 */
#include "develop/dng/DngCameraProfile.h"

#include "develop/dng/DngVector.h"

#include <cmath>

namespace {

// The D50 white of the profile connection space.
constexpr double kPcsWhite[3] = {0.9642, 1.0, 0.8249};

bool HasShape(const dng_matrix& m, std::uint32_t rows, std::uint32_t cols) {
    return m.Rows() == rows && m.Cols() == cols;
}

// A channels x 3 colour matrix is invertible (in the least-squares sense for four planes) when
// its 3 x 3 normal matrix is: det(M^T M) clearly away from zero against the entries' scale.
bool CanInvert(const dng_matrix& m) {
    double n[3][3] = {};
    double scale = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            for (std::uint32_t r = 0; r < m.Rows(); ++r)
                n[i][j] += m[r][i] * m[r][j];
            scale = std::fmax(scale, std::fabs(n[i][j]));
        }
    const double det = n[0][0] * (n[1][1] * n[2][2] - n[1][2] * n[2][1]) -
                       n[0][1] * (n[1][0] * n[2][2] - n[1][2] * n[2][0]) +
                       n[0][2] * (n[1][0] * n[2][1] - n[1][1] * n[2][0]);
    // The determinant sums products of three entries, so measuring it against scale cubed makes
    // the verdict independent of the matrix's units: entries of n ten times larger raise both
    // sides a thousandfold.
    return scale > 0.0 && std::fabs(det) > 1e-12 * scale * scale * scale;
}

// Camera white (every plane 1) must land on the D50 white within 0.01.
bool MapsWhiteToPcs(const dng_matrix& m) {
    for (std::uint32_t r = 0; r < 3; ++r) {
        double xyz = 0.0;
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            xyz += m[r][c];
        // The negated <= makes a NaN sum fail too. For X, a row sum of 0.97 passes, 0.0058 off,
        // while 0.98 fails.
        if (!(std::fabs(xyz - kPcsWhite[r]) <= 0.01))
            return false;
    }
    return true;
}

bool ValidForward(const dng_matrix& m, std::uint32_t channels) {
    return m.IsEmpty() || (HasShape(m, 3, channels) && AllEntriesFinite(m) && MapsWhiteToPcs(m));
}

} // namespace

bool dng_fingerprint::IsNull() const {
    for (const std::uint8_t b : fData)
        if (b != 0)
            return false;
    return true;
}

bool dng_camera_profile::IsValid(std::uint32_t channels) const {
    if (channels < 2 || channels > kMaxColorPlanes)
        return false;
    if (!HasShape(fColorMatrix1, channels, 3) || !AllEntriesFinite(fColorMatrix1) ||
        !CanInvert(fColorMatrix1))
        return false;
    if (!fColorMatrix2.IsEmpty() && (!HasShape(fColorMatrix2, channels, 3) ||
                                     !AllEntriesFinite(fColorMatrix2) || !CanInvert(fColorMatrix2)))
        return false;
    return ValidForward(fForwardMatrix1, channels) && ValidForward(fForwardMatrix2, channels);
}

// Even storing an equal matrix drops the fingerprint, so a caller that wants the profile named
// calls SetFingerprint after its last setter.
void dng_camera_profile::SetColorMatrix1(const dng_matrix& m) {
    fColorMatrix1 = m;
    ClearFingerprint();
}

void dng_camera_profile::SetColorMatrix2(const dng_matrix& m) {
    fColorMatrix2 = m;
    ClearFingerprint();
}

void dng_camera_profile::SetForwardMatrix1(const dng_matrix& m) {
    fForwardMatrix1 = m;
    ClearFingerprint();
}

void dng_camera_profile::SetForwardMatrix2(const dng_matrix& m) {
    fForwardMatrix2 = m;
    ClearFingerprint();
}

// IsValid looks at neither illuminant, so a profile with an unknown light can still pass.
void dng_camera_profile::SetCalibrationIlluminant1(std::uint32_t light) {
    fCalibrationIlluminant1 = light;
    ClearFingerprint();
}

void dng_camera_profile::SetCalibrationIlluminant2(std::uint32_t light) {
    fCalibrationIlluminant2 = light;
    ClearFingerprint();
}
