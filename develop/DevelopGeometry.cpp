/*
 * Follows points of the source picture through the geometric steps of a develop and works out the
 * picture size after each step. The order is mirroring, quarter turns, lens distortion,
 * perspective, straightening and crop, and the sizes and the point mapping must keep to the same
 * one. ComputeSizes has to run before MapPoint or MapEyeRect, which read the sizes it stores; the
 * constructor does not call it. The lens modifier is kept between points and replaced when the
 * lens settings or the picture size no longer match.
 */
#include "develop/DevelopGeometry.h"

#include "develop/LensBridge.h"
#include "develop/PerspectiveQuad.h"
#include "imaging/DistortionCorrection.h"
#include "imaging/FreeAngleRotate.h"
#include "imaging/PerspectiveCorrection.h"
#include "imaging/PixelRotation.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<CLensFunModWrapper> LensModifierFromBridge(const AutoLensCorrectionParams& lens) {
    return std::shared_ptr<CLensFunModWrapper>(GetLensBridge().CreateLensObject(lens));
}

// Cuts toward zero. Callers that add 0.5 first therefore round to nearest for values from 0 up,
// where 2.6 gives 3, while -2.6 becomes -2.1 and gives -2.
LONG Trunc(double v) {
    return LONG(std::trunc(v));
}

} // namespace

// Gives the zoom, in percent, that goes with a distortion correction. Negative corrections enlarge
// by an integer division: -25 gives 100 + 2 = 102. The legacy rule for the others shrinks: 50
// gives 100 - 3 = 97.
int LensDistortionScalePercent(const DevelopLensDistortion& lens, SIZE size) {
    const int n = lens.nCorrection;
    if (n < 0)
        return 100 - n / 10;
    if (lens.bLegacyScaleCalculation)
        return 100 - n / 14;
    // u is half the short side as a fraction of the diagonal: 400 x 300 has the diagonal 500, so u
    // is 150 / 500 = 0.3. The result compares the cubic's solution with u, cut to whole percent.
    const double w = size.cx, h = size.cy;
    const double u = 0.5 * std::min(w, h) / std::sqrt(w * w + h * h);
    // An empty picture makes u 0 / 0, which is not a number and fails this test as well, so it
    // ends at 100.
    if (u > 0 && n != 0)
        return int(std::trunc(SolveDistortionCubic(0.01 * n, u) * 100.0 / u));
    return 100;
}

CDevelopGeometry::CDevelopGeometry(const CDevelopParams* settings, SIZE inputSize,
                                   int extraRotation, int mirrorHorizontally, int noCrop,
                                   const DevelopCrop* cropOverride)
    : InputSize(inputSize), Settings(settings ? std::make_unique<CDevelopParams>(*settings)
                                              : std::make_unique<CDevelopParams>(0)),
      ExtraRotation(extraRotation), MirrorHorizontally(mirrorHorizontally),
      m_createLensModifier(&LensModifierFromBridge) {
    DevelopCrop& crop = *Settings->Crop;
    if (noCrop)
        crop.Active = 0;
    // Comes after noCrop and sets Active too, so an override wins when both are given.
    if (cropOverride) {
        crop.Active = cropOverride->Active;
        crop.Left = cropOverride->Left;
        crop.Top = cropOverride->Top;
        crop.Right = cropOverride->Right;
        crop.Bottom = cropOverride->Bottom;
    }
}

// ExtraRotation counts even when the Rotation group is off. The sum is not brought back into one
// turn: 90 + 270 is passed on as 360, and MapPoint does not treat that as no rotation.
int CDevelopGeometry::TotalRotation() const {
    const DevelopRotation& r = *Settings->Rotation;
    int angle = 0;
    if (r.Active)
        angle = r.Rotate90 == -1 ? -90 : r.Rotate90 == 1 ? 90 : r.Rotate90 == 2 ? 180 : 0;
    return angle + ExtraRotation;
}

bool CDevelopGeometry::PerspectiveActive() const {
    const DevelopPerspective& p = *Settings->Perspective;
    return p.Active &&
           (p.Vertical != 0 || p.Horizontal != 0 || p.TrapezoidH != 0 || p.TrapezoidV != 0);
}

bool CDevelopGeometry::StraighteningActive() const {
    const DevelopRotation& r = *Settings->Rotation;
    return r.Active && r.StraightenAngle != 0.0;
}

// Automatic correction counts as active even with a manual correction of 0.
bool CDevelopGeometry::LensDistortionActive() const {
    const DevelopLensDistortion& l = *Settings->LensDistortion;
    return l.bActive && (l.bIsAutoCorrectionEnabled || l.nCorrection != 0);
}

bool CDevelopGeometry::CropActive() const {
    const DevelopCrop& c = *Settings->Crop;
    return c.Active && (c.Left != 0 || c.Top != 0 || c.Right != 1 || c.Bottom != 1);
}

// Every size starts as the input size, so a step that is off just passes on the size before it.
// Lens distortion has no size here because it keeps the picture's dimensions.
void CDevelopGeometry::ComputeSizes() {
    PreRotationSize = RotatedSize = StraightenedSize = CroppedSize = PerspectiveSize =
        StraightenOutputSize = PerspectiveInputSize = PerspectiveOutputSize = OutputSize =
            InputSize;
    RotatedSize = GetRotatedSize(InputSize, TotalRotation());
    PerspectiveInputSize = PerspectiveOutputSize = RotatedSize;
    if (PerspectiveActive()) {
        // The corners are dropped; the call is made for the size it leaves in
        // PerspectiveOutputSize.
        POINT corners[4];
        PerspectiveCorners(RotatedSize, *Settings, corners, PerspectiveOutputSize);
    }
    PerspectiveSize = StraightenOutputSize = PerspectiveOutputSize;
    // With a perspective the straighten angle is part of its corners.
    if (StraighteningActive() && !PerspectiveActive())
        StraightenOutputSize =
            RotatedBoundingSize(PerspectiveSize, Settings->Rotation->StraightenAngle);
    StraightenedSize = CroppedSize = StraightenOutputSize;
    if (CropActive()) {
        const DevelopCrop& c = *Settings->Crop;
        // Rounded to whole pixels: a crop from 0.25 to 0.75 of a width of 4001 gives 2000.5 + 0.5
        // = 2001.
        CroppedSize = {Trunc((c.Right - c.Left) * StraightenOutputSize.cx + 0.5),
                       Trunc((c.Bottom - c.Top) * StraightenOutputSize.cy + 0.5)};
    }
    OutputSize = CroppedSize;
}

void CDevelopGeometry::PrepareLensModifier(SIZE current) {
    // The flag is set on a copy, before the comparison, so that a modifier is matched on the
    // direction as well as on the lens.
    AutoLensCorrectionParams lens = *Settings->LensDistortion->AutoLensCorrectionParams;
    lens.m_bFlag1 = 1; // from the source picture to the developed one
    if (LensModifier && LensModifier->Matches(lens, current.cx, current.cy))
        return;
    LensModifier = m_createLensModifier ? m_createLensModifier(lens) : nullptr;
    if (LensModifier)
        LensModifier->Prepare(current.cy, current.cx);
}

// Works on a copy of the point, so in and out may be the same object, as in MapEyeRect. The result
// is not clamped: a point that is cropped away comes out negative or beyond OutputSize.
void CDevelopGeometry::MapPoint(const POINT& in, POINT& out) {
    POINT p = in;
    SIZE current = InputSize;
    if (MirrorHorizontally)
        p.x = InputSize.cx - p.x - 1;
    const int rotation = TotalRotation();
    if (rotation != 0) {
        RotatePointsInImage(PreRotationSize, rotation, &p, 1);
        // The lens step works on the turned picture, so its scale and modifier need the turned
        // size.
        current = RotatedSize;
    }
    if (LensDistortionActive()) {
        const DevelopLensDistortion& lens = *Settings->LensDistortion;
        const int scale = LensDistortionScalePercent(lens, current);
        if (lens.bIsAutoCorrectionEnabled)
            PrepareLensModifier(current);
        // Strength and sign travel separately: a correction of -30 is passed as 30 with the flag 1
        // and a scale of 103.
        DistortionMapPoints(current.cx, current.cy, std::abs(lens.nCorrection),
                            lens.nCorrection < 0 ? 1 : 0, scale, &p, 1, LensModifier);
    }
    const bool perspective = PerspectiveActive();
    if (perspective) {
        POINT corners[4];
        // Here the corners are wanted and the box is dropped, the reverse of ComputeSizes.
        SIZE box{};
        BuildPerspectiveQuad(PerspectiveInputSize.cx, PerspectiveInputSize.cy, *Settings, corners,
                             box);
        PerspectiveMapPoints(PerspectiveInputSize, corners, &p, 1);
    }
    if (StraighteningActive() && !perspective)
        StraightenPoints(PerspectiveSize, StraightenOutputSize, Settings->Rotation->StraightenAngle,
                         &p, 1);
    if (CropActive()) {
        const DevelopCrop& c = *Settings->Crop;
        // The offset is rounded to a whole pixel: 0.1234 of 1000 is 123.4, so 123 columns are
        // taken off.
        p.x -= Trunc(StraightenedSize.cx * c.Left + 0.5);
        p.y -= Trunc(StraightenedSize.cy * c.Top + 0.5);
    }
    out = p;
}

// Turns points about the centre of the input and sets them down around the centre of the output,
// which is larger when the bounding box has grown. A positive angle turns clockwise with y
// pointing down: at 90 degrees theta is 270, and a point 10 to the right of the centre lands 10
// below it.
void CDevelopGeometry::StraightenPoints(SIZE inputSize, SIZE outputSize, double angle,
                                        POINT* points, int count) {
    double theta = -angle;
    if (theta < 0)
        theta += 360.0;
    theta *= 0.017453292519943295;
    const double c = std::cos(theta), s = std::sin(theta);
    const int inX = (inputSize.cx + 1) / 2, inY = (inputSize.cy + 1) / 2;
    const int outX = (outputSize.cx + 1) / 2, outY = (outputSize.cy + 1) / 2;
    for (int i = 0; i < count; ++i) {
        const double dx = points[i].x - inX, dy = points[i].y - inY;
        points[i].x = Trunc(dx * c + dy * s + outX + 0.5);
        points[i].y = Trunc(dy * c - dx * s + outY + 0.5);
    }
}

// Gives the square around an eye twice, as fractions of the developed picture and in pixels of
// targetSize. The centre goes through MapPoint, but the half side comes from the input diagonal
// and is not changed by the later steps: 3000 x 4000 with a factor of 0.02 gives 5000 x 0.02 =
// 100. Neither result is clipped to the picture.
void CDevelopGeometry::MapEyeRect(const DoublePoint& relativeCentre, double sizeFactor,
                                  SIZE targetSize, RelativeEyeRect& relativeRect, RECT& rect) {
    const double w = InputSize.cx, h = InputSize.cy;
    POINT q{Trunc(w * relativeCentre.x), Trunc(h * relativeCentre.y)};
    MapPoint(q, q);
    const LONG r = Trunc(std::sqrt(w * w + h * h) * sizeFactor);
    rect = {q.x - r, q.y - r, q.x + r, q.y + r};
    // A developed picture without area has no fractions; they stay 0 rather than divide by 0.
    relativeRect = {};
    if (OutputSize.cx > 0 && OutputSize.cy > 0) {
        relativeRect.left = double(rect.left) / OutputSize.cx;
        relativeRect.right = double(rect.right) / OutputSize.cx;
        relativeRect.top = double(rect.top) / OutputSize.cy;
        relativeRect.bottom = double(rect.bottom) / OutputSize.cy;
    }
    // The pixels are rebuilt from the fractions: a left edge at 500 of 2000 is 0.25, which is 250
    // in a target 1000 wide. With equal sizes this is skipped, which avoids a second truncation.
    if (targetSize.cx != OutputSize.cx || targetSize.cy != OutputSize.cy)
        rect = {Trunc(targetSize.cx * relativeRect.left), Trunc(targetSize.cy * relativeRect.top),
                Trunc(targetSize.cx * relativeRect.right),
                Trunc(targetSize.cy * relativeRect.bottom)};
}
