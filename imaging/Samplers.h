// Point samplers: one output pixel read at a fractional position (x to the right, y across the
// stored rows, pixel centres at integers). Layouts: 8-bit planes, 24-bit B,G,R, 32-bit
// B,G,R,A and 64-bit R,G,B,A with 16-bit samples. Pure functions, safe from any thread.
// The extend flag of the cubic samplers: 0 clamps into the image, 1 lets taps outside the
// image take the fill value.
#pragma once

#include "platform/win/WinTypes.h"

// Cubic convolution with parameter -1.
float CubicKernel(float t);

void SampleQuarterPixel8(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                         double y);
void SampleQuarterPixel24(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                          double y);

void SampleBilinear24(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                      double y);
// row0 is stored row r, row1 the row after it as the caller resolved it.
void SampleBilinear32(const BYTE* row0, const BYTE* row1, int width, BYTE* out, double x, double y,
                      int r);
void SampleBilinear64(const WORD* row0, const WORD* row1, int width, WORD* out, double x, double y,
                      int r);

// Fill: the low byte at 8 bits, a COLORREF at 24 bits.
void SampleBicubic8(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                    double y, int extend, DWORD fill);
void SampleBicubic24(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                     double y, int extend, DWORD fill);
// rows holds stored rows r-1 .. r+2 as the caller resolved them. Fill in pixel memory order.
// With requireOpaque, false without writing when an interior tap is fully transparent.
bool SampleBicubic32(const BYTE* const rows[4], BYTE* out, int width, int height, double x,
                     double y, int r, int extend, DWORD fill, int requireOpaque);
bool SampleBicubic64(const WORD* const rows[4], WORD* out, int width, int height, double x,
                     double y, int r, int extend, UINT64 fill, int requireOpaque);

// rows holds every stored row. Alpha is sampled at the green position.
void SampleBilinearPerChannel24(const BYTE* const* rows, BYTE* out, int width, int height,
                                double redX, double redY, double blueX, double blueY, double greenX,
                                double greenY);
void SampleBilinearPerChannel32(const BYTE* const* rows, BYTE* out, int width, int height,
                                double redX, double redY, double blueX, double blueY, double greenX,
                                double greenY);
void SampleBilinearPerChannel64(const WORD* const* rows, WORD* out, int width, int height,
                                double redX, double redY, double blueX, double blueY, double greenX,
                                double greenY);

// Fill is a COLORREF.
void SampleBicubicPerChannel24(const BYTE* plane, int stride, BYTE* out, int width, int height,
                               double greenX, double greenY, double redX, double redY, double blueX,
                               double blueY, int extend, DWORD fill);
void SampleBicubicPerChannel32(const BYTE* const* rows, BYTE* out, int width, int height,
                               double greenX, double greenY, double redX, double redY, double blueX,
                               double blueY, int extend, DWORD fill);
void SampleBicubicPerChannel64(const WORD* const* rows, WORD* out, int width, int height,
                               double greenX, double greenY, double redX, double redY, double blueX,
                               double blueY, int extend, DWORD fill);
// The lens correction's samplers: green, red and blue each from its own position.
inline void SampleCubicRGB24(const BYTE* plane, int stride, BYTE* out, int width, int height,
                             double greenX, double greenY, double redX, double redY, double blueX,
                             double blueY, int extend, DWORD fill) {
    SampleBicubicPerChannel24(plane, stride, out, width, height, greenX, greenY, redX, redY, blueX,
                              blueY, extend, fill);
}
inline void SampleCubicRGB64(const WORD* const* rows, WORD* out, int width, int height,
                             double greenX, double greenY, double redX, double redY, double blueX,
                             double blueY, int extend, DWORD fill) {
    SampleBicubicPerChannel64(rows, out, width, height, greenX, greenY, redX, redY, blueX, blueY,
                              extend, fill);
}
