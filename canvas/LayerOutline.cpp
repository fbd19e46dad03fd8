/*
 * Carries the corners of a rectangle in a layer's picture through the layer's transform onto the
 * canvas, and derives the outline's centre and the list of snapping points from the result.
 */
#include "canvas/LayerOutline.h"

#include "canvas/RFLayer.h"
#include "effects/Direct2DUtils.h"
#include "imaging/Geometry.h"
#include "properties/Matrix4x4.h"

namespace {

bool IsIdentity(const D2D1_MATRIX_4X4_F& m) {
    const D2D1_MATRIX_4X4_F identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const FLOAT* a = &m._11;
    const FLOAT* b = &identity._11;
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

void LayerOutlineOnCanvas(const CRFLayer& layer, const D2D1_RECT_F& rect, SIZE image, SIZE display,
                          const CTimeStamp& time, D2D1_POINT_2F corners[4]) {
    corners[0] = {rect.left, rect.top};
    corners[1] = {rect.right, rect.top};
    corners[2] = {rect.right, rect.bottom};
    corners[3] = {rect.left, rect.bottom};
    const D2D1_MATRIX_4X4_F transform = layer.GetTransformMatrix(display, time);
    // Canvas y is display.cy minus the transformed y, but the loop below flips with the image
    // height, so this shift makes up the difference. For a 100 high image on a 300 high display it
    // is -200: a transformed y of 250 becomes 50, and 100 - 50 gives 50, the same as 300 - 250.
    const D2D1_MATRIX_4X4_F shift =
        Matrix3x2To4x4(D2D1_MATRIX_3X2_F{1, 0, 0, 1, 0, float(image.cy) - float(display.cy)});
    D2D1_MATRIX_4X4_F m;
    Matrix4x4Multiply(&m, &transform, &shift);
    // The corners already hold the result here.
    if (IsIdentity(m))
        return;
    const float h = float(image.cy);
    for (int i = 0; i < 4; ++i) {
        const D2D1_POINT_2F p = TransformPointPerspective(m, corners[i].x, h - corners[i].y);
        corners[i] = {p.x, h - p.y};
    }
}

D2D1_POINT_2F OutlineCentre(const D2D1_POINT_2F corners[4]) {
    const POINTF mid =
        MidPoint2f(POINTF{corners[0].x, corners[0].y}, POINTF{corners[2].x, corners[2].y});
    return {mid.x, mid.y};
}

std::vector<D2D1_POINT_2F> OutlineAlignPoints(const D2D1_POINT_2F corners[4]) {
    return {corners[0], corners[1], corners[2], corners[3], OutlineCentre(corners)};
}
