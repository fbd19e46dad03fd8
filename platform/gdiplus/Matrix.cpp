/*
 * Affine transforms for row vectors, kept as six doubles: x' = x*m[0] + y*m[2] + m[4] and y' =
 * x*m[1] + y*m[3] + m[5]. Translate, Scale, Rotate, RotateAt and Multiply each prepare a second
 * matrix and merge it through Combine, where the order decides which acts first. Failures are
 * noted in m_status, which successful calls here leave alone.
 */
#include "platform/gdiplus/Matrix.h"

#include <cmath>
#include <numbers>

namespace Gdiplus {

namespace {

// a then b.
void Product(const double* a, const double* b, double* out) {
    // Computed into a local array because Combine passes m_ both as an input and as the output.
    const double r[6] = {
        a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
        a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
        a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5],
    };
    for (int i = 0; i < 6; ++i)
        out[i] = r[i];
}

} // namespace

Matrix::Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
    : m_{m11, m12, m21, m22, dx, dy} {}

Status Matrix::GetElements(REAL* m) const {
    if (!m)
        return m_status = InvalidParameter;
    for (int i = 0; i < 6; ++i)
        m[i] = REAL(m_[i]);
    return Ok;
}

Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
    const double v[6] = {m11, m12, m21, m22, dx, dy};
    for (int i = 0; i < 6; ++i)
        m_[i] = v[i];
    return Ok;
}

Status Matrix::Reset() {
    return SetElements(1, 0, 0, 1, 0, 0);
}

void Matrix::Combine(const double* other, MatrixOrder order) {
    // Prepend makes the new transform act first. On a scale by 2, prepending a move by 10 takes x
    // = 1 to 22, while appending it gives 12.
    if (order == MatrixOrderPrepend)
        Product(other, m_, m_);
    else
        Product(m_, other, m_);
}

Status Matrix::Multiply(const Matrix* matrix, MatrixOrder order) {
    if (!matrix)
        return m_status = InvalidParameter;
    Combine(matrix->m_, order);
    return Ok;
}

Status Matrix::Translate(REAL dx, REAL dy, MatrixOrder order) {
    const double t[6] = {1, 0, 0, 1, dx, dy};
    Combine(t, order);
    return Ok;
}

Status Matrix::Scale(REAL sx, REAL sy, MatrixOrder order) {
    const double s[6] = {sx, 0, 0, sy, 0, 0};
    Combine(s, order);
    return Ok;
}

Status Matrix::Rotate(REAL angle, MatrixOrder order) {
    const double a = double(angle) * std::numbers::pi / 180.0;
    double c = std::cos(a), s = std::sin(a);
    // Quarter turns come out exact, so that rotated pixel grids stay on the grid.
    if (std::fmod(double(angle), 90.0) == 0.0) {
        // cos of 90 degrees comes out as a tiny nonzero number in floating point; rounding makes
        // it 0.
        c = std::round(c);
        s = std::round(s);
    }
    const double r[6] = {c, s, -s, c, 0, 0};
    Combine(r, order);
    return Ok;
}

Status Matrix::RotateAt(REAL angle, const PointF& center, MatrixOrder order) {
    Matrix r;
    // The three steps are appended to a separate matrix, so the caller's order applies to the
    // whole turn. For 90 degrees about (2,2), the point (3,2) goes to (1,0), (0,1) and then (2,3).
    r.Translate(-center.X, -center.Y, MatrixOrderAppend);
    r.Rotate(angle, MatrixOrderAppend);
    r.Translate(center.X, center.Y, MatrixOrderAppend);
    Combine(r.m_, order);
    return Ok;
}

Status Matrix::Invert() {
    const double det = m_[0] * m_[3] - m_[1] * m_[2];
    // Only an exact zero is refused, the same test as IsInvertible, and the matrix then stays
    // unchanged.
    if (det == 0)
        return m_status = InvalidParameter;
    // All six values need the old elements, so none is stored until they are complete. For a scale
    // by 2 with dx 10, the new dx is -5, which takes 12 back to 1.
    const double r[6] = {
        m_[3] / det,
        -m_[1] / det,
        -m_[2] / det,
        m_[0] / det,
        (m_[2] * m_[5] - m_[3] * m_[4]) / det,
        (m_[1] * m_[4] - m_[0] * m_[5]) / det,
    };
    for (int i = 0; i < 6; ++i)
        m_[i] = r[i];
    return Ok;
}

BOOL Matrix::IsInvertible() const {
    return m_[0] * m_[3] - m_[1] * m_[2] != 0;
}

BOOL Matrix::IsIdentity() const {
    // Exact comparison, so a turn and its reverse need not count as the identity after rounding.
    return m_[0] == 1 && m_[1] == 0 && m_[2] == 0 && m_[3] == 1 && m_[4] == 0 && m_[5] == 0;
}

Status Matrix::TransformPoints(PointF* points, INT count) const {
    if (!points || count < 0)
        return m_status = InvalidParameter;
    for (INT i = 0; i < count; ++i) {
        // Both coordinates are read first, because the new Y still needs the old X.
        const double x = points[i].X, y = points[i].Y;
        points[i].X = REAL(x * m_[0] + y * m_[2] + m_[4]);
        points[i].Y = REAL(x * m_[1] + y * m_[3] + m_[5]);
    }
    return Ok;
}

Status Matrix::TransformPoints(Point* points, INT count) const {
    if (!points || count < 0)
        return m_status = InvalidParameter;
    for (INT i = 0; i < count; ++i) {
        const double x = points[i].X, y = points[i].Y;
        // lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        points[i].X = INT(std::lround(x * m_[0] + y * m_[2] + m_[4]));
        points[i].Y = INT(std::lround(x * m_[1] + y * m_[3] + m_[5]));
    }
    return Ok;
}

} // namespace Gdiplus
