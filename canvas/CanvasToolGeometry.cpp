/*
 * Works out canvas drags in plain numbers, keeping no state between calls. A resize drag is first
 * split along the turned layer's axes, and those parts move the corners beside the dragged one;
 * the aspect constraint instead turns the delta into the layer's frame, adjusts it and turns it
 * back. Screen y grows downward, so the sign of an angle decides which way each helper turns.
 */
#include "canvas/CanvasToolGeometry.h"

#include <cmath>
#include <utility>

namespace {
constexpr double kPi = 3.14159265358979323846;
// The pointer direction of a rotation is measured with this factor.
constexpr double kTrackingDegrees = 57.2957795;

} // namespace

// The nudge goes away from zero on both sides: 6.99995 becomes 7 and -6.99995 becomes -7, while
// 6.9998 still gives 6.
double TruncateUnits(double value) {
    return std::trunc(value + (value >= 0.0 ? 1e-4 : -1e-4));
}

// With y pointing down, (1, 0) turned by 90 becomes (0, 1), a clockwise turn on screen. Both
// results are computed before either is stored, since each needs the old x and y.
void TurnVector(double degrees, double& x, double& y) {
    const double r = degrees * kPi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double nx = x * c - y * s;
    const double ny = x * s + y * c;
    x = nx;
    y = ny;
}

// On the top-left to bottom-right diagonal both parts have the same sign, on the other diagonal
// opposite signs. Top-right with ratio 2 and dominance turns y = -10 into x = 20. Without
// dominance the ratio is a divisor and must not be zero.
void KeepCornerAspect(int handle, double ratio, bool dominance, double& x, double& y) {
    if (handle == kHandleTopLeft || handle == kHandleBottomRight) {
        if (dominance)
            x = ratio * y;
        else
            y = x / ratio;
    } else if (handle == kHandleTopRight || handle == kHandleBottomLeft) {
        if (dominance)
            x = -ratio * y;
        else
            y = -x / ratio;
    }
}

D2D1_POINT_2F RotatePoint(D2D1_POINT_2F p, float degrees, D2D1_POINT_2F centre) {
    const D2D1_MATRIX_3X2_F m = D2D1::RotationMatrix(degrees, centre);
    return D2D1_POINT_2F{p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

D2DQuad RotateQuad(D2DQuad quad, float degrees, D2D1_POINT_2F centre) {
    QuadTransform(quad, D2D1::RotationMatrix(degrees, centre));
    return quad;
}

D2DQuad TranslateQuad(D2DQuad quad, float dx, float dy) {
    for (D2D1_POINT_2F& p : quad) {
        p.x += dx;
        p.y += dy;
    }
    return quad;
}

// The middle of a diagonal is the centre of any parallelogram, so this also holds for a rotated
// outline.
D2D1_POINT_2F QuadCentre(const D2DQuad& quad) {
    return D2D1_POINT_2F{(quad[0].x + quad[2].x) * 0.5f, (quad[0].y + quad[2].y) * 0.5f};
}

D2DQuad QuadOfRect(const RECT& r) {
    const float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
    const float rt = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
    return D2DQuad{{{l, t}, {rt, t}, {rt, b}, {l, b}}};
}

void SplitHandleDelta(POINT delta, float angle, D2D1_POINT_2F& horizontal,
                      D2D1_POINT_2F& vertical) {
    const double dx = delta.x, dy = delta.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Direction of the drag plus 180; the half turn is undone by the signs of v and u below.
    double phi = std::atan2(dy, dx) * 180.0 / kPi + 180.0;
    if (phi < 0.0)
        phi += 360.0;
    // The layer's width axis on screen: a positive angle is counter-clockwise, hence the minus
    // with y pointing down. For angle 90 and delta (0, -10), e is -90, u is 10 and v is 0, so the
    // upward drag lies wholly along the width.
    const double e = -(angle - 360.0 * std::trunc(angle / 360.0));
    const double alpha = (e - phi) * kPi / 180.0;
    const double v = TruncateUnits(std::sin(alpha) * length);
    const double u = TruncateUnits(-std::cos(alpha) * length);
    const double eRad = e * kPi / 180.0;
    const double eNormal = (e + 90.0) * kPi / 180.0;
    vertical = D2D1_POINT_2F{static_cast<float>(std::cos(eNormal) * v),
                             static_cast<float>(std::sin(eNormal) * v)};
    horizontal = D2D1_POINT_2F{static_cast<float>(std::cos(eRad) * u),
                               static_cast<float>(std::sin(eRad) * u)};
}

// The corner opposite a dragged corner stays put. Top-left dragged by (5, 3) on an unturned layer
// moves corner 0 by (5, 3), corner 1 by (0, 3) and corner 3 by (5, 0). An edge handle moves its
// two corners by one part only.
D2DQuad MoveCornersForHandle(const D2DQuad& outline, int handle, POINT delta, float angle) {
    if (!IsResizeHandle(handle))
        return outline;
    D2D1_POINT_2F u{}, v{};
    SplitHandleDelta(delta, angle, u, v);
    const D2D1_POINT_2F d{static_cast<float>(delta.x), static_cast<float>(delta.y)};
    D2DQuad q = outline;
    const auto move = [&q](int corner, D2D1_POINT_2F by) {
        q[corner].x += by.x;
        q[corner].y += by.y;
    };
    switch (handle) {
    case kHandleTopLeft:
        move(0, d), move(1, v), move(3, u);
        break;
    case kHandleTopRight:
        move(1, d), move(0, v), move(2, u);
        break;
    case kHandleBottomRight:
        move(2, d), move(3, v), move(1, u);
        break;
    case kHandleBottomLeft:
        move(3, d), move(2, v), move(0, u);
        break;
    case kHandleTop:
        move(0, v), move(1, v);
        break;
    case kHandleRight:
        move(1, u), move(2, u);
        break;
    case kHandleBottom:
        move(2, v), move(3, v);
        break;
    case kHandleLeft:
        move(3, u), move(0, u);
        break;
    default:
        break;
    }
    return q;
}

float TrackRotation(float angle, POINT pointer, POINT centre) {
    // The y difference is reversed so that counter-clockwise counts as positive; a pointer exactly
    // on the centre reads as direction 0.
    double x = std::atan2(static_cast<double>(centre.y - pointer.y),
                          static_cast<double>(pointer.x - centre.x)) *
               kTrackingDegrees;
    if (x < 0.0)
        x += 360.0;
    double b = angle - 360.0 * std::trunc(angle / 360.0);
    if (b < 0.0)
        b += 360.0;
    if (b == x)
        return angle;
    double d = std::fabs(x - b);
    if (d > 180.0)
        d = 360.0 - d;
    double result = angle;
    // The sign follows the half circle in which the pointer lies. Angle 350 with the pointer at 10
    // gives d = 20 and 370; angle 370 with the pointer at 350 goes back to 350.
    if (b <= 180.0)
        result += (b <= x && x <= b + 180.0) ? d : -d;
    else
        result += (b - 180.0 <= x && x <= b) ? -d : d;
    return static_cast<float>(result);
}

// Goes toward zero, not to the nearest step: 89 gives 45 and -50 gives -45.
float SnapAngleTo45(float angle) {
    return std::trunc(angle / 45.0f) * 45.0f;
}

// Unturned, top-left, ratio 2, width leading: (10, 3) becomes (10, 5).
POINT ConstrainToAspect(int handle, double ratio, POINT delta, float angle, bool dominance) {
    double x = delta.x, y = delta.y;
    TurnVector(angle, x, y);
    KeepCornerAspect(handle, ratio, dominance, x, y);
    const D2D1_POINT_2F back =
        RotatePoint(D2D1_POINT_2F{static_cast<float>(x), static_cast<float>(y)}, -angle, {0, 0});
    return POINT{static_cast<LONG>(std::trunc(back.x)), static_cast<LONG>(std::trunc(back.y))};
}

bool MatchesRatio(double ratio, POINT delta) {
    return delta.x != 0 && delta.y != 0 &&
           std::fabs(ratio - static_cast<double>(delta.x) / delta.y) <= 0.0005;
}

// fmod keeps the sign, so -100 is lifted to 260 and counts as mirrored; exactly 90 or 270 does
// not.
bool IsMirroredRotation(float degrees) {
    double r = std::fmod(static_cast<double>(degrees), 360.0);
    if (r < 0.0)
        r += 360.0;
    return r > 90.0 && r < 270.0;
}

int MirrorHandle(int handle, float xRotation, float yRotation) {
    // Also keeps the index inside the eight-entry tables below.
    if (!IsResizeHandle(handle))
        return handle;
    if (IsMirroredRotation(xRotation)) {
        static constexpr int kSwapTopBottom[8] = {3, 2, 1, 0, 6, 5, 4, 7};
        handle = kSwapTopBottom[handle];
    }
    // Works on the handle already swapped above: with both rotations mirrored, top-left becomes
    // bottom-left and then bottom-right.
    if (IsMirroredRotation(yRotation)) {
        static constexpr int kSwapLeftRight[8] = {1, 0, 3, 2, 4, 7, 6, 5};
        handle = kSwapLeftRight[handle];
    }
    return handle;
}

int RoundHalfAwayFromZero(double value) {
    return static_cast<int>(std::lround(value));
}
