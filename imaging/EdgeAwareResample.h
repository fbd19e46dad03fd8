// The edge-aware resampling core of CResample's method 7, for 24-bit and 64-bit images. A
// direct pass resamples the whole image: a 5 x 5 cubic of chosen sharpness while both sides
// keep more than two thirds of the source, a stretched Catmull-Rom average for stronger
// reductions. On enlargement an edge pass then revisits every pixel: near contrasty edges it
// takes a Lanczos3 value, interpolates along strong edges, holds overshoot back and can spare
// skin tones. Both images are read as one block of rows (views of the BITMAP shape).
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/mfc/WinGdi.h"

// One entry of the Lanczos3 and Catmull-Rom tables: the value and trunc(1024 x value + 0.5).
struct ResampleTableEntry {
    float value;
    int fixed;
};

// The process-wide tables, built once (any thread).
void BuildResampleTables();
// Entry k is x = k / 256; past the table (737 and 511) the entries read as 0.
ResampleTableEntry Lanczos3Table(int k);
ResampleTableEntry CatmullRomTable(int k);
// trunc(106 x log10(k + 1)) for k in [0, 255].
int LogLevelTable(int k);

// Single-precision sin(a) sin(b) / (b a) with a = |x| pi, b = a / 3; 1 near 0, 0 from 3 on.
float Lanczos3Float(float x);
// sqrt(a^2 + b^2) by the Moler-Morrison iteration, single precision.
float PythagoreanSum(float a, float b);
// The quadratic B-spline: 0.75 - d^2 below 0.5, 0.5 (1.5 - |d|)^2 below 1.5, else 0.
float BellWeight(float d);

// The views of one image: type 0, its size, stride, one plane, bits, the bottom row.
BITMAP ResampleViewOf(const CDIBPtr& image);

// Sharpness s of the direct pass: 0 is the cubic B-spline, 1.5 Catmull-Rom; a value outside
// [0, 1.5] is refused. Each pass answers 1 when it ran over every row, 0 when it did nothing
// (a side below 8, the sharpness refused) or the progress callback stopped it.
int DirectResamplePass8(const BITMAP& source, const BITMAP& target, BYTE* targetPixels,
                        int sourceWidth, int sourceHeight, int columnOffset, int rowOffset,
                        int targetWidth, int targetHeight, float sharpness, int* scratch,
                        ImageProgressCallback progress, void* progressUser, int fourBytes);
int DirectResamplePass16(const BITMAP& source, const BITMAP& target, BYTE* targetPixels,
                         int sourceWidth, int sourceHeight, int columnOffset, int rowOffset,
                         int targetWidth, int targetHeight, float sharpness, int* scratch,
                         ImageProgressCallback progress, void* progressUser, int fourBytes);
// In place over the direct pass's result, rows from lastRow down, rowCount of them.
int EdgeRefinePass8(const BITMAP& source, const BITMAP& target, BYTE* targetPixels, int sourceWidth,
                    int sourceHeight, int columnOffset, int rowOffset, int targetWidth,
                    int targetHeight, int lastRow, int rowCount, int skin, float sharpness,
                    int* scratch, ImageProgressCallback progress, void* progressUser);
int EdgeRefinePass16(const BITMAP& source, const BITMAP& target, BYTE* targetPixels,
                     int sourceWidth, int sourceHeight, int columnOffset, int rowOffset,
                     int targetWidth, int targetHeight, int lastRow, int rowCount, int skin,
                     float sharpness, int* scratch, ImageProgressCallback progress,
                     void* progressUser);

// The skin weight of a pixel's blue, green and red bytes: 1 or 1.5 inside the skin range,
// 3 outside.
float SkinWeight(BYTE blue, BYTE green, BYTE red);

// Input into output (both 24 or both 64 bits, of different sizes): 1 when every pass it ran
// finished, 0 when it refused, a pass did nothing or the progress callback stopped it.
int IP_EdgeAwareResample(const CDIBPtr& input, const CDIBPtr& output, float sharpness, int skin,
                         ImageProgressCallback progress, void* progressUser);
