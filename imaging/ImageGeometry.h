// Whole-image geometry operations: resizing with a choice of method, resampling, rotation by
// right angles, mirroring and flattening over a colour. Each returns a new factory image and
// leaves the source untouched; failures, refusals and cancels give an empty handle.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/win/Rect.h"

// Methods: 2 the resampling filter (always when the target grows), 3 nearest pixel, any
// other value the streaming reduction (1 with its sharpening stage). Resample method and flag go to
// the resampling filter.
CDIBPtr ResizeDIB(const CDIBPtr& source, SIZE target, int method, ImageProgressCallback progress,
                  void* user, int resampleMethod, int resampleFlag);
CDIBPtr ResampleDIB(const CDIBPtr& source, SIZE target, int resampleMethod,
                    ImageProgressCallback progress, void* user);
// Any angle that is not a multiple of 90 after normalising gives an empty result.
CDIBPtr RotateDIBByRightAngle(const CDIBPtr& source, int angle, ImageProgressCallback progress,
                              void* user, double progressStart, double progressEnd);
CDIBPtr FlipDIB(const CDIBPtr& source, int mirrorHorizontally, int mirrorVertically,
                ImageProgressCallback progress, void* user, double progressStart,
                double progressEnd);
// A 32-bit image over a background colour as a 24-bit image; empty for any other format.
CDIBPtr FlattenDIBOnColor(const CDIBPtr& source, COLORREF background);
