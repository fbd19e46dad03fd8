// The pieces of the develop geometry stage that its filters are set up from: which steps run,
// the crop rectangle, the lens zoom, and the records of the distortion, perspective and
// straighten filters as the stage fills them.
#pragma once

#include "imaging/DevelopParams.h"
#include "imaging/LensFunModWrapper.h"
#include "platform/win/Rect.h"

#include <functional>

struct DevelopRenderRequest;
class CDistortionCorrectionParams;
class CPerspectiveCorrectionParams;
class CFreeAngleRotateParams;

// A new lens-correction object for the record, owned by the caller; null when none can be had.
using LensObjectMaker = std::function<CLensFunModWrapper*(const AutoLensCorrectionParams&)>;

// Which steps one call runs, worked out before the first.
struct GeometrySwitches {
    GeometrySwitches(const CDevelopParams& params, const DevelopRenderRequest& request,
                     int noSensorOrientation, int repairMode, int fastInterpolation);
    // The sum of the weights of the steps that report progress.
    double TotalWeight() const;

    int Rotation = 0; // degrees: the Rotate90 code, plus the RAW sensor's
    bool Flip = false;
    bool Lens = false;
    bool CropOn = false;
    bool Straighten = false;
    bool PerspectiveOn = false;
    bool VignetteOn = false;
    bool Repair = false;
    bool SeparateRotate = false;
    bool CropInPerspective = false;
    bool CropInRotate = false;
    bool SeparateCrop = false;
    int Interpolation = 2;
};

// Rotate90's code in degrees: 0, 1, 2 and -1 turn by 0, 90, 180 and -90; any other by 0.
int RightAngleOfCode(int code);
// The crop with its fractions held to 0..1 (one that is not a number: no cut on that side).
DevelopCrop ClampedCrop(const DevelopCrop& crop);
// The crop's rectangle in a picture of size, right and bottom exclusive.
RECT CropRectangle(SIZE size, const DevelopCrop& crop);
// The zoom in percent the distortion step takes for a picture of size.
int DistortionScalePercent(const DevelopLensDistortion& lens, SIZE size);

void FillDistortionParams(CDistortionCorrectionParams& d, const CDevelopParams& params,
                          const DevelopRenderRequest& request, SIZE size, int geometryOnly,
                          int interpolation, const LensObjectMaker& makeLensObject);
void FillPerspectiveParams(CPerspectiveCorrectionParams& p, const CDevelopParams& params,
                           const DevelopRenderRequest& request, SIZE size, int interpolation,
                           bool cropIn);
void FillStraightenParams(CFreeAngleRotateParams& r, const CDevelopParams& params,
                          const DevelopRenderRequest& request, SIZE size, int interpolation,
                          bool cropIn);
