// The two DNG value types that the develop filters' records carry: a colour matrix of up to
// four by four doubles, and the rectilinear lens-warp parameters of a camera profile (per colour
// plane four radial and two tangential coefficients around an optical centre). Plain values:
// copies are exact, equality is exact, and the layouts hold no padding bytes.
#pragma once

#include <cstdint>

constexpr std::uint32_t kMaxColorPlanes = 4;

// rows x cols doubles; 0 x 0 is the empty matrix, which the colour code treats as "none".
class dng_matrix {
public:
    dng_matrix() = default;
    // rows x cols zeros; both at most kMaxColorPlanes (larger values are limited to it).
    dng_matrix(std::uint32_t rows, std::uint32_t cols);

    std::uint32_t Rows() const { return fRows; }
    std::uint32_t Cols() const { return fCols; }
    bool IsEmpty() const { return fRows == 0 || fCols == 0; }
    double* operator[](std::uint32_t row) { return fData[row]; }
    const double* operator[](std::uint32_t row) const { return fData[row]; }

    // Same shape and every entry inside it exactly equal; entries outside the shape do not count.
    friend bool operator==(const dng_matrix& a, const dng_matrix& b);

private:
    std::uint32_t fRows = 0;
    std::uint32_t fCols = 0;
    double fData[kMaxColorPlanes][kMaxColorPlanes] = {};
};

// The n x n identity.
dng_matrix dng_identity_matrix(std::uint32_t n);

struct dng_point_real64 {
    double v = 0.0;
    double h = 0.0;
    friend bool operator==(const dng_point_real64&, const dng_point_real64&) = default;
};

// A coefficient vector: count values in use out of four.
struct dng_warp_coefficients {
    double values[kMaxColorPlanes] = {};
    std::uint32_t count = 0;
    std::uint32_t spare = 0; // keeps the layout free of padding
    // Same count and the first count values exactly equal.
    friend bool operator==(const dng_warp_coefficients& a, const dng_warp_coefficients& b);
};

// The identity warp by default: one plane, centre (0.5, 0.5), radial 1, 0, 0, 0 and
// tangential 0, 0 on every plane.
struct dng_warp_params_rectilinear {
    dng_warp_params_rectilinear();

    std::uint32_t fPlanes = 1;
    std::uint32_t spare = 0; // keeps the layout free of padding
    dng_point_real64 fCenter{0.5, 0.5};
    dng_warp_coefficients fRadParams[kMaxColorPlanes];
    dng_warp_coefficients fTanParams[kMaxColorPlanes];

    // Planes, centre, then every coefficient vector's count and values, exactly.
    friend bool operator==(const dng_warp_params_rectilinear& a,
                           const dng_warp_params_rectilinear& b);

    // The radial ratio of a plane at the squared normalised radius r2:
    // kr0 + kr1 r2 + kr2 r2^2 + kr3 r2^3.
    double EvaluateRatio(std::uint32_t plane, double r2) const;
    // The tangential offset of a plane at r2 for the normalised differences diff (v: y, h: x)
    // from the centre and their squares diff2: h = kt1 (r2 + 2 x^2) + 2 kt0 x y,
    // v = kt0 (r2 + 2 y^2) + 2 kt1 x y.
    dng_point_real64 EvaluateTangential(std::uint32_t plane, double r2,
                                        const dng_point_real64& diff,
                                        const dng_point_real64& diff2) const;
    // No-operation tests: radial 1, 0, 0, 0; tangential 0, 0. The "All" forms cover every
    // plane in use (at least one, at most four).
    bool IsRadNOP(std::uint32_t plane) const;
    bool IsTanNOP(std::uint32_t plane) const;
    bool IsRadNOPAll() const;
    bool IsTanNOPAll() const;
    bool IsNOPAll() const { return IsRadNOPAll() && IsTanNOPAll(); }
};
