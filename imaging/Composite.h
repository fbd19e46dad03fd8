// CompositeDIB: draws a source image onto a destination at an offset, through optional masks,
// with a blend mode, an opacity and an alpha mode, optionally clipped. Rows are stored
// bottom-up; the offset and the clip count from the destination's top.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/win/Rect.h"

struct CompositeParams {
    int alphaMode = 0;
    int x = 0;
    int y = 0;
    int blendMode = 0;
    int opacity = 100; // percent
    const RECT* clip = nullptr;
    const int* mixLevel = nullptr; // 0 .. 255, for mode 27
};

// Progress: fn(user, destination row, rows of the composited area); 0 cancels. Masks may be
// empty handles. 1 when done (also when nothing overlaps), 0 on bad input or cancellation.
int CompositeDIB(const CDIBPtr& destination, const CDIBPtr& destinationMask, const CDIBPtr& source,
                 const CDIBPtr& sourceMask, const CompositeParams& params,
                 ImageProgressCallback progress, void* user);
// Composites onto a duplicate of the destination, converting the source and widening 8-bit
// masks as needed; the result is empty on failure and the destination never changes.
int CompositeDIBCopy(CDIBPtr& result, const CDIBPtr& destination, const CDIBPtr& destinationMask,
                     const CDIBPtr& source, const CDIBPtr& sourceMask,
                     const CompositeParams& params, ImageProgressCallback progress, void* user);
// Converts the source to the destination's format when they differ (with progress), then
// composites onto the destination in place (without progress).
int CompositeDIBInto(const CDIBPtr& destination, const CDIBPtr& destinationMask,
                     const CDIBPtr& source, const CDIBPtr& sourceMask,
                     const CompositeParams& params, ImageProgressCallback progress, void* user);
