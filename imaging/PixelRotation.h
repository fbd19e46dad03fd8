// The orientation routines: mirrored or upside-down copies and turns by right angles into a
// prepared target of 1, 4, 8, 16, 24, 32 or 64 bits, and the sizes and points of a turned
// picture. Angles are normalised as (angle + 360) % 360 with the dividend's sign, so an angle
// below -360 matches none of 0, 90, 180, 270. Turns are clockwise as the picture is seen (top
// row at the top). Progress is whole percents p = round(100 x (from + (to - from) x rows done /
// rows)), reported as (user, p, 100) whenever p grows; an answer of 0 cancels.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/win/Rect.h"

// Copies pixel sx of one row to pixel tx of another at 1, 4, 8, 16, 24, 32 or 64 bits; the
// other pixels sharing the target byte keep their bits.
void CopyPixel(const BYTE* from, int sx, BYTE* to, int tx, int bits);

// The pixel (*sx, *sy) of a width x height picture that lands at (tx, ty) of the picture turned
// clockwise by angle (0, 90, 180 or 270), all counted from the top row.
inline void TurnedFrom(int angle, int width, int height, int tx, int ty, int* sx, int* sy) {
    switch (angle) {
    case 90:
        *sx = ty, *sy = height - 1 - tx;
        return;
    case 180:
        *sx = width - 1 - tx, *sy = height - 1 - ty;
        return;
    case 270:
        *sx = width - 1 - ty, *sy = tx;
        return;
    default:
        *sx = tx, *sy = ty;
    }
}

// Target storage row j takes source row j (height - 1 - j when upsideDown), its pixels reversed
// when mirror is set. 1 on success; 0 for an empty image, another bit count, a target of
// another shape, or a cancel (the target then partly written).
int CopyDIBFlipped(const CDIBPtr& source, const CDIBPtr& target, int mirror, int upsideDown,
                   ImageProgressCallback progress, void* progressUser, double progressFrom,
                   double progressTo);
inline int MirrorDIBPixels(const CDIBPtr& source, const CDIBPtr& target, int mirror, int upsideDown,
                           ImageProgressCallback progress, void* progressUser, double progressFrom,
                           double progressTo) {
    return CopyDIBFlipped(source, target, mirror, upsideDown, progress, progressUser, progressFrom,
                          progressTo);
}
// Fills target (the source's format, its sides swapped at 90 and 270) with the source turned
// clockwise. At 90 and 270 rows run on the pool and only the calling thread reports; at 0
// nothing is reported. 0 for an empty image, another bit count or shape, an angle that is no
// right angle after normalising, or a cancel.
int RotateDIBRightAngleInto(const CDIBPtr& source, const CDIBPtr& target, int angle,
                            ImageProgressCallback progress, void* progressUser, double progressFrom,
                            double progressTo);
inline int RotateDIBPixels(const CDIBPtr& source, const CDIBPtr& target, int angle,
                           ImageProgressCallback progress, void* progressUser, double progressFrom,
                           double progressTo) {
    return RotateDIBRightAngleInto(source, target, angle, progress, progressUser, progressFrom,
                                   progressTo);
}
// Width and height swapped when the normalised angle is 90 or 270, else unchanged.
SIZE GetRotatedSize(SIZE size, int angle);
// Moves points (y from the top) of a size picture with its clockwise turn by angle, in place;
// angles that are no right angle leave them.
void RotatePointsInImage(SIZE size, int angle, POINT* points, int count);

// A tone value x scaled by a in the space g(t) = (base^(t^power) - 1) / (base - 1): the inverse
// of g applied to a^power g(x). a = 1 gives x, a above 1 brightens, 0 stays 0.
double GenericLogCurve(double x, double a, double base, double power);
// GenericLogCurve(x, a, 500, 3).
double LogCurveValue(double x, double a);
