// CFreeAngleRotate: turns an image by any angle about its centre, clockwise as displayed for a
// positive angle, onto the bounding rectangle of the turned picture; uncovered corners take a
// background colour (or become transparent). The input may be one rectangle of a larger
// picture and the output one rectangle of the larger turned canvas, so that a big picture can
// be turned piece by piece without seams. Mapping is in single precision.
#pragma once

#include "imaging/ImageFilter.h"
#include "platform/win/Rect.h"

// The size of the rectangle that holds a size rectangle turned by angle degrees. Exact right
// angles give the exact turned size; every other angle truncates toward zero.
SIZE RotatedBoundingSize(SIZE size, double angle);
// Moves points (y downwards) of the unturned size picture into the canvas it turns to by
// angle, in place, in double precision.
void RotatePointsByAngle(SIZE size, double angle, POINT* points, int count);

class CFreeAngleRotate : public CImageFilter {
public:
    static constexpr int kKind = 21;

    CFreeAngleRotate();
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8151; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }
    // RotatedBoundingSize of the input; the region and output rectangle are not consulted.
    SIZE GetOutputSize(const CDIBPtr& in, const CFilterParams& params) const override;
    // The turned image; empty for a size the factory cannot make or the byte guard refuses, a
    // bandTarget of another size or depth than the output, a depth other than 8, 24, 32 or 64
    // bits, or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

private:
    bool Rotate(const CDIB& in, const CDIB& out, const CFreeAngleRotateParams& params);
};
