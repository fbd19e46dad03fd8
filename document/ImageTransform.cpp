/*
 * Turns a clip's scale, rotations and offsets into one 4x4 Direct2D matrix. Small builders make
 * the factors, Chain multiplies them, and the two Build methods fix their order. Points are row
 * vectors, so the leftmost factor acts first.
 */
#include "document/ImageTransform.h"

#include "properties/Matrix4x4.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

D2D1_MATRIX_4X4_F RotationZ(float degrees) {
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

D2D1_MATRIX_4X4_F RotationX(float degrees) {
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

// A positive angle turns the right side away from the viewer: at 30 degrees x = 100 gets z = -50,
// which Perspective(1000) divides by 1.05.
D2D1_MATRIX_4X4_F RotationY(float degrees) {
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

// A depth of zero, below zero or NaN gives no projection.
D2D1_MATRIX_4X4_F Perspective(float depth) {
    D2D1_MATRIX_4X4_F m = D2D1::IdentityMatrix4x4();
    // This makes w = 1 - z / depth: z = 500 at depth 1000 halves w and doubles the distance from
    // the pivot.
    m._34 = depth > 0.0f ? -1.0f / depth : 0.0f;
    return m;
}

// The factors multiplied left to right: the first is applied first.
D2D1_MATRIX_4X4_F Chain(std::initializer_list<D2D1_MATRIX_4X4_F> factors) {
    D2D1_MATRIX_4X4_F result = D2D1::IdentityMatrix4x4();
    for (const D2D1_MATRIX_4X4_F& factor : factors) {
        D2D1_MATRIX_4X4_F next;
        // The product goes to a separate matrix because result is still an input here.
        Matrix4x4Multiply(&next, &result, &factor);
        result = next;
    }
    return result;
}

} // namespace

bool CImageTransform::DiffersFromDefault() const {
    return xrotatevalue != 0.0f || yrotatevalue != 0.0f || zrotatevalue != 0.0f ||
           xoffset != 0.0f || yoffset != 0.0f || xscale != 1.0f || yscale != 1.0f ||
           croptop != 0.0f || cropleft != 0.0f || cropright != 1.0f || cropbottom != 1.0f;
}

D2D1_MATRIX_4X4_F CImageTransform::BuildPerspectiveMatrix(float a, float b, float depth) const {
    // The way back from the origin comes after the projection, so the pivot stays the centre of
    // the perspective and lands on (a + xoffset, b + yoffset) whatever the tilt.
    return Chain({Translation4x4(-a, -b, 0), Scale4x4(xscale, yscale, 1), RotationZ(zrotatevalue),
                  RotationX(xrotatevalue), RotationY(yrotatevalue), Perspective(depth),
                  Translation4x4(a, b, 0), Translation4x4(xoffset, yoffset, 0)});
}

D2D1_MATRIX_4X4_F CImageTransform::BuildFlatMatrix(float a, float b) const {
    return Chain({Translation4x4(-a, -b, 0), Scale4x4(xscale, yscale, 1), RotationZ(zrotatevalue),
                  Translation4x4(a, b, 0), Translation4x4(xoffset, yoffset, 0)});
}
