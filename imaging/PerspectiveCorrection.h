// CPerspectiveCorrection: warps an image projectively so that image corner k lands on corner
// point k (top-left, top-right, bottom-right, bottom-left, in the frame of the record's
// reference rectangle, y downwards). Corners on the frame's corners with the default framing
// reproduce the source. The point functions carry points through the same map; each takes the
// image size and the four corners in that frame, and leaves the points unchanged for a size
// of zero or a quadrilateral without a projective map.
#pragma once

#include "imaging/ImageFilter.h"
#include "platform/win/Rect.h"

// Image points to the quadrilateral, rounded half up.
void PerspectiveMapPoints(SIZE size, const POINT (&corners)[4], POINT* points, int count);
// The inverse: quadrilateral points to image points.
void PerspectiveUnmapPoints(SIZE size, const POINT (&corners)[4], POINT* points, int count);
// PerspectiveMapPoints on separate x and y arrays of doubles, without rounding.
void PerspectiveMapCoordinates(SIZE size, const double (&cornerX)[4], const double (&cornerY)[4],
                               double* xs, double* ys, int count);

class CPerspectiveCorrection : public CImageFilter {
public:
    static constexpr int kKind = 36;

    CPerspectiveCorrection();
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8157; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }
    // The warped image; a copy of the input when the quadrilateral test fails. Empty for fewer
    // than four corners, a reference frame without width or height, a quadrilateral without a
    // projective map, an output the factory or the byte guard refuses, a depth other than 8,
    // 24, 32 or 64 bits, or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // The normalised corners 1 to 4 (y upwards), set by Apply before each warp.
    double cornerY[4] = {};
    double cornerX[4] = {};

private:
    // The map from the normalised quadrilateral to the unit square; false when it has none.
    bool ComputeQuadToSquare(double (&m)[9]) const;
    bool IsValidQuad() const;
    bool Warp(const CDIB& in, const CDIB& out, const CPerspectiveCorrectionParams& params,
              const double (&m)[9]);
};
