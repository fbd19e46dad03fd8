#include "develop/PerspectiveQuad.h"

#include "imaging/DevelopParams.h"
#include "imaging/Geometry.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Quad {
    double x[4];
    double y[4];
};

// The shifts of a keystone correction of strength u along an edge: n, p and k.
struct Keystone {
    double n, p, k;
    explicit Keystone(double u) : n(std::min(u, 0.0)), p(std::max(u, 0.0)), k(std::fabs(u) / 12) {}
};

} // namespace

void BuildPerspectiveQuad(int width, int height, const CDevelopParams& params, POINT (&corners)[4],
                          SIZE& outputSize) {
    const double w = width, h = height;
    const Quad image{{0, w, w, 0}, {0, 0, h, h}};
    Quad points = image;
    const DevelopPerspective& perspective = *params.Perspective;

    // Each correction is a target quadrilateral of the image rectangle; the corners found so
    // far are carried through the projective map onto it, in this order.
    Quad targets[4] = {image, image, image, image};
    const Keystone horizontal(perspective.Horizontal * h * 0.004);
    targets[0].y[0] = 0 - horizontal.n - horizontal.k;
    targets[0].y[1] = 0 + horizontal.p - horizontal.k;
    targets[0].y[2] = h - horizontal.p + horizontal.k;
    targets[0].y[3] = h + horizontal.n + horizontal.k;
    const Keystone vertical(perspective.Vertical * w * 0.004);
    targets[1].x[0] = 0 - vertical.n - vertical.k;
    targets[1].x[1] = w + vertical.n + vertical.k;
    targets[1].x[2] = w - vertical.p + vertical.k;
    targets[1].x[3] = 0 + vertical.p - vertical.k;
    const double dh = perspective.TrapezoidH * w * 0.002;
    targets[2].x[0] = dh;
    targets[2].x[1] = w + dh;
    targets[2].x[2] = w - dh;
    targets[2].x[3] = -dh;
    const double dv = perspective.TrapezoidV * h * 0.002;
    targets[3].y[0] = -dv;
    targets[3].y[1] = dv;
    targets[3].y[2] = h + dv;
    targets[3].y[3] = h - dv;
    for (const Quad& target : targets)
        MapPointsToQuad(width, height, target.x, target.y, points.x, points.y, 4);

    if (params.Rotation->Active) {
        const double cx = (*std::min_element(points.x, points.x + 4) +
                           *std::max_element(points.x, points.x + 4)) /
                          2;
        const double cy = (*std::min_element(points.y, points.y + 4) +
                           *std::max_element(points.y, points.y + 4)) /
                          2;
        const double angle = params.Rotation->StraightenAngle * std::numbers::pi / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        for (int i = 0; i < 4; ++i) {
            const double dx = points.x[i] - cx, dy = points.y[i] - cy;
            points.x[i] = c * dx - s * dy + cx;
            points.y[i] = s * dx + c * dy + cy;
        }
    }

    // Settings far out of range (or an angle that is not a number) give corners no pixel can
    // hold: the picture is then left as it is.
    constexpr double kLimit = 1 << 30;
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(points.x[i]) < kLimit && std::fabs(points.y[i]) < kLimit)) {
            LogError("develop", "perspective: the corrections give no usable corners");
            points = image;
            break;
        }
    LONG minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        corners[i].x = LONG(std::floor(points.x[i] + 0.5));
        corners[i].y = LONG(std::floor(points.y[i] + 0.5));
        minX = i == 0 ? corners[i].x : std::min(minX, corners[i].x);
        minY = i == 0 ? corners[i].y : std::min(minY, corners[i].y);
        maxX = i == 0 ? corners[i].x : std::max(maxX, corners[i].x);
        maxY = i == 0 ? corners[i].y : std::max(maxY, corners[i].y);
    }
    for (POINT& p : corners) {
        p.x -= minX;
        p.y -= minY;
    }
    outputSize = SIZE{maxX - minX, maxY - minY};
}
