// Value functions on integer and float points and rectangles: crop geometry on bottom-up
// images, distances and angles, clamping, scaling, bounding and path densification.
#pragma once

#include "platform/win/Rect.h"

#include <vector>

struct DoublePoint {
    double x = 0.0;
    double y = 0.0;
};

// Maps a region and two rectangles onto an image of W x H stored bottom-up; the outputs of
// each step are written only where that step says.
void ClipCropRectToImage(const RECT& region, const RECT& r1, RECT* outRect, const RECT& r2, SIZE a,
                         SIZE b, int referenceWidth, SIZE image, BOOL useRegion, int extraHeight,
                         int* outHeight, int extraWidth, int* outWidth, int* outBottomGap,
                         int* outLeftOffset, int* outOriginY, int* outOriginX, double* outScale);
// True when the point lies within radius of the rectangle, edges included.
bool IsPointNearRect(POINT point, const RECT& rect, int radius);
void ClampRectToBounds(RECT& rect, int minLeft, int maxRight, int minTop, int maxBottom);
// Each coordinate becomes trunc(coordinate x factor + 0.5); null is left alone.
void ScalePoint(POINT* point, double xFactor, double yFactor);
void ScaleRect(RECT* rect, double xFactor, double yFactor);
RECT* BoundingRectOfQuad(RECT* out, POINT p0, POINT p1, POINT p2, POINT p3);
// Inserts points so that no step of the path is longer than the square root of 2.
void DensifyPointPath(std::vector<POINT>& path);
double AngleOfSegment(POINT p, POINT q);
float AngleOfSegmentF(POINTF p, POINTF q);
double VectorLength(POINT v);
float PointDistanceF(POINTF p, POINTF q);
POINTF MidPoint2f(POINTF p, POINTF q);
// Same length, every coordinate within 0.001 of its counterpart.
bool PointPairVectorsEqual(const std::vector<DoublePoint>& a, const std::vector<DoublePoint>& b);
// r expressed relative to origin's top-left corner: r moved by (-origin.left, -origin.top).
RECT* RectRelativeTo(const RECT& origin, const RECT& r, RECT* out);
// Maps count points (x[i], y[i]) in place through the projective transform that takes the
// corners of the width x height image, in the order top-left, top-right, bottom-right,
// bottom-left, onto the quadrilateral (quadX[k], quadY[k]). A quadrilateral whose projective
// part is degenerate is taken as the parallelogram of its first three corners.
void MapPointsToQuad(int width, int height, const double quadX[4], const double quadY[4], double* x,
                     double* y, int count);
