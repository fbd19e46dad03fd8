// A 3x2 affine matrix with row vectors: x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy.
// Prepending applies the new operation before the existing ones, appending after them.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

namespace Gdiplus {

class Matrix {
public:
    Matrix() = default;
    Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);

    Status GetElements(REAL* m) const;
    Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
    REAL OffsetX() const { return m_[4]; }
    REAL OffsetY() const { return m_[5]; }
    Status Reset();
    Status Multiply(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    // Degrees, clockwise on a y-down surface.
    Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status RotateAt(REAL angle, const PointF& center, MatrixOrder order = MatrixOrderPrepend);
    Status Invert();
    BOOL IsInvertible() const;
    BOOL IsIdentity() const;
    Status TransformPoints(PointF* points, INT count = 1) const;
    Status TransformPoints(Point* points, INT count = 1) const;
    Status GetLastStatus() const { return m_status; }

private:
    void Combine(const double* other, MatrixOrder order);

    double m_[6] = {1, 0, 0, 1, 0, 0};
    mutable Status m_status = Ok;
};

} // namespace Gdiplus
