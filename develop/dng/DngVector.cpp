/*
 * Small dense linear algebra in double precision, where a failure is passed on as a value instead
 * of an exception. The products and sums check shapes first and return an empty result on a
 * mismatch; an empty operand counts as a mismatch too, so one failed step empties the rest of a
 * chain. Invert sits on top: it filters its input, reduces a matrix that is not square to a square
 * one with Transpose and the product, and leaves the elimination to InvertSquare. Callers need to
 * test only the final result with IsEmpty. Indexing itself is unchecked, so loops stay within the
 * shape.
 */
#include "develop/dng/DngVector.h"

#include "platform/win/DebugOutput.h"

#include <algorithm>
#include <cmath>

namespace {

void ReportShapes(const wchar_t* operation, std::uint32_t r1, std::uint32_t c1, std::uint32_t r2,
                  std::uint32_t c2) {
    DebugPrint(L"dng_matrix: %ls of %u x %u and %u x %u does not fit\n", operation, r1, c1, r2, c2);
}

// Gauss-Jordan with partial pivoting; empty when a pivot vanishes against the matrix's scale.
dng_matrix InvertSquare(const dng_matrix& m) {
    const std::uint32_t n = m.Rows();
    // The work array holds the matrix in its left n columns and the identity in the right n. Its
    // size is fixed, so n must not exceed kMaxColorPlanes.
    double a[kMaxColorPlanes][2 * kMaxColorPlanes] = {};
    double scale = 0.0;
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t c = 0; c < n; ++c) {
            a[r][c] = m[r][c];
            a[r][n + c] = r == c ? 1.0 : 0.0;
            scale = std::max(scale, std::fabs(m[r][c]));
        }
    // An all-zero matrix stops here. An infinite entry, possible when a product in Invert
    // overflows, makes the scale infinite, and then the pivot test below rejects the first column.
    if (!(scale > 0.0))
        return {};
    for (std::uint32_t col = 0; col < n; ++col) {
        std::uint32_t pivot = col;
        for (std::uint32_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // The limit is relative, so scaling the whole matrix does not change the verdict: with a
        // largest entry of 2, a pivot of 2e-12 or less counts as zero.
        if (std::fabs(a[pivot][col]) <= 1e-12 * scale)
            return {};
        if (pivot != col)
            for (std::uint32_t c = 0; c < 2 * n; ++c)
                std::swap(a[pivot][c], a[col][c]);
        // The pivot is copied because the loop overwrites it: a row 4, 8 becomes 1, 2, while
        // dividing by the live entry would give 1, 8.
        const double p = a[col][col];
        for (std::uint32_t c = 0; c < 2 * n; ++c)
            a[col][c] /= p;
        // Rows above the pivot are cleared as well as those below, so the left half ends as the
        // identity and no back substitution is needed.
        for (std::uint32_t r = 0; r < n; ++r) {
            if (r == col || a[r][col] == 0.0)
                continue;
            // The factor is copied for the same reason as the pivot: the first subtraction that
            // reaches this column sets the entry itself to zero.
            const double f = a[r][col];
            for (std::uint32_t c = 0; c < 2 * n; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    dng_matrix inverse(n, n);
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t c = 0; c < n; ++c)
            inverse[r][c] = a[r][n + c];
    return inverse;
}

} // namespace

// A matrix without entries passes, which is why Invert tests for emptiness separately.
bool AllEntriesFinite(const dng_matrix& m) {
    for (std::uint32_t r = 0; r < m.Rows(); ++r)
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            if (!std::isfinite(m[r][c]))
                return false;
    return true;
}

dng_vector::dng_vector(std::uint32_t count) : fCount(std::min(count, kMaxColorPlanes)) {}

// The initialiser list has four values, so this compiles only while kMaxColorPlanes is at least 4.
dng_vector::dng_vector(double a, double b, double c) : fCount(3), fData{a, b, c, 0.0} {}

double dng_vector::MinEntry() const {
    // Only the first fCount slots are searched. The unused ones hold zeros, which would otherwise
    // turn the minimum of (2, 3, 4) into 0.
    return fCount == 0 ? 0.0 : *std::min_element(fData, fData + fCount);
}

double dng_vector::MaxEntry() const {
    return fCount == 0 ? 0.0 : *std::max_element(fData, fData + fCount);
}

dng_matrix dng_vector::AsDiagonal() const {
    dng_matrix m(fCount, fCount);
    for (std::uint32_t i = 0; i < fCount; ++i)
        m[i][i] = fData[i];
    return m;
}

// Slots past the count are left out of the comparison, and two empty vectors are equal.
bool operator==(const dng_vector& a, const dng_vector& b) {
    return a.fCount == b.fCount && std::equal(a.fData, a.fData + a.fCount, b.fData);
}

dng_matrix operator*(const dng_matrix& a, const dng_matrix& b) {
    if (a.IsEmpty() || b.IsEmpty() || a.Cols() != b.Rows()) {
        ReportShapes(L"product", a.Rows(), a.Cols(), b.Rows(), b.Cols());
        return {};
    }
    dng_matrix p(a.Rows(), b.Cols());
    for (std::uint32_t r = 0; r < a.Rows(); ++r)
        for (std::uint32_t c = 0; c < b.Cols(); ++c) {
            double sum = 0.0;
            for (std::uint32_t k = 0; k < a.Cols(); ++k)
                sum += a[r][k] * b[k][c];
            p[r][c] = sum;
        }
    return p;
}

dng_vector operator*(const dng_matrix& m, const dng_vector& v) {
    if (m.IsEmpty() || m.Cols() != v.Count()) {
        // The vector is reported as a matrix of one column.
        ReportShapes(L"product", m.Rows(), m.Cols(), v.Count(), 1);
        return {};
    }
    dng_vector p(m.Rows());
    for (std::uint32_t r = 0; r < m.Rows(); ++r) {
        double sum = 0.0;
        for (std::uint32_t k = 0; k < m.Cols(); ++k)
            sum += m[r][k] * v[k];
        p[r] = sum;
    }
    return p;
}

// An empty matrix passes through unchanged and without a debug line, unlike in the products and
// sums.
dng_matrix operator*(double s, const dng_matrix& m) {
    dng_matrix p = m;
    for (std::uint32_t r = 0; r < m.Rows(); ++r)
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            p[r][c] *= s;
    return p;
}

dng_vector operator*(double s, const dng_vector& v) {
    dng_vector p = v;
    for (std::uint32_t i = 0; i < v.Count(); ++i)
        p[i] *= s;
    return p;
}

dng_matrix operator+(const dng_matrix& a, const dng_matrix& b) {
    // Two empty operands have matching shapes but are still refused and reported.
    if (a.IsEmpty() || a.Rows() != b.Rows() || a.Cols() != b.Cols()) {
        ReportShapes(L"sum", a.Rows(), a.Cols(), b.Rows(), b.Cols());
        return {};
    }
    dng_matrix s = a;
    for (std::uint32_t r = 0; r < a.Rows(); ++r)
        for (std::uint32_t c = 0; c < a.Cols(); ++c)
            s[r][c] += b[r][c];
    return s;
}

dng_vector operator+(const dng_vector& a, const dng_vector& b) {
    if (a.IsEmpty() || a.Count() != b.Count()) {
        ReportShapes(L"sum", a.Count(), 1, b.Count(), 1);
        return {};
    }
    dng_vector s = a;
    for (std::uint32_t i = 0; i < a.Count(); ++i)
        s[i] += b[i];
    return s;
}

// Built from scaling and addition, so a mismatch of counts is reported as a sum and gives the
// empty vector.
dng_vector operator-(const dng_vector& a, const dng_vector& b) {
    return a + (-1.0) * b;
}

dng_matrix Transpose(const dng_matrix& m) {
    dng_matrix t(m.Cols(), m.Rows());
    for (std::uint32_t r = 0; r < m.Rows(); ++r)
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            t[c][r] = m[r][c];
    return t;
}

// For a tall M the result is (MᵀM)⁻¹Mᵀ, for a wide one Mᵀ(MMᵀ)⁻¹, so a 4 x 3 matrix gives a 3 x 4
// inverse. The square product is taken on the shorter side because the longer one would be
// singular by rank. Forming it squares the scale of the columns or rows: orthogonal columns of
// lengths 1 and 1e-7 give diagonal entries 1 and 1e-14, which InvertSquare rejects as singular.
dng_matrix Invert(const dng_matrix& m) {
    if (m.IsEmpty() || !AllEntriesFinite(m)) {
        DebugPrint(L"dng_matrix: no inverse of an empty or not finite %u x %u matrix\n", m.Rows(),
                   m.Cols());
        return {};
    }
    dng_matrix inverse;
    if (m.Rows() == m.Cols())
        inverse = InvertSquare(m);
    else if (m.Rows() > m.Cols()) {
        const dng_matrix t = Transpose(m);
        const dng_matrix normal = InvertSquare(t * m);
        if (!normal.IsEmpty())
            inverse = normal * t;
    } else {
        const dng_matrix t = Transpose(m);
        const dng_matrix normal = InvertSquare(m * t);
        if (!normal.IsEmpty())
            inverse = t * normal;
    }
    if (inverse.IsEmpty())
        DebugPrint(L"dng_matrix: the %u x %u matrix is singular\n", m.Rows(), m.Cols());
    return inverse;
}

namespace {

template <class Pick>
double Extreme(const dng_matrix& m, Pick pick) {
    if (m.IsEmpty())
        return 0.0;
    // Starting from a real entry rather than 0 keeps the maximum of -3 and -1 at -1.
    double v = m[0][0];
    for (std::uint32_t r = 0; r < m.Rows(); ++r)
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            v = pick(v, m[r][c]);
    return v;
}

} // namespace

double MaxEntry(const dng_matrix& m) {
    return Extreme(m, [](double a, double b) { return std::max(a, b); });
}

double MinEntry(const dng_matrix& m) {
    return Extreme(m, [](double a, double b) { return std::min(a, b); });
}
