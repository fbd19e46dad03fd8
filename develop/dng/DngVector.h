// The DNG layer's vector and the matrix maths of the camera colour code: products, sums,
// scaling, transposes and inverses of the small matrices a camera profile holds. A shape that
// does not fit gives the empty matrix or vector (with a debug line naming the operation), never
// an exception, so that a build that meets one fails where it checks its result.
#pragma once

#include "imaging/DngTypes.h"

#include <cstdint>

class dng_vector {
public:
    dng_vector() = default;
    // count zeros; at most kMaxColorPlanes (a larger count is limited to it).
    explicit dng_vector(std::uint32_t count);
    dng_vector(double a, double b, double c);

    std::uint32_t Count() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }
    double& operator[](std::uint32_t i) { return fData[i]; }
    double operator[](std::uint32_t i) const { return fData[i]; }

    // 0 for the empty vector.
    double MinEntry() const;
    double MaxEntry() const;
    // The Count() x Count() matrix with this vector on its diagonal.
    dng_matrix AsDiagonal() const;

    friend bool operator==(const dng_vector& a, const dng_vector& b);

private:
    std::uint32_t fCount = 0;
    double fData[kMaxColorPlanes] = {};
};

// a.Cols() must equal b.Rows().
dng_matrix operator*(const dng_matrix& a, const dng_matrix& b);
// m.Cols() must equal v.Count().
dng_vector operator*(const dng_matrix& m, const dng_vector& v);
dng_matrix operator*(double s, const dng_matrix& m);
dng_vector operator*(double s, const dng_vector& v);
// Same shapes.
dng_matrix operator+(const dng_matrix& a, const dng_matrix& b);
dng_vector operator+(const dng_vector& a, const dng_vector& b);
dng_vector operator-(const dng_vector& a, const dng_vector& b);

dng_matrix Transpose(const dng_matrix& m);
// The inverse of a square matrix; for a taller or wider one the least-squares (pseudo)
// inverse. Empty when the matrix is singular, holds a value that is not finite, or is empty.
dng_matrix Invert(const dng_matrix& m);
double MaxEntry(const dng_matrix& m);
// True when every entry inside the shape is a finite number.
bool AllEntriesFinite(const dng_matrix& m);
double MinEntry(const dng_matrix& m);
