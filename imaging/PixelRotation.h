// The pixel cores of rotation by right angles and of mirroring. Both fill a target of the
// right shape from a source of 1, 4, 8, 16, 24, 32 or 64 bits and report whole percents
// p = round(((row + 1) / rows x (end - start) + start) x 100) as (user, p, 100) whenever p
// grows; a callback answer of 0 makes them return false.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/win/WinTypes.h"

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

// Turns the picture clockwise by 0, 90, 180 or 270 degrees as seen with the top row at the
// top. At 90 and 270 rows run over threads and only the first thread reports; at 0 nothing
// is reported.
bool RotateDIBPixels(const CDIBPtr& source, const CDIBPtr& target, int angle,
                     ImageProgressCallback progress, void* user, double progressStart,
                     double progressEnd);
// Target row j takes source row j (height - 1 - j when mirroring vertically), its pixels
// reversed when mirroring horizontally.
bool MirrorDIBPixels(const CDIBPtr& source, const CDIBPtr& target, int mirrorHorizontally,
                     int mirrorVertically, ImageProgressCallback progress, void* user,
                     double progressStart, double progressEnd);
