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
