/*
 * Computes with points and rectangles: clipping a crop area to a bottom-up image, clamping,
 * scaling, distances, angles and a projective mapping. The functions share no state, and each
 * works only on its arguments, writing results through pointers or references or returning them.
 * ClipCropRectToImage is the one with several independent steps, where an output may be left as
 * the caller set it.
 */
#include "imaging/Geometry.h"

#include <algorithm>
#include <cmath>
#include <math.h>

void ClipCropRectToImage(const RECT& region, const RECT& r1, RECT* outRect, const RECT& r2, SIZE a,
                         SIZE b, int referenceWidth, SIZE image, BOOL useRegion, int extraHeight,
                         int* outHeight, int extraWidth, int* outWidth, int* outBottomGap,
                         int* outLeftOffset, int* outOriginY, int* outOriginX, double* outScale) {
    const int W = image.cx, H = image.cy;
    double scale = 1.0;
    // The scale stays 1.0 when either width is zero, which also avoids a division by zero.
    if (W != 0 && referenceWidth != 0)
        scale = static_cast<double>(W) / referenceWidth;
    if (outScale)
        *outScale = scale;
    RECT local{0, 0, 0, 0};
    // The limits W - 1 and H - 1 make right and bottom the last pixel inside, not one past it.
    // Without useRegion the rectangle stays empty and r2 decides the origin below.
    if (useRegion)
        local = RECT{std::max(region.left, 0), std::max(region.top, 0),
                     std::min(region.right, W - 1), std::min(region.bottom, H - 1)};
    if (!IsRectEmpty(&r1)) {
        if (outRect)
            *outRect = r1;
        if (a.cx != b.cx || a.cy != b.cy) {
            // The gap is how far r2 reaches below r1, never negative. With r1 50 high, a gap of 10
            // and b.cy = 55, the height is cut to 55 - 10 = 45; with b.cy = 80 it stays 50.
            // extraHeight is added afterwards.
            const int gap = std::max(r2.bottom - r1.bottom, 0);
            const int r1Height = r1.bottom - r1.top;
            if (outLeftOffset)
                *outLeftOffset = r1.left - r2.left;
            if (outBottomGap)
                *outBottomGap = gap;
            if (outWidth)
                *outWidth = (r1.right - r1.left) + extraWidth;
            if (outHeight)
                *outHeight = (b.cy < r1Height + gap ? b.cy - gap : r1Height) + extraHeight;
        }
    }
    if (IsRectEmpty(&local)) {
        if (IsRectEmpty(&r2))
            return;
        if (outOriginX)
            *outOriginX = static_cast<int>(r2.left * scale);
        // Flips to rows counted from the bottom: with H = 100, scale 2 and r2.bottom = 30 the
        // origin is 100 - 61 = 39. An r2 reaching below the image gives 0.
        if (outOriginY)
            *outOriginY = std::max(H - (static_cast<int>(r2.bottom * scale) + 1), 0);
        return;
    }
    if (outOriginX)
        *outOriginX = local.left;
    if (outOriginY)
        *outOriginY = H - local.bottom - 1;
}

// Measures from the point to its nearest point on the rectangle, which is the point itself when
// inside. The comparison is strict: for a rectangle ending at (10, 10), the point (13, 14) is at
// distance 5 and fails with radius 5 but passes with 6.
bool IsPointNearRect(POINT point, const RECT& rect, int radius) {
    const int dx = point.x - std::max(std::min(static_cast<int>(rect.right), point.x),
                                      static_cast<int>(rect.left));
    const int dy = point.y - std::max(std::min(static_cast<int>(rect.bottom), point.y),
                                      static_cast<int>(rect.top));
    return dx * dx + dy * dy < radius * radius;
}

// Each edge is held to one bound only, so a rectangle wholly outside comes out inverted: 20 to 30
// with maxRight 10 becomes 20 to 10, which IsRectEmpty reports as empty.
void ClampRectToBounds(RECT& rect, int minLeft, int maxRight, int minTop, int maxBottom) {
    rect.left = std::max(static_cast<int>(rect.left), minLeft);
    rect.right = std::min(static_cast<int>(rect.right), maxRight);
    rect.top = std::max(static_cast<int>(rect.top), minTop);
    rect.bottom = std::min(static_cast<int>(rect.bottom), maxBottom);
}

namespace {
// The cast cuts toward zero, so positive and negative values round differently: 1.5 becomes 2, but
// -1.8 becomes -1.
LONG ScaleCoordinate(LONG v, double factor) {
    return static_cast<LONG>(v * factor + 0.5);
}
} // namespace

void ScalePoint(POINT* point, double xFactor, double yFactor) {
    if (!point)
        return;
    point->x = ScaleCoordinate(point->x, xFactor);
    point->y = ScaleCoordinate(point->y, yFactor);
}

// Edges are rounded one by one, so rectangles sharing an edge still share it, but equal widths can
// differ afterwards: at factor 1.5, 0 to 1 becomes 0 to 2 and 1 to 2 becomes 2 to 3.
void ScaleRect(RECT* rect, double xFactor, double yFactor) {
    if (!rect)
        return;
    rect->left = ScaleCoordinate(rect->left, xFactor);
    rect->right = ScaleCoordinate(rect->right, xFactor);
    rect->top = ScaleCoordinate(rect->top, yFactor);
    rect->bottom = ScaleCoordinate(rect->bottom, yFactor);
}

RECT* BoundingRectOfQuad(RECT* out, POINT p0, POINT p1, POINT p2, POINT p3) {
    out->left = std::min({p0.x, p1.x, p2.x, p3.x});
    out->top = std::min({p0.y, p1.y, p2.y, p3.y});
    out->right = std::max({p0.x, p1.x, p2.x, p3.x});
    out->bottom = std::max({p0.y, p1.y, p2.y, p3.y});
    return out;
}

void DensifyPointPath(std::vector<POINT>& path) {
    std::size_t i = 0;
    while (i + 1 < path.size()) {
        // Copies, not references, because the insert below can move the vector's storage.
        const POINT p = path[i];
        const POINT q = path[i + 1];
        const double dx = static_cast<double>(p.x) - q.x, dy = static_cast<double>(p.y) - q.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d <= 1.4142135623730951) {
            ++i;
            continue;
        }
        const double ux = (q.x - p.x) / d, uy = (q.y - p.y) / d;
        std::vector<POINT> inserted;
        // From (0, 0) to (3, 0) this adds (1, 0), (2, 0) and (3, 0), so the end point can appear
        // twice. The index then moves to the last added point, and the step from there to q is
        // tested in turn.
        for (int f = 1; f <= d; ++f)
            inserted.push_back(
                POINT{p.x + static_cast<LONG>(f * ux), p.y + static_cast<LONG>(f * uy)});
        path.insert(path.begin() + static_cast<std::ptrdiff_t>(i) + 1, inserted.begin(),
                    inserted.end());
        i += inserted.size();
    }
}

double AngleOfSegment(POINT p, POINT q) {
    return std::atan2(static_cast<double>(q.y - p.y), static_cast<double>(q.x - p.x));
}

float AngleOfSegmentF(POINTF p, POINTF q) {
    return atan2f(q.y - p.y, q.x - p.x);
}

double VectorLength(POINT v) {
    // Widening before the multiplication keeps large coordinates from overflowing LONG.
    return std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
}

float PointDistanceF(POINTF p, POINTF q) {
    const float dy = p.y - q.y, dx = p.x - q.x;
    return std::sqrt(dy * dy + dx * dx);
}

POINTF MidPoint2f(POINTF p, POINTF q) {
    return POINTF{p.x + (q.x - p.x) * 0.5f, p.y + (q.y - p.y) * 0.5f};
}

bool PointPairVectorsEqual(const std::vector<DoublePoint>& a, const std::vector<DoublePoint>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i].x - b[i].x) >= 0.001)
            return false;
        if (std::fabs(a[i].y - b[i].y) >= 0.001)
            return false;
    }
    return true;
}

RECT* RectRelativeTo(const RECT& origin, const RECT& r, RECT* out) {
    out->left = r.left - origin.left;
    out->top = r.top - origin.top;
    out->right = r.right - origin.left;
    out->bottom = r.bottom - origin.top;
    return out;
}

void MapPointsToQuad(int width, int height, const double quadX[4], const double quadY[4], double* x,
                     double* y, int count) {
    // The unit square's corners (0,0), (1,0), (1,1), (0,1) onto the quadrilateral's corners.
    const double dx1 = quadX[1] - quadX[2], dx2 = quadX[3] - quadX[2];
    const double dx3 = quadX[0] - quadX[1] + quadX[2] - quadX[3];
    const double dy1 = quadY[1] - quadY[2], dy2 = quadY[3] - quadY[2];
    const double dy3 = quadY[0] - quadY[1] + quadY[2] - quadY[3];
    double g = 0.0, h = 0.0;
    const double den = dx1 * dy2 - dx2 * dy1;
    // For a parallelogram both sums are zero, so g and h stay 0 and w is 1 throughout. The mapping
    // is then affine through corners 0, 1 and 3, as it also is when den is zero.
    if ((dx3 != 0.0 || dy3 != 0.0) && den != 0.0) {
        g = (dx3 * dy2 - dx2 * dy3) / den;
        h = (dx1 * dy3 - dx3 * dy1) / den;
    }
    const double a = quadX[1] - quadX[0] + g * quadX[1], b = quadX[3] - quadX[0] + h * quadX[3];
    const double d = quadY[1] - quadY[0] + g * quadY[1], e = quadY[3] - quadY[0] + h * quadY[3];
    // For the corners (0,0), (4,0), (3,2), (1,2), g is 0 and h is 1. The image corner u = v = 1
    // has w = 2 and lands on (6 / 2, 4 / 2) = (3, 2). width and height must not be zero.
    for (int i = 0; i < count; ++i) {
        const double u = x[i] / width, v = y[i] / height;
        const double w = g * u + h * v + 1.0;
        x[i] = (a * u + b * v + quadX[0]) / w;
        y[i] = (d * u + e * v + quadY[0]) / w;
    }
}
