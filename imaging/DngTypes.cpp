/*
 * Builds, compares and evaluates the colour matrix and the lens-warp parameters. Construction
 * fixes shapes and defaults; the comparisons and evaluators then limit coefficient counts and
 * plane numbers to the four-entry arrays, because the warp fields are public and can hold larger
 * numbers. The no-op tests read coefficients through the same zero-padding lookup as the
 * evaluators, so both agree on what a short vector means.
 */
#include "imaging/DngTypes.h"

#include <algorithm>
#include <type_traits>

// Each size must equal the sum of the members' sizes; a padding byte would make sizeof larger and
// stop the build. For dng_matrix that is 8 + 128 = 136 bytes.
static_assert(sizeof(dng_matrix) ==
              2 * sizeof(std::uint32_t) + kMaxColorPlanes * kMaxColorPlanes * sizeof(double));
static_assert(sizeof(dng_warp_coefficients) ==
              kMaxColorPlanes * sizeof(double) + 2 * sizeof(std::uint32_t));
static_assert(sizeof(dng_warp_params_rectilinear) ==
              2 * sizeof(std::uint32_t) + sizeof(dng_point_real64) +
                  2 * kMaxColorPlanes * sizeof(dng_warp_coefficients));

dng_matrix::dng_matrix(std::uint32_t rows, std::uint32_t cols)
    : fRows(std::min(rows, kMaxColorPlanes)), fCols(std::min(cols, kMaxColorPlanes)) {
    // One zero side clears the other too, so a 0 x 3 request compares equal to the default empty
    // matrix.
    if (fRows == 0 || fCols == 0)
        fRows = fCols = 0;
}

bool operator==(const dng_matrix& a, const dng_matrix& b) {
    if (a.fRows != b.fRows || a.fCols != b.fCols)
        return false;
    for (std::uint32_t r = 0; r < a.fRows; ++r)
        for (std::uint32_t c = 0; c < a.fCols; ++c)
            if (a.fData[r][c] != b.fData[r][c])
                return false;
    return true;
}

dng_matrix dng_identity_matrix(std::uint32_t n) {
    dng_matrix m(n, n);
    for (std::uint32_t i = 0; i < m.Rows(); ++i)
        m[i][i] = 1.0;
    return m;
}

bool operator==(const dng_warp_coefficients& a, const dng_warp_coefficients& b) {
    if (a.count != b.count)
        return false;
    // Equal counts above four, such as 7 and 7, compare just the four values that exist.
    for (std::uint32_t i = 0; i < std::min(a.count, kMaxColorPlanes); ++i)
        if (a.values[i] != b.values[i])
            return false;
    return true;
}

// The counts are set even where the values stay 0, because equality compares counts as well as
// values.
dng_warp_params_rectilinear::dng_warp_params_rectilinear() {
    for (std::uint32_t p = 0; p < kMaxColorPlanes; ++p) {
        fRadParams[p].count = 4;
        fRadParams[p].values[0] = 1.0;
        fTanParams[p].count = 2;
    }
}

bool operator==(const dng_warp_params_rectilinear& a, const dng_warp_params_rectilinear& b) {
    if (a.fPlanes != b.fPlanes || !(a.fCenter == b.fCenter))
        return false;
    // Covers all four planes whatever fPlanes says, so a difference in an unused plane still makes
    // two records unequal.
    for (std::uint32_t p = 0; p < kMaxColorPlanes; ++p)
        if (!(a.fRadParams[p] == b.fRadParams[p]) || !(a.fTanParams[p] == b.fTanParams[p]))
            return false;
    return true;
}

namespace {

// Coefficient i of a vector, 0 past its count.
double Coefficient(const dng_warp_coefficients& v, std::uint32_t i) {
    return i < std::min(v.count, kMaxColorPlanes) ? v.values[i] : 0.0;
}

// A plane count of 0 is taken as 1 and 9 as 4, so the "All" tests check at least plane 0.
std::uint32_t PlanesInUse(std::uint32_t planes) {
    return std::clamp<std::uint32_t>(planes, 1, kMaxColorPlanes);
}

} // namespace

double dng_warp_params_rectilinear::EvaluateRatio(std::uint32_t plane, double r2) const {
    const dng_warp_coefficients& k = fRadParams[std::min(plane, kMaxColorPlanes - 1)];
    // Horner form of the cubic in r2: coefficients 1, 0.1, 0, 0 at r2 = 0.5 give 1.05. A plane
    // number past 3 uses plane 3.
    return Coefficient(k, 0) +
           r2 * (Coefficient(k, 1) + r2 * (Coefficient(k, 2) + r2 * Coefficient(k, 3)));
}

dng_point_real64
dng_warp_params_rectilinear::EvaluateTangential(std::uint32_t plane, double r2,
                                                const dng_point_real64& diff,
                                                const dng_point_real64& diff2) const {
    const dng_warp_coefficients& k = fTanParams[std::min(plane, kMaxColorPlanes - 1)];
    const double kt0 = Coefficient(k, 0), kt1 = Coefficient(k, 1);
    const double cross = 2.0 * diff.h * diff.v;
    return dng_point_real64{kt0 * (r2 + 2.0 * diff2.v) + kt1 * cross,
                            kt1 * (r2 + 2.0 * diff2.h) + kt0 * cross};
}

bool dng_warp_params_rectilinear::IsRadNOP(std::uint32_t plane) const {
    const dng_warp_coefficients& k = fRadParams[std::min(plane, kMaxColorPlanes - 1)];
    return Coefficient(k, 0) == 1.0 && Coefficient(k, 1) == 0.0 && Coefficient(k, 2) == 0.0 &&
           Coefficient(k, 3) == 0.0;
}

bool dng_warp_params_rectilinear::IsTanNOP(std::uint32_t plane) const {
    const dng_warp_coefficients& k = fTanParams[std::min(plane, kMaxColorPlanes - 1)];
    return Coefficient(k, 0) == 0.0 && Coefficient(k, 1) == 0.0;
}

bool dng_warp_params_rectilinear::IsRadNOPAll() const {
    for (std::uint32_t p = 0; p < PlanesInUse(fPlanes); ++p)
        if (!IsRadNOP(p))
            return false;
    return true;
}

bool dng_warp_params_rectilinear::IsTanNOPAll() const {
    for (std::uint32_t p = 0; p < PlanesInUse(fPlanes); ++p)
        if (!IsTanNOP(p))
            return false;
    return true;
}
